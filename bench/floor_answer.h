// floor_answer.h - the floor of the benchmarks: an answer that is already
// made, handed out under the same two-call convention as the library's, so
// that the ratio to it shows what finding the answer costs.
#ifndef QDB_BENCH_FLOOR_ANSWER_H
#define QDB_BENCH_FLOOR_ANSWER_H

#include "qdbapi.h"

#include <cstdint>

#if defined(__GNUC__)
#define QDB_FLOOR_EXPORT __attribute__((visibility("default")))
#else
#define QDB_FLOOR_EXPORT
#endif

extern "C" {

struct QDB_PRECOMPUTED_ANSWER {
    QDB_RESULT result;     // the result the real query gave
    const uint8_t *pBytes; // the answer bytes (when result is QDB_OK)
    uint32_t cb;
};

// Copies the precomputed answer: QDB_MORE_DATA with the size for a missing
// or short buffer, else the bytes; any other recorded result is returned as
// it is. Lives in its own shared library, so a call to it crosses the same
// kind of boundary as a call to the library's exported functions.
QDB_FLOOR_EXPORT QDB_RESULT QDB_CopyPrecomputedAnswer(const QDB_PRECOMPUTED_ANSWER *pAnswer,
                                                      uint32_t cbBuf, void *pBuf,
                                                      uint32_t *pcbNeeded);
}

#endif // QDB_BENCH_FLOOR_ANSWER_H
