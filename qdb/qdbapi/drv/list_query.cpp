// list_query.cpp - the library's instance of a list query
// (list_query_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT RunListQuery(const DB_IMAGE &image, const ListKeyInfo &info, uint32_t key,
                        const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    NoTrace trace;
    return RunListQuery<NoTrace>(image, info, key, ctx, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace qdb
