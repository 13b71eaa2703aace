// complete_item_list.cpp - turns a raw list into completed item records.
//
// The steps run in a fixed order and the first failure ends the list; the
// buffer then holds what the earlier steps wrote.
#include "drv/drv_query.h"
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"

namespace qdb {

// Moves raw slot i to the lValue of record i. Working from the back never
// overwrites a raw value still to be moved: slot 5i lies behind every raw
// slot below i.
void SpreadRawList(uint8_t *pItems, uint32_t count) {
    for (uint32_t i = count; i-- > 1;) {
        WriteField(pItems, i, FIELD_VALUE, ReadSlot(pItems, i));
        WriteSlot(pItems, i, 0);
    }
}

QDB_RESULT CompleteItemList(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                            void *pItems, uint32_t count) {
    const ListKeyInfo *pInfo = FindListKey(key);
    if (pInfo == nullptr) return QDB_ERROR;
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    if (pItems == nullptr) return count == 0 ? QDB_OK : QDB_ERROR;
    const ListKeyInfo &info = *pInfo;
    auto *pb = static_cast<uint8_t *>(pItems);

    SpreadRawList(pb, count);
    QDB_RESULT r = QDB_OK;
    if (info.nameSetting != kNoSetting) {
        r = NameItems(image, info.nameSetting, pb, count);
        if (r != QDB_OK) return r;
    }
    if (info.attrSetting != kNoSetting) {
        r = FetchItemAttributes(image, info, ctx, pb, count);
        if (r != QDB_OK) return r;
    }
    if (info.membershipKey != kNoKey) {
        r = MarkMembership(image, info.membershipKey, ctx, pb, count);
        if (r != QDB_OK) return r;
    }
    if (info.defaultKey != kNoKey) {
        r = MarkDefaultItem(image, info.defaultKey, info.fStrictDefault, ctx, pb, count);
        if (r != QDB_OK) return r;
    }
    return QDB_OK;
}

} // namespace qdb
