// quiet_mode.cpp - the quiet-mode control text: SetSilent=ON while the
// local time lies in the quiet period stored for the printer, else
// SetSilent=OFF. Whatever keeps the period from being read yields the off
// text: the printer is then simply not quiet.
#include "engine/engine.h"
#include "engine/key_families.h"
#include "generators/framing.h"
#include "generators/generator_inputs.h"
#include "generators/generators.h"
#include "platform/platform.h"

#include <cstring>
#include <string_view>

namespace qdb {
namespace {

constexpr std::string_view kOffLines[] = {kControlModeCommon, "SetSilent=OFF"};
// The empty line keeps both texts the same length.
constexpr std::string_view kOnLines[] = {kControlModeCommon, "SetSilent=ON", ""};
constexpr auto kOffText = BuildControlText<kOffLines>();
constexpr auto kOnText = BuildControlText<kOnLines>();
static_assert(kOffText.size() == 56 && kOnText.size() == kOffText.size());

// The period runs from start to end minute after midnight, both inclusive,
// past midnight when start is above end; equal minutes mean no period.
constexpr bool IsInQuietPeriod(uint16_t start, uint16_t end, uint16_t now) {
    if (start == end) return false;
    if (start < end) return start <= now && now <= end;
    return now >= start || now <= end;
}

// The name must end inside the block before it goes to the spooler.
bool IsTerminatedName(const void *pBlock, uint32_t cb) {
    const auto *p = static_cast<const uint8_t *>(pBlock);
    for (uint32_t at = 0; at + 1 < cb; at += 2)
        if (p[at] == 0 && p[at + 1] == 0) return true;
    return false;
}

// The value name of the quiet period, asked of the image the query runs
// on (never of the built-in one, which another image may not match). A
// name is text: any other leaf (a generated one would ask again, without
// end) names nothing.
QDB_RESULT AskValueName(const DB_IMAGE &image, const QDB_CONTEXT &own, uint32_t cbBuf, void *pBuf,
                        uint32_t *pcbNeeded) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKey(image, kValueNamesKey, &own, &leaf);
    if (r != QDB_OK) return r;
    if (NodeKindOf(leaf) != LEAF_WIDE_TEXT && NodeKindOf(leaf) != LEAF_WIDE_TEXT16)
        return QDB_ERROR;
    return FetchLeafValue(image, &own, cbBuf, pBuf, pcbNeeded, leaf);
}

// Reads the stored period word for the printer: the value name through the
// Root family, then the value from the spooler. False when any step fails.
bool ReadQuietPeriod(const DB_IMAGE &image, const QDB_CONTEXT &caller, uint32_t *pPeriod) {
    const int32_t item = kQuietPeriodItem;
    QDB_CONTEXT own{};
    own.hPrinter = caller.hPrinter;
    own.dwReserved = caller.dwReserved;
    own.cValues = 1;
    own.pValues = &item;

    uint32_t cbName = 0;
    if (AskValueName(image, own, 0, nullptr, &cbName) != QDB_MORE_DATA || cbName == 0) return false;
    HGLOBAL hName = GlobalAlloc(GMEM_FIXED, cbName);
    if (hName == nullptr) return false;
    std::memset(hName, 0, cbName);

    bool fRead = false;
    uint32_t cbWritten = 0;
    if (AskValueName(image, own, cbName, hName, &cbWritten) == QDB_OK &&
        IsTerminatedName(hName, cbName)) {
        DWORD dwType = 0;
        DWORD cbValue = 0;
        DWORD dwPeriod = 0;
        fRead =
            GetPrinterDataW(caller.hPrinter, static_cast<LPWSTR>(hName), &dwType,
                            reinterpret_cast<LPBYTE>(&dwPeriod), sizeof dwPeriod, &cbValue) == 0;
        if (fRead) *pPeriod = dwPeriod;
    }
    GlobalFree(hName);
    return fRead;
}

} // namespace

QDB_RESULT MakeQuietModeText(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                             void *pBuf, uint32_t *pcbNeeded) {
    if (ctx == nullptr) return QDB_BAD_SETTING;
    if (pcbNeeded == nullptr) return QDB_ERROR;
    *pcbNeeded = kOffText.size();
    if (pBuf == nullptr || cbBuf < kOffText.size()) return QDB_MORE_DATA;

    SYSTEMTIME local{};
    GetLocalTime(&local);
    const auto now = static_cast<uint16_t>(local.wHour * 60 + local.wMinute);

    uint32_t period = 0;
    const bool fQuiet = ReadQuietPeriod(image, *ctx, &period) &&
                        IsInQuietPeriod(static_cast<uint16_t>(period & 0xFFFF),
                                        static_cast<uint16_t>(period >> 16), now);
    const auto &text = fQuiet ? kOnText : kOffText;
    std::memcpy(pBuf, text.data(), text.size());
    return QDB_OK;
}

} // namespace qdb
