// fixed_masked_index.h - the masked-value classifier of the built-in
// image's table path: an input's compared values and mask are known while
// compiling, so a few values are compared as constants, and many values
// under a mask of at most 8 contiguous bits are looked up directly by the
// masked bits. Other masked inputs keep the general classifier.
#ifndef QDB_ENGINE_FIXED_MASKED_INDEX_H
#define QDB_ENGINE_FIXED_MASKED_INDEX_H

#include "engine/answer_tables.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace qdb {

// Inputs of up to this many values are compared one by one.
inline constexpr uint32_t kMaxComparedMasked = 4;
// The widest mask a direct table is kept for.
inline constexpr uint32_t kMaxDirectMaskBits = 8;

constexpr bool IsContiguousMask(uint32_t mask) {
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1u);
}

// Does a masked input of `count` values under `mask` keep a direct table?
constexpr bool HasDirectMaskTable(uint32_t count, uint32_t mask) {
    return count > kMaxComparedMasked && IsContiguousMask(mask) &&
           std::popcount(mask) <= static_cast<int>(kMaxDirectMaskBits);
}

// The masked input over values FirstValue .. FirstValue+Count-1 of T (the
// mask after them); inputs over the same values share one.
template <const AnswerTables &T, uint32_t FirstValue, uint32_t Count> struct FixedMaskedIndex {
    static constexpr auto kMask = static_cast<uint32_t>(T.pValues[FirstValue + Count]);
    static constexpr bool kCompared = Count <= kMaxComparedMasked;
    static constexpr bool kDirect = HasDirectMaskTable(Count, kMask);
    static constexpr bool kFixed = kCompared || kDirect;

    // The raw class of masked bits m as the general classifier gives it:
    // 1 + the first value equal to m, or Count + 1.
    static constexpr uint32_t RawOf(uint32_t masked) {
        for (uint32_t j = 0; j < Count; ++j)
            if (static_cast<uint32_t>(T.pValues[FirstValue + j]) == masked) return j + 1;
        return Count + 1;
    }

    static constexpr int kShift = kDirect ? std::countr_zero(kMask) : 0;
    static constexpr uint32_t kRows = kDirect ? (kMask >> kShift) + 1u : 0;
    static constexpr std::array<uint8_t, kRows> Rows() {
        std::array<uint8_t, kRows> rows{};
        for (uint32_t m = 0; m < kRows; ++m)
            rows[m] = static_cast<uint8_t>(RawOf(m << kShift));
        return rows;
    }
    static constexpr std::array<uint8_t, kRows> kRowTable = Rows();

    template <uint32_t... J>
    [[gnu::always_inline]] static uint32_t Compare(uint32_t masked,
                                                   std::integer_sequence<uint32_t, J...> /*v*/) {
        uint32_t raw = Count + 1;
        // From the last value to the first, so that the first equal one wins.
        ((raw = masked == static_cast<uint32_t>(T.pValues[FirstValue + Count - 1 - J]) ? Count - J
                                                                                       : raw),
         ...);
        return raw;
    }

    // The raw class of a present setting's value v.
    [[gnu::always_inline]] static uint32_t RawClass(int32_t v) {
        const uint32_t masked = static_cast<uint32_t>(v) & kMask;
        if constexpr (kDirect) {
            static_assert(Count < 255);
            return kRowTable[masked >> kShift];
        } else {
            return Compare(masked, std::make_integer_sequence<uint32_t, Count>{});
        }
    }
};

// The bytes of every direct table the table path of T keeps, for the size
// reports.
template <const AnswerTables &T> constexpr uint32_t FixedMaskedIndexBytes() {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < T.cInputs; ++i) {
        const TableInput &in = T.pInputs[i];
        if (in.kind != TableInputKind::Masked) continue;
        const auto mask = static_cast<uint32_t>(T.pValues[in.firstValue + in.valueCount]);
        if (!HasDirectMaskTable(in.valueCount, mask)) continue;
        bool fShared = false;
        for (uint32_t j = 0; j < i && !fShared; ++j)
            fShared = T.pInputs[j].kind == TableInputKind::Masked &&
                      T.pInputs[j].firstValue == in.firstValue &&
                      T.pInputs[j].valueCount == in.valueCount;
        if (!fShared) bytes += (mask >> std::countr_zero(mask)) + 1u;
    }
    return bytes;
}

} // namespace qdb

#endif // QDB_ENGINE_FIXED_MASKED_INDEX_H
