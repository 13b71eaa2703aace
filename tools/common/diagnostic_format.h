// diagnostic_format.h - how the tools word a complaint, as compilers do, so
// that editors and CI can parse it:
//   FILE:LINE:COLUMN: error: message     (a place in a source)
//   FILE: error: message                 (a whole file)
//   qdbc: error: message                 (no place: the tool's own fault)
// and likewise with "warning:" and "note:".
#ifndef QDB_TOOLS_DIAGNOSTIC_FORMAT_H
#define QDB_TOOLS_DIAGNOSTIC_FORMAT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qdb_tools {

enum class Severity : uint8_t { Error, Warning, Note };

constexpr const char *SeverityName(Severity s) {
    return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "note";
}

// A place in a file: line and column count from 1; 0 leaves them out (a
// column without a line is left out too).
inline std::string FormatAt(std::string_view file, int line, int column, Severity severity,
                            std::string_view message) {
    std::string out(file);
    if (line > 0) {
        out += ':' + std::to_string(line);
        if (column > 0) out += ':' + std::to_string(column);
    }
    out += ": ";
    out += SeverityName(severity);
    out += ": ";
    out += message;
    return out;
}

// "qdbq: error: message": a complaint with no place but the tool.
inline std::string FormatTool(std::string_view tool, Severity severity, std::string_view message) {
    return FormatAt(tool, 0, 0, severity, message);
}

// Writes one line to standard error; nothing better to do when even that
// is refused.
inline void ReportLine(const std::string &line) {
    (void)std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace qdb_tools

#endif // QDB_TOOLS_DIAGNOSTIC_FORMAT_H
