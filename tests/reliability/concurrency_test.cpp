// Concurrent queries: every key of every family under several contexts, the
// job-start sequence reading printer data through a printer opened by name,
// and the quiet-mode text that re-enters the Root entry point, asked by many
// threads at once. Every answer must equal the one computed on one thread
// first. Built with ThreadSanitizer this also shows that the library shares
// no mutable state between calls.
#include "engine/db_image.h"
#include "engine/engine.h"
#include "family_query.h"
#include "image_builder.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qdb {
namespace {

using test::Ctx;

constexpr unsigned kThreads = 16;
constexpr unsigned kRounds = 8;
const char *const kPrinter = "Shared printer";

using CallFn = std::function<QDB_RESULT(uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded)>;

struct SharedQuery {
    std::string name;
    CallFn call;
};

using test::Answer;

Answer Ask(const SharedQuery &q) {
    return test::Collect(q.call, 0x5A);
}

test::AccessFn EntryFor(uint16_t key) {
    switch (key >> 12) {
    case 0x0: return QDB_AccessRootDataBase;
    case 0x1: return QDB_AccessDrvDataBase;
    case 0x2: return QDB_AccessLMDataBase;
    case 0x3: return QDB_AccessMntDataBase;
    case 0x4: return QDB_AccessPADataBase;
    case 0x6: return QDB_AccessSMDataBase;
    default: return nullptr; // internal keys have no entry point
    }
}

CallFn Entry(test::AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx) {
    return [fn, key, ctx](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
        return test::CallEntryPoint(fn, key, ctx, cbBuf, pBuf, pcb);
    };
}

// Settings of a page (standard media, level 2, A4, the option command on)
// and strings the LM and SM trees switch on.
Ctx RichContext() {
    Ctx c(96);
    c.Set(4, 1).Set(9, 0).Set(5, 1).Set(81, 0).Set(8, 2).Set(6, 1).Set(28, 9).Set(52, 0);
    c.Set(7, 7).Set(20, 1).Set(25, 21000).Set(26, 29700).Set(29, 10000).Set(30, 15000);
    c.Set(79, 0x800000).Set(80, 0x1234).Set(12, 5);
    const char *const strings[] = {"", "NO", "CL", "UK", "Cleaning", "SSR", "DS", "OF"};
    for (size_t i = 0; i < std::size(strings); ++i)
        c.Str(i, strings[i]);
    return c;
}

Ctx OtherContext() {
    Ctx c(20);
    c.Set(0, 154).Set(1, 2).Set(4, 1).Set(9, 1).Set(5, 263).Set(12, -7);
    c.Str(0, "").Str(1, "CL").NullStr(4);
    return c;
}

class Concurrency : public testing::Test {
  protected:
    test::TempSpool spool;
    void SetUp() override {
        test::SetSpoolDirectory(spool.dir);
        spool.SetDword(kPrinter, "VekUI_CustomECPMode", 1);
        spool.SetDword(kPrinter, "VekUI_SilentModeTime", 1320 | (420u << 16)); // 22:00 to 07:00
        test::SetLocalTime(2001, 3, 2, 23, 30, 0);
    }
};

TEST_F(Concurrency, ThreadsGetTheSingleThreadedAnswers) {
    Ctx rich = RichContext();
    Ctx other = OtherContext();
    Ctx bare(0);
    Ctx byName = RichContext();
    byName.Printer(test::Utf16(kPrinter));
    const QDB_CONTEXT *contexts[] = {rich.ctx(), other.ctx(), bare.ctx(), byName.ctx()};

    // The quiet-mode text is stored under no key of the database: a crafted
    // image carries it for the entry points' path (with its open by name),
    // and the generator is asked directly on a caller's handle.
    test::ImageBuilder crafted;
    crafted.Key(0x0002, crafted.Add(MakeNode(LEAF_GENERATED, 0, 0x0002, GEN_QUIET_MODE)));
    const DB_IMAGE quietImage = crafted.Image();
    Ctx byHandle(1);
    std::u16string name = test::Utf16(kPrinter);
    ASSERT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &byHandle.hPrinter, nullptr));
    const QDB_CONTEXT *pByHandle = byHandle.ctx();

    std::vector<SharedQuery> queries;
    const DB_IMAGE &image = BuiltinImage();
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        const auto key = static_cast<uint16_t>(image.pKeys[i]);
        const test::AccessFn fn = EntryFor(key);
        if (fn == nullptr) continue;
        for (size_t c = 0; c < std::size(contexts); ++c)
            queries.push_back({"key " + std::to_string(key) + " context " + std::to_string(c),
                               Entry(fn, key, contexts[c])});
    }
    const QDB_CONTEXT *pByName = contexts[3];
    queries.push_back(
        {"quiet mode by name", [&quietImage, pByName](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
             return RunFamilyQuery(quietImage, Family::Root, 0x0002, pByName, cbBuf, pBuf, pcb);
         }});
    queries.push_back(
        {"quiet mode on a handle", [pByHandle](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
             return GenerateValue(BuiltinImage(), GEN_QUIET_MODE, pByHandle, cbBuf, pBuf, pcb);
         }});

    std::vector<Answer> expected;
    expected.reserve(queries.size());
    for (const SharedQuery &q : queries)
        expected.push_back(Ask(q));
    size_t values = 0;
    for (const Answer &a : expected)
        values += a.result == QDB_OK ? 1 : 0;
    // The corpus must reach the printer data and the quiet period.
    ASSERT_EQ(expected.back().result, QDB_OK);
    EXPECT_EQ(expected.back().bytes[46], 'N') << "the quiet period is in force";
    const long readsBefore = test::PrinterDataReads();

    std::atomic<long> asked{0};
    std::atomic<long> mismatches{0};
    std::mutex firstLock;
    std::string first;
    std::latch start(kThreads); // all threads begin together
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (unsigned round = 0; round < kRounds; ++round) {
                for (size_t n = 0; n < queries.size(); ++n) {
                    // Each thread walks the corpus from its own starting point.
                    const size_t i = (n + t * queries.size() / kThreads) % queries.size();
                    const bool same = Ask(queries[i]) == expected[i];
                    ++asked;
                    if (same) continue;
                    ++mismatches;
                    const std::lock_guard<std::mutex> g(firstLock);
                    if (first.empty()) first = queries[i].name;
                }
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    ClosePrinter(byHandle.hPrinter);

    EXPECT_EQ(mismatches.load(), 0) << "first: " << first;
    EXPECT_GT(test::PrinterDataReads(), readsBefore);
    EXPECT_EQ(test::LiveBlocks(), 0);
    EXPECT_EQ(test::OpenCount(), test::CloseCount());
    std::printf("[ THREADS  ] %u threads, %zu queries (%zu with a value) x %u rounds each, %ld "
                "queries in all\n",
                kThreads, queries.size(), values, kRounds, asked.load());
    RecordProperty("threads", static_cast<int>(kThreads));
    RecordProperty("queries", static_cast<int>(asked.load()));
}

} // namespace
} // namespace qdb
