// item_name_map.cpp - the item-name map: group search and item naming.
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
#include "engine/engine.h"
#include "engine/image_checks.h"

namespace qdb {

QDB_RESULT FindMapGroup(const DB_IMAGE &image, uint32_t setting, MapGroup *pGroup) {
    if (image.pMapSettingIds == nullptr || image.pMapCounts == nullptr ||
        image.pMapStarts == nullptr || image.pMapItemIds == nullptr)
        return QDB_NOT_FOUND;
    for (uint32_t g = 0; g < image.cMapGroups; ++g) {
        if (image.pMapSettingIds[g] != setting) continue;
        *pGroup = MapGroup{image.pMapStarts[g], image.pMapCounts[g]};
        return QDB_OK;
    }
    return QDB_NOT_FOUND;
}

namespace {

// The name id of the group's first entry for the value; every entry index
// scanned is checked against the map's item count.
QDB_RESULT FindItemName(const DB_IMAGE &image, const MapGroup &group, int32_t value,
                        uint32_t *pNameId) {
    for (uint32_t e = 0; e < group.count; ++e) {
        const uint64_t entry = static_cast<uint64_t>(group.start) + e;
        if (entry >= image.cMapItems) return ReportCorrupt();
        if (static_cast<int32_t>(image.pMapItemIds[entry]) != value) continue;
        *pNameId = image.pMapNameIds[entry];
        return QDB_OK;
    }
    return QDB_NOT_FOUND;
}

// The same on an image proved to hold unique item ids in every group, in
// bounds: the search starts after the previous item's entry and wraps, so
// items listed in map order are named in one pass over the map. False when
// an item has no entry (nothing is then taken from this pass).
bool NameItemsInOrder(const DB_IMAGE &image, const MapGroup &group, uint8_t *pItems,
                      uint32_t count) {
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t value = ReadField(pItems, i, FIELD_VALUE);
        bool found = false;
        for (uint32_t step = 0; step < group.count && !found; ++step) {
            const uint32_t e = (next + step) % group.count;
            if (static_cast<int32_t>(image.pMapItemIds[group.start + e]) != value) continue;
            WriteField(pItems, i, FIELD_NAME_ID,
                       static_cast<int32_t>(image.pMapNameIds[group.start + e]));
            next = e + 1;
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

} // namespace

QDB_RESULT NameItems(const DB_IMAGE &image, uint32_t setting, uint8_t *pItems, uint32_t count) {
    MapGroup group{};
    const QDB_RESULT r = FindMapGroup(image, setting, &group);
    if (r != QDB_OK) return r;
    if (image.pMapNameIds == nullptr) return ReportCorrupt();
    if (count > group.count) return ReportCorrupt();
    // An item without an entry: the scan below answers as always (the name
    // fields it reaches first are rewritten alike).
    if (IsVerifiedImage(image) && group.count > 0 && NameItemsInOrder(image, group, pItems, count))
        return QDB_OK;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameId = 0;
        const QDB_RESULT rName =
            FindItemName(image, group, ReadField(pItems, i, FIELD_VALUE), &nameId);
        if (rName != QDB_OK) return rName;
        WriteField(pItems, i, FIELD_NAME_ID, static_cast<int32_t>(nameId));
    }
    return QDB_OK;
}

} // namespace qdb
