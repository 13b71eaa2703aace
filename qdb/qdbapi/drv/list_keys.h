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
#include <iterator>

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

// The attribute keys of one list, asked in this order for every item.
struct AttributePair {
    AttributeFetch fetches[2];
};

struct ListKeyInfo {
    uint16_t key;
    uint16_t itemSetting; // the setting whose values the items are
    uint16_t nameSetting; // map group that gives lNameId (and a map list's items)
    uint16_t attrSetting; // scratch setting that receives each item's value
    AttributePair attrs;
    uint16_t membershipKey; // reference list whose membership goes into lAttr2
    uint16_t defaultKey;    // default pair key; kNoKey: no default step
    ListSource source;
    bool fStrictDefault; // every failure of the default lookup is the answer
};

inline constexpr AttributeFetch kNoAttr = {kNoKey, FIELD_VALUE};
inline constexpr AttributePair kNoAttrs = {{kNoAttr, kNoAttr}};
inline constexpr AttributePair kModeAttrs = {{{0x500C, FIELD_ATTR1}, {0x500B, FIELD_ATTR2}}};
inline constexpr AttributePair kPaperAttrs = {{{0x500E, FIELD_ATTR1}, kNoAttr}};
inline constexpr AttributePair kLevelAttrs = {{{0x5006, FIELD_NAME_ID}, {0x5007, FIELD_ATTR1}}};

// In ascending key order, so that a search stops at the first larger key;
// the level lists (0x1016, 0x1017) are the rows with the strict default.
// key, item setting, name setting, attribute setting, attributes,
// membership, default key, raw-list source, strict default
inline constexpr ListKeyInfo kListKeys[] = {
    {0x100C, 4, 4, 4, kModeAttrs, kNoKey, 0x5003, ListSource::Tree, false},
    {0x100D, 4, 4, 4, kModeAttrs, kNoKey, 0x5003, ListSource::Map, false},
    {0x100E, 5, 5, kNoSetting, kNoAttrs, kNoKey, 0x5004, ListSource::Tree, false},
    {0x100F, 5, 5, kNoSetting, kNoAttrs, kNoKey, 0x5004, ListSource::Map, false},
    {0x1010, 28, 28, 28, kPaperAttrs, kNoKey, kNoKey, ListSource::Tree, false},
    {0x1011, 28, 28, 28, kPaperAttrs, 0x1010, kNoKey, ListSource::Tree, false},
    {0x1012, 7, 7, kNoSetting, kNoAttrs, kNoKey, 0x5002, ListSource::Tree, false},
    {0x1013, 7, 7, kNoSetting, kNoAttrs, kNoKey, 0x5002, ListSource::Map, false},
    {0x1014, 6, kNoSetting, kNoSetting, kNoAttrs, kNoKey, 0x500D, ListSource::Tree, false},
    {0x1016, 8, kNoSetting, 8, kLevelAttrs, kNoKey, 0x5005, ListSource::Tree, true},
    {0x1017, 8, kNoSetting, kNoSetting, kNoAttrs, kNoKey, 0x5005, ListSource::Tree, true},
    {0x104D, 81, kNoSetting, kNoSetting, kNoAttrs, kNoKey, 0x5010, ListSource::Tree, false},
    {0x104E, 81, kNoSetting, kNoSetting, kNoAttrs, kNoKey, 0x5010, ListSource::Tree, false},
    {0x1051, 5, 5, kNoSetting, kNoAttrs, kNoKey, kNoKey, ListSource::Tree, false},
    {0x1054, 28, 28, 28, kPaperAttrs, kNoKey, 0x5011, ListSource::Tree, false},
};

// The row of a list key (low 16 bits compared), or null for any other key.
constexpr const ListKeyInfo *FindListKey(uint32_t key) {
    for (const ListKeyInfo &info : kListKeys) {
        if (info.key == (key & 0xFFFFu)) return &info;
        if (info.key > (key & 0xFFFFu)) break;
    }
    return nullptr;
}

constexpr bool RowIsConsistent(const ListKeyInfo &info) {
    const bool fHasAttrs =
        info.attrs.fetches[0].key != kNoKey || info.attrs.fetches[1].key != kNoKey;
    const auto isItemOrNone = [&](uint16_t setting) {
        return setting == kNoSetting || setting == info.itemSetting;
    };
    return (info.attrSetting != kNoSetting) == fHasAttrs &&
           (info.source != ListSource::Map || info.nameSetting != kNoSetting) &&
           isItemOrNone(info.nameSetting) && isItemOrNone(info.attrSetting);
}

constexpr bool AllRowsConsistent() {
    for (const ListKeyInfo &info : kListKeys)
        if (!RowIsConsistent(info) || FindListKey(info.key) != &info) return false;
    for (size_t i = 1; i < std::size(kListKeys); ++i)
        if (kListKeys[i - 1].key >= kListKeys[i].key) return false;
    return true;
}
static_assert(AllRowsConsistent(),
              "attribute rows name a setting, map rows a group, the naming and attribute "
              "settings are the item setting, keys unique and ascending");

} // namespace qdb

#endif // QDB_DRV_LIST_KEYS_H
