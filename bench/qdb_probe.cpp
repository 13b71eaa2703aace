// qdb_probe.cpp - runs one representative query for the noise-free counts.
//
//   qdb_probe list               the representative queries: name, what,
//                                shape and speed target against the floor
//   qdb_probe run NAME COUNT     one warm-up exchange, then COUNT two-call
//                                exchanges inside qdb_probe_run_queries
//                                (callgrind collects only that function;
//                                memcheck's heap totals at two counts give
//                                the allocations of one exchange)
//   qdb_probe run-floor NAME COUNT   the same for the floor's exchanges
//                                (collected inside qdb_probe_run_floor)
//   qdb_probe stack NAME         deepest stack of one exchange, in bytes
//   qdb_probe stack-sweep        deepest stack of any key of every family
//                                under each representative context
//   qdb_probe instr-sweep COUNT  under callgrind: COUNT exchanges of every key
//                                of every family under each representative
//                                context, and COUNT floor exchanges of the
//                                same answer, each block of exchanges dumped
//                                as a profile part of its own (client
//                                requests), named "q KEY CONTEXT SHAPE" and
//                                "f KEY CONTEXT SHAPE"; with a file of
//                                region contexts (qdb_region_contexts) each
//                                key is also asked under every region of its
//                                own, CONTEXT "rN" for the file's line N
//   qdb_probe paper library|peer COUNT [PPD]   COUNT rounds of the paper questions
//                                (A4, Letter, the user-defined size), the
//                                library's as two-call exchanges, the PPD
//                                peer's on a file opened before, collected
//                                inside qdb_probe_paper_library or _peer
//   qdb_probe first library|peer COUNT [PPD]   COUNT first answers from nothing
//                                parsed: the library's A4 answer, the peer's
//                                open and parse of the PPD file and its A4
//                                answer (closing not collected), inside
//                                qdb_probe_first_library or _peer
//
// An answer that is only a result code is compared with the floor of a
// 4-byte answer: a bare code's own floor leaves no room for a call at all.
//
// Stack depth is measured by painting: the exchange runs on a thread whose
// stack is a buffer filled with a pattern beforehand; after the thread ends,
// the lowest byte no longer holding the pattern marks the deepest point
// reached, counted from the thread function's own frame.
#include "bench_queries.h"
#include "floor_answer.h"
#include "paper_questions.h"

#include "drv/compound_keys.h"
#include "engine/family_entry_points.h"

#include <valgrind/callgrind.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qdb::bench::BenchQuery;
using qdb::bench::TwoCallAnswer;

// Runs `count` exchanges; the function callgrind is told to collect.
extern "C" [[gnu::noinline]] QDB_RESULT qdb_probe_run_queries(const BenchQuery *pQuery,
                                                              unsigned count, uint8_t *pBuf) {
    QDB_RESULT result = QDB_OK;
    for (unsigned i = 0; i < count; ++i) {
        result = qdb::bench::AskTwoCall(*pQuery, pBuf, qdb::bench::kMaxAnswerBytes).result;
        asm volatile("" ::: "memory");
    }
    return result;
}

// The floor's exchanges for the same query, collected the same way (raw
// calls, like the query's: the counts compare the two).
extern "C" [[gnu::noinline]] QDB_RESULT qdb_probe_run_floor(const QDB_PRECOMPUTED_ANSWER *pAnswer,
                                                            unsigned count, uint8_t *pBuf) {
    QDB_RESULT result = QDB_OK;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t cbNeeded = 0;
        result = QDB_CopyPrecomputedAnswer(pAnswer, 0, nullptr, &cbNeeded);
        if (result == QDB_MORE_DATA)
            result = QDB_CopyPrecomputedAnswer(pAnswer, cbNeeded, pBuf, &cbNeeded);
        asm volatile("" ::: "memory");
    }
    return result;
}

int ListQueries() {
    for (const BenchQuery &q : qdb::bench::RepresentativeQueries()) {
        const char *pszShape = q.shape == qdb::bench::QueryShape::Plain ? "plain" : "compound";
        std::printf("%s\t%s\t%s\t%g\n", q.pszName, q.pszWhat, pszShape, q.maxFloorRatio);
    }
    return 0;
}

int RunQueries(const BenchQuery &q, unsigned count) {
    alignas(8) uint8_t abBuf[qdb::bench::kMaxAnswerBytes];
    // Binds the exported function before anything is counted.
    const TwoCallAnswer first = qdb::bench::AskTwoCall(q, abBuf, sizeof abBuf);
    const QDB_RESULT last = qdb_probe_run_queries(&q, count, abBuf);
    if (first.result != q.expected || (count > 0 && last != q.expected)) {
        std::fprintf(stderr, "%s: result %d, expected %d\n", q.pszName, first.result, q.expected);
        return 1;
    }
    return 0;
}

