// list_query.cpp - a list key's raw list, then its completion.
//
// The buffer must hold count records before anything is written, so the
// size check comes first; after it the needed size is never written again.
#include "drv/drv_query.h"
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
#include "engine/engine.h"
#include "engine/image_checks.h"

namespace qdb {
namespace {

QDB_RESULT CheckListBuffer(uint32_t count, uint32_t cbBuf, const void *pBuf, uint32_t *pcbNeeded) {
    const uint32_t need = count * static_cast<uint32_t>(sizeof(QDB_ITEM)); // count < 65536
    if (cbBuf >= need && pBuf != nullptr) return QDB_OK;
    StoreNeededSize(pcbNeeded, need);
    return QDB_MORE_DATA;
}

// The key's own leaf, fetched as count 32-bit values into the first slots.
QDB_RESULT FetchTreeList(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                         uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded, uint32_t *pCount) {
    DB_NODE leaf{};
    QDB_RESULT r = LookupKey(image, key, ctx, &leaf);
    if (r != QDB_OK) return r;
    const uint32_t count = NodeLo(leaf);
    r = CheckListBuffer(count, cbBuf, pBuf, pcbNeeded);
    if (r != QDB_OK) return r;
    uint32_t cbList = 0;
    r = FetchLeafValue(image, ctx, count * static_cast<uint32_t>(sizeof(QDB_ITEM)), pBuf, &cbList,
                       leaf);
    // Only an integer leaf gives count 32-bit values; anything else would
    // leave the raw slots half written.
    if (r == QDB_MORE_DATA) return ReportCorrupt();
    if (r != QDB_OK) return r;
    if (cbList != count * sizeof(int32_t)) return ReportCorrupt();
    *pCount = count;
    return QDB_OK;
}

// Every map entry of the setting's group, item ids zero-extended.
QDB_RESULT CopyMapList(const DB_IMAGE &image, uint32_t setting, uint32_t cbBuf, void *pBuf,
                       uint32_t *pcbNeeded, uint32_t *pCount) {
    MapGroup group{};
    QDB_RESULT r = FindMapGroup(image, setting, &group);
    if (r != QDB_OK) return r;
    r = CheckListBuffer(group.count, cbBuf, pBuf, pcbNeeded);
    if (r != QDB_OK) return r;
    auto *pb = static_cast<uint8_t *>(pBuf);
    for (uint32_t m = 0; m < group.count; ++m) {
        const uint64_t entry = static_cast<uint64_t>(group.start) + m;
        if (entry >= image.cMapItems) return ReportCorrupt();
        WriteSlot(pb, m, static_cast<int32_t>(image.pMapItemIds[entry]));
    }
    *pCount = group.count;
    return QDB_OK;
}

} // namespace

QDB_RESULT RunListQuery(const DB_IMAGE &image, const ListKeyInfo &info, uint32_t key,
                        const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    uint32_t count = 0;
    const QDB_RESULT r = info.source == ListSource::Map
                             ? CopyMapList(image, info.nameSetting, cbBuf, pBuf, pcbNeeded, &count)
                             : FetchTreeList(image, key, ctx, cbBuf, pBuf, pcbNeeded, &count);
    if (r != QDB_OK) return r;
    return CompleteItemList(image, key, ctx, pBuf, count);
}

} // namespace qdb
