// qdb_bench.cpp - the benchmark suite: every representative query through
// the exported functions next to its floor (the same answer bytes copied
// from a precomputed buffer, two-call shape) and through the C++ interface,
// the paper questions next to the PPD peer, and the time to first answer of
// both, in-process (thread scaling is qdb_thread_scaling's). bench/report.py
// turns the JSON output into ratios and target checks.
#include "bench_queries.h"
#include "floor_answer.h"
#include "paper_questions.h"
#include "qdbapi.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace qdb::bench {
namespace {

// Skips a benchmark whose query does not give the answer it should (for
// example while content is still missing), saying which answer came back.
bool CheckAnswer(benchmark::State &state, const BenchQuery &q, const TwoCallAnswer &a) {
    const uint32_t cbWanted = q.expected == QDB_OK ? q.cbExpected : 0;
    if (a.result == q.expected && (a.result != QDB_OK || a.cb == cbWanted)) return true;
    const std::string why = std::string(q.pszName) + ": result " + std::to_string(a.result) +
                            " size " + std::to_string(a.cb) + ", expected " +
                            std::to_string(q.expected) + " size " + std::to_string(cbWanted);
    state.SkipWithError(why.c_str());
    return false;
}

void RunQuery(benchmark::State &state, const BenchQuery *pQuery) {
    alignas(8) uint8_t abBuf[kMaxAnswerBytes];
    if (!CheckAnswer(state, *pQuery, AskTwoCall(*pQuery, abBuf, sizeof abBuf))) return;
    for (auto _ : state) {
        TwoCallAnswer a = AskTwoCall(*pQuery, abBuf, sizeof abBuf);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}

// The floor's two-call exchange, shaped as AskTwoCall (raw calls, as the
// query's are: the ratio compares like with like).
TwoCallAnswer AskFloorTwoCall(const QDB_PRECOMPUTED_ANSWER &answer, void *pBuf, uint32_t cbBuf) {
    uint32_t cbNeeded = 0;
    QDB_RESULT r = QDB_CopyPrecomputedAnswer(&answer, 0, nullptr, &cbNeeded);
    if (r != QDB_MORE_DATA) return {r, 0};
    if (cbNeeded > cbBuf) return {QDB_ERROR, cbNeeded};
    r = QDB_CopyPrecomputedAnswer(&answer, cbNeeded, pBuf, &cbNeeded);
    return {r, cbNeeded};
}

void RunFloor(benchmark::State &state, const BenchQuery *pQuery) {
    alignas(8) uint8_t abAnswer[kMaxAnswerBytes];
    alignas(8) uint8_t abBuf[kMaxAnswerBytes];
    const TwoCallAnswer real = AskTwoCall(*pQuery, abAnswer, sizeof abAnswer);
    if (!CheckAnswer(state, *pQuery, real)) return;
    const QDB_PRECOMPUTED_ANSWER answer{real.result, abAnswer, real.cb};
    const TwoCallAnswer copied = AskFloorTwoCall(answer, abBuf, sizeof abBuf);
    if (copied.result != real.result ||
        (real.result == QDB_OK && std::memcmp(abBuf, abAnswer, real.cb) != 0)) {
        state.SkipWithError("the floor does not give the query's answer");
        return;
    }
    for (auto _ : state) {
        TwoCallAnswer a = AskFloorTwoCall(answer, abBuf, sizeof abBuf);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}

// The same query through the C++ interface's exchange (qdbapi.hpp), which
// allocates the answer: what the interface adds to the raw calls.
void RunCppQuery(benchmark::State &state, const BenchQuery *pQuery) {
    auto call = qdbapi::EntryPointCall(pQuery->pfnQuery, pQuery->key, pQuery->pContext);
    const qdbapi::Answer first = qdbapi::Exchange(call);
    if (!CheckAnswer(state, *pQuery, {first.result, static_cast<uint32_t>(first.bytes.size())}))
        return;
    for (auto _ : state) {
        qdbapi::Answer a = qdbapi::Exchange(call);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}

bool AnswerLibraryPapers(LibraryPaperAnswer *pAnswers) {
    pAnswers[0] = AskLibraryFixedPaper(QDB_AccessDrvDataBase, &kDriverA4Context);
    pAnswers[1] = AskLibraryFixedPaper(QDB_AccessDrvDataBase, &kDriverLetterContext);
    pAnswers[2] = AskLibraryCustomPaper(QDB_AccessDrvDataBase, &kDriverCustomSizeContext);
    return pAnswers[0].result == QDB_OK && pAnswers[1].result == QDB_OK &&
           pAnswers[2].result == QDB_OK;
}

void RunLibraryPapers(benchmark::State &state) {
    LibraryPaperAnswer answers[kPaperQuestionCount];
    if (!AnswerLibraryPapers(answers) ||
        std::memcmp(answers[0].aValues, kLibraryA4Answer, sizeof kLibraryA4Answer) != 0 ||
        std::memcmp(answers[2].aValues, kLibraryCustomAnswer, sizeof kLibraryCustomAnswer) != 0) {
        state.SkipWithError("the library does not answer the paper questions");
        return;
    }
    for (auto _ : state) {
        bool ok = AnswerLibraryPapers(answers);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPaperQuestionCount);
}

bool AnswerLibraryPapersOnce(LibraryPaperAnswer *pAnswers) {
    pAnswers[0] = AskLibraryFixedPaperOnce(QDB_AccessDrvDataBase, &kDriverA4Context);
    pAnswers[1] = AskLibraryFixedPaperOnce(QDB_AccessDrvDataBase, &kDriverLetterContext);
    pAnswers[2] = AskLibraryCustomPaperOnce(QDB_AccessDrvDataBase, &kDriverCustomSizeContext);
    return pAnswers[0].result == QDB_OK && pAnswers[1].result == QDB_OK &&
           pAnswers[2].result == QDB_OK;
}

void RunLibraryPapersOnce(benchmark::State &state) {
    LibraryPaperAnswer answers[kPaperQuestionCount];
    if (!AnswerLibraryPapersOnce(answers) ||
        std::memcmp(answers[0].aValues, kLibraryA4Answer, sizeof kLibraryA4Answer) != 0) {
        state.SkipWithError("the library does not answer the paper questions");
        return;
    }
    for (auto _ : state) {
        bool ok = AnswerLibraryPapersOnce(answers);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPaperQuestionCount);
}

// Time to first answer in-process: from nothing parsed to A4's answer. The
// library has nothing to open or parse, so its first answer is its A4
// answer; the peer opens and parses the PPD file first. Closing the file is
// not timed.
void RunLibraryFirstAnswer(benchmark::State &state) {
    for (auto _ : state) {
        LibraryPaperAnswer a = AskLibraryFixedPaper(QDB_AccessDrvDataBase, &kDriverA4Context);
        benchmark::DoNotOptimize(a);
        if (a.result != QDB_OK) {
            state.SkipWithError("the library does not answer A4");
            break;
        }
    }
}

void RunPeerFirstAnswer(benchmark::State &state, const char *pszPpdPath) {
    for (auto _ : state) {
        const auto tStart = std::chrono::steady_clock::now();
        PeerPaperFile *pFile = nullptr;
        PeerPaperAnswer a = AskPeerFirstPaper(pszPpdPath, &pFile);
        benchmark::DoNotOptimize(a);
        const auto tAnswer = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(tAnswer - tStart).count());
        ClosePeerPaperFile(pFile);
        if (!a.fFound) {
            state.SkipWithError("the PPD file does not answer A4");
            break;
        }
    }
}

bool AnswerPeerPapers(PeerPaperFile *pFile, PeerPaperAnswer *pAnswers) {
    bool ok = true;
    for (int i = 0; i < kPaperQuestionCount; ++i) {
        pAnswers[i] = AskPeerPaper(pFile, kPeerPaperNames[i]);
        ok = ok && pAnswers[i].fFound;
    }
    return ok;
}

void RunPeerPapers(benchmark::State &state, const char *pszPpdPath) {
    PeerPaperFile *pFile = OpenPeerPaperFile(pszPpdPath);
    PeerPaperAnswer answers[kPaperQuestionCount];
    if (pFile == nullptr || !AnswerPeerPapers(pFile, answers)) {
        ClosePeerPaperFile(pFile);
        state.SkipWithError("the PPD file does not answer the paper questions");
        return;
    }
    for (auto _ : state) {
        bool ok = AnswerPeerPapers(pFile, answers);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPaperQuestionCount);
    ClosePeerPaperFile(pFile);
}

void RegisterBenchmarks() {
    for (const BenchQuery &q : RepresentativeQueries()) {
        benchmark::RegisterBenchmark((std::string("query/") + q.pszName).c_str(), RunQuery, &q);
        benchmark::RegisterBenchmark((std::string("floor/") + q.pszName).c_str(), RunFloor, &q);
        benchmark::RegisterBenchmark((std::string("cpp/") + q.pszName).c_str(), RunCppQuery, &q);
    }
    benchmark::RegisterBenchmark("paper/library", RunLibraryPapers);
    benchmark::RegisterBenchmark("paper/library-one-call", RunLibraryPapersOnce);
    benchmark::RegisterBenchmark("paper/ppd", RunPeerPapers, QDB_BENCH_PPD_FILE);
    benchmark::RegisterBenchmark("first-answer/library", RunLibraryFirstAnswer);
    benchmark::RegisterBenchmark("first-answer/ppd", RunPeerFirstAnswer, QDB_BENCH_PPD_FILE)
        ->UseManualTime();
}

} // namespace
} // namespace qdb::bench

int main(int argc, char **argv) {
    // The library's callers (spooler, driver, monitors) are multi-threaded
    // processes. A process that has never started a thread takes the C
    // library's single-threaded shortcuts in malloc and free, which would
    // flatter every allocating query; one thread started and joined puts
    // the process where the callers are.
    std::thread([] {}).join();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qdb::bench::RegisterBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
