# Turns a tool's --help text into a manual page (roff). The help text is
# written as a manual already: section titles in capitals at the margin,
# their text indented by four spaces. The NAME line becomes the page's name
# line; every other section is kept as laid out (no filling), so the tables
# of options stay aligned.
#   prog --help | awk -v name=qdbq -v version=1.50.0 -f help_to_man.awk
function escape(line) {
    gsub(/\\/, "\\e", line)
    gsub(/-/, "\\-", line)
    if (line ~ /^[.']/) line = "\\&" line
    return line
}
BEGIN {
    printf ".TH %s 1 \"\" \"qdbapi %s\" \"User Commands\"\n", toupper(name), version
    section = ""
}
/^[A-Z][A-Z ]*$/ {
    if (section != "" && section != "NAME") print ".fi"
    section = $0
    printf ".SH \"%s\"\n", section
    if (section != "NAME") print ".nf"
    next
}
{
    sub(/^    /, "")
    if (section == "NAME") {
        if ($0 != "") print escape($0)
    } else {
        print escape($0)
    }
}
END {
    if (section != "" && section != "NAME") print ".fi"
}
