// answer_tables.cpp - classify, index, read: the table path of a key.
#include "engine/answer_tables.h"

#include "drv/drv_steps.h"
#include "engine/context_access.h"
#include "engine/engine.h"
#include "engine/stored_value.h"

#include <cstring>

namespace qdb {

const TabledKey *FindTabledKey(const AnswerTables &tables, uint32_t key) {
    const uint32_t slot = TabledKeySlot(tables, key);
    return slot == 0 ? nullptr : &tables.pKeys[slot - 1];
}

namespace {

// 1 + the number of cuts at or below v.
uint32_t IntervalClass(const int32_t *pCuts, uint32_t count, int32_t v) {
    uint32_t lo = 0;
    while (count > 0) {
        const uint32_t half = count / 2;
        if (pCuts[lo + half] <= v) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return lo + 1;
}

uint32_t MaskedClass(const int32_t *pValues, uint32_t count, uint32_t masked) {
    for (uint32_t j = 0; j < count; ++j)
        if (static_cast<uint32_t>(pValues[j]) == masked) return j + 1;
    return count + 1;
}

uint32_t StringClass(const DB_IMAGE &image, const int32_t *pPairs, uint32_t count,
                     const char *pszText) {
    const size_t cb = std::strlen(pszText);
    for (uint32_t j = 0; j < count; ++j) {
        const auto offset = static_cast<uint32_t>(pPairs[size_t{2} * j]);
        const auto length = static_cast<uint32_t>(pPairs[size_t{2} * j + 1]);
        if (cb == length && std::memcmp(pszText, image.pStrings + offset, cb) == 0) return j + 1;
    }
    return count + 1;
}

// The raw class: 0 absent, then by the input's values.
uint32_t RawClass(const AnswerTables &tables, const DB_IMAGE &image, const TableInput &input,
                  const QDB_CONTEXT &ctx) {
    const int32_t *pValues = tables.pValues + input.firstValue;
    switch (input.kind) {
    case TableInputKind::Interval:
        if (!HasSetting(ctx, input.index)) return 0;
        return IntervalClass(pValues, input.valueCount, SettingAt(ctx, input.index));
    case TableInputKind::Masked:
        if (!HasSetting(ctx, input.index)) return 0;
        return MaskedClass(pValues, input.valueCount,
                           static_cast<uint32_t>(SettingAt(ctx, input.index)) &
                               InputMask(tables, input));
    case TableInputKind::String:
        if (!HasString(ctx, input.index)) return 0;
        return StringClass(image, pValues, input.valueCount, StringAt(ctx, input.index));
    }
    return 0;
}

// The run's `count` pieces of L bytes, `stride` apart in the buffer, from
// consecutive fill bytes; returns the fill bytes after them. Four pieces
// per step: a long list's cost per item is then little more than its moves.
template <size_t L>
const uint8_t *CopyPieces(const FillRun &run, const uint8_t *pSrc, uint8_t *pOut) {
    const uint32_t count = run.count;
    const size_t stride = run.stride;
    uint32_t c = 0;
    for (; c + 4 <= count; c += 4, pSrc += 4 * L, pOut += 4 * stride) {
        std::memcpy(pOut, pSrc, L);
        std::memcpy(pOut + stride, pSrc + L, L);
        std::memcpy(pOut + 2 * stride, pSrc + 2 * L, L);
        std::memcpy(pOut + 3 * stride, pSrc + 3 * L, L);
    }
    for (; c < count; ++c, pSrc += L, pOut += stride)
        std::memcpy(pOut, pSrc, L);
    return pSrc;
}

// One run of a recorded answer. A list's records repeat one run per item,
// so the usual piece lengths (one to four item fields) are copied by
// fixed-length moves, not by a library call per item; a run of one piece
// is one copy of any length.
const uint8_t *CopyRun(const FillRun &run, const uint8_t *pSrc, uint8_t *pBuf) {
    uint8_t *pOut = pBuf + run.offset;
    if (run.count == 1 || run.stride == run.length) {
        const size_t cb = size_t{run.length} * run.count;
        std::memcpy(pOut, pSrc, cb);
        return pSrc + cb;
    }
    switch (run.length) {
    case 4: return CopyPieces<4>(run, pSrc, pOut);
    case 8: return CopyPieces<8>(run, pSrc, pOut);
    case 12: return CopyPieces<12>(run, pSrc, pOut);
    case 16: return CopyPieces<16>(run, pSrc, pOut);
    default:
        for (uint32_t c = 0; c < run.count; ++c, pSrc += run.length, pOut += run.stride)
            std::memcpy(pOut, pSrc, run.length);
        return pSrc;
    }
}

} // namespace

QDB_RESULT ApplyFill(const AnswerTables &tables, uint16_t answer, uint32_t cbBuf, void *pBuf,
                     uint32_t *pcbNeeded) {
    const TableFill &fill = tables.pFills[answer - kCellFill];
    if (cbBuf < fill.cbNeeded || pBuf == nullptr) {
        StoreNeededSize(pcbNeeded, fill.cbNeeded);
        return QDB_MORE_DATA;
    }
    auto *pb = static_cast<uint8_t *>(pBuf);
    const uint8_t *pSrc = tables.pFillBytes + fill.firstByte;
    const FillRun *pRun = tables.pFillRuns + fill.firstRun;
    for (uint32_t r = 0; r < fill.runCount; ++r, ++pRun)
        pSrc = CopyRun(*pRun, pSrc, pb);
    if (fill.fStoresNeeded != 0) StoreNeededSize(pcbNeeded, fill.cbNeeded);
    return fill.result;
}

uint32_t ClassifyInput(const AnswerTables &tables, const DB_IMAGE &image, const TableInput &input,
                       const QDB_CONTEXT &ctx) {
    const uint8_t *pClass = tables.pClassMap + input.firstClass;
    if (input.directCount > 0 && HasSetting(ctx, input.index)) {
        // Clamped: above the window a value has the last raw class; below
        // it, where the window begins below the first cut, the first.
        const int64_t at = int64_t{SettingAt(ctx, input.index)} - DirectLo(tables, input);
        if (at >= input.directCount) return pClass[input.valueCount + 1u];
        if (at >= 0) return pClass[tables.pClassMap[input.firstDirect + at]];
        if (input.directCut == 0) return pClass[1];
    }
    return pClass[RawClass(tables, image, input, ctx)];
}

uint16_t TableAnswer(const AnswerTables &tables, const DB_IMAGE &image, const TabledKey &entry,
                     const QDB_CONTEXT &ctx) {
    const TableSet &set = tables.pSets[entry.set];
    const TableInput *pInput = tables.pInputs + set.firstInput;
    uint32_t prefix = 0, suffix = 0, prefixCount = 1, suffixCount = 1;
    for (uint32_t i = 0; i < set.inputCount; ++i, ++pInput) {
        const uint32_t c = ClassifyInput(tables, image, *pInput, ctx);
        if (i < entry.splitAt) {
            prefix = prefix * pInput->classCount + c;
            prefixCount *= pInput->classCount;
        } else {
            suffix = suffix * pInput->classCount + c;
            suffixCount *= pInput->classCount;
        }
    }
    const uint8_t *pCells = tables.pCells + entry.firstCell;
    const uint8_t cell = entry.splitAt == 0
                             ? pCells[suffix]
                             : pCells[prefixCount + pCells[prefix] * suffixCount + suffix];
    return tables.pAnswers[entry.firstAnswer + cell];
}

[[gnu::noinline]] QDB_RESULT FetchTableAnswer(const DB_IMAGE &image, uint16_t answer,
                                              const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                                              uint32_t *pcbNeeded) {
    if (IsResultCell(answer)) return CellResult(answer);
    if (IsFillCell(answer)) return ApplyFill(BuiltinAnswerTables(), answer, cbBuf, pBuf, pcbNeeded);
    const DB_NODE leaf = image.pNodes[answer];
    const uint8_t kind = NodeKindOf(leaf);
    if (pcbNeeded == nullptr || kind == LEAF_GENERATED)
        return FetchLeafValue(image, &ctx, cbBuf, pBuf, pcbNeeded, leaf);
    // A leaf kind: the tables hold only the leaves walks found.
    return FetchStoredLeaf(image, kKindInfo[kind], leaf, cbBuf, pBuf, pcbNeeded);
}

uint32_t AnswerTableBytes(const AnswerTables &tables) {
    const uint32_t spans = tables.pSpans != nullptr ? kTableKeySpans : 0;
    return static_cast<uint32_t>(
        tables.cInputs * sizeof(TableInput) + tables.cValues * sizeof(int32_t) +
        tables.cSets * sizeof(TableSet) + tables.cKeys * sizeof(TabledKey) + tables.cCells +
        tables.cAnswers * sizeof(uint16_t) + tables.cClassMap + spans * sizeof(TableKeySpan) +
        tables.cSlots + tables.cFills * sizeof(TableFill) + tables.cFillRuns * sizeof(FillRun) +
        tables.cFillBytes + tables.cEntries * sizeof(TabledKey) +
        tables.cSequences * sizeof(TableSequence));
}

} // namespace qdb
