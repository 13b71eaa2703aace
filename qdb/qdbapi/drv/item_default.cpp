// item_default.cpp - the library's instance of the default step
// (list_query_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT MarkDefaultItem(const DB_IMAGE &image, uint32_t defaultKey, bool fStrict,
                           const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count) {
    NoTrace trace;
    return MarkDefaultItem<NoTrace>(image, defaultKey, fStrict, ctx, pItems, count, trace);
}

} // namespace qdb