// The floor a bare result code is compared with: a 4-byte answer.
constexpr uint8_t kFourByteFloor[4] = {1, 2, 3, 4};

int RunFloor(const BenchQuery &q, unsigned count) {
    alignas(8) uint8_t abAnswer[qdb::bench::kMaxAnswerBytes];
    alignas(8) uint8_t abBuf[qdb::bench::kMaxAnswerBytes];
    const TwoCallAnswer real = qdb::bench::AskTwoCall(q, abAnswer, sizeof abAnswer);
    if (real.result != q.expected) return 1;
    const bool bareCode = real.result != QDB_OK || real.cb == 0;
    const QDB_PRECOMPUTED_ANSWER answer =
        bareCode ? QDB_PRECOMPUTED_ANSWER{QDB_OK, kFourByteFloor, sizeof kFourByteFloor}
                 : QDB_PRECOMPUTED_ANSWER{real.result, abAnswer, real.cb};
    // Binds the function first, outside the collected function, as the
    // library's own warm-up exchange in RunQueries is.
    uint32_t cbNeeded = 0;
    if (QDB_CopyPrecomputedAnswer(&answer, 0, nullptr, &cbNeeded) == QDB_MORE_DATA)
        (void)QDB_CopyPrecomputedAnswer(&answer, cbNeeded, abBuf, &cbNeeded);
    return qdb_probe_run_floor(&answer, count, abBuf) == answer.result ? 0 : 1;
}

// --- painted stacks -------------------------------------------------------

constexpr size_t kStackBytes = size_t{256} << 10;
constexpr uint8_t kPaint = 0xA5;

// The answer buffer lies off the painted stack, so that only the query's
// own frames are measured.
using StackWork = void (*)(const void *pArg, uint8_t *pBuf);

struct StackProbe {
    StackWork pfnWork;
    const void *pArg;
    uint8_t *pBuf;
    uintptr_t frame; // the thread function's frame, set by the thread
};

void *RunOnPaintedStack(void *pv) {
    auto *pProbe = static_cast<StackProbe *>(pv);
    pProbe->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    pProbe->pfnWork(pProbe->pArg, pProbe->pBuf);
    return nullptr;
}

// Bytes of stack below the thread function's frame that `pfnWork` touched,
// or 0 when the thread cannot be run.
size_t MeasureStack(StackWork pfnWork, const void *pArg) {
    void *pStack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (pStack == MAP_FAILED) return 0;
    std::memset(pStack, kPaint, kStackBytes);
    static_assert(qdb::bench::kMaxAnswerBytes < kStackBytes);
    // The last bytes of the mapping hold the buffer; the stack ends below.
    auto *pBuf = static_cast<uint8_t *>(pStack) + kStackBytes - qdb::bench::kMaxAnswerBytes;
    StackProbe probe{pfnWork, pArg, pBuf, 0};
    pthread_attr_t attr;
    pthread_t thread;
    size_t depth = 0;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstack(&attr, pStack, kStackBytes - qdb::bench::kMaxAnswerBytes) == 0 &&
            pthread_create(&thread, &attr, RunOnPaintedStack, &probe) == 0) {
            pthread_join(thread, nullptr);
            const auto *pBytes = static_cast<const uint8_t *>(pStack);
            size_t lowest = 0;
            while (lowest < kStackBytes && pBytes[lowest] == kPaint)
                ++lowest;
            const uintptr_t deepest = reinterpret_cast<uintptr_t>(pBytes + lowest);
            if (probe.frame > deepest) depth = probe.frame - deepest;
        }
        pthread_attr_destroy(&attr);
    }
    munmap(pStack, kStackBytes);
    return depth;
}

void AskOnce(const void *pArg, uint8_t *pBuf) {
    (void)qdb_probe_run_queries(static_cast<const BenchQuery *>(pArg), 1, pBuf);
}

struct SweepCase {
    const qdb::FamilyInfo *pFamily;
    uint32_t key;
    const QDB_CONTEXT *pContext;
};

void AskSweepCase(const void *pArg, uint8_t *pBuf) {
    const auto *pCase = static_cast<const SweepCase *>(pArg);
    BenchQuery q{"sweep", "", qdb::EntryPointOf(pCase->pFamily->id), pCase->key, pCase->pContext,
                 QDB_OK,  0,  qdb::bench::QueryShape::Plain,         0};
    (void)qdb_probe_run_queries(&q, 1, pBuf);
}

