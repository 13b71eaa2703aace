// help_format.h - the parts of a tool's --help text made from its tables:
// the option list and the exit statuses. The help text is written as a
// manual page (sections at the margin, text indented by four spaces), and
// the build turns it into the installed page (cmake/help_to_man.awk).
#ifndef QDB_TOOLS_HELP_FORMAT_H
#define QDB_TOOLS_HELP_FORMAT_H

#include "exit_status.h"

#include <span>
#include <string>
#include <string_view>

namespace qdb_tools {

// One option of a tool's command line.
struct OptionInfo {
    const char *pszName;  // "--image"
    const char *pszValue; // "OUT.qdbimg", or null for an option without a value
    const char *pszHelp;  // one paragraph; the help text wraps it
};

inline constexpr size_t kHelpIndent = 4;
inline constexpr size_t kHelpWidth = 78;

// Appends `text` word by word, lines starting at column `indent` (the
// first continuing the current line), at most kHelpWidth wide.
inline void AppendWrapped(std::string &out, std::string_view text, size_t indent, size_t column) {
    const std::string margin(indent, ' ');
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (column > indent && column + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out += margin;
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    out += '\n';
}

// The options as a two-column list: the option and its value, then its
// help, continued under the help's column.
inline std::string FormatOptions(std::span<const OptionInfo> options) {
    constexpr size_t kHelpColumn = kHelpIndent + 23;
    std::string out;
    for (const OptionInfo &o : options) {
        std::string head(kHelpIndent, ' ');
        head += o.pszName;
        if (o.pszValue != nullptr) head += std::string(" ") + o.pszValue;
        out += head;
        size_t column = head.size();
        if (column + 2 > kHelpColumn) {
            out += '\n';
            column = 0;
        }
        out += std::string(kHelpColumn - column, ' ');
        AppendWrapped(out, o.pszHelp, kHelpColumn, kHelpColumn);
    }
    return out;
}

// The section "EXIT STATUS", the same in every tool's manual.
inline std::string FormatExitStatuses() {
    std::string out = "EXIT STATUS\n";
    for (const ExitStatusInfo &s : kExitStatuses) {
        std::string head(kHelpIndent, ' ');
        head += std::to_string(s.status);
        head += std::string(kHelpIndent, ' ');
        out += head;
        AppendWrapped(out, s.pszMeaning, head.size(), head.size());
    }
    return out;
}

} // namespace qdb_tools

#endif // QDB_TOOLS_HELP_FORMAT_H
