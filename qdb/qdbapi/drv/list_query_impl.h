// list_query_impl.h - the Drv list queries over a trace sink: the raw list
// into the caller's buffer, then the completion steps (names, attributes,
// membership, default), each reported as a list step with the walks it
// makes. See drv_query_impl.h for how the library instantiates them.
#ifndef QDB_DRV_LIST_QUERY_IMPL_H
#define QDB_DRV_LIST_QUERY_IMPL_H

#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
#include "engine/context_access.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"
#include "engine/image_checks.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace qdb {

// The raw list ------------------------------------------------------------
//
// The buffer must hold count records before anything is written, so the
// size check comes first; after it the needed size is never written again.

inline QDB_RESULT CheckListBuffer(uint32_t count, uint32_t cbBuf, const void *pBuf,
                                  uint32_t *pcbNeeded) {
    const uint32_t need = count * static_cast<uint32_t>(sizeof(QDB_ITEM)); // count < 65536
    if (cbBuf >= need && pBuf != nullptr) return QDB_OK;
    StoreNeededSize(pcbNeeded, need);
    return QDB_MORE_DATA;
}

// The key's own leaf, fetched as count 32-bit values into the first slots.
template <typename Trace>
QDB_RESULT FetchTreeList(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                         uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded, uint32_t *pCount,
                         Trace &trace) {
    DB_NODE leaf{};
    QDB_RESULT r = LookupKeyWith(image, key, ctx, &leaf, trace);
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
inline QDB_RESULT CopyMapList(const DB_IMAGE &image, uint32_t setting, uint32_t cbBuf, void *pBuf,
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

// Attributes ----------------------------------------------------------------
//
// Each item is put into the list's setting of a scratch copy of the context
// and the attribute keys are asked under it; the caller's context is never
// written.

// One attribute of one item. The fetch goes through a 4-byte local that
// starts with the field's bytes, so a shorter value leaves the rest of the
// field as it was.
inline QDB_RESULT FetchAttributeLeaf(const DB_IMAGE &image, const QDB_CONTEXT *pScratch,
                                     const AttributeFetch &attr, uint8_t *pItems, uint32_t item,
                                     DB_NODE leaf) {
    uint8_t *pField = pItems + FieldSlot(item, attr.field) * sizeof(int32_t);
    uint8_t ab[sizeof(int32_t)];
    std::memcpy(ab, pField, sizeof(ab));
    uint32_t cb = 0;
    const QDB_RESULT rFetch = FetchIntoLocal(image, pScratch, leaf, ab, sizeof(ab), &cb);
    if (rFetch != QDB_OK) return rFetch;
    std::memcpy(pField, ab, sizeof(ab));
    return QDB_OK;
}

template <typename Trace>
QDB_RESULT FetchAttribute(const DB_IMAGE &image, const QDB_CONTEXT *pScratch,
                          const AttributeFetch &attr, uint8_t *pItems, uint32_t item,
                          Trace &trace) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKeyWith(image, attr.key, pScratch, &leaf, trace);
    if (r != QDB_OK) return r;
    return FetchAttributeLeaf(image, pScratch, attr, pItems, item, leaf);
}

template <typename Trace>
QDB_RESULT FetchAllAttributes(const DB_IMAGE &image, const ListKeyInfo &info, QDB_CONTEXT *pScratch,
                              uint8_t *pItems, uint32_t count, Trace &trace) {
    if (!HasSetting(*pScratch, info.attrSetting)) return QDB_ERROR;
    int32_t *pSettings = ScratchSettings(pScratch);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t value = ReadField(pItems, i, FIELD_VALUE);
        trace.ListItem(i, value);
        pSettings[info.attrSetting] = value;
        for (const AttributeFetch &attr : info.attrs.fetches) {
            if (attr.key == kNoKey) continue;
            const QDB_RESULT r = FetchAttribute(image, pScratch, attr, pItems, i, trace);
            if (r != QDB_OK) return r;
        }
    }
    return QDB_OK;
}

template <typename Trace>
QDB_RESULT FetchItemAttributes(const DB_IMAGE &image, const ListKeyInfo &info,
                               const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count,
                               Trace &trace) {
    if (!HasSetting(*ctx, info.attrSetting)) return QDB_BAD_SETTING;
    QDB_CONTEXT *pScratch = AllocScratchContext(Family::Drv, ctx);
    if (pScratch == nullptr) return QDB_ERROR;
    const QDB_RESULT r = FetchAllAttributes(image, info, pScratch, pItems, count, trace);
    FreeScratchContext(pScratch);
    return r;
}

// Membership ----------------------------------------------------------------
//
// The reference list is an ordered subsequence of the items ending with the
// last item, so one cursor walks both: lAttr2 is 0 for an item the cursor
// meets and 1 for an item the reference list leaves out.

inline QDB_RESULT WalkReferenceList(const DB_IMAGE &image, const QDB_CONTEXT *ctx, DB_NODE leaf,
                                    uint32_t n, uint8_t *pList, uint8_t *pItems, uint32_t count) {
    const uint32_t cbList = n * static_cast<uint32_t>(sizeof(int32_t)); // n < 65536
    uint32_t cbFetched = 0;
    const QDB_RESULT r = FetchIntoLocal(image, ctx, leaf, pList, cbList, &cbFetched);
    if (r != QDB_OK) return r;
    if (cbFetched != cbList) return ReportCorrupt();
    uint32_t c = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (c == n) return ReportCorrupt();
        const bool fMember = ReadField(pItems, i, FIELD_VALUE) == ReadSlot(pList, c);
        WriteField(pItems, i, FIELD_ATTR2, fMember ? 0 : 1);
        if (fMember) ++c;
    }
    return QDB_OK;
}