int MeasureQueryStack(const BenchQuery &q) {
    alignas(8) uint8_t abBuf[qdb::bench::kMaxAnswerBytes];
    (void)qdb::bench::AskTwoCall(q, abBuf, sizeof abBuf); // binds the function first
    std::printf("%zu\n", MeasureStack(AskOnce, &q));
    return 0;
}

// Does query i bring a context no earlier query has? The sweeps ask each
// distinct context once.
bool IsFirstWithItsContext(std::span<const BenchQuery> queries, size_t i) {
    for (size_t j = 0; j < i; ++j)
        if (queries[j].pContext == queries[i].pContext) return false;
    return true;
}

// The deepest stack of any key in every family range, under each distinct
// context of the representative queries, each exchange on a freshly painted
// stack. Prints the depth and the key that reached it.
int SweepStacks() {
    size_t deepest = 0;
    SweepCase worst{};
    const std::span<const BenchQuery> queries = qdb::bench::RepresentativeQueries();
    for (const qdb::FamilyInfo &family : qdb::kFamilies) {
        const qdb::EntryPointFn pfnQuery = qdb::EntryPointOf(family.id);
        if (pfnQuery == nullptr) continue; // asked only inside the library
        for (uint32_t key = family.range.first; key <= family.range.last; ++key) {
            for (size_t i = 0; i < queries.size(); ++i) {
                if (!IsFirstWithItsContext(queries, i)) continue;
                const QDB_CONTEXT *pContext = queries[i].pContext;
                // Only keys the table holds are worth a painted thread.
                uint32_t cb = 0;
                if (pfnQuery(key, pContext, 0, nullptr, &cb) == QDB_NO_KEY) continue;
                SweepCase c{&family, key, pContext};
                const size_t depth = MeasureStack(AskSweepCase, &c);
                if (depth > deepest) {
                    deepest = depth;
                    worst = c;
                }
            }
        }
    }
    std::printf("%zu\t0x%04X\n", deepest, worst.key);
    return 0;
}

// Is the key's answer compound (a Drv item list, command sequence or the
// print-mode record), or a plain lookup and fetch?
bool IsCompound(const qdb::FamilyInfo &family, uint32_t key) {
    return family.id == qdb::Family::Drv && qdb::DrvAnswerOf(key) != qdb::DrvAnswer::Lookup;
}

// One context read from a line of qdb_region_contexts' output.
struct RegionContext {
    uint32_t key = 0;
    std::vector<int32_t> settings;
    std::vector<std::string> strings;
    std::vector<const char *> pointers;
    QDB_CONTEXT record{};
};

std::string Unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

std::vector<std::string> Split(const std::string &text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.emplace_back();
    return parts;
}

// The contexts of the file's region lines (the count lines at its end are
// skipped). Element addresses stay put: the records point into them.
std::vector<RegionContext> ReadRegionContexts(const char *pszPath) {
    std::vector<RegionContext> contexts;
    std::ifstream in(pszPath);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 5 || f[0].empty() || f[0][0] < '0' || f[0][0] > '9') continue;
        RegionContext c;
        c.key = static_cast<uint32_t>(std::stoul(f[0]));
        if (std::stoul(f[1]) > 0)
            for (const std::string &v : Split(f[2], ','))
                c.settings.push_back(static_cast<int32_t>(std::stol(v)));
        if (std::stoul(f[3]) > 0)
            for (const std::string &v : Split(f[4], ','))
                c.strings.push_back(Unhex(v));
        contexts.push_back(std::move(c));
    }
    for (RegionContext &c : contexts) {
        for (const std::string &text : c.strings)
            c.pointers.push_back(text.c_str());
        c.record.cValues = static_cast<QDB_DWORD>(c.settings.size());
        c.record.pValues = c.settings.empty() ? nullptr : c.settings.data();
        c.record.cStrings = static_cast<QDB_DWORD>(c.pointers.size());
        c.record.ppStrings = c.pointers.empty() ? nullptr : c.pointers.data();
    }
    return contexts;
}

