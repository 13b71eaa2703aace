// item_membership.cpp - the library's instance of the membership step
// (list_query_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT MarkMembership(const DB_IMAGE &image, uint32_t referenceKey, const QDB_CONTEXT *ctx,
                          uint8_t *pItems, uint32_t count) {
    NoTrace trace;
    return MarkMembership<NoTrace>(image, referenceKey, ctx, pItems, count, trace);
}

} // namespace qdb
