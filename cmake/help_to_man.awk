# Turns a tool's --help text into a manual page in man(7) roff. The help
# text is written as a manual already: section titles in capitals at the
# margin, their text indented by four spaces. Within a section:
#   - a paragraph (lines at the section's indent) is filled text;
#   - "TERM  definition" (two or more spaces between), or a TERM alone
#     whose definition is indented deeper on the next lines, is a tagged
#     paragraph (.TP): options bold, placeholders (capitals) italic;
#   - SYNOPSIS and EXAMPLES keep their lines as written.
#   prog --help | awk -v name=qdbq -v version=1.50.0 -v date=2026-12-26 -f roff_text.awk -f help_to_man.awk
function indent_of(s) {
    match(s, /^ */)
    return RLENGTH
}
function term(s,    n, i, w, out, parts) {
    n = split(s, parts, " ")
    out = ""
    for (i = 1; i <= n; i++) {
        w = escape(parts[i])
        if (parts[i] ~ /[A-Z]/ && parts[i] !~ /^-/) w = "\\fI" w "\\fR"
        else w = "\\fB" w "\\fR"
        out = out (i > 1 ? " " : "") w
    }
    return out
}
function verbatim(section) {
    return section == "SYNOPSIS" || section == "EXAMPLES"
}
BEGIN {
    if (date == "") date = "1970-01-01"
}
{ lines[++count] = $0 }
END {
    printf ".TH %s 1 \"%s\" \"qdbapi %s\" \"User Commands\"\n", toupper(name), date, version
    print ".nh"
    section = ""
    inlist = 0
    for (i = 1; i <= count; i++) {
        line = lines[i]
        if (line ~ /^[A-Z][A-Z ]*$/) {
            if (verbatim(section)) print ".fi"
            section = line
            inlist = 0
            printf ".SH \"%s\"\n", section
            if (verbatim(section)) print ".nf"
            started = 0
            continue
        }
        if (section == "NAME") {
            if (line != "") { sub(/^ +/, "", line); print textline(line) }
            continue
        }
        if (verbatim(section)) {
            if (line == "") { print ""; continue }
            sub(/^    /, "", line)
            print textline(line)
            continue
        }
        if (line == "") {
            if (started) pending_pp = 1
            inlist = 0
            continue
        }
        ind = indent_of(line)
        body = substr(line, ind + 1)
        next_ind = (i < count && lines[i + 1] != "") ? indent_of(lines[i + 1]) : 0
        if (match(body, /  +/) && ind >= 4 && !(inlist && ind > base)) {
            # TERM  definition
            print ".TP"
            print term(substr(body, 1, RSTART - 1))
            print textline(substr(body, RSTART + RLENGTH))
            inlist = 1; base = ind; pending_pp = 0; started = 1
            continue
        }
        if (ind >= 4 && next_ind > ind + 2 && !(inlist && ind > base)) {
            # a TERM alone, its definition on the next lines
            print ".TP"
            print term(body)
            inlist = 1; base = ind; pending_pp = 0; started = 1
            continue
        }
        if (inlist && ind > base) {
            print textline(body)
            continue
        }
        if (pending_pp || inlist) print ".PP"
        pending_pp = 0; inlist = 0; started = 1
        print textline(body)
    }
    if (verbatim(section)) print ".fi"
}
