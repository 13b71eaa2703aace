// fixed_string_index.h - the string classifier of the built-in image's
// table path: an input's texts, known while compiling, packed into two
// 64-bit words each (bytes 0..14, the length in the top byte) and sorted,
// so that a context string is packed once and found by halving rather than
// compared with every text in turn; an input of a few texts compares the
// string with them byte by byte as constants. Inputs whose texts include one of
// 15 bytes or more keep the general classifier.
#ifndef QDB_ENGINE_FIXED_STRING_INDEX_H
#define QDB_ENGINE_FIXED_STRING_INDEX_H

#include "engine/answer_tables.h"
#include "engine/db_image.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qdb {

// A text of up to kMaxPackedText bytes: bytes 0..7 in lo, 8..14 in hi, the
// length in hi's top byte, byte i at bits 8 * (i % 8). Ordered by hi, then
// lo.
struct PackedText {
    uint64_t lo;
    uint64_t hi;
};
inline constexpr uint32_t kMaxPackedText = 15;

constexpr bool PackedBefore(const PackedText &a, const PackedText &b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

constexpr PackedText PackBytes(const char *p, uint32_t length) {
    PackedText t{0, uint64_t{length} << 56};
    for (uint32_t i = 0; i < length; ++i)
        (i < 8 ? t.lo : t.hi) |= uint64_t{static_cast<uint8_t>(p[i])} << (8 * (i % 8));
    return t;
}

// The packed form of a NUL-terminated text, or false for one of
// kMaxPackedText bytes or more (which no packed text equals). Reads no
// byte past the NUL.
[[gnu::always_inline]] inline bool PackContextText(const char *psz, PackedText *pText) {
    uint32_t n = 0;
    uint64_t lo = 0, hi = 0;
    for (; n < 8 && psz[n] != '\0'; ++n)
        lo |= uint64_t{static_cast<uint8_t>(psz[n])} << (8 * n);
    for (; n >= 8 && n < kMaxPackedText && psz[n] != '\0'; ++n)
        hi |= uint64_t{static_cast<uint8_t>(psz[n])} << (8 * (n - 8));
    if (n == kMaxPackedText) return false;
    *pText = {lo, hi | (uint64_t{n} << 56)};
    return true;
}

// Every text of the string input over values firstValue .. (pairs of
// offset and length into the image's string pool) inside the pool and
// short enough to pack.
constexpr bool PackableTexts(const AnswerTables &t, const DB_IMAGE &image, uint32_t firstValue,
                             uint32_t count) {
    for (uint32_t j = 0; j < count; ++j) {
        const auto offset = static_cast<uint32_t>(t.pValues[firstValue + 2 * j]);
        const auto length = static_cast<uint32_t>(t.pValues[firstValue + 2 * j + 1]);
        if (length >= kMaxPackedText || offset > image.cbStrings ||
            length > image.cbStrings - offset)
            return false;
    }
    return true;
}

// Inputs of up to this many texts compare them one by one.
inline constexpr uint32_t kMaxComparedTexts = 8;
// Texts of up to this many bytes are sorted as one word each (lo | hi).
inline constexpr uint32_t kMaxOneWordText = 7;

constexpr uint32_t LongestText(const AnswerTables &t, uint32_t firstValue, uint32_t count) {
    uint32_t longest = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const auto length = static_cast<uint32_t>(t.pValues[firstValue + 2 * j + 1]);
        longest = length > longest ? length : longest;
    }
    return longest;
}

// The bytes of the sorted texts of an input of `count` texts, the longest
// of `longest` bytes.
constexpr uint32_t PackedIndexBytes(uint32_t count, uint32_t longest) {
    if (count <= kMaxComparedTexts) return 0;
    const uint32_t perText =
        longest <= kMaxOneWordText ? 8u + 1u : uint32_t{sizeof(PackedText)} + 1u;
    return (count * perText + 7u) & ~7u;
}

// Keys in ascending order, each beside its raw class (1 + its place
// among the input's values).
template <typename Key, size_t N> struct SortedKeys {
    std::array<Key, N> keys;
    std::array<uint8_t, N> raw;
};

// Sorts the keys by insertion (an input's texts are few) as `before` orders
// them, keeping each one's raw class.
template <typename Key, size_t N, typename Before>
constexpr SortedKeys<Key, N> SortKeys(const std::array<Key, N> &keys, Before before) {
    SortedKeys<Key, N> s{};
    for (size_t j = 0; j < N; ++j) {
        size_t at = j;
        for (; at > 0 && before(keys[j], s.keys[at - 1]); --at) {
            s.keys[at] = s.keys[at - 1];
            s.raw[at] = s.raw[at - 1];
        }
        s.keys[at] = keys[j];
        s.raw[at] = static_cast<uint8_t>(j + 1);
    }
    return s;
}

// The texts of the string input over values FirstValue .., sorted, each
// with its raw class (1 + its place among the values). Inputs over the same
// values share one.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t FirstValue, uint32_t Count>
struct FixedStringIndex {
    static constexpr bool kPacked = PackableTexts(T, Image, FirstValue, Count);

