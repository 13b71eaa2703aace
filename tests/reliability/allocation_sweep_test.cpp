// Allocation-failure sweep: every query of a corpus that reaches each
// allocating path of the library is first run to count the blocks its size
// call and its filling call take; then each call is repeated once per
// allocation with exactly that allocation failing. Each failing run must
// answer what the path defines (QDB_ERROR; the quiet-mode text falls back to
// its off text with QDB_OK), leave the needed size untouched when it fails,
// write nothing into a buffer it must not touch, close what it opened and
// free every block it took.
#include "engine/answer_tables.h"
#include "engine/db_image.h"
#include "engine/engine.h"
#include "family_query.h"
#include "image_builder.h"
#include "qdbapi_keys.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qdb {
namespace {

using test::Ctx;

constexpr uint32_t kUnset = 0xDEADBEEF;
constexpr uint8_t kFill = 0xA5;
constexpr size_t kGuard = 16;
const char *const kPrinter = "Sweep printer";

// What a failed allocation may leave in the caller's buffer.
enum class Writes {
    Nothing,     // plain answers and sequences: every block is taken before a byte is copied
    PartialList, // list keys: the raw list is in the buffer before the attribute step
    QuietOff,    // the quiet-mode text: the off text, QDB_OK
};

using CallFn = std::function<QDB_RESULT(uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded)>;

struct SweepQuery {
    std::string name;
    CallFn call;
    Writes writes;
};

struct Outcome {
    QDB_RESULT r = 0;
    uint32_t cbNeeded = kUnset;
    std::vector<uint8_t> buf;
    long allocations = 0;
};

// One call into a buffer of cbBuf bytes (none when cbBuf is 0) with a guard
// behind it, failing allocation number failAt of the call (0: none).
Outcome Run(const SweepQuery &q, uint32_t cbBuf, long failAt) {
    Outcome o;
    o.buf.assign(size_t{cbBuf} + kGuard, kFill);
    const long before = test::AllocationCount();
    test::FailAllocationNumber(failAt);
    o.r = q.call(cbBuf, cbBuf > 0 ? o.buf.data() : nullptr, &o.cbNeeded);
    test::FailAllocationNumber(0);
    o.allocations = test::AllocationCount() - before;
    return o;
}

bool Untouched(const std::vector<uint8_t> &buf, size_t from) {
    for (size_t i = from; i < buf.size(); ++i)
        if (buf[i] != kFill) return false;
    return true;
}

std::vector<uint8_t> QuietText(bool on) {
    std::string text("\x1B[K\x02\x00\x00\x1F", 7);
    text += on ? "KXLSTART\nControlMode=Common\nSetSilent=ON\n\nKXLEND\n"
               : "KXLSTART\nControlMode=Common\nSetSilent=OFF\nKXLEND\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Fails each allocation of one call in turn; returns the number of points.
long SweepCall(const SweepQuery &q, uint32_t cbBuf, const Outcome &reference) {
    for (long n = 1; n <= reference.allocations; ++n) {
        SCOPED_TRACE(testing::Message() << q.name << ", cbBuf " << cbBuf << ", allocation " << n
                                        << " of " << reference.allocations);
        const long opens = test::OpenCount();
        const long closes = test::CloseCount();
        const Outcome o = Run(q, cbBuf, n);
        EXPECT_GE(o.allocations, n) << "the failing allocation was not reached";
        EXPECT_EQ(test::LiveBlocks(), 0);
        EXPECT_EQ(test::OpenCount() - opens, test::CloseCount() - closes);
        EXPECT_TRUE(Untouched(o.buf, cbBuf)) << "written past the buffer";
        if (q.writes == Writes::QuietOff) {
            EXPECT_EQ(o.r, QDB_OK);
            EXPECT_EQ(o.cbNeeded, 56u);
            EXPECT_EQ(std::vector<uint8_t>(o.buf.begin(), o.buf.begin() + 56), QuietText(false));
            continue;
        }
        EXPECT_EQ(o.r, QDB_ERROR);
        EXPECT_EQ(o.cbNeeded, kUnset) << "needed size written with a failure";
        if (q.writes == Writes::Nothing) {
            EXPECT_TRUE(Untouched(o.buf, 0)) << "buffer written";
        }
    }
    return reference.allocations;
}

// Counts the allocations of the size call and of the filling call, checks
// the query answers normally, then sweeps both calls. Raw calls on purpose,
// not the shared exchange: each call is swept on its own.
long SweepQueryCalls(const SweepQuery &q) {
    SCOPED_TRACE(q.name);
    const Outcome size = Run(q, 0, 0);
    EXPECT_EQ(size.r, QDB_MORE_DATA);
    EXPECT_NE(size.cbNeeded, kUnset);
    if (size.r != QDB_MORE_DATA || size.cbNeeded == 0 || size.cbNeeded == kUnset) return 0;
    const Outcome fill = Run(q, size.cbNeeded, 0);
    EXPECT_EQ(fill.r, QDB_OK);
    EXPECT_GT(size.allocations + fill.allocations, 0) << "the query reaches no allocating path";
    if (q.writes == Writes::QuietOff) {
        EXPECT_EQ(std::vector<uint8_t>(fill.buf.begin(), fill.buf.begin() + 56), QuietText(true))
            << "the sweep needs a quiet period in force";
    }
    std::printf("[ SWEEP    ] %s: %ld + %ld allocations\n", q.name.c_str(), size.allocations,
                fill.allocations);
    return SweepCall(q, 0, size) + SweepCall(q, size.cbNeeded, fill);
}

CallFn Entry(test::AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx) {
    return [fn, key, ctx](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
        return test::CallEntryPoint(fn, key, ctx, cbBuf, pBuf, pcb);
    };
}

// The settings of a page: standard media, level 2, A4, plus the option
// command asked for by setting 79.
Ctx PageContext() {
    Ctx c(QDB_DRV_SETTING_COUNT);
    c.Set(4, 1).Set(9, 0).Set(5, 1).Set(81, 0).Set(8, 2).Set(6, 1).Set(28, 9).Set(52, 0);
    c.Set(79, 0x800000).Set(80, 0x1234);
    return c;
}

// A crafted image: Root key 0x0002 is the quiet-mode text, whose period's
// value name Root key 0x0008 gives; Drv key 0x1001 switches on the country
// code.
test::ImageBuilder CraftedImage() {
    test::ImageBuilder b;
    b.Key(0x0002, b.Add(MakeNode(LEAF_GENERATED, 0, 0x0002, GEN_QUIET_MODE)));
    constexpr char kPeriodName[] = "VekUI_SilentModeTime";
    b.Key(0x0008, b.Add(MakeNode(LEAF_WIDE_TEXT, b.Text(kPeriodName), 0x0008, sizeof kPeriodName)));
    const auto sw = static_cast<uint32_t>(b.nodes.size());
    b.Add(MakeNode(NODE_SWITCH_COUNTRY, sw + 1, kCountrySelector, 2));
    b.Add(MakeNodeData(NODE_CASE_EQUAL, sw + 3, 49));
    b.Add(MakeNodeData(NODE_CASE_DEFAULT, sw + 4, 0));
    b.Add(MakeNode(LEAF_UINT8, b.Bytes({49}), 0x1001, 1));
    b.Add(MakeNode(LEAF_UINT8, b.Bytes({1}), 0x1001, 1));
    b.Key(0x1001, sw);
    return b;
}

class AllocationSweep : public testing::Test {
  protected:
    test::TempSpool spool;
    void SetUp() override {
        test::SetSpoolDirectory(spool.dir);
        spool.SetDword(kPrinter, "VekUI_CustomECPMode", 0);
        spool.SetDword(kPrinter, "VekUI_SilentModeTime", 540 | (1020u << 16)); // 09:00 to 17:00
        test::SetLocalTime(2001, 3, 2, 10, 30, 0);
        test::SetLocaleCountry("49");
    }
};

TEST_F(AllocationSweep, EveryAllocationOfEveryQueryFailsCleanly) {
    Ctx page = PageContext();
    Ctx byName = PageContext();
    byName.Printer(test::Utf16(kPrinter));
    Ctx user = PageContext();
    user.Set(28, 256).Set(29, 10000).Set(30, 15000);
    Ctx byHandle = PageContext();
    std::u16string name = test::Utf16(kPrinter);
    ASSERT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &byHandle.hPrinter, nullptr));
    const QDB_CONTEXT *pByHandle = byHandle.ctx();

