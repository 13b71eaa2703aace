// The quiet-mode control text from the period stored for the printer.
#include "engine/engine.h"
#include "generators/generators.h"
#include "image_builder.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qdb::test {
namespace {

// Checks the 56-byte control text that the quiet-mode generator builds from a period stored for a
// printer and from the local clock. The fixture opens a printer in a temporary spool folder; a
// typical test then stores a period, sets the scripted clock and compares the whole result with
// the on or the off text. Other tests take away one input at a time, such as the value, the handle
// or memory, and expect the off text. Clock, faults and counters are platform state shared between
// tests, so the fixture calls ResetPlatform before and after each one.
constexpr char kPrinter[] = "Quiet Printer";
constexpr char kPeriodValue[] = "VekUI_SilentModeTime";

// Puts seven lead bytes before the body. Both bodies below have 49 characters, so either text
// comes to 7 + 49 = 56 bytes, the size the tests ask for.
std::vector<uint8_t> ControlText(const std::string &body) {
    std::vector<uint8_t> b = {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x00, 0x1F};
    for (char ch : body)
        b.push_back(static_cast<uint8_t>(ch));
    return b;
}
const std::vector<uint8_t> kOff =
    ControlText("KXLSTART\nControlMode=Common\nSetSilent=OFF\nKXLEND\n");
// ON is one letter shorter than OFF, and the second newline makes up for it. Without it this text
// would have 55 bytes.
const std::vector<uint8_t> kOn =
    ControlText("KXLSTART\nControlMode=Common\nSetSilent=ON\n\nKXLEND\n");

// The stored DWORD holds the start in its low half and the end in its high half, both in minutes
// after midnight. 09:00 to 17:00 is 540 and 1020, or 0x021C and 0x03FC, which pack to 0x03FC021C.
constexpr uint32_t Period(uint16_t start, uint16_t end) {
    return static_cast<uint32_t>(start) | static_cast<uint32_t>(end) << 16;
}

struct QuietMode : ::testing::Test {
    TempSpool spool;
    std::u16string name = Utf16(kPrinter);
    HANDLE hPrinter = nullptr;

    void SetUp() override {
        ResetPlatform();
        SetSpoolDirectory(spool.dir);
        spool.AddPrinter(kPrinter);
        ASSERT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &hPrinter, nullptr));
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp fails, so the handle may still be null
        // here.
        if (hPrinter != nullptr) ClosePrinter(hPrinter);
        ResetPlatform();
    }

    // The filling call the fetch makes, on a context holding the handle.
    std::vector<uint8_t> Text(HANDLE h, QDB_RESULT expected = QDB_OK) {
        QDB_CONTEXT ctx{};
        ctx.hPrinter = h;
        // The 0xCC fill makes a byte that the generator skipped show up when the text is compared.
        std::vector<uint8_t> buf(56, 0xCC);
        uint32_t cb = 0;
        EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_QUIET_MODE, &ctx, 56, buf.data(), &cb),
                  expected);
        EXPECT_EQ(cb, 56u);
        return buf;
    }
};

struct WindowCase {
    uint16_t start, end;
    int hour, minute;
    bool quiet;
};

const WindowCase kWindowCases[] = {
    // 22:00 to 07:00, past midnight.
    {1320, 420, 22, 0, true},
    {1320, 420, 23, 30, true},
    {1320, 420, 0, 0, true},
    {1320, 420, 6, 59, true},
    {1320, 420, 7, 0, true},
    {1320, 420, 7, 1, false},
    {1320, 420, 21, 59, false},
    // 09:00 to 17:00.
    {540, 1020, 9, 0, true},
    {540, 1020, 17, 0, true},
    {540, 1020, 8, 59, false},
    {540, 1020, 17, 1, false},
    // Equal ends: no quiet period at all.
    {0, 0, 0, 0, false},
    {600, 600, 10, 0, false},
};

