// first_answer.h - what the first-answer programs report: three readings of
// the system-wide monotonic clock, printed as one line
//   <main entered> <library loaded> <first answer>
// in nanoseconds, so that the program that spawned them can add the time
// from its spawn call to each.
#ifndef QDB_BENCH_FIRST_ANSWER_H
#define QDB_BENCH_FIRST_ANSWER_H

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace qdb::bench {

inline int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

inline void PrintFirstAnswerTimes(int64_t tMain, int64_t tLoaded, int64_t tAnswer) {
    std::printf("%lld %lld %lld\n", static_cast<long long>(tMain), static_cast<long long>(tLoaded),
                static_cast<long long>(tAnswer));
}

} // namespace qdb::bench

#endif // QDB_BENCH_FIRST_ANSWER_H
