// compound_keys.h - which Drv keys the dispatcher answers by a compound
// query instead of a lookup and fetch: the list keys (list_keys.h), the
// command sequences and the print-mode record.
#ifndef QDB_DRV_COMPOUND_KEYS_H
#define QDB_DRV_COMPOUND_KEYS_H

#include "drv/list_keys.h"
#include "qdbapi_keys.h"

#include <cstdint>

namespace qdb {

inline constexpr uint16_t kFirstSequenceKey = QDB_KEY_JOB_START;
inline constexpr uint16_t kLastSequenceKey = QDB_KEY_PAGE_END;
inline constexpr uint16_t kPrintModeKey = QDB_KEY_PRINT_MODE_RECORD;

// The internal key every entry of a command sequence is walked for.
inline constexpr uint16_t kFragmentKey = 0x5008;

enum class DrvAnswer : uint8_t { Lookup, List, Sequence, PrintMode };

constexpr bool IsSequenceKey(uint32_t key) {
    const uint32_t k = key & 0xFFFFu;
    return k >= kFirstSequenceKey && k <= kLastSequenceKey;
}

// How DrvQuery answers the key (low 16 bits compared).
constexpr DrvAnswer DrvAnswerOf(uint32_t key) {
    if (FindListKey(key) != nullptr) return DrvAnswer::List;
    if (IsSequenceKey(key)) return DrvAnswer::Sequence;
    if ((key & 0xFFFFu) == kPrintModeKey) return DrvAnswer::PrintMode;
    return DrvAnswer::Lookup;
}

} // namespace qdb

#endif // QDB_DRV_COMPOUND_KEYS_H
