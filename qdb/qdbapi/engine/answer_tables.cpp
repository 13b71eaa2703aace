// answer_tables.cpp - classify, index, read: the table path of a key.
#include "engine/answer_tables.h"

#include "engine/context_access.h"

#include <cstring>

namespace qdb {

const TabledKey *FindTabledKey(const AnswerTables &tables, uint32_t key) {
    const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
    uint32_t first = 0;
    uint32_t count = tables.cKeys;
    if (count == 0) return nullptr;
    while (count > 1) {
        const uint32_t half = count / 2;
        if (tables.pKeys[first + half].key <= key16) first += half;
        count -= half;
    }
    return tables.pKeys[first].key == key16 ? &tables.pKeys[first] : nullptr;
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
        const auto offset = static_cast<uint32_t>(pPairs[2 * j]);
        const auto length = static_cast<uint32_t>(pPairs[2 * j + 1]);
        if (cb == length && std::memcmp(pszText, image.pStrings + offset, cb) == 0) return j + 1;
    }
    return count + 1;
}

} // namespace

uint32_t ClassifyInput(const AnswerTables &tables, const DB_IMAGE &image, const TableInput &input,
                       const QDB_CONTEXT &ctx) {
    const int32_t *pValues = tables.pValues + input.firstValue;
    switch (input.kind) {
    case TableInputKind::Interval:
        if (!HasSetting(ctx, input.index)) return 0;
        return IntervalClass(pValues, input.valueCount, SettingAt(ctx, input.index));
    case TableInputKind::Masked:
        if (!HasSetting(ctx, input.index)) return 0;
        return MaskedClass(pValues, input.valueCount,
                           static_cast<uint32_t>(SettingAt(ctx, input.index)) & input.mask);
    case TableInputKind::String:
        if (!HasString(ctx, input.index)) return 0;
        return StringClass(image, pValues, input.valueCount, StringAt(ctx, input.index));
    }
    return 0;
}

uint16_t TableAnswer(const AnswerTables &tables, const DB_IMAGE &image, const TabledKey &entry,
                     const QDB_CONTEXT &ctx) {
    const TableSet &set = tables.pSets[entry.set];
    const TableInput *pInput = tables.pInputs + set.firstInput;
    uint32_t row = 0;
    for (uint32_t i = 0; i < set.inputCount; ++i, ++pInput)
        row = row * pInput->classCount +
              tables.pClassMap[pInput->firstClass + ClassifyInput(tables, image, *pInput, ctx)];
    return tables.pAnswers[entry.firstAnswer + tables.pCells[entry.firstCell + row]];
}

uint32_t AnswerTableBytes(const AnswerTables &tables) {
    return static_cast<uint32_t>(
        tables.cInputs * sizeof(TableInput) + tables.cValues * sizeof(int32_t) +
        tables.cSets * sizeof(TableSet) + tables.cKeys * sizeof(TabledKey) + tables.cCells +
        tables.cAnswers * sizeof(uint16_t) + tables.cClassMap);
}

} // namespace qdb
