# Writes a section-3 manual page (man(7) roff) from a public header's
# comments, so that the pages say what the headers say.
#   awk -v page=QDB_AccessDrvDataBase -v version=V -v date=D -f roff_text.awk -f header_to_man.awk qdbapi.h
#       one of the six query functions: its comment and prototype, the
#       comments shared by the six, the result codes, the context record
#   awk -v page=qdbapi.hpp -v version=V -v date=D -f roff_text.awk -f header_to_man.awk qdbapi.hpp
#       the C++ interface: the header's opening comment, then every
#       declaration of namespace qdbapi that a comment describes, by the
#       header's own sections
# The text of a C comment line: without /*, */ and the " * " margin.
function c_text(s) {
    sub(/^[ \t]*\/\*+ ?/, "", s)
    sub(/[ \t]*\*+\/[ \t]*$/, "", s)
    sub(/^[ \t]*\* ?/, "", s)
    return s
}
# Comment lines as roff: blank lines make paragraphs, lines indented by two
# or more spaces (code in a comment) are kept as they are.
function paragraphs(text,    n, i, parts, line, verbatim) {
    n = split(text, parts, "\n")
    verbatim = 0
    for (i = 1; i <= n; i++) {
        line = parts[i]
        if (line ~ /^  +[^ ]/) {
            if (!verbatim) { print ".PP"; print ".nf"; verbatim = 1 }
            print textline(line)
            continue
        }
        if (verbatim) { print ".fi"; verbatim = 0; print ".PP" }
        if (line == "") { print ".PP"; continue }
        print textline(line)
    }
    if (verbatim) print ".fi"
}
function header(title, summary) {
    printf ".TH %s 3 \"%s\" \"qdbapi %s\" \"Library Functions Manual\"\n", title, date, version
    print ".nh"
    print ".SH NAME"
    print textline(title) " \\- " textline(summary)
}
{ line[++n] = $0 }

