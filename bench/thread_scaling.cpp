// thread_scaling.cpp - throughput of the representative queries from 1, 2,
// 4 and all cores at once.
//
//   qdb_thread_scaling [WINDOW_MS [WINDOWS]]
//
// Every thread asks every representative query in turn, through the
// exported functions, with its own buffer and the shared constant contexts;
// nothing is locked. The threads start together and run for a fixed window
// of wall-clock time, and the throughput is what all of them completed in
// it: a thread that the system preempts costs only its own share, where a
// fixed count of iterations per thread would make the slowest thread's time
// everyone's. Each thread count is measured in WINDOWS rounds over all
// counts (default 5 rounds of 400 ms windows) after a warm-up window; the
// median of each count is printed:
//
//   threads  queries-per-second
#include "bench_queries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using qdb::bench::BenchQuery;

// One counter per cache line, so that the threads share nothing they write.
struct alignas(64) ThreadCount {
    uint64_t cMixes = 0;
};

struct WindowControl {
    std::atomic<int> cReady{0};
    std::atomic<bool> fGo{false};
    std::atomic<bool> fStop{false};
};

void AskUntilStopped(WindowControl &control, ThreadCount &count) {
    alignas(8) uint8_t abBuf[qdb::bench::kMaxAnswerBytes];
    const std::span<const BenchQuery> queries = qdb::bench::RepresentativeQueries();
    control.cReady.fetch_add(1);
    while (!control.fGo.load(std::memory_order_acquire)) {
    }
    uint64_t cMixes = 0;
    while (!control.fStop.load(std::memory_order_relaxed)) {
        for (const BenchQuery &q : queries) {
            const qdb::bench::TwoCallAnswer a = qdb::bench::AskTwoCall(q, abBuf, sizeof abBuf);
            if (a.result != q.expected) std::abort();
        }
        ++cMixes;
    }
    count.cMixes = cMixes;
}

// Queries per second of `threads` threads over one window.
double MeasureWindow(int threads, std::chrono::milliseconds window) {
    WindowControl control;
    std::vector<ThreadCount> counts(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(AskUntilStopped, std::ref(control), std::ref(counts[t]));
    while (control.cReady.load() < threads)
        std::this_thread::yield();
    const auto tStart = std::chrono::steady_clock::now();
    control.fGo.store(true, std::memory_order_release);
    std::this_thread::sleep_for(window);
    control.fStop.store(true, std::memory_order_relaxed);
    const auto tStop = std::chrono::steady_clock::now();
    for (std::thread &w : workers)
        w.join();
    uint64_t cMixes = 0;
    for (const ThreadCount &c : counts)
        cMixes += c.cMixes;
    const double seconds = std::chrono::duration<double>(tStop - tStart).count();
    return static_cast<double>(cMixes * qdb::bench::RepresentativeQueries().size()) / seconds;
}

} // namespace

int main(int argc, char **argv) {
    const std::chrono::milliseconds window(argc > 1 ? std::atoi(argv[1]) : 400);
    const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> threadCounts;
    for (int n : {1, 2, 4, cores}) {
        if (n <= cores &&
            std::find(threadCounts.begin(), threadCounts.end(), n) == threadCounts.end())
            threadCounts.push_back(n);
    }
    (void)MeasureWindow(1, window); // warm-up
    // Rounds over every thread count, so that a busy spell of the machine
    // falls on all counts alike rather than on one.
    std::vector<std::vector<double>> rates(threadCounts.size());
    for (int round = 0; round < windows; ++round) {
        for (size_t i = 0; i < threadCounts.size(); ++i)
            rates[i].push_back(MeasureWindow(threadCounts[i], window));
    }
    for (size_t i = 0; i < threadCounts.size(); ++i) {
        std::sort(rates[i].begin(), rates[i].end());
        std::printf("%d\t%.0f\n", threadCounts[i], rates[i][rates[i].size() / 2]);
    }
    return 0;
}
