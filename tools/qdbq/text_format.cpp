// text_format.cpp - formatting helpers.
#include "text_format.h"

#include <cstdarg>
#include <cstdio>

namespace qdbq {

std::string ResultName(QDB_RESULT r) {
    switch (r) {
    case QDB_OK: return "QDB_OK";
    case QDB_NOT_FOUND: return "QDB_NOT_FOUND";
    case QDB_MORE_DATA: return "QDB_MORE_DATA";
    case QDB_NO_KEY: return "QDB_NO_KEY";
    case QDB_ERROR: return "QDB_ERROR";
    case QDB_BAD_STRING: return "QDB_BAD_STRING";
    case QDB_BAD_SETTING: return "QDB_BAD_SETTING";
    case QDB_NO_CONTEXT: return "QDB_NO_CONTEXT";
    default: return "result " + std::to_string(r);
    }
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
    for (const char c : text) {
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

std::string Format(const char *pszFormat, ...) {
    char small[256];
    va_list args;
    va_start(args, pszFormat);
    const int n = std::vsnprintf(small, sizeof small, pszFormat, args);
    va_end(args);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_start(args, pszFormat);
    std::vsnprintf(out.data(), out.size(), pszFormat, args);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace qdbq