# ---- The C header: comment blocks (/* ... */) and what follows each ----
function c_blocks(    i, t) {
    nblocks = 0
    for (i = 1; i <= n; i++) {
        if (line[i] !~ /^\/\*/) continue
        t = ""
        for (; i <= n; i++) {
            t = t (t == "" ? "" : "\n") c_text(line[i])
            if (line[i] ~ /\*\//) break
        }
        nblocks++
        btext[nblocks] = t
        bnext[nblocks] = i + 1
    }
}
function c_page(    b, i, decl, first, shared, fn, others, k, intro, summary) {
    c_blocks()
    first = 0
    for (b = 1; b <= nblocks; b++) {
        if (line[bnext[b]] ~ /^QDBAPI_EXPORT/) {
            if (!first) first = b
            if (line[bnext[b]] ~ ("[ *]" page "\\(")) fn = b
        }
    }
    if (!fn) { print "header_to_man: no function " page > "/dev/stderr"; exit 1 }
    # The comment shared by the functions stands alone just before them.
    shared = first - 1
    summary = btext[fn]
    gsub(/\n/, " ", summary)
    sub(/[:.(].*/, "", summary)
    sub(/ +$/, "", summary)
    header(page, "query the " summary)
    print ".SH SYNOPSIS"
    print ".nf"
    print "\\fB#include <qdbapi.h>\\fR"
    print ""
    decl = ""
    for (i = bnext[fn]; i <= n; i++) {
        decl = decl (decl == "" ? "" : " ") line[i]
        if (line[i] ~ /\);/) break
    }
    gsub(/QDBAPI_EXPORT |QDBAPI_CALL /, "", decl)
    gsub(/  +/, " ", decl)
    sub(/\(/, "(\n    ", decl)
    gsub(/, /, ",\n    ", decl)
    print textline(decl)
    print ".fi"
    print ".SH DESCRIPTION"
    paragraphs(btext[fn])
    print ".PP"
    paragraphs(btext[shared])
    print ".PP"
    # The header's opening comment, without its title line.
    intro = btext[1]
    sub(/^[^\n]*\n\n?/, "", intro)
    paragraphs(intro)
    print ".SH CONTEXT"
    for (b = 1; b <= nblocks; b++) {
        if (line[bnext[b]] !~ /^typedef struct QDB_CONTEXT/) continue
        paragraphs(btext[b])
        print ".PP"
        print ".nf"
        for (i = bnext[b]; i <= n; i++) {
            print textline(line[i])
            if (line[i] ~ /^}/) break
        }
        print ".fi"
    }
    print ".SH RETURN VALUE"
    for (b = 1; b <= nblocks; b++) {
        if (line[bnext[b]] ~ /^typedef int32_t QDB_RESULT;/) paragraphs(btext[b])
        if (line[bnext[b]] !~ /^#define QDB_[A-Z_]+ /) continue
        split(line[bnext[b]], k, " ")
        gsub(/[()]/, "", k[3])
        print ".TP"
        print "\\fB" textline(k[2]) "\\fR (" textline(k[3]) ")"
        paragraphs(btext[b])
    }
    print ".SH SEE ALSO"
    print ".ad l"
    others = ""
    for (b = 1; b <= nblocks; b++) {
        if (line[bnext[b]] !~ /^QDBAPI_EXPORT/ || b == fn) continue
        k[1] = line[bnext[b]]
        sub(/\(.*/, "", k[1])
        sub(/.* /, "", k[1])
        others = others "\\fB" k[1] "\\fR(3), "
    }
    print others "\\fBqdbapi.hpp\\fR(3), \\fBqdbq\\fR(1)"
}

# ---- The C++ header: // comments before declarations of namespace qdbapi ----
function cpp_page(    i, t, decl, depth, detail, intro, title, pending, inclass, public) {
    intro = ""
    for (i = 1; i <= n && line[i] ~ /^\/\//; i++) {
        t = line[i]
        sub(/^\/\/ ?/, "", t)
        intro = intro (intro == "" ? "" : "\n") t
    }
    title = intro
    sub(/\n.*/, "", title)
    sub(/^[^ ]+ - /, "", title)
    sub(/\.$/, "", title)
    sub(/\n/, "", intro)
    sub(/^[^\n]*\n/, "", intro)
    header(page, title)
    print ".SH SYNOPSIS"
    print ".nf"
    print "\\fB#include <qdbapi.hpp>\\fR"
    print ".fi"
    print ".SH DESCRIPTION"
    paragraphs(intro)
    detail = 0
    pending = ""
    for (; i <= n; i++) {
        if (line[i] ~ /^namespace detail \{/) { detail = 1; continue }
        if (detail) { if (line[i] ~ /^} \/\/ namespace detail/) detail = 0; continue }
        if (line[i] ~ /^\/\/ ----------/) {
            # a section of the header: "// ----" then its title
            t = line[++i]
            sub(/^\/\/ ?/, "", t)
            sub(/[.:].*/, "", t)
            print ".SS \"" escape(t) "\""
            pending = ""
            continue
        }
        if (line[i] ~ /^(class|struct|template <[^>]*> (class|struct)) .*\{$/) {
            inclass = 1
            public = line[i] ~ /struct/
        } else if (line[i] ~ /^};/) {
            inclass = 0
        } else if (line[i] ~ /^  public:/) {
            public = 1
        } else if (line[i] ~ /^  (private|protected):/) {
            public = 0
        }
        if (line[i] ~ /^\/\// || (inclass && public && line[i] ~ /^    \/\//)) {
            t = line[i]
            sub(/^ *\/\/ ?/, "", t)
            pending = pending (pending == "" ? "" : "\n") t
            continue
        }
        if (pending != "" && inclass && public && line[i] ~ /^    [A-Za-z\[~]/) {
            # a member the comment describes, shown within its class
            decl = line[i]
            while (decl !~ /[{;]/ && i < n) decl = decl " " line[++i]
            sub(/ *\{.*/, "", decl)
            if (decl !~ /\(/) sub(/ *=[^=].*/, "", decl)
            sub(/;.*/, "", decl)
            sub(/^ +/, "", decl)
            gsub(/  +/, " ", decl)
            print ".RS"
            print ".TP"
            print "\\fB" textline(decl) "\\fR"
            paragraphs(pending)
            print ".RE"
            pending = ""
            continue
        }
        if (pending != "" && line[i] ~ /^[a-z\[]/ && line[i] !~ /^(namespace|#)/) {
            decl = line[i]
            while (decl !~ /[{;]/ && i < n) decl = decl " " line[++i]
            sub(/ *\{.*/, "", decl)
            if (decl !~ /\(/) sub(/ *=[^=].*/, "", decl)
            sub(/;.*/, "", decl)
            gsub(/  +/, " ", decl)
            print ".TP"
            print "\\fB" textline(decl) "\\fR"
            paragraphs(pending)
            # Declarations written right below it share its comment.
            if (line[i + 1] ~ /^[a-z].*;/ && line[i + 1] !~ /^(namespace|using)/) {
                print ".RS"
                print ".nf"
                while (line[i + 1] ~ /^[a-z].*;/) print textline(line[++i])
                print ".fi"
                print ".RE"
            }
        }
        pending = ""
    }
    print ".SH SEE ALSO"
    print ".ad l"
    print "\\fBQDB_AccessDrvDataBase\\fR(3) and the other query functions, \\fBqdbq\\fR(1)"
}
END {
    if (date == "") date = "1970-01-01"
    if (page ~ /\.hpp$/) cpp_page()
    else c_page()
}