template <typename Trace>
QDB_RESULT MarkMembership(const DB_IMAGE &image, uint32_t referenceKey, const QDB_CONTEXT *ctx,
                          uint8_t *pItems, uint32_t count, Trace &trace) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKeyWith(image, referenceKey, ctx, &leaf, trace);
    if (r != QDB_OK) return r;
    const uint32_t n = NodeLo(leaf);
    // A zero-byte request may fairly be refused; ask for at least one slot.
    HGLOBAL hList = GlobalAlloc(GMEM_FIXED, std::max<size_t>(n, 1) * sizeof(int32_t));
    if (hList == nullptr) return QDB_ERROR;
    const QDB_RESULT rWalk =
        WalkReferenceList(image, ctx, leaf, n, static_cast<uint8_t *>(hList), pItems, count);
    GlobalFree(hList);
    return rWalk;
}

// The default mark ----------------------------------------------------------
//
// A default key answers a pair: the default item's value and the mark it
// gets. The ordinary lists answer without a default when the key has none
// for the context; the level lists treat that as the answer.

template <typename Trace>
QDB_RESULT MarkDefaultItem(const DB_IMAGE &image, uint32_t defaultKey, bool fStrict,
                           const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count, Trace &trace) {
    if (!fStrict)
        for (uint32_t i = 0; i < count; ++i)
            WriteField(pItems, i, FIELD_DEFAULT, 0);
    DB_NODE leaf{};
    QDB_RESULT r = LookupKeyWith(image, defaultKey, ctx, &leaf, trace);
    if (!fStrict && (r == QDB_NOT_FOUND || r == QDB_NO_KEY)) return QDB_OK;
    if (r != QDB_OK) return r;
    int32_t pair[2] = {0, 0};
    uint32_t cb = 0;
    r = FetchIntoLocal(image, ctx, leaf, pair, sizeof(pair), &cb);
    if (r != QDB_OK) return r;
    if (cb != sizeof(pair)) return ReportCorrupt();
    for (uint32_t i = 0; i < count; ++i)
        WriteField(pItems, i, FIELD_DEFAULT,
                   ReadField(pItems, i, FIELD_VALUE) == pair[0] ? pair[1] : 0);
    return QDB_OK;
}

// The whole list --------------------------------------------------------------

// The steps run in a fixed order and the first failure ends the list; the
// buffer then holds what the earlier steps wrote. Each step is reported
// between its hooks.
template <typename Trace>
QDB_RESULT CompleteItemList(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                            void *pItems, uint32_t count, Trace &trace) {
    const ListKeyInfo *pInfo = FindListKey(key);
    if (pInfo == nullptr) return QDB_ERROR;
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    if (pItems == nullptr) return count == 0 ? QDB_OK : QDB_ERROR;
    const ListKeyInfo &info = *pInfo;
    auto *pb = static_cast<uint8_t *>(pItems);

    SpreadRawList(pb, count);
    QDB_RESULT r = QDB_OK;
    if (info.nameSetting != kNoSetting) {
        trace.BeginListStep(ListStep::Names);
        r = NameItems(image, info.nameSetting, pb, count);
        trace.EndListStep(ListStep::Names, r);
        if (r != QDB_OK) return r;
    }
    if (info.attrSetting != kNoSetting) {
        trace.BeginListStep(ListStep::Attributes);
        r = FetchItemAttributes(image, info, ctx, pb, count, trace);
        trace.EndListStep(ListStep::Attributes, r);
        if (r != QDB_OK) return r;
    }
    if (info.membershipKey != kNoKey) {
        trace.BeginListStep(ListStep::Membership);
        r = MarkMembership(image, info.membershipKey, ctx, pb, count, trace);
        trace.EndListStep(ListStep::Membership, r);
        if (r != QDB_OK) return r;
    }
    if (info.defaultKey != kNoKey) {
        trace.BeginListStep(ListStep::Default);
        r = MarkDefaultItem(image, info.defaultKey, info.fStrictDefault, ctx, pb, count, trace);
        trace.EndListStep(ListStep::Default, r);
        if (r != QDB_OK) return r;
    }
    return QDB_OK;
}

// The raw list into the caller's buffer (size check first), then the
// completion.
template <typename Trace>
QDB_RESULT RunListQuery(const DB_IMAGE &image, const ListKeyInfo &info, uint32_t key,
                        const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded,
                        Trace &trace) {
    const ListStep step = info.source == ListSource::Map ? ListStep::RawMap : ListStep::RawTree;
    trace.BeginListStep(step);
    uint32_t count = 0;
    const QDB_RESULT r =
        info.source == ListSource::Map
            ? CopyMapList(image, info.nameSetting, cbBuf, pBuf, pcbNeeded, &count)
            : FetchTreeList(image, key, ctx, cbBuf, pBuf, pcbNeeded, &count, trace);
    trace.EndListStep(step, r);
    if (r != QDB_OK) return r;
    return CompleteItemList(image, key, ctx, pBuf, count, trace);
}

} // namespace qdb

#endif // QDB_DRV_LIST_QUERY_IMPL_H