    static constexpr std::array<PackedText, Count> Texts() {
        std::array<PackedText, Count> texts{};
        for (uint32_t j = 0; j < Count; ++j) {
            const auto offset = static_cast<uint32_t>(T.pValues[FirstValue + 2 * j]);
            const auto length = static_cast<uint32_t>(T.pValues[FirstValue + 2 * j + 1]);
            texts[j] = PackBytes(Image.pStrings + offset, length);
        }
        return texts;
    }
    // In the values' order; read in constant expressions only.
    static constexpr std::array<PackedText, Count> kTexts =
        kPacked ? Texts() : std::array<PackedText, Count>{};
    static constexpr bool kCompared = Count <= kMaxComparedTexts;

    using Sorted = SortedKeys<PackedText, Count>;
    static constexpr bool kOneWord = LongestText(T, FirstValue, Count) <= kMaxOneWordText;
    static constexpr bool kSortedTexts = kPacked && !kCompared && !kOneWord;
    static constexpr Sorted kSorted = kSortedTexts ? SortKeys(kTexts, PackedBefore) : Sorted{};

    // Texts of up to kMaxOneWordText bytes, sorted as the words lo | hi.
    using SortedWords = SortedKeys<uint64_t, Count>;
    static constexpr std::array<uint64_t, Count> Words() {
        std::array<uint64_t, Count> words{};
        for (uint32_t j = 0; j < Count; ++j)
            words[j] = kTexts[j].lo | kTexts[j].hi;
        return words;
    }
    static constexpr bool kSortedWords = kPacked && !kCompared && kOneWord;
    static constexpr SortedWords kWords =
        kSortedWords ? SortKeys(Words(), [](uint64_t a, uint64_t b) { return a < b; })
                     : SortedWords{};
    static_assert(!kSortedTexts ||
                  sizeof(Sorted) == PackedIndexBytes(Count, LongestText(T, FirstValue, Count)));
    static_assert(!kSortedWords || sizeof(SortedWords) ==
                                       PackedIndexBytes(Count, LongestText(T, FirstValue, Count)));

    // Byte B of text J, a constant.
    template <uint32_t J, uint32_t B>
    static constexpr char kByte =
        Image.pStrings[static_cast<uint32_t>(T.pValues[FirstValue + 2 * J]) + B];
    template <uint32_t J>
    static constexpr auto kLength = static_cast<uint32_t>(T.pValues[FirstValue + 2 * J + 1]);

    // Does the string equal text J? Byte by byte against constants, from
    // the first: a byte is read only after every byte before it matched a
    // byte of the text (none of them a NUL), so never past the string's NUL.
    template <uint32_t J, uint32_t... B>
    [[gnu::always_inline]] static bool EqualsText(const char *psz,
                                                  std::integer_sequence<uint32_t, B...> /*b*/) {
        return ((psz[B] == kByte<J, B>)&&...) && psz[kLength<J>] == '\0';
    }

    // 1 + the first text the string equals, or Count + 1.
    template <uint32_t... J>
    [[gnu::always_inline]] static uint32_t Compare(const char *psz,
                                                   std::integer_sequence<uint32_t, J...> /*v*/) {
        uint32_t raw = Count + 1;
        (void)((EqualsText<J>(psz, std::make_integer_sequence<uint32_t, kLength<J>>{})
                    ? (raw = J + 1, true)
                    : false) ||
               ...);
        return raw;
    }

    // The raw class of a present context string: its text's, or Count + 1.
    [[gnu::always_inline]] static uint32_t RawClass(const char *psz) {
        static_assert(Count > 0 && Count < 255);
        if constexpr (kCompared) return Compare(psz, std::make_integer_sequence<uint32_t, Count>{});
        PackedText t{};
        if (!PackContextText(psz, &t)) return Count + 1;
        if constexpr (kSortedWords) {
            // A string of more bytes than any text equals none.
            if ((t.hi >> 56) > kMaxOneWordText) return Count + 1;
            const uint64_t word = t.lo | t.hi;
            uint32_t at = 0, m = Count;
            while (m > 1) {
                const uint32_t half = m / 2;
                at = kWords.keys[at + half] <= word ? at + half : at;
                m -= half;
            }
            return kWords.keys[at] == word ? kWords.raw[at] : Count + 1;
        }
        uint32_t first = 0, n = Count;
        while (n > 1) {
            const uint32_t half = n / 2;
            if (!PackedBefore(t, kSorted.keys[first + half])) first += half;
            n -= half;
        }
        const PackedText &found = kSorted.keys[first];
        return found.lo == t.lo && found.hi == t.hi ? kSorted.raw[first] : Count + 1;
    }
};

// The bytes of every sorted index the table path of T keeps, for the size
// reports.
template <const AnswerTables &T, const DB_IMAGE &Image> constexpr uint32_t FixedStringIndexBytes() {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < T.cInputs; ++i) {
        const TableInput &in = T.pInputs[i];
        if (in.kind != TableInputKind::String || in.valueCount == 0 ||
            !PackableTexts(T, Image, in.firstValue, in.valueCount))
            continue;
        bool fShared = false;
        for (uint32_t j = 0; j < i && !fShared; ++j)
            fShared = T.pInputs[j].kind == TableInputKind::String &&
                      T.pInputs[j].firstValue == in.firstValue &&
                      T.pInputs[j].valueCount == in.valueCount;
        if (!fShared)
            bytes += PackedIndexBytes(in.valueCount, LongestText(T, in.firstValue, in.valueCount));
    }
    return bytes;
}

} // namespace qdb

#endif // QDB_ENGINE_FIXED_STRING_INDEX_H
