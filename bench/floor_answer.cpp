// floor_answer.cpp - the precomputed answer of the floor benchmarks.
#include "floor_answer.h"

#include <cstring>

// Replays a recorded answer: any result but QDB_OK returns before *pcbNeeded is written, while
// QDB_OK sets the size first, even when QDB_MORE_DATA follows.
extern "C" QDB_RESULT QDB_CopyPrecomputedAnswer(const QDB_PRECOMPUTED_ANSWER *pAnswer,
                                                uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (pAnswer->result != QDB_OK) return pAnswer->result;
    *pcbNeeded = pAnswer->cb;
    if (pBuf == nullptr || cbBuf < pAnswer->cb) return QDB_MORE_DATA;
    std::memcpy(pBuf, pAnswer->pBytes, pAnswer->cb);
    return QDB_OK;
}
