// bench_queries.h - the representative queries that every benchmark program
// asks, with the contexts a caller would pass and the answers they must give.
#ifndef QDB_BENCH_BENCH_QUERIES_H
#define QDB_BENCH_BENCH_QUERIES_H

#include "bench_contexts.h"
#include "qdbapi.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qdb::bench {

// Plain queries are one lookup and one fetch; compound ones are the Drv
// lists, command sequences and the print-mode record.
enum class QueryShape : uint8_t { Plain, Compound };

struct BenchQuery {
    const char *pszName; // short name used in the reports
    const char *pszWhat; // what a caller asks
    QueryFunction pfnQuery;
    uint32_t key;
    const QDB_CONTEXT *pContext;
    QDB_RESULT expected; // result of the whole two-call exchange
    uint32_t cbExpected; // answer size in bytes (0 when there is no answer)
    QueryShape shape;
    double maxFloorRatio; // the target against the floor, in instructions; 0 for none
};

// Largest answer among the representative queries and of the paper list of
// the growth database (3620 bytes), with room to spare.
inline constexpr uint32_t kMaxAnswerBytes = 8192;

[[nodiscard]] std::span<const BenchQuery> RepresentativeQueries();
[[nodiscard]] const BenchQuery *FindQuery(std::string_view name);

struct TwoCallAnswer {
    QDB_RESULT result;
    uint32_t cb; // bytes of the answer when result is QDB_OK
};

// What a caller does: a size call without a buffer, then, on QDB_MORE_DATA,
// the filling call with a buffer of the size reported. Any other result of
// the size call ends the exchange. Raw C calls on purpose, not the C++
// interface's exchange: this is the library's own cost, which the floor
// (same shape) and the targets are set against; the interface's cost is
// the cpp/ benchmarks'.
inline TwoCallAnswer AskTwoCall(const BenchQuery &q, void *pBuf, uint32_t cbBuf) {
    uint32_t cbNeeded = 0;
    QDB_RESULT r = q.pfnQuery(q.key, q.pContext, 0, nullptr, &cbNeeded);
    if (r != QDB_MORE_DATA) return {r, 0};
    if (cbNeeded > cbBuf) return {QDB_ERROR, cbNeeded};
    // The Drv list keys leave the needed size as it was on QDB_OK, so the
    // size call's answer stands.
    r = q.pfnQuery(q.key, q.pContext, cbNeeded, pBuf, &cbNeeded);
    return {r, cbNeeded};
}

} // namespace qdb::bench

#endif // QDB_BENCH_BENCH_QUERIES_H
