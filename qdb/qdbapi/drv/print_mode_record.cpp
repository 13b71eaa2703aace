// print_mode_record.cpp - the library's instance of the print-mode query
// (print_mode_impl.h), the selectors scanned or the selector read from its
// table.
#include "drv/drv_query_impl.h"
#include "engine/answer_tables.h"

namespace qdb {

QDB_RESULT GetPrintModeRecord(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                              void *pBuf, uint32_t *pcbNeeded) {
    NoTrace trace;
    return GetPrintModeRecord<NoTrace>(image, ctx, cbBuf, pBuf, pcbNeeded, trace);
}

QDB_RESULT TableModeRecord(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint16_t answer,
                           uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    return AnswerModeRecord(image, ctx, cbBuf, pBuf, pcbNeeded, [answer](uint32_t *pIndex) {
        if (IsResultCell(answer)) return CellResult(answer);
        *pIndex = answer;
        return QDB_OK;
    });
}

} // namespace qdb