TEST_F(QuietMode, OnInsideTheStoredPeriodOnly) {
    for (const WindowCase &wc : kWindowCases) {
        SCOPED_TRACE(::testing::Message()
                     << wc.start << ".." << wc.end << " at " << wc.hour << ":" << wc.minute);
        spool.SetDword(kPrinter, kPeriodValue, Period(wc.start, wc.end));
        // The 30 seconds show that whole minutes are compared: at 17:00:30 a period ending at 1020
        // still counts, at 17:01:30 it does not.
        SetLocalTime(2020, 6, 1, wc.hour, wc.minute, 30);
        EXPECT_EQ(Text(hPrinter), wc.quiet ? kOn : kOff);
    }
    EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(QuietMode, CallerSettingsAndStringsDoNotReachTheNameQuery) {
    spool.SetDword(kPrinter, kPeriodValue, Period(540, 1020));
    SetLocalTime(2020, 6, 1, 12, 0, 0);
    Ctx caller(3);
    caller.Set(0, 2).Str(0, "SSR");
    caller.hPrinter = hPrinter;
    std::vector<uint8_t> buf(56);
    uint32_t cb = 0;
    ASSERT_EQ(GenerateValue(BuiltinImage(), GEN_QUIET_MODE, caller.ctx(), 56, buf.data(), &cb),
              QDB_OK);
    EXPECT_EQ(buf, kOn);
}

TEST_F(QuietMode, NothingToReadGivesTheOffText) {
    // Noon lies inside 540 to 1020, so once that period is stored, an off answer can only come
    // from the missing handle or the failed read. The last read, with the fault cleared, confirms
    // it.
    SetLocalTime(2020, 6, 1, 12, 0, 0);
    EXPECT_EQ(Text(hPrinter), kOff) << "no value stored";
    spool.SetDword(kPrinter, kPeriodValue, Period(540, 1020));
    EXPECT_EQ(Text(nullptr), kOff) << "no printer handle";
    FailPrinterData(ERROR_INVALID_HANDLE);
    EXPECT_EQ(Text(hPrinter), kOff) << "spooler read fails";
    FailPrinterData(0);
    EXPECT_EQ(Text(hPrinter), kOn);
    EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(QuietMode, AllocationFailureGivesTheOffText) {
    spool.SetDword(kPrinter, kPeriodValue, Period(540, 1020));
    SetLocalTime(2020, 6, 1, 12, 0, 0);
    // The first run counts the blocks that one fill allocates. The loop then repeats the fill once
    // for each of them with that allocation set to fail.
    const long before = AllocationCount();
    ASSERT_EQ(Text(hPrinter), kOn);
    const long allocations = AllocationCount() - before;
    EXPECT_GE(allocations, 1);
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(n);
        FailAllocationNumber(n);
        EXPECT_EQ(Text(hPrinter), kOff);
        EXPECT_EQ(LiveBlocks(), 0);
    }
}

TEST_F(QuietMode, SizingTouchesNeitherClockNorSpooler) {
    spool.SetDword(kPrinter, kPeriodValue, Period(540, 1020));
    QDB_CONTEXT ctx{};
    ctx.hPrinter = hPrinter;
    const long clock = ClockReads();
    const long reads = PrinterDataReads();
    const long allocations = AllocationCount();
    std::vector<uint8_t> buf(55, 0xCC);
    uint32_t cb = 0;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_QUIET_MODE, &ctx, 0, nullptr, &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 56u);
    // Cleared so that the second size answer cannot be a leftover of the first.
    cb = 0;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_QUIET_MODE, &ctx, 55, buf.data(), &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(cb, 56u);
    EXPECT_EQ(buf, std::vector<uint8_t>(55, 0xCC));
    EXPECT_EQ(ClockReads(), clock);
    EXPECT_EQ(PrinterDataReads(), reads);
    EXPECT_EQ(AllocationCount(), allocations);
}

// The period's value name comes from the image the query runs on: an image
// whose Root key 0x0008 names another value reads that value, whatever the
// built-in image names.
TEST_F(QuietMode, NameComesFromTheImageInHand) {
    constexpr char kOtherValue[] = "OtherPeriod";
    ImageBuilder b;
    const uint32_t at = b.Text(kOtherValue);
    b.Add(MakeNode(LEAF_WIDE_TEXT, at, 0x0008, sizeof kOtherValue));
    b.Add(MakeNode(LEAF_GENERATED, 0, 0x1010, GEN_QUIET_MODE));
    b.Key(0x0008, 0);
    b.Key(0x1010, 1);
    const DB_IMAGE image = b.Image();

    SetLocalTime(2020, 6, 1, 12, 0, 0);
    spool.SetDword(kPrinter, kPeriodValue, Period(0, 60));    // built-in name: not quiet
    spool.SetDword(kPrinter, kOtherValue, Period(540, 1020)); // this image's name: quiet
    QDB_CONTEXT ctx{};
    ctx.hPrinter = hPrinter;
    DB_NODE leaf{};
    ASSERT_EQ(LookupKey(image, 0x1010, &ctx, &leaf), QDB_OK);
    std::vector<uint8_t> buf(56);
    uint32_t cb = 0;
    ASSERT_EQ(FetchLeafValue(image, &ctx, 56, buf.data(), &cb, leaf), QDB_OK);
    EXPECT_EQ(buf, kOn);
    ASSERT_EQ(GenerateValue(BuiltinImage(), GEN_QUIET_MODE, &ctx, 56, buf.data(), &cb), QDB_OK);
    EXPECT_EQ(buf, kOff);

    // A name key that is not text (here the generator itself) names nothing.
    b.nodes[0] = MakeNode(LEAF_GENERATED, 0, 0x0008, GEN_QUIET_MODE);
    // The image is taken again because its node has changed. Key 0x0008 now leads back to the
    // generator that asks for it, and the query must still end with the off text.
    const DB_IMAGE selfAsking = b.Image();
    ASSERT_EQ(GenerateValue(selfAsking, GEN_QUIET_MODE, &ctx, 56, buf.data(), &cb), QDB_OK);
    EXPECT_EQ(buf, kOff);
    EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(QuietMode, MissingContextOrSizeWord) {
    // The marker value shows that a call without a context leaves the size word unwritten.
    uint32_t cb = 0xDEADBEEF;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_QUIET_MODE, nullptr, 0, nullptr, &cb),
              QDB_BAD_SETTING);
    EXPECT_EQ(cb, 0xDEADBEEF);
    QDB_CONTEXT ctx{};
    EXPECT_EQ(MakeQuietModeText(BuiltinImage(), &ctx, 0, nullptr, nullptr), QDB_ERROR);
}

} // namespace
} // namespace qdb::test
