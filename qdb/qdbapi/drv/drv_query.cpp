// drv_query.cpp - the Drv dispatcher. Until the compound queries exist,
// every Drv key is a plain lookup and fetch.
#include "drv/drv_query.h"

#include "engine/engine.h"

namespace qdb {

QDB_RESULT DrvQuery(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                    void *pBuf, uint32_t *pcbNeeded) {
    DB_NODE leaf{};
    QDB_RESULT r = LookupKey(image, key, ctx, &leaf);
    if (r != QDB_OK) return r;
    return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
}

} // namespace qdb
