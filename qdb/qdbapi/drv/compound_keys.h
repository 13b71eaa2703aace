// compound_keys.h - which Drv keys the dispatcher answers by a compound
// query instead of a lookup and fetch: the list keys (list_keys.h), the
// command sequences and the print-mode record.
#ifndef QDB_DRV_COMPOUND_KEYS_H
#define QDB_DRV_COMPOUND_KEYS_H

#include "drv/internal_keys.h"
#include "drv/list_keys.h"
#include "qdbapi_keys.h"

#include <cstdint>
#include <iterator>

namespace qdb {

inline constexpr uint16_t kFirstSequenceKey = QDB_KEY_DRV_JOB_START;
inline constexpr uint16_t kLastSequenceKey = QDB_KEY_DRV_PAGE_END;
inline constexpr uint16_t kPrintModeKey = QDB_KEY_DRV_PRINT_MODE_RECORD;

// The internal key every entry of a command sequence is walked for.
inline constexpr uint16_t kFragmentKey = QDB_KEY_INTERNAL_COMMAND_FRAGMENT;

enum class DrvAnswer : uint8_t { Lookup, List, Sequence, PrintMode };

constexpr bool IsSequenceKey(uint32_t key) {
    const uint32_t k = key & 0xFFFFu;
    return k >= kFirstSequenceKey && k <= kLastSequenceKey;
}

// How DrvQuery answers the key (low 16 bits compared), by the tables
// themselves; DrvAnswerOf below reads the same facts from an index.
// (Keys compared rather than FindListKey's pointer against null: GCC's
// sanitizers make that comparison non-constant.)
constexpr DrvAnswer DrvAnswerBySearch(uint32_t key) {
    for (const ListKeyInfo &info : kListKeys)
        if (info.key == (key & 0xFFFFu)) return DrvAnswer::List;
    if (IsSequenceKey(key)) return DrvAnswer::Sequence;
    if ((key & 0xFFFFu) == kPrintModeKey) return DrvAnswer::PrintMode;
    return DrvAnswer::Lookup;
}

// Every compound key lies between these two; every other key is a lookup.
inline constexpr uint16_t kFirstCompoundKey = [] {
    uint16_t first = kFirstSequenceKey < kPrintModeKey ? kFirstSequenceKey : kPrintModeKey;
    for (const ListKeyInfo &info : kListKeys)
        first = info.key < first ? info.key : first;
    return first;
}();
inline constexpr uint16_t kLastCompoundKey = [] {
    uint16_t last = kLastSequenceKey > kPrintModeKey ? kLastSequenceKey : kPrintModeKey;
    for (const ListKeyInfo &info : kListKeys)
        last = info.key > last ? info.key : last;
    return last;
}();

struct DrvAnswerIndex {
    DrvAnswer answers[kLastCompoundKey - kFirstCompoundKey + 1];
};
inline constexpr DrvAnswerIndex kDrvAnswerIndex = [] {
    DrvAnswerIndex index{};
    for (uint32_t k = kFirstCompoundKey; k <= kLastCompoundKey; ++k)
        index.answers[k - kFirstCompoundKey] = DrvAnswerBySearch(k);
    return index;
}();

// How DrvQuery answers the key (low 16 bits compared): one range check,
// and one byte of the index for a key within the compound keys' range.
constexpr DrvAnswer DrvAnswerOf(uint32_t key) {
    const uint32_t offset = (key & 0xFFFFu) - kFirstCompoundKey;
    return offset < std::size(kDrvAnswerIndex.answers) ? kDrvAnswerIndex.answers[offset]
                                                       : DrvAnswer::Lookup;
}

// Outside the range both answer Lookup by the range's construction (the
// least and the greatest compound key); the keys around it and within it:
constexpr bool IndexAnswersAsSearch() {
    for (uint32_t k = kFirstCompoundKey - 1u; k <= kLastCompoundKey + 1u; ++k)
        if (DrvAnswerOf(k) != DrvAnswerBySearch(k) ||
            DrvAnswerOf(k | 0x10000u) != DrvAnswerBySearch(k | 0x10000u))
            return false;
    return DrvAnswerOf(0) == DrvAnswer::Lookup && DrvAnswerOf(0xFFFFu) == DrvAnswer::Lookup;
}
static_assert(IndexAnswersAsSearch(), "the answer index agrees with the key tables");

} // namespace qdb

#endif // QDB_DRV_COMPOUND_KEYS_H
