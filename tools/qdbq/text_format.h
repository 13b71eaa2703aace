// text_format.h - small formatting helpers shared by the tool's outputs.
#ifndef QDBQ_TEXT_FORMAT_H
#define QDBQ_TEXT_FORMAT_H

#include "qdbapi.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace qdbq {

// "QDB_OK", "QDB_NOT_FOUND", ...; "result N" for a code outside the set.
std::string ResultName(QDB_RESULT r);
// "0x1019"
std::string KeyText(uint32_t key);
// "1b 28 62"
std::string HexBytes(std::span<const uint8_t> bytes);
// "1b2862" (JSON)
std::string HexCompact(std::span<const uint8_t> bytes);
// The text in double quotes with C escapes for anything but printable ASCII.
std::string QuoteText(std::string_view text);
// printf into a std::string; at least one argument (a plain text needs none).
template <typename... Args> std::string Format(const char *pszFormat, Args... args) {
    static_assert(sizeof...(Args) > 0, "a text without arguments needs no formatting");
    const int n = std::snprintf(nullptr, 0, pszFormat, args...);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The string's terminator slot takes snprintf's NUL.
    if (std::snprintf(out.data(), out.size() + 1, pszFormat, args...) != n) return {};
    return out;
}

// Writes all of `text`; false when the stream refuses it.
[[nodiscard]] bool WriteText(std::FILE *pFile, std::string_view text);

} // namespace qdbq

#endif // QDBQ_TEXT_FORMAT_H
