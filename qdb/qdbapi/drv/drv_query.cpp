// drv_query.cpp - the library's instance of the Drv family's dispatcher.
#include "drv/drv_query.h"

#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT DrvQuery(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                    void *pBuf, uint32_t *pcbNeeded) {
    NoTrace trace;
    return DrvQueryTraced(image, key, ctx, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace qdb
