// text_format.cpp - formatting helpers.
#include "text_format.h"

#include "diagnostic_format.h"
#include "qdbapi.hpp"
#include "qdbapi_decode.h"

#include <cerrno>
#include <system_error>

namespace qdbq {

// The library's names, from its C++ interface; any other code by number.
std::string ResultName(QDB_RESULT r) {
    if (r < QDB_NO_CONTEXT || r > QDB_NO_KEY) return "result " + std::to_string(r);
    return qdbapi::ResultName(r);
}

std::string KeyText(uint32_t key) {
    return Format("0x%04X", static_cast<unsigned>(key & 0xFFFFu));
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        out += Format("%02x", bytes[i]);
    }
    return out;
}

std::string HexCompact(std::span<const uint8_t> bytes) {
    std::string out;
    for (const uint8_t b : bytes)
        out += Format("%02x", b);
    return out;
}

std::string QuoteText(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        // Characters beyond ASCII are written as their UTF-8 (the tool's
        // output is UTF-8); C1 controls and malformed bytes as escapes.
        const size_t n = qdbapi::decode::Utf8SequenceLength(text.substr(i));
        if (n > 1 && qdbapi::decode::DecodeUtf8Sequence(text.substr(i), n) >= 0xA0) {
            out += text.substr(i, n);
            i += n - 1;
            continue;
        }
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (u < 0x20 || u > 0x7E) {
                out += Format("\\x%02x", u);
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

bool WriteText(std::FILE *pFile, std::string_view text) {
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), pFile) == text.size() && std::fflush(pFile) == 0;
    // A failed output is said on standard error; a failed standard error
    // can only be left unsaid.
    if (!written && pFile != stderr) {
        const std::string reason =
            std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
        qdb_tools::ReportLine(qdb_tools::FormatTool(
            "qdbq", qdb_tools::Severity::Error,
            std::string(pFile == stdout ? "cannot write standard output: " : "cannot write: ") +
                reason));
    }
    return written;
}

} // namespace qdbq
