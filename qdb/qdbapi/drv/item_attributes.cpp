// item_attributes.cpp - per-item attributes asked on a Drv scratch context.
//
// Each item is put into the list's setting of a scratch copy of the context
// and the attribute keys are asked under it; the caller's context is never
// written.
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
#include "engine/context_access.h"
#include "engine/engine.h"

#include <cstring>

namespace qdb {
namespace {

// One attribute of one item. The fetch goes through a 4-byte local that
// starts with the field's bytes, so a shorter value leaves the rest of the
// field as it was.
QDB_RESULT FetchAttribute(const DB_IMAGE &image, const QDB_CONTEXT *pScratch,
                          const AttributeFetch &attr, uint8_t *pItems, uint32_t item) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKey(image, attr.key, pScratch, &leaf);
    if (r != QDB_OK) return r;
    uint8_t *pField = pItems + FieldSlot(item, attr.field) * sizeof(int32_t);
    uint8_t ab[sizeof(int32_t)];
    std::memcpy(ab, pField, sizeof(ab));
    uint32_t cb = 0;
    const QDB_RESULT rFetch = FetchIntoLocal(image, pScratch, leaf, ab, sizeof(ab), &cb);
    if (rFetch != QDB_OK) return rFetch;
    std::memcpy(pField, ab, sizeof(ab));
    return QDB_OK;
}

QDB_RESULT FetchAllAttributes(const DB_IMAGE &image, const ListKeyInfo &info, QDB_CONTEXT *pScratch,
                              uint8_t *pItems, uint32_t count) {
    if (!HasSetting(*pScratch, info.attrSetting)) return QDB_ERROR;
    int32_t *pSettings = ScratchSettings(pScratch);
    for (uint32_t i = 0; i < count; ++i) {
        pSettings[info.attrSetting] = ReadField(pItems, i, FIELD_VALUE);
        for (const AttributeFetch &attr : info.attrs.fetches) {
            if (attr.key == kNoKey) continue;
            const QDB_RESULT r = FetchAttribute(image, pScratch, attr, pItems, i);
            if (r != QDB_OK) return r;
        }
    }
    return QDB_OK;
}

} // namespace

QDB_RESULT FetchItemAttributes(const DB_IMAGE &image, const ListKeyInfo &info,
                               const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count) {
    if (!HasSetting(*ctx, info.attrSetting)) return QDB_BAD_SETTING;
    QDB_CONTEXT *pScratch = AllocScratchContext(Family::Drv, ctx);
    if (pScratch == nullptr) return QDB_ERROR;
    const QDB_RESULT r = FetchAllAttributes(image, info, pScratch, pItems, count);
    FreeScratchContext(pScratch);
    return r;
}

} // namespace qdb
