// key_families.h - the key families: the six that have an entry point and
// the internal keys that the compound queries ask. One enum and one range
// table serve the library, the tools, the tests and the benchmarks.
#ifndef QDB_ENGINE_KEY_FAMILIES_H
#define QDB_ENGINE_KEY_FAMILIES_H

#include "qdbapi_keys.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qdb {

// Internal keys have no entry point; they are asked by the Drv compound
// queries and may be asked by a tool through the engine.
enum class Family : uint8_t { Root, Drv, LM, Mnt, PA, SM, Internal };

// The families with an entry point come first.
inline constexpr size_t kEntryFamilyCount = 6;

struct KeyRange {
    uint16_t first; // inclusive
    uint16_t last;
};

// ORDER: indexed by Family.
inline constexpr KeyRange kFamilyRanges[] = {
    {0x0001, 0x0FFF}, // Root
    {0x1001, 0x1FFF}, // Drv
    {0x2001, 0x2FFF}, // LM
    {0x3001, 0x3FFF}, // Mnt
    {0x4001, 0x4FFF}, // PA
    {0x6001, 0x6FFF}, // SM
    {0x5000, 0x5FFF}, // Internal
};
static_assert(std::size(kFamilyRanges) == static_cast<size_t>(Family::Internal) + 1);
static_assert(static_cast<size_t>(Family::Internal) == kEntryFamilyCount);

// The lowest and highest key any family holds: a key table entry outside
// them belongs to no family.
inline constexpr uint16_t kFirstKey = 0x0001;
inline constexpr uint16_t kLastKey = 0x6FFF;

// Root: the value name of a printer-data item, asked with the item number
// in setting 0 (by the printer-data switch and the quiet-mode generator).
inline constexpr uint16_t kValueNamesKey = QDB_KEY_PRINTER_DATA_NAME;

constexpr const KeyRange &RangeOf(Family family) {
    return kFamilyRanges[static_cast<size_t>(family)];
}

// Is the key's low 16-bit word in the family's range?
constexpr bool IsKeyOfFamily(Family family, uint32_t key) {
    const KeyRange &range = RangeOf(family);
    const uint32_t key16 = key & 0xFFFFu;
    return range.first <= key16 && key16 <= range.last;
}

// The family whose range holds the key; false for a key of none.
constexpr bool FindFamilyOfKey(uint32_t key, Family *pFamily) {
    for (size_t f = 0; f < std::size(kFamilyRanges); ++f) {
        if (!IsKeyOfFamily(static_cast<Family>(f), key)) continue;
        *pFamily = static_cast<Family>(f);
        return true;
    }
    return false;
}

constexpr bool RangesAreDisjointAndWithinKeys() {
    for (size_t a = 0; a < std::size(kFamilyRanges); ++a) {
        const KeyRange &ra = kFamilyRanges[a];
        if (ra.first > ra.last || ra.first < kFirstKey || ra.last > kLastKey) return false;
        for (size_t b = a + 1; b < std::size(kFamilyRanges); ++b) {
            const KeyRange &rb = kFamilyRanges[b];
            if (ra.first <= rb.last && rb.first <= ra.last) return false;
        }
    }
    return true;
}
static_assert(RangesAreDisjointAndWithinKeys(), "family ranges are disjoint, within the key space");

} // namespace qdb

#endif // QDB_ENGINE_KEY_FAMILIES_H
