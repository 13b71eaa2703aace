// clock_text.cpp - the clock-setting control text: "SetTime=" followed by
// the local date and time as fourteen digits, yyyymmddhhmmss.
#include "generators/framing.h"
#include "generators/generators.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace qdb {
namespace {

constexpr std::string_view kSetTimePrefix = "SetTime=";
constexpr std::string_view kDigitPlaceholder = "yyyymmddhhmmss";
constexpr std::string_view kClockLines[] = {kControlModeCommon, "SetTime=yyyymmddhhmmss"};
constexpr auto kClockTemplate = BuildControlText<kClockLines>();
static_assert(kClockTemplate.size() == 65);

// The digits start after the header, "KXLSTART\n", the mode line and "SetTime=".
constexpr size_t kDigitsAt = kControlHeaderSize + std::string_view(kControlStart).size() +
                             std::string_view(kControlModeLine).size() + kSetTimePrefix.size();
static_assert(kDigitsAt == 43);
static_assert(kClockTemplate[kDigitsAt] == 'y' &&
              kClockTemplate[kDigitsAt + kDigitPlaceholder.size() - 1] == 's');

// A failed clock read gives month 0; no field may lie outside its range,
// so that the text never carries a date that is none.
constexpr bool IsClockTime(const SYSTEMTIME &t) {
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 && t.wHour < 24 &&
           t.wMinute < 60 && t.wSecond <= 60; // a leap second is 60
}

} // namespace

QDB_RESULT MakeClockText(const QDB_CONTEXT * /*ctx: not used*/, uint32_t cbBuf, void *pBuf,
                         uint32_t *pcbNeeded) {
    if (pcbNeeded == nullptr) return QDB_ERROR;
    *pcbNeeded = kClockTemplate.size();
    if (pBuf == nullptr || cbBuf < kClockTemplate.size()) return QDB_MORE_DATA;

    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (!IsClockTime(now)) return QDB_ERROR;
    char digits[16] = {};
    const int cch = std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d",
                                  static_cast<int>(now.wYear), static_cast<int>(now.wMonth),
                                  static_cast<int>(now.wDay), static_cast<int>(now.wHour),
                                  static_cast<int>(now.wMinute), static_cast<int>(now.wSecond));
    // A field out of its range (a five-digit year, say) would shift the text.
    if (cch != static_cast<int>(kDigitPlaceholder.size())) return QDB_ERROR;

    auto *p = static_cast<uint8_t *>(pBuf);
    std::memcpy(p, kClockTemplate.data(), kClockTemplate.size());
    std::memcpy(p + kDigitsAt, digits, kDigitPlaceholder.size());
    return QDB_OK;
}

} // namespace qdb