    const test::ImageBuilder crafted = CraftedImage();
    const DB_IMAGE image = crafted.Image();
    // The built-in image's tables answer these lists whole, without the
    // scratch context, and the page sequences from their entries' tables,
    // without the slot array, so an allocation failure cannot fail them
    // there (a deliberate deviation from the allocation convention, which
    // gives QDB_ERROR for a failed scratch or slot allocation). Their
    // allocating path is swept on a copy of the image, which the tables
    // never answer.
    const DB_IMAGE builtinCopy = BuiltinImage();
    const QDB_CONTEXT *pByName = byName.ctx();
    auto onImage = [&image](Family family, uint32_t key, const QDB_CONTEXT *ctx) -> CallFn {
        return [&image, family, key, ctx](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
            return RunFamilyQuery(image, family, key, ctx, cbBuf, pBuf, pcb);
        };
    };

    auto onWalked = [&builtinCopy](uint32_t key, const QDB_CONTEXT *ctx) -> CallFn {
        return [&builtinCopy, key, ctx](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
            return RunFamilyQuery(builtinCopy, Family::Drv, key, ctx, cbBuf, pBuf, pcb);
        };
    };

    const SweepQuery queries[] = {
        {"job start, printer opened by name (printer-data switch)",
         Entry(QDB_AccessDrvDataBase, 0x1018, pByName), Writes::Nothing},
        {"job start, printer passed as a handle", Entry(QDB_AccessDrvDataBase, 0x1018, pByHandle),
         Writes::Nothing},
        {"page start", onWalked(0x1019, page.ctx()), Writes::Nothing},
        {"page start, user-defined size", onWalked(0x1019, user.ctx()), Writes::Nothing},
        {"end of page", onWalked(0x101D, page.ctx()), Writes::Nothing},
        {"mode list with attributes", onWalked(0x100C, page.ctx()), Writes::PartialList},
        {"mode list from the map", onWalked(0x100D, page.ctx()), Writes::PartialList},
        {"paper list with identifiers", onWalked(0x1010, page.ctx()), Writes::PartialList},
        {"paper list with membership", onWalked(0x1011, page.ctx()), Writes::PartialList},
        {"paper list without a default", onWalked(0x1054, page.ctx()), Writes::PartialList},
        {"level list with attributes", onWalked(0x1016, page.ctx()), Writes::PartialList},
        {"quiet mode, printer opened by name", onImage(Family::Root, 0x0002, pByName),
         Writes::QuietOff},
        {"quiet mode, generator on a caller's handle",
         [pByHandle](uint32_t cbBuf, void *pBuf, uint32_t *pcb) {
             return GenerateValue(BuiltinImage(), GEN_QUIET_MODE, pByHandle, cbBuf, pBuf, pcb);
         },
         Writes::QuietOff},
        {"country switch", onImage(Family::Drv, 0x1001, page.ctx()), Writes::Nothing},
    };

