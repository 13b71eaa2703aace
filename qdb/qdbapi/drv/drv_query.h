// drv_query.h - the Drv family's dispatcher and its compound queries.
#ifndef QDB_DRV_DRV_QUERY_H
#define QDB_DRV_DRV_QUERY_H

#include "engine/db_image.h"
#include "qdbapi.h"

namespace qdb {

[[nodiscard]] QDB_RESULT DrvQuery(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                  uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

// Completes count items whose first count 32-bit slots hold the raw list.
// pItems is the caller's buffer (room for count QDB_ITEM records, any
// alignment).
[[nodiscard]] QDB_RESULT CompleteItemList(const DB_IMAGE &image, uint32_t key,
                                          const QDB_CONTEXT *ctx, void *pItems, uint32_t count);

[[nodiscard]] QDB_RESULT AssembleCommandSequence(const DB_IMAGE &image, uint32_t key,
                                                 const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                                 uint32_t *pcbNeeded);

[[nodiscard]] QDB_RESULT GetPrintModeRecord(const DB_IMAGE &image, const QDB_CONTEXT *ctx,
                                            uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

} // namespace qdb

#endif // QDB_DRV_DRV_QUERY_H
