// text_format.h - small formatting helpers shared by the tool's outputs.
#ifndef QDBQ_TEXT_FORMAT_H
#define QDBQ_TEXT_FORMAT_H

#include "qdbapi.h"

#include <cstdint>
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
// printf into a std::string.
std::string Format(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace qdbq

#endif // QDBQ_TEXT_FORMAT_H
