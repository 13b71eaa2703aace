// command_sequence.cpp - the library's instance of a command sequence
// (command_sequence_impl.h).
#include "drv/drv_query_impl.h"

namespace qdb {

QDB_RESULT AssembleCommandSequence(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    NoTrace trace;
    return AssembleCommandSequence<NoTrace>(image, key, ctx, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace qdb