// One key under one context: COUNT exchanges and COUNT floor exchanges of
// the same answer, each dumped as a profile part named by `pszWhere`.
void SweepOne(const qdb::FamilyInfo &family, uint32_t key, const QDB_CONTEXT *pContext,
              const char *pszWhere, unsigned count) {
    alignas(8) static uint8_t abAnswer[qdb::bench::kMaxAnswerBytes];
    alignas(8) static uint8_t abBuf[qdb::bench::kMaxAnswerBytes];
    const qdb::EntryPointFn pfnQuery = qdb::EntryPointOf(family.id);
    BenchQuery q{"sweep", "", pfnQuery, key, pContext, QDB_OK, 0, qdb::bench::QueryShape::Plain, 0};
    const TwoCallAnswer real = qdb::bench::AskTwoCall(q, abAnswer, sizeof abAnswer);
    if (real.cb > sizeof abAnswer) return;
    const bool bareCode = real.result != QDB_OK || real.cb == 0;
    const QDB_PRECOMPUTED_ANSWER answer =
        bareCode ? QDB_PRECOMPUTED_ANSWER{QDB_OK, kFourByteFloor, sizeof kFourByteFloor}
                 : QDB_PRECOMPUTED_ANSWER{real.result, abAnswer, real.cb};
    uint32_t cbNeeded = 0;
    if (QDB_CopyPrecomputedAnswer(&answer, 0, nullptr, &cbNeeded) == QDB_MORE_DATA)
        (void)QDB_CopyPrecomputedAnswer(&answer, cbNeeded, abBuf, &cbNeeded);
    char label[64];
    const char *pszShape = IsCompound(family, key) ? "compound" : "plain";
    std::snprintf(label, sizeof label, "q 0x%04X %s %s", key, pszWhere, pszShape);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    (void)qdb_probe_run_queries(&q, count, abBuf);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label);
    label[0] = 'f';
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    (void)qdb_probe_run_floor(&answer, count, abBuf);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label);
}

const qdb::FamilyInfo *AskedFamilyOfKey(uint32_t key) {
    for (const qdb::FamilyInfo &family : qdb::kFamilies)
        if (key >= family.range.first && key <= family.range.last &&
            qdb::EntryPointOf(family.id) != nullptr)
            return &family;
    return nullptr;
}

// Every key the table holds, under each distinct representative context
// and, given a file of region contexts, under each of its own regions: the
// exchanges and the floor's, each block dumped apart (run it under
// callgrind with --collect-atstart=no; bench/sweep-instructions.sh reads
// the parts).
int SweepInstructions(unsigned count, const char *pszRegions) {
    const std::span<const BenchQuery> queries = qdb::bench::RepresentativeQueries();
    for (const qdb::FamilyInfo &family : qdb::kFamilies) {
        const qdb::EntryPointFn pfnQuery = qdb::EntryPointOf(family.id);
        if (pfnQuery == nullptr) continue; // asked only inside the library
        for (uint32_t key = family.range.first; key <= family.range.last; ++key) {
            for (size_t i = 0; i < queries.size(); ++i) {
                if (!IsFirstWithItsContext(queries, i)) continue;
                uint32_t cb = 0;
                if (pfnQuery(key, queries[i].pContext, 0, nullptr, &cb) == QDB_NO_KEY) continue;
                SweepOne(family, key, queries[i].pContext, std::to_string(i).c_str(), count);
            }
        }
    }
    if (pszRegions == nullptr) return 0;
    const std::vector<RegionContext> regions = ReadRegionContexts(pszRegions);
    if (regions.empty()) {
        (void)std::fprintf(stderr, "no region contexts in %s\n", pszRegions);
        return 1;
    }
    for (size_t n = 0; n < regions.size(); ++n) {
        const qdb::FamilyInfo *pFamily = AskedFamilyOfKey(regions[n].key);
        if (pFamily == nullptr) continue;
        SweepOne(*pFamily, regions[n].key, &regions[n].record, ("r" + std::to_string(n)).c_str(),
                 count);
    }
    return 0;
}

// --- paper questions and first answers -------------------------------------

using qdb::bench::LibraryPaperAnswer;
using qdb::bench::PeerPaperAnswer;
using qdb::bench::PeerPaperFile;

extern "C" [[gnu::noinline]] int qdb_probe_paper_library(unsigned count) {
    int ok = 1;
    for (unsigned i = 0; i < count; ++i) {
        const LibraryPaperAnswer a =
            qdb::bench::AskLibraryFixedPaper(QDB_AccessDrvDataBase, &qdb::bench::kDriverA4Context);
        const LibraryPaperAnswer b = qdb::bench::AskLibraryFixedPaper(
            QDB_AccessDrvDataBase, &qdb::bench::kDriverLetterContext);
        const LibraryPaperAnswer c = qdb::bench::AskLibraryCustomPaper(
            QDB_AccessDrvDataBase, &qdb::bench::kDriverCustomSizeContext);
        ok &= a.result == QDB_OK && b.result == QDB_OK && c.result == QDB_OK;
        asm volatile("" ::: "memory");
    }
    return ok;
}

