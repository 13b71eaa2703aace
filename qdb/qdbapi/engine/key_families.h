// key_families.h - the key families: the six that have an entry point and
// the internal keys that the compound queries ask. One enum and one family
// table (names, title, entry point, key range) serve the library, the
// tools, the tests and the benchmarks.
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

// Everything that is said of a family, once, for the library, the compiler
// (schema, headers, key reference, statistics), the query tool and the
// benchmarks. The exported functions themselves are in
// family_entry_points.h: the compiler, which the library's build runs,
// reads this table and cannot need the library.
struct FamilyInfo {
    const char *pszName;       // lower case: as the tools take it and the sources name it
    const char *pszTitle;      // as shown
    const char *pszEntryPoint; // the exported function's name; null for the internal keys
    KeyRange range;
    Family id;
    Family settings; // whose settings its keys read: the internal keys read Drv's
};

// ORDER: indexed by Family.
inline constexpr FamilyInfo kFamilies[] = {
    {"root", "Root", "QDB_AccessRootDataBase", {0x0001, 0x0FFF}, Family::Root, Family::Root},
    {"drv", "Drv", "QDB_AccessDrvDataBase", {0x1001, 0x1FFF}, Family::Drv, Family::Drv},
    {"lm", "LM", "QDB_AccessLMDataBase", {0x2001, 0x2FFF}, Family::LM, Family::LM},
    {"mnt", "Mnt", "QDB_AccessMntDataBase", {0x3001, 0x3FFF}, Family::Mnt, Family::Mnt},
    {"pa", "PA", "QDB_AccessPADataBase", {0x4001, 0x4FFF}, Family::PA, Family::PA},
    {"sm", "SM", "QDB_AccessSMDataBase", {0x6001, 0x6FFF}, Family::SM, Family::SM},
    {"internal", "Internal", nullptr, {0x5000, 0x5FFF}, Family::Internal, Family::Drv},
};
inline constexpr size_t kFamilyCount = std::size(kFamilies);
static_assert(kFamilyCount == static_cast<size_t>(Family::Internal) + 1);
static_assert(static_cast<size_t>(Family::Internal) == kEntryFamilyCount);

constexpr bool FamiliesInOrder() {
    for (size_t f = 0; f < kFamilyCount; ++f) {
        const FamilyInfo &info = kFamilies[f];
        if (static_cast<size_t>(info.id) != f) return false;
        if ((info.pszEntryPoint == nullptr) != (f >= kEntryFamilyCount)) return false;
        if (static_cast<size_t>(info.settings) >= kEntryFamilyCount) return false;
    }
    return true;
}
static_assert(FamiliesInOrder(), "kFamilies is indexed by Family; only entry families have one");

constexpr const FamilyInfo &InfoOf(Family family) {
    return kFamilies[static_cast<size_t>(family)];
}

// The lowest and highest key any family holds: a key table entry outside
// them belongs to no family.
inline constexpr uint16_t kFirstKey = 0x0001;
inline constexpr uint16_t kLastKey = 0x6FFF;

// Root: the value name of a printer-data item, asked with the item number
// in setting 0 (by the printer-data switch and the quiet-mode generator).
inline constexpr uint16_t kValueNamesKey = QDB_KEY_ROOT_PRINTER_DATA_NAME;

constexpr const KeyRange &RangeOf(Family family) {
    return InfoOf(family).range;
}

// Is the key's low 16-bit word in the family's range?
constexpr bool IsKeyOfFamily(Family family, uint32_t key) {
    const KeyRange &range = RangeOf(family);
    const uint32_t key16 = key & 0xFFFFu;
    return range.first <= key16 && key16 <= range.last;
}

// The family whose range holds the key; false for a key of none.
constexpr bool FindFamilyOfKey(uint32_t key, Family *pFamily) {
    for (size_t f = 0; f < kFamilyCount; ++f) {
        if (!IsKeyOfFamily(static_cast<Family>(f), key)) continue;
        *pFamily = static_cast<Family>(f);
        return true;
    }
    return false;
}

constexpr bool RangesAreDisjointAndWithinKeys() {
    for (size_t a = 0; a < kFamilyCount; ++a) {
        const KeyRange &ra = kFamilies[a].range;
        if (ra.first > ra.last || ra.first < kFirstKey || ra.last > kLastKey) return false;
        for (size_t b = a + 1; b < kFamilyCount; ++b) {
            const KeyRange &rb = kFamilies[b].range;
            if (ra.first <= rb.last && rb.first <= ra.last) return false;
        }
    }
    return true;
}
static_assert(RangesAreDisjointAndWithinKeys(), "family ranges are disjoint, within the key space");

} // namespace qdb

#endif // QDB_ENGINE_KEY_FAMILIES_H
