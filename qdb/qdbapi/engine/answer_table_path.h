// answer_table_path.h - the table path of the built-in image's tabled keys,
// instantiated per key on the constexpr tables (the source qdbc writes
// ends with one instance per key): each input's setting or string index,
// window and class map are constants, so a key's answer is a few loads,
// compares and one multiply-add per input. Any value outside a direct
// window is classified by the general code of answer_tables.cpp.
#ifndef QDB_ENGINE_ANSWER_TABLE_PATH_H
#define QDB_ENGINE_ANSWER_TABLE_PATH_H

#include "engine/answer_tables.h"
#include "engine/context_access.h"

#include <array>
#include <cstddef>
#include <utility>

namespace qdb {

// The class of input I of the constexpr tables T.
template <const AnswerTables &T, uint32_t I>
[[gnu::always_inline]] inline uint32_t ClassifyFixedInput(const DB_IMAGE &image,
                                                          const QDB_CONTEXT &ctx) {
    static constexpr TableInput kIn = T.pInputs[I];
    // An absent input has the class of raw class 0.
    constexpr uint8_t kAbsent = T.pClassMap[kIn.firstClass];
    if constexpr (kIn.kind == TableInputKind::String) {
        if (!HasString(ctx, kIn.index)) return kAbsent;
    } else {
        if (!HasSetting(ctx, kIn.index)) return kAbsent;
    }
    if constexpr (kIn.directCount > 0) {
        constexpr int64_t kLo = DirectLo(T, kIn);
        constexpr uint8_t kAbove = T.pClassMap[kIn.firstClass + kIn.valueCount + 1u];
        constexpr uint8_t kBelow = T.pClassMap[kIn.firstClass + 1u];
        const int64_t at = int64_t{SettingAt(ctx, kIn.index)} - kLo;
        if (at >= kIn.directCount) return kAbove;
        if (at >= 0) return T.pClassMap[kIn.firstClass + T.pClassMap[kIn.firstDirect + at]];
        if constexpr (kIn.directCut == 0) return kBelow;
    }
    return ClassifyInput(T, image, kIn, ctx);
}

// The mixed-radix row of the classes of inputs First, First+1, ... of T.
template <const AnswerTables &T, uint32_t First, uint32_t... I>
[[gnu::always_inline]] inline uint32_t FixedRow(const DB_IMAGE &image, const QDB_CONTEXT &ctx,
                                                std::integer_sequence<uint32_t, I...> /*inputs*/) {
    uint32_t r = 0;
    ((r = r * T.pInputs[First + I].classCount + ClassifyFixedInput<T, First + I>(image, ctx)), ...);
    return r;
}

// The number of rows of inputs First .. First+Count-1 of T.
template <const AnswerTables &T, uint32_t First, uint32_t Count> constexpr uint32_t FixedRows() {
    uint32_t n = 1;
    for (uint32_t i = 0; i < Count; ++i)
        n *= T.pInputs[First + i].classCount;
    return n;
}

// The answer of the table E (a key of T, or an entry of a sequence).
template <const AnswerTables &T, TabledKey E>
[[gnu::always_inline]] inline uint16_t FixedAnswer(const DB_IMAGE &image, const QDB_CONTEXT &ctx) {
    static constexpr TableSet kSet = T.pSets[E.set];
    constexpr uint32_t kFirst = kSet.firstInput;
    constexpr uint32_t kSplit = E.splitAt;
    const uint8_t *pCells = T.pCells + E.firstCell;
    uint8_t cell = 0;
    if constexpr (kSplit == 0) {
        cell = pCells[FixedRow<T, kFirst>(image, ctx,
                                          std::make_integer_sequence<uint32_t, kSet.inputCount>{})];
    } else {
        constexpr uint32_t kSuffixInputs = kSet.inputCount - kSplit;
        const uint32_t prefix =
            FixedRow<T, kFirst>(image, ctx, std::make_integer_sequence<uint32_t, kSplit>{});
        const uint32_t suffix = FixedRow<T, kFirst + kSplit>(
            image, ctx, std::make_integer_sequence<uint32_t, kSuffixInputs>{});
        cell = pCells[FixedRows<T, kFirst, kSplit>() +
                      pCells[prefix] * FixedRows<T, kFirst + kSplit, kSuffixInputs>() + suffix];
    }
    return T.pAnswers[E.firstAnswer + cell];
}

// The exchange of tabled sequence S of T: every entry's answer from its
// table, then the fragments joined.
template <const AnswerTables &T, uint32_t S, uint32_t... I>
QDB_RESULT AnswerFixedSequence(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf,
                               void *pBuf, uint32_t *pcbNeeded,
                               std::integer_sequence<uint32_t, I...> /*entries*/) {
    static constexpr TableSequence kSeq = T.pSequences[S];
    const uint16_t answers[] = {FixedAnswer<T, T.pEntries[kSeq.firstEntry + I]>(image, ctx)...};
    return JoinTableFragments(image, ctx, answers, sizeof...(I), cbBuf, pBuf, pcbNeeded);
}

// The exchange of tabled key K of the constexpr tables T.
template <const AnswerTables &T, uint32_t K>
QDB_RESULT AnswerFixedKey(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded) {
    static constexpr TabledKey kEntry = T.pKeys[K];
    if constexpr (kEntry.sequence != 0) {
        constexpr uint32_t kSeq = kEntry.sequence - 1u;
        return AnswerFixedSequence<T, kSeq>(
            image, ctx, cbBuf, pBuf, pcbNeeded,
            std::make_integer_sequence<uint32_t, T.pSequences[kSeq].entryCount>{});
    } else {
        const uint16_t answer = FixedAnswer<T, kEntry>(image, ctx);
        if (IsFillCell(answer)) return ApplyFill(T, answer, cbBuf, pBuf, pcbNeeded);
        return FetchTableAnswer(image, answer, ctx, cbBuf, pBuf, pcbNeeded);
    }
}

using TableAnswerFn = QDB_RESULT (*)(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf,
                                     void *pBuf, uint32_t *pcbNeeded);

// One instance per tabled key, in the order of T.pKeys.
template <const AnswerTables &T, uint32_t... K>
constexpr std::array<TableAnswerFn, sizeof...(K)>
FixedKeyAnswers(std::integer_sequence<uint32_t, K...>) {
    return {&AnswerFixedKey<T, K>...};
}

} // namespace qdb

#endif // QDB_ENGINE_ANSWER_TABLE_PATH_H
