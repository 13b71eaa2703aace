// value_kind.cpp - the kind of an answer.
#include "value_kind.h"

#include "engine/engine.h"
#include "qdbapi_keys.h"
#include "schema_names.h"

#include <set>

namespace qdbq {
namespace {

// Only number leaves consult this, so a listed key whose leaf holds bytes or text stays
// undecorated.
Decoration DecorationByKey(qdb::Family family, uint16_t key) {
    if (family == qdb::Family::Drv &&
        (key == QDB_KEY_DRV_USER_PRINTABLE_AREA || key == QDB_KEY_DRV_PAPER_PRINTABLE_AREA))
        return Decoration::PrintableArea;
    if (family == qdb::Family::Drv && key == QDB_KEY_DRV_PAGE_LENGTH) return Decoration::PageLength;
    if (family == qdb::Family::SM && key == QDB_KEY_SM_STATUS_RECORD)
        return Decoration::StatusRecord;
    return Decoration::None;
}

// Sets the shape from the leaf's kind. The decoration comes from the key for stored numbers, but
// from the generator's declared value for generated ones.
void KindFromLeaf(qdb::Family family, uint16_t key, ValueKind &kind) {
    const uint8_t leafKind = qdb::NodeKindOf(kind.leaf);
    switch (leafKind) {
    case qdb::LEAF_BYTES: kind.shape = ValueShape::Bytes; break;
    case qdb::LEAF_WIDE_TEXT:
    case qdb::LEAF_WIDE_TEXT16: kind.shape = ValueShape::Text; break;
    case qdb::LEAF_INT32:
    case qdb::LEAF_INT8:
    case qdb::LEAF_INT16:
    case qdb::LEAF_UINT8:
    case qdb::LEAF_UINT16:
        kind.shape = ValueShape::Numbers;
        kind.decoration = DecorationByKey(family, key);
        break;
    case qdb::LEAF_GENERATED: {
        const qdb::GeneratorInfo *pInfo = qdb::FindGeneratorInfo(qdb::NodeLo(kind.leaf));
        // A generator without an info entry counts as plain bytes here, which matches neither
        // decoration test below.
        const qdb::GeneratedValue value =
            pInfo != nullptr ? pInfo->value : qdb::GeneratedValue::Bytes;
        // The shape is asked of the generator separately from its value type, so numbers without a
        // known layout still decode as numbers.
        kind.shape =
            qdb::GeneratesNumbers(qdb::NodeLo(kind.leaf)) ? ValueShape::Numbers : ValueShape::Bytes;
        if (value == qdb::GeneratedValue::PrintableArea)
            kind.decoration = Decoration::PrintableArea;
        if (value == qdb::GeneratedValue::PageLength) kind.decoration = Decoration::PageLength;
        break;
    }
    default: kind.shape = ValueShape::Unknown; break;
    }
}

} // namespace

// Keys are classified by the library's tables alone, without an image, so a result other than None
// does not mean that a given image holds the data; IsCompoundPresent checks that.
Compound CompoundOf(qdb::Family family, uint16_t key) {
    if (family != qdb::Family::Drv) return Compound::None;
    switch (qdb::DrvAnswerOf(key)) {
    case qdb::DrvAnswer::List: {
        // The dereference relies on DrvAnswerOf giving List only for keys that FindListKey knows.
        const qdb::ListKeyInfo &info = *qdb::FindListKey(key);
        // The source is tested before the default rule, so a map-sourced list is a MapList
        // whatever its fStrictDefault says.
        if (info.source == qdb::ListSource::Map) return Compound::MapList;
        return info.fStrictDefault ? Compound::LevelList : Compound::TreeList;
    }
    case qdb::DrvAnswer::Sequence: return Compound::Sequence;
    case qdb::DrvAnswer::PrintMode: return Compound::PrintMode;
    case qdb::DrvAnswer::Lookup: break;
    }
    return Compound::None;
}

// Compound keys get their shape from the key and return before any lookup, so leafKnown stays
// false for them. Other keys are looked up under `work`, because the context can decide which leaf
// answers.
ValueKind DetermineValueKind(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                             const QDB_CONTEXT &work) {
    ValueKind kind;
    kind.compound = CompoundOf(family, key);
    switch (kind.compound) {
    case Compound::TreeList:
    case Compound::MapList:
    case Compound::LevelList: {
        const qdb::ListKeyInfo *pList = qdb::FindListKey(key);
        kind.shape = ValueShape::Items;
        // paperItems is true only for the built-in image, since IsPaperCodeSetting finds no names
        // for another one.
        kind.paperItems = pList != nullptr && IsPaperCodeSetting(image, key, pList->nameSetting);
        return kind;
    }
    case Compound::Sequence: kind.shape = ValueShape::Bytes; return kind;
    case Compound::PrintMode: kind.shape = ValueShape::PrintMode; return kind;
    case Compound::None: break;
    }
    DB_NODE leaf{};
    // A failed lookup is not reported: the caller gets shape Unknown with leafKnown false.
    if (qdb::LookupKey(image, key, &work, &leaf) != QDB_OK) return kind;
    kind.leafKnown = true;
    kind.leaf = leaf;
    KindFromLeaf(family, key, kind);
    return kind;
}

// The map group of a setting, or none.
std::optional<uint32_t> FindMapGroup(const DB_IMAGE &image, uint16_t setting) {
    // A missing table means no groups; the position of the first matching id is the group number.
    if (image.pMapSettingIds == nullptr) return std::nullopt;
    for (uint32_t g = 0; g < image.cMapGroups; ++g) {
        if (image.pMapSettingIds[g] == setting) return g;
    }
    return std::nullopt;
}

// The row also indexes pSeqCounts, as DescribeEmptyEntries uses it. If a key occurred twice, the
// first row would win.
std::optional<uint32_t> FindSequenceRow(const DB_IMAGE &image, uint16_t key) {
    if (image.pSeqKeys == nullptr) return std::nullopt;
    for (uint32_t row = 0; row < image.cSeqs; ++row) {
        if (image.pSeqKeys[row] == key) return row;
    }
    return std::nullopt;
}

bool HasPrintModeTables(const DB_IMAGE &image) {
    return image.pModeSelectors != nullptr && image.cModeSelectors > 0;
}

// Does the image answer the key by a compound query?
bool IsCompoundPresent(const DB_IMAGE &image, uint16_t key) {
    // Tree and level lists fall to the default and give false, as does a key that is not compound;
    // CollectKeys takes those from the key table instead.
    switch (CompoundOf(qdb::Family::Drv, key)) {
    case Compound::MapList:
        return FindMapGroup(image, qdb::FindListKey(key)->nameSetting).has_value();
    case Compound::Sequence: return FindSequenceRow(image, key).has_value();
    case Compound::PrintMode: return HasPrintModeTables(image);
    default: return false;
    }
}

// Every key the image answers, ascending.
std::vector<uint16_t> CollectKeys(const DB_IMAGE &image) {
    // The set gives both the ascending order and the removal of duplicates: a key that is in the
    // key table and also has a compound answer comes out once.
    std::set<uint16_t> keys;
    if (image.pKeys != nullptr) {
        for (uint32_t i = 0; i < image.cKeys; ++i)
            keys.insert(static_cast<uint16_t>(image.pKeys[i]));
    }
    for (const qdb::ListKeyInfo &info : qdb::kListKeys) {
        if (IsCompoundPresent(image, info.key)) keys.insert(info.key);
    }
    // The counter is 16 bits wide, so the loop ends only while kLastSequenceKey is below 0xFFFF;
    // at that value the increment would wrap to 0.
    for (uint16_t key = qdb::kFirstSequenceKey; key <= qdb::kLastSequenceKey; ++key) {
        if (IsCompoundPresent(image, key)) keys.insert(key);
    }
    if (IsCompoundPresent(image, qdb::kPrintModeKey)) keys.insert(qdb::kPrintModeKey);
    return {keys.begin(), keys.end()};
}

} // namespace qdbq
