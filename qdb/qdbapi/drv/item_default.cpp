// item_default.cpp - the default mark of a list.
//
// A default key answers a pair: the default item's value and the mark it
// gets. The ordinary lists answer without a default when the key has none
// for the context; the level lists treat that as the answer.
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
#include "engine/engine.h"
#include "engine/image_checks.h"

namespace qdb {

QDB_RESULT MarkDefaultItem(const DB_IMAGE &image, uint32_t defaultKey, bool fStrict,
                           const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count) {
    if (!fStrict)
        for (uint32_t i = 0; i < count; ++i)
            WriteField(pItems, i, FIELD_DEFAULT, 0);
    DB_NODE leaf{};
    QDB_RESULT r = LookupKey(image, defaultKey, ctx, &leaf);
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

} // namespace qdb
