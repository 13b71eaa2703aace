// fetch_into_local.cpp - a fetch into the compound queries' own small buffers.
#include "drv/drv_steps.h"
#include "engine/engine.h"
#include "engine/image_checks.h"

namespace qdb {

QDB_RESULT FetchIntoLocal(const DB_IMAGE &image, const QDB_CONTEXT *ctx, DB_NODE leaf, void *pLocal,
                          uint32_t cb, uint32_t *pcbValue) {
    uint32_t cbValue = 0;
    const QDB_RESULT r = FetchLeafValue(image, ctx, cb, pLocal, &cbValue, leaf);
    // The local has the size the value must have; a larger value is a fault
    // of the image, not a request for a bigger buffer.
    if (r == QDB_MORE_DATA) return ReportCorrupt();
    if (r != QDB_OK) return r;
    if (cbValue > cb) return ReportCorrupt();
    *pcbValue = cbValue;
    return QDB_OK;
}

} // namespace qdb
