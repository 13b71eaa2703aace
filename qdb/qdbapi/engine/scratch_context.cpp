// scratch_context.cpp - contexts built inside the library for internal
// queries: one fixed block holding the record, its settings and its string
// array, sized by family type.
#include "engine/context_access.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <cstring>
#include <iterator>

namespace qdb {
namespace {

struct ScratchShape {
    uint32_t cValues;
    uint32_t cStrings;
};

// ORDER: indexed by Family, one row for each family with an entry point.
constexpr ScratchShape kScratchShapes[] = {
    {1, 1},  // Root
    {95, 0}, // Drv
    {13, 5}, // LM
    {1, 0},  // Mnt
    {4, 0},  // PA
    {16, 8}, // SM
};
static_assert(std::size(kScratchShapes) == kEntryFamilyCount);

constexpr size_t AlignUp(size_t n, size_t a) {
    return (n + a - 1) / a * a;
}

constexpr size_t kSettingsOffset = AlignUp(sizeof(QDB_CONTEXT), alignof(int32_t));
constexpr size_t StringsOffset(const ScratchShape &s) {
    return AlignUp(kSettingsOffset + s.cValues * sizeof(int32_t), alignof(const char *));
}
constexpr size_t BlockSize(const ScratchShape &s) {
    return StringsOffset(s) + s.cStrings * sizeof(const char *);
}

constexpr uint32_t Min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

} // namespace

QDB_CONTEXT *AllocScratchContext(Family family, const QDB_CONTEXT *pSource) {
    const auto f = static_cast<size_t>(family);
    if (f >= std::size(kScratchShapes)) return nullptr;
    const ScratchShape &shape = kScratchShapes[f];
    const size_t cb = BlockSize(shape);
    auto *pBlock = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, cb));
    if (pBlock == nullptr) return nullptr;
    std::memset(pBlock, 0, cb);

    auto *pSettings = reinterpret_cast<int32_t *>(pBlock + kSettingsOffset);
    auto *ppStrings = reinterpret_cast<const char **>(pBlock + StringsOffset(shape));
    if (pSource != nullptr) {
        const uint32_t cValues = Min(shape.cValues, SettingCount(*pSource));
        for (uint32_t i = 0; i < cValues; ++i)
            pSettings[i] = SettingAt(*pSource, i);
        const uint32_t cStrings = Min(shape.cStrings, StringCount(*pSource));
        for (uint32_t i = 0; i < cStrings; ++i)
            ppStrings[i] = pSource->ppStrings[i];
    }

    auto *pCtx = reinterpret_cast<QDB_CONTEXT *>(pBlock);
    pCtx->hPrinter = pSource != nullptr ? pSource->hPrinter : nullptr;
    pCtx->dwReserved = pSource != nullptr ? pSource->dwReserved : 0;
    pCtx->cStrings = shape.cStrings;
    pCtx->ppStrings = shape.cStrings > 0 ? ppStrings : nullptr;
    pCtx->cValues = shape.cValues;
    pCtx->pValues = pSettings;
    pCtx->pPrinterName = nullptr;
    return pCtx;
}

void FreeScratchContext(QDB_CONTEXT *pScratch) {
    if (pScratch != nullptr) GlobalFree(pScratch);
}

int32_t *ScratchSettings(QDB_CONTEXT *pScratch) {
    // The settings live in the scratch block itself, which the library owns.
    return const_cast<int32_t *>(pScratch->pValues);
}

} // namespace qdb