extern "C" [[gnu::noinline]] int qdb_probe_paper_peer(PeerPaperFile *pFile, unsigned count) {
    int ok = 1;
    for (unsigned i = 0; i < count; ++i) {
        for (const char *pszName : qdb::bench::kPeerPaperNames)
            ok &= qdb::bench::AskPeerPaper(pFile, pszName).fFound ? 1 : 0;
        asm volatile("" ::: "memory");
    }
    return ok;
}

extern "C" [[gnu::noinline]] int qdb_probe_first_library() {
    const LibraryPaperAnswer a =
        qdb::bench::AskLibraryFixedPaper(QDB_AccessDrvDataBase, &qdb::bench::kDriverA4Context);
    asm volatile("" ::: "memory");
    return a.result == QDB_OK ? 1 : 0;
}

extern "C" [[gnu::noinline]] PeerPaperFile *qdb_probe_first_peer(const char *pszPpd, int *pOk) {
    PeerPaperFile *pFile = nullptr;
    const PeerPaperAnswer a = qdb::bench::AskPeerFirstPaper(pszPpd, &pFile);
    *pOk = a.fFound ? 1 : 0;
    asm volatile("" ::: "memory");
    return pFile;
}

// One round of each outside the collected functions first: the symbol
// bindings and the peer's first-use set-up are not counted.
int RunPaper(std::string_view who, unsigned count, const char *pszPpd) {
    using namespace qdb::bench;
    if (who == "library") {
        (void)AskLibraryFixedPaper(QDB_AccessDrvDataBase, &kDriverA4Context);
        (void)AskLibraryCustomPaper(QDB_AccessDrvDataBase, &kDriverCustomSizeContext);
        return qdb_probe_paper_library(count) != 0 ? 0 : 1;
    }
    PeerPaperFile *pFile = OpenPeerPaperFile(pszPpd);
    if (pFile == nullptr) return 1;
    (void)AskPeerPaper(pFile, kPeerPaperNames[0]);
    const int ok = qdb_probe_paper_peer(pFile, count);
    ClosePeerPaperFile(pFile);
    return ok != 0 ? 0 : 1;
}

int RunFirst(std::string_view who, unsigned count, const char *pszPpd) {
    using namespace qdb::bench;
    int ok = 1;
    PeerPaperFile *pFile = nullptr;
    if (who == "library")
        (void)AskLibraryFixedPaper(QDB_AccessDrvDataBase, &kDriverA4Context);
    else
        (void)AskPeerFirstPaper(pszPpd, &pFile);
    ClosePeerPaperFile(pFile);
    for (unsigned i = 0; i < count; ++i) {
        if (who == "library") {
            ok &= qdb_probe_first_library();
        } else {
            int found = 0;
            ClosePeerPaperFile(qdb_probe_first_peer(pszPpd, &found));
            ok &= found;
        }
    }
    return ok != 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qdb_probe list | run NAME COUNT | run-floor NAME COUNT | stack NAME | "
                 "stack-sweep | instr-sweep COUNT [REGIONS] | paper library|peer COUNT | "
                 "first library|peer COUNT [PPD]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    const std::string_view command = argv[1];
    if (command == "list") return ListQueries();
    if (command == "stack-sweep") return SweepStacks();
    if (command == "instr-sweep" && argc >= 3)
        return SweepInstructions(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                                 argc >= 4 ? argv[3] : nullptr);
    if ((command == "paper" || command == "first") && argc >= 4) {
        const auto count = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
        const char *pszPpd = argc >= 5 ? argv[4] : QDB_BENCH_PPD_FILE;
        return command == "paper" ? RunPaper(argv[2], count, pszPpd)
                                  : RunFirst(argv[2], count, pszPpd);
    }
    if (argc < 3) return Usage();
    const BenchQuery *pQuery = qdb::bench::FindQuery(argv[2]);
    if (pQuery == nullptr) {
        std::fprintf(stderr, "no query named %s\n", argv[2]);
        return 2;
    }
    if (command == "stack") return MeasureQueryStack(*pQuery);
    if (command == "run" && argc >= 4)
        return RunQueries(*pQuery, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    if (command == "run-floor" && argc >= 4)
        return RunFloor(*pQuery, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    return Usage();
}
