// item_name_map.cpp - the item-name map: group search and item naming.
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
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

} // namespace

QDB_RESULT NameItems(const DB_IMAGE &image, uint32_t setting, uint8_t *pItems, uint32_t count) {
    MapGroup group{};
    const QDB_RESULT r = FindMapGroup(image, setting, &group);
    if (r != QDB_OK) return r;
    if (image.pMapNameIds == nullptr) return ReportCorrupt();
    if (count > group.count) return ReportCorrupt();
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