    long points = 0;
    for (const SweepQuery &q : queries)
        points += SweepQueryCalls(q);
    // Through the entry point the tables answer them with no allocation,
    // and a failing first allocation changes nothing.
    const std::pair<uint32_t, const QDB_CONTEXT *> tabled[] = {
        {0x100C, page.ctx()}, {0x100D, page.ctx()}, {0x1010, page.ctx()},
        {0x1011, page.ctx()}, {0x1016, page.ctx()}, {0x1054, page.ctx()},
        {0x1019, page.ctx()}, {0x1019, user.ctx()}, {0x101D, page.ctx()}};
    for (const auto &[key, ctx] : tabled) {
        SCOPED_TRACE(testing::Message() << "tabled key 0x" << std::hex << key);
        ASSERT_NE(FindTabledKey(BuiltinAnswerTables(), key), nullptr);
        const SweepQuery q{"tabled key", Entry(QDB_AccessDrvDataBase, key, ctx),
                           Writes::PartialList};
        const Outcome size = ::qdb::Run(q, 0, 0);
        ASSERT_EQ(size.r, QDB_MORE_DATA);
        const Outcome fill = ::qdb::Run(q, size.cbNeeded, 0);
        const Outcome failing = ::qdb::Run(q, size.cbNeeded, 1);
        EXPECT_EQ(size.allocations + fill.allocations, 0);
        EXPECT_EQ(failing.r, fill.r);
        EXPECT_EQ(failing.buf, fill.buf);
    }
    ClosePrinter(byHandle.hPrinter);
    EXPECT_GE(points, static_cast<long>(std::size(queries)));
    std::printf("[ SWEEP    ] %zu queries, %ld allocation points\n", std::size(queries), points);
    RecordProperty("queries", static_cast<int>(std::size(queries)));
    RecordProperty("allocation_points", static_cast<int>(points));
}

} // namespace
} // namespace qdb
