// bench_contexts.h - the query contexts of the benchmarks: constant records
// that every thread of every benchmark may share. Nothing here refers to the
// library's functions, so a program that loads the library at run time can
// use them too.
#ifndef QDB_BENCH_BENCH_CONTEXTS_H
#define QDB_BENCH_BENCH_CONTEXTS_H

#include "qdbapi.h"

#include <cstdint>

namespace qdb::bench {

// The shape of the six exported query functions.
using QueryFunction = QDB_RESULT(QDBAPI_CALL *)(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                QDB_SIZE_ARG cbBuf, void *pBuf,
                                                QDB_SIZE_ARG *pcbNeeded);

// The user-defined size of the paper questions, in hundredths of a millimetre.
inline constexpr int32_t kCustomWidth = 10000;
inline constexpr int32_t kCustomLength = 15000;

// A driver's settings: print mode 4 = 1, colour 9 = 0, plain paper 5 = 1,
// no borderless printing 81 = 0, level 8 = 2, setting 6 = 1, the normal
// layout 52 = 0, and the paper code in 28: A4 (9), Letter (1), or the
// user-defined size (256, with 29 and 30 set to the size above). 96
// settings, more than the print-mode record's 82.
extern const QDB_CONTEXT kDriverA4Context;
extern const QDB_CONTEXT kDriverLetterContext;
extern const QDB_CONTEXT kDriverCustomSizeContext;

// No strings, settings or printer.
extern const QDB_CONTEXT kEmptyContext;

// Root key 0x0008: setting 0 = 154, the item number of the quiet period.
extern const QDB_CONTEXT kValueNameContext;

// The status monitor's 16 settings and 8 strings: context string 1 "UK",
// setting 3 = 0 and status number 27 in setting 5.
extern const QDB_CONTEXT kStatusContext;

} // namespace qdb::bench

#endif // QDB_BENCH_BENCH_CONTEXTS_H
