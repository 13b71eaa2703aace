# Text in man(7) roff, for the manual-page writers (help_to_man.awk,
# header_to_man.awk), which awk loads after this file.
function escape(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    return s
}
# A line of running text: a leading '.' or "'" would be read as a request.
function textline(s) {
    s = escape(s)
    if (s ~ /^[.']/) s = "\\&" s
    return s
}
