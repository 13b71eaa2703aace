// item_attributes.cpp - the library's instance of the attribute step
// (list_query_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT FetchItemAttributes(const DB_IMAGE &image, const ListKeyInfo &info,
                               const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count) {
    NoTrace trace;
    return FetchItemAttributes<NoTrace>(image, info, ctx, pItems, count, trace);
}

} // namespace qdb
