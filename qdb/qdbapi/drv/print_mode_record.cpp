// print_mode_record.cpp - the library's instance of the print-mode query
// (print_mode_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT GetPrintModeRecord(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                              void *pBuf, uint32_t *pcbNeeded) {
    NoTrace trace;
    return GetPrintModeRecord<NoTrace>(image, ctx, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace qdb
