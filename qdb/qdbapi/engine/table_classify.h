// table_classify.h - the classes of a tabled key's inputs and its cell,
// on the constexpr tables: each input's setting or string index, window and
// class map are constants, so the cell is a few loads, compares and one
// multiply-add per input. A value outside a direct window is classified by
// the general code of answer_tables.cpp.
#ifndef QDB_ENGINE_TABLE_CLASSIFY_H
#define QDB_ENGINE_TABLE_CLASSIFY_H

#include "engine/answer_tables.h"
#include "engine/context_access.h"
#include "engine/fixed_masked_index.h"
#include "engine/fixed_string_index.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qdb {

// The halving steps of FixedIntervalRaw over N cuts from `at`: the count
// lies in [at, at + N]; each step halves N. One step per template instance,
// so that every step's offset is a constant and no loop is left.
template <const AnswerTables &T, uint32_t First, uint32_t N>
[[gnu::always_inline]] inline uint32_t FixedHalving(uint32_t at, int32_t v) {
    if constexpr (N <= 1) {
        return at;
    } else {
        constexpr uint32_t kHalf = N / 2;
        at = T.pValues[First + at + kHalf] <= v ? at + kHalf : at;
        return FixedHalving<T, First, N - kHalf>(at, v);
    }
}

// 1 + the number of the Count ascending cuts of T from First at or below
// v, by halving over constants without a branch per step.
template <const AnswerTables &T, uint32_t First, uint32_t Count>
[[gnu::always_inline]] inline uint32_t FixedIntervalRaw(int32_t v) {
    if constexpr (Count == 0) {
        return 1;
    } else {
        const uint32_t at = FixedHalving<T, First, Count>(0, v);
        return at + (T.pValues[First + at] <= v ? 2u : 1u);
    }
}

// The class of input I of the constexpr tables T of the image Image.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t I>
[[gnu::always_inline]] inline uint32_t ClassifyFixedInput(const DB_IMAGE &image,
                                                          const QDB_CONTEXT &ctx) {
    static constexpr TableInput kIn = T.pInputs[I];
    // An absent input has the class of raw class 0.
    constexpr uint8_t kAbsent = T.pClassMap[kIn.firstClass];
    if constexpr (kIn.kind == TableInputKind::String) {
        if (!HasString(ctx, kIn.index)) return kAbsent;
        using Index = FixedStringIndex<T, Image, kIn.firstValue, kIn.valueCount>;
        if constexpr (Index::kPacked)
            return T.pClassMap[kIn.firstClass + Index::RawClass(StringAt(ctx, kIn.index))];
    } else {
        if (!HasSetting(ctx, kIn.index)) return kAbsent;
        if constexpr (kIn.kind == TableInputKind::Masked) {
            using Index = FixedMaskedIndex<T, kIn.firstValue, kIn.valueCount>;
            if constexpr (Index::kFixed)
                return T.pClassMap[kIn.firstClass + Index::RawClass(SettingAt(ctx, kIn.index))];
        }
    }
    if constexpr (kIn.kind == TableInputKind::Interval) {
        const int32_t v = SettingAt(ctx, kIn.index);
        if constexpr (kIn.directCount > 0) {
            constexpr int64_t kLo = DirectLo(T, kIn);
            constexpr uint8_t kAbove = T.pClassMap[kIn.firstClass + kIn.valueCount + 1u];
            constexpr uint8_t kBelow = T.pClassMap[kIn.firstClass + 1u];
            const int64_t at = int64_t{v} - kLo;
            if (at >= kIn.directCount) return kAbove;
            if (at >= 0) return T.pClassMap[kIn.firstClass + T.pClassMap[kIn.firstDirect + at]];
            if constexpr (kIn.directCut == 0) return kBelow;
        }
        // Below the window only the cuts before it can lie at or below v.
        constexpr uint32_t kCuts = kIn.directCount > 0 ? kIn.directCut : kIn.valueCount;
        return T.pClassMap[kIn.firstClass + FixedIntervalRaw<T, kIn.firstValue, kCuts>(v)];
    } else {
        return ClassifyInput(T, image, kIn, ctx);
    }
}

// The mixed-radix row of the classes of inputs First, First+1, ... of T.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t First, uint32_t... I>
[[gnu::always_inline]] inline uint32_t FixedRow(const DB_IMAGE &image, const QDB_CONTEXT &ctx,
                                                std::integer_sequence<uint32_t, I...> /*inputs*/) {
    uint32_t r = 0;
    ((r = r * T.pInputs[First + I].classCount +
          ClassifyFixedInput<T, Image, First + I>(image, ctx)),
     ...);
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
template <const AnswerTables &T, const DB_IMAGE &Image, TabledKey E>
[[gnu::always_inline]] inline uint16_t FixedAnswer(const DB_IMAGE &image, const QDB_CONTEXT &ctx) {
    static constexpr TableSet kSet = T.pSets[E.set];
    constexpr uint32_t kFirst = kSet.firstInput;
    constexpr uint32_t kSplit = E.splitAt;
    const uint8_t *pCells = T.pCells + E.firstCell;
    uint8_t cell = 0;
    if constexpr (kSplit == 0) {
        cell = pCells[FixedRow<T, Image, kFirst>(
            image, ctx, std::make_integer_sequence<uint32_t, kSet.inputCount>{})];
    } else {
        constexpr uint32_t kSuffixInputs = kSet.inputCount - kSplit;
        const uint32_t prefix =
            FixedRow<T, Image, kFirst>(image, ctx, std::make_integer_sequence<uint32_t, kSplit>{});
        const uint32_t suffix = FixedRow<T, Image, kFirst + kSplit>(
            image, ctx, std::make_integer_sequence<uint32_t, kSuffixInputs>{});
        cell = pCells[FixedRows<T, kFirst, kSplit>() +
                      pCells[prefix] * FixedRows<T, kFirst + kSplit, kSuffixInputs>() + suffix];
    }
    return T.pAnswers[E.firstAnswer + cell];
}

} // namespace qdb

#endif // QDB_ENGINE_TABLE_CLASSIFY_H
