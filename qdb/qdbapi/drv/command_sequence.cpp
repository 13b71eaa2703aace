// command_sequence.cpp - the library's instance of a command sequence
// (command_sequence_impl.h), walked or from its entries' tables.
#include "drv/drv_query_impl.h"
#include "engine/answer_tables.h"

namespace qdb {

QDB_RESULT AssembleCommandSequence(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    NoTrace trace;
    return AssembleCommandSequence<NoTrace>(image, key, ctx, cbBuf, pBuf, pcbNeeded, trace);
}

QDB_RESULT JoinTableFragments(const DB_IMAGE &image, const QDB_CONTEXT &ctx,
                              const uint16_t *pAnswers, uint32_t count, uint32_t cbBuf, void *pBuf,
                              uint32_t *pcbNeeded) {
    DB_NODE slots[kMaxTabledSequenceEntries];
    if (count > kMaxTabledSequenceEntries) return ReportCorrupt();
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t answer = pAnswers[i];
        slots[i] = DB_NODE{0, 0};
        if (!IsResultCell(answer)) {
            slots[i] = image.pNodes[answer];
        } else if (CellResult(answer) != QDB_NOT_FOUND) {
            return CellResult(answer);
        }
    }
    return JoinFoundFragments(image, &ctx, slots, count, cbBuf, pBuf, pcbNeeded);
}

} // namespace qdb
