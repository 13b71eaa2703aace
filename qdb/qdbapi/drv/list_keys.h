// list_keys.h - what each Drv list key does to complete its item records.
//
// Every per-key fact of the list queries lives in kListKeys: where the raw
// list comes from, which item-name map group names the items, which
// internal keys give the attributes, whether the list is checked against a
// reference list, and which key gives the default mark.
#ifndef QDB_DRV_LIST_KEYS_H
#define QDB_DRV_LIST_KEYS_H

#include "qdbapi.h"

#include <cstddef>
#include <cstdint>

namespace qdb {

// Where a list key's raw list comes from.
enum class ListSource : uint8_t {
    Tree, // the key's own leaf
    Map   // every item-name map entry of the naming setting, in map order
};

// The 32-bit fields of one QDB_ITEM, by position.
enum ItemField : uint8_t {
    FIELD_VALUE = 0,
    FIELD_NAME_ID = 1,
    FIELD_ATTR1 = 2,
    FIELD_ATTR2 = 3,
    FIELD_DEFAULT = 4,
    FIELD_COUNT = 5
};
static_assert(sizeof(QDB_ITEM) == FIELD_COUNT * sizeof(int32_t));
static_assert(offsetof(QDB_ITEM, lValue) == FIELD_VALUE * sizeof(int32_t));
static_assert(offsetof(QDB_ITEM, lNameId) == FIELD_NAME_ID * sizeof(int32_t));
static_assert(offsetof(QDB_ITEM, lAttr1) == FIELD_ATTR1 * sizeof(int32_t));
static_assert(offsetof(QDB_ITEM, lAttr2) == FIELD_ATTR2 * sizeof(int32_t));
static_assert(offsetof(QDB_ITEM, lDefault) == FIELD_DEFAULT * sizeof(int32_t));

inline constexpr uint16_t kNoSetting = 0xFFFF;
inline constexpr uint16_t kNoKey = 0; // no key of the database is 0

// One internal key whose single integer, asked per item, goes into a field.
struct AttributeFetch {
    uint16_t key; // kNoKey: unused
    ItemField field;
};

struct ListKeyInfo {
    uint16_t key;
    ListSource source;
    uint16_t nameSetting;    // map group that gives lNameId (and a map list's items)
    uint16_t attrSetting;    // scratch setting that receives each item's value
    AttributeFetch attrs[2]; // asked in this order for every item
    uint16_t membershipKey;  // reference list whose membership goes into lAttr2
    uint16_t defaultKey;     // default pair key; kNoKey: no default step
    bool fStrictDefault;     // every failure of the default lookup is the answer
};

inline constexpr AttributeFetch kNoAttr = {kNoKey, FIELD_VALUE};
inline constexpr AttributeFetch kModeAttrs[2] = {{0x500C, FIELD_ATTR1}, {0x500B, FIELD_ATTR2}};
inline constexpr AttributeFetch kPaperAttr = {0x500E, FIELD_ATTR1};
inline constexpr AttributeFetch kLevelAttrs[2] = {{0x5006, FIELD_NAME_ID}, {0x5007, FIELD_ATTR1}};

// Searched by key; the level lists (0x1016, 0x1017) are the rows with the
// strict default.
inline constexpr ListKeyInfo kListKeys[] = {
    {0x100C, ListSource::Tree, 4, 4, {kModeAttrs[0], kModeAttrs[1]}, kNoKey, 0x5003, false},
    {0x100D, ListSource::Map, 4, 4, {kModeAttrs[0], kModeAttrs[1]}, kNoKey, 0x5003, false},
    {0x100E, ListSource::Tree, 5, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5004, false},
    {0x100F, ListSource::Map, 5, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5004, false},
    {0x1010, ListSource::Tree, 28, 28, {kPaperAttr, kNoAttr}, kNoKey, kNoKey, false},
    {0x1011, ListSource::Tree, 28, 28, {kPaperAttr, kNoAttr}, 0x1010, kNoKey, false},
    {0x1012, ListSource::Tree, 7, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5002, false},
    {0x1013, ListSource::Map, 7, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5002, false},
    {0x1014, ListSource::Tree, kNoSetting, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x500D, false},
    {0x1016,
     ListSource::Tree,
     kNoSetting,
     8,
     {kLevelAttrs[0], kLevelAttrs[1]},
     kNoKey,
     0x5005,
     true},
    {0x1017, ListSource::Tree, kNoSetting, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5005, true},
    {0x104D, ListSource::Tree, kNoSetting, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5010, false},
    {0x104E, ListSource::Tree, kNoSetting, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, 0x5010, false},
    {0x1051, ListSource::Tree, 5, kNoSetting, {kNoAttr, kNoAttr}, kNoKey, kNoKey, false},
    {0x1054, ListSource::Tree, 28, 28, {kPaperAttr, kNoAttr}, kNoKey, 0x5011, false},
};

// The row of a list key (low 16 bits compared), or null for any other key.
constexpr const ListKeyInfo *FindListKey(uint32_t key) {
    for (const ListKeyInfo &info : kListKeys)
        if (info.key == (key & 0xFFFFu)) return &info;
    return nullptr;
}

constexpr bool RowIsConsistent(const ListKeyInfo &info) {
    const bool fHasAttrs = info.attrs[0].key != kNoKey || info.attrs[1].key != kNoKey;
    return (info.attrSetting != kNoSetting) == fHasAttrs &&
           (info.source != ListSource::Map || info.nameSetting != kNoSetting);
}

constexpr bool AllRowsConsistent() {
    for (const ListKeyInfo &info : kListKeys)
        if (!RowIsConsistent(info) || FindListKey(info.key) != &info) return false;
    return true;
}
static_assert(AllRowsConsistent(), "attribute rows name a setting, map rows a group, keys unique");

} // namespace qdb

#endif // QDB_DRV_LIST_KEYS_H
