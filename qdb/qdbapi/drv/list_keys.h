// list_keys.h - what each Drv list key does to complete its item records.
//
// Every per-key fact of the list queries lives in kListKeys: where the raw
// list comes from, which item-name map group names the items, which
// internal keys give the attributes, whether the list is checked against a
// reference list, and which key gives the default mark.
#ifndef QDB_DRV_LIST_KEYS_H
#define QDB_DRV_LIST_KEYS_H

#include "drv/internal_keys.h"
#include "qdbapi.h"
#include "qdbapi_keys.h"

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
inline constexpr AttributePair kModeAttrs = {
    {{QDB_KEY_INTERNAL_MODE_ATTRIBUTE_FIRST, FIELD_ATTR1},
     {QDB_KEY_INTERNAL_MODE_ATTRIBUTE_SECOND, FIELD_ATTR2}}};
inline constexpr AttributePair kPaperAttrs = {{{QDB_KEY_INTERNAL_PAPER_ID, FIELD_ATTR1}, kNoAttr}};
inline constexpr AttributePair kLevelAttrs = {{{QDB_KEY_INTERNAL_LEVEL_NAME_ID, FIELD_NAME_ID},
                                               {QDB_KEY_INTERNAL_LEVEL_ATTRIBUTE, FIELD_ATTR1}}};

// The default key of the borderless paper list: not in the key table, so its
// default step finds no key and leaves every mark 0.
inline constexpr uint16_t kAbsentPaperDefaultKey = 0x5011;

// The settings the lists enumerate, as the schema names them.
inline constexpr uint16_t kModeSetting = QDB_DRV_SETTING_MODE;
inline constexpr uint16_t kMediaSetting = QDB_DRV_SETTING_MEDIA_TYPE;
inline constexpr uint16_t kModeItemSetting = QDB_DRV_SETTING_MODE_ITEM;
inline constexpr uint16_t kSetting7 = QDB_DRV_SETTING_SETTING7;
inline constexpr uint16_t kLevelSetting = QDB_DRV_SETTING_LEVEL;
inline constexpr uint16_t kPaperSetting = QDB_DRV_SETTING_PAPER_CODE;
inline constexpr uint16_t kBorderlessSetting = QDB_DRV_SETTING_BORDERLESS;

// In ascending key order, so that a search stops at the first larger key;
// the level lists (0x1016, 0x1017) are the rows with the strict default.
// key, item setting, name setting, attribute setting, attributes,
// membership, default key, raw-list source, strict default
inline constexpr ListKeyInfo kListKeys[] = {
    {QDB_KEY_DRV_MODE_LIST, kModeSetting, kModeSetting, kModeSetting, kModeAttrs, kNoKey,
     QDB_KEY_INTERNAL_MODE_DEFAULT, ListSource::Tree, false},
    {QDB_KEY_DRV_MODE_LIST_ALL, kModeSetting, kModeSetting, kModeSetting, kModeAttrs, kNoKey,
     QDB_KEY_INTERNAL_MODE_DEFAULT, ListSource::Map, false},
    {QDB_KEY_DRV_MEDIA_LIST, kMediaSetting, kMediaSetting, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_MEDIA_DEFAULT, ListSource::Tree, false},
    {QDB_KEY_DRV_MEDIA_LIST_ALL, kMediaSetting, kMediaSetting, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_MEDIA_DEFAULT, ListSource::Map, false},
    {QDB_KEY_DRV_PAPER_LIST, kPaperSetting, kPaperSetting, kPaperSetting, kPaperAttrs, kNoKey,
     kNoKey, ListSource::Tree, false},
    {QDB_KEY_DRV_PAPER_LIST_ALL, kPaperSetting, kPaperSetting, kPaperSetting, kPaperAttrs,
     QDB_KEY_DRV_PAPER_LIST, kNoKey, ListSource::Tree, false},
    {QDB_KEY_DRV_SETTING7_LIST, kSetting7, kSetting7, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_SETTING7_DEFAULT, ListSource::Tree, false},
    {QDB_KEY_DRV_SETTING7_LIST_ALL, kSetting7, kSetting7, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_SETTING7_DEFAULT, ListSource::Map, false},
    {QDB_KEY_DRV_MODE_ITEM_LIST, kModeItemSetting, kNoSetting, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_MODE_ITEM_DEFAULT, ListSource::Tree, false},
    {QDB_KEY_DRV_LEVEL_LIST, kLevelSetting, kNoSetting, kLevelSetting, kLevelAttrs, kNoKey,
     QDB_KEY_INTERNAL_LEVEL_DEFAULT, ListSource::Tree, true},
    {QDB_KEY_DRV_LEVEL_LIST_ALL, kLevelSetting, kNoSetting, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_LEVEL_DEFAULT, ListSource::Tree, true},
    {QDB_KEY_DRV_BORDERLESS_LIST, kBorderlessSetting, kNoSetting, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_BORDERLESS_DEFAULT, ListSource::Tree, false},
    {QDB_KEY_DRV_BORDERLESS_LIST_ALL, kBorderlessSetting, kNoSetting, kNoSetting, kNoAttrs, kNoKey,
     QDB_KEY_INTERNAL_BORDERLESS_DEFAULT, ListSource::Tree, false},
    {QDB_KEY_DRV_BORDERLESS_MEDIA_LIST, kMediaSetting, kMediaSetting, kNoSetting, kNoAttrs, kNoKey,
     kNoKey, ListSource::Tree, false},
    {QDB_KEY_DRV_BORDERLESS_PAPER_LIST, kPaperSetting, kPaperSetting, kPaperSetting, kPaperAttrs,
     kNoKey, kAbsentPaperDefaultKey, ListSource::Tree, false},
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
