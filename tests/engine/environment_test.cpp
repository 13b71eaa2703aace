// Scratch contexts, printer-data and country switches.
#include "engine/engine.h"
#include "family_query.h"
#include "image_builder.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

namespace qdb {
namespace {

using test::Ctx;
using test::ImageBuilder;

// Checks the parts of the engine that depend on their surroundings: scratch contexts, switches on
// a value stored with a printer, and switches on the locale's country code. The switch tests build
// a tiny node image, set up the scripted spooler, locale or allocator, and ask for key 0x1015
// through AskDrv. A printer-data switch first looks up the value's name under key 0x0008, in a
// scratch context, and then reads that value from the printer. LiveBlocks is checked after several
// queries because the failing paths have to free their memory too.
TEST(ScratchContext, ShapesByFamily) {
    // Settings and strings per family, in the order of the enum values. The loop runs to
    // kEntryFamilyCount, so a new entry family needs a row here or the index leaves the table.
    const uint32_t shapes[][2] = {{1, 1}, {95, 0}, {13, 5}, {1, 0}, {4, 0}, {16, 8}};
    for (size_t family = 0; family < kEntryFamilyCount; ++family) {
        QDB_CONTEXT *p = AllocScratchContext(static_cast<Family>(family), nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->cValues, shapes[family][0]);
        EXPECT_EQ(p->cStrings, shapes[family][1]);
        EXPECT_EQ(p->ppStrings == nullptr, shapes[family][1] == 0);
        EXPECT_EQ(p->hPrinter, nullptr);
        EXPECT_EQ(p->dwReserved, 0u);
        for (uint32_t i = 0; i < p->cValues; ++i)
            EXPECT_EQ(p->pValues[i], 0);
        for (uint32_t i = 0; i < p->cStrings; ++i)
            EXPECT_EQ(p->ppStrings[i], nullptr);
        FreeScratchContext(p);
    }
    // Only the entry families have a shape; Internal and a value outside the enum give null
    // instead of an empty context.
    EXPECT_EQ(AllocScratchContext(Family::Internal, nullptr), nullptr);
    EXPECT_EQ(AllocScratchContext(static_cast<Family>(0xFF), nullptr), nullptr);
    FreeScratchContext(nullptr);
}

TEST(ScratchContext, CopiesWhatTheSourceHolds) {
    Ctx three;
    three.Set(2, 30).Set(0, 10).Set(1, 20);
    three.Str(0, "first");
    three.hPrinter = reinterpret_cast<HANDLE>(0x1234);
    QDB_CONTEXT *drv = AllocScratchContext(Family::Drv, three.ctx());
    ASSERT_NE(drv, nullptr);
    EXPECT_EQ(drv->pValues[0], 10);
    EXPECT_EQ(drv->pValues[2], 30);
    // Setting 3 was never given, so the scratch context keeps its zero there.
    EXPECT_EQ(drv->pValues[3], 0);
    EXPECT_EQ(drv->hPrinter, reinterpret_cast<HANDLE>(0x1234));
    FreeScratchContext(drv);

    // A source longer than the shape is cut: of 200 settings the first 95 are taken, and index 94
    // holds 94 + 1 = 95.
    Ctx many(200);
    for (int i = 0; i < 200; ++i)
        many.Set(static_cast<size_t>(i), i + 1);
    drv = AllocScratchContext(Family::Drv, many.ctx());
    ASSERT_NE(drv, nullptr);
    EXPECT_EQ(drv->pValues[94], 95);
    FreeScratchContext(drv);

    // String entries are copied as pointers, not as text, so the source's strings must outlive the
    // scratch context.
    QDB_CONTEXT *root = AllocScratchContext(Family::Root, three.ctx());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ppStrings[0], three.ctx()->ppStrings[0]) << "the pointer is shared";
    FreeScratchContext(root);

    QDB_CONTEXT absent{};
    absent.cValues = 50; // no array: contributes nothing
    absent.cStrings = 9;
    QDB_CONTEXT *sm = AllocScratchContext(Family::SM, &absent);
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->pValues[0], 0);
    EXPECT_EQ(sm->ppStrings[0], nullptr);
    FreeScratchContext(sm);
}

TEST(ScratchContext, AllocationFailureGivesNull) {
    test::FailAllocationNumber(1);
    EXPECT_EQ(AllocScratchContext(Family::Drv, nullptr), nullptr);
}

// Root key 0x0008 names item 2 (and item 5 has no name); key 0x1015 is a
// printer-data switch on item `item` whose cases are given.
ImageBuilder PrinterDataImage(uint32_t item, bool lastIsDefault, bool withValueNames = true) {
    // MakeNode takes a first child or pool offset, then the switched item or key, then a count;
    // MakeNodeData takes the target node and the compared value. Node 0 thus maps item 2 to the
    // name in leaf 2, and node 3 tries cases 4 to 6, which lead to the answers 10, 20 and 30.
    ImageBuilder b;
    const uint32_t name = b.Text("VekUI_CustomECPMode");
    b.bytes.push_back(10);
    b.bytes.push_back(20);
    b.bytes.push_back(30);
    // Counted back from the end, so the offset holds whatever Text has put into the pool before.
    const auto v = static_cast<uint32_t>(b.bytes.size() - 3);
    b.Add(MakeNode(NODE_SWITCH_SETTING, 1, 0, 1));              // 0: 0x0008
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 2, 2));                 // 1
    // The count includes the terminator: 19 characters and a zero make 20.
    b.Add(MakeNode(LEAF_WIDE_TEXT, name, 0x0008, 20));          // 2
    b.Add(MakeNode(NODE_SWITCH_PRINTER_DATA, 4, item, 3));      // 3: 0x1015
    b.Add(MakeNodeData(NODE_CASE_DEFAULT, 7, 0));               // 4: hidden by order
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 8, 0));                 // 5
    b.Add(lastIsDefault ? MakeNodeData(NODE_CASE_DEFAULT, 9, 0) // 6
                        : MakeNodeData(NODE_CASE_EQUAL, 9, 5));
    b.Add(MakeNode(LEAF_INT8, v, 0x1015, 1));     // 7
    b.Add(MakeNode(LEAF_INT8, v + 1, 0x1015, 1)); // 8
    b.Add(MakeNode(LEAF_INT8, v + 2, 0x1015, 1)); // 9
    // Without this key the name nodes are still there but cannot be found, which gives the
    // QDB_NO_KEY case.
    if (withValueNames) b.Key(0x0008, 0);
    b.Key(0x1015, 3);
    return b;
}

// The switch with case 0 first: stored 0 -> 20, other values -> 30.
ImageBuilder EcpSwitch(bool lastIsDefault = true) {
    ImageBuilder b = PrinterDataImage(2, lastIsDefault);
    // Starts the switch at node 5 with two cases, so the default in node 4 is skipped and the
    // comparison with 0 comes first.
    b.nodes[3] = MakeNode(NODE_SWITCH_PRINTER_DATA, 5, 2, 2);
    return b;
}

int32_t AskDrv(const ImageBuilder &b, Ctx &c, QDB_RESULT *pResult) {
    DB_IMAGE image = b.Image();
    // The INT8 leaf has to fill all four bytes: a single byte written over -999 would not read as
    // 20.
    int32_t value = -999;
    uint32_t cb = 0;
    *pResult = RunFamilyQuery(image, Family::Drv, 0x1015, c.ctx(), sizeof value, &value, &cb);
    return value;
}

TEST(PrinterDataSwitch, SelectsByStoredValueThroughTheStore) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    ImageBuilder b = EcpSwitch();
    Ctx c;
    c.Printer(u"Office");
    QDB_RESULT r = 0;
    struct Case {
        std::vector<uint8_t> stored; // empty: no value
        int32_t answer;
    } cases[] = {
        {{0, 0, 0, 0}, 20},
        {{1, 0, 0, 0}, 30},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 30}, // too long to read: the trailing default
#ifndef _WIN32
        // Shorter than a DWORD (caught mid-rewrite): the Linux store reads it
        // as missing, not as 0. The system's spooler returns the two bytes.
        {{0, 0}, 30},
#endif
        {{}, 30},
    };
    // The stored value lasts from one round to the next, so the case without a value must remove
    // it.
    for (const Case &k : cases) {
        if (k.stored.empty())
            spool.RemoveValue("Office", "VekUI_CustomECPMode");
        else
            spool.SetValue("Office", "VekUI_CustomECPMode", k.stored);
        EXPECT_EQ(AskDrv(b, c, &r), k.answer) << k.stored.size();
        EXPECT_EQ(r, QDB_OK);
    }
    EXPECT_EQ(test::LiveBlocks(), 0);
}

// With nothing stored the read fails and there is no value to compare. EcpSwitch(false) ends in a
// case for 5 and not in a default, so the query finds nothing; once 5 is stored, that same case
// answers 30.
TEST(PrinterDataSwitch, FailedReadTakesOnlyATrailingDefault) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    Ctx c;
    c.Printer(u"Office");
    QDB_RESULT r = 0;
    (void)AskDrv(EcpSwitch(false), c, &r);
    EXPECT_EQ(r, QDB_NOT_FOUND);
    spool.SetDword("Office", "VekUI_CustomECPMode", 5);
    EXPECT_EQ(AskDrv(EcpSwitch(false), c, &r), 30) << "a read value scans the cases";
    // An earlier default case wins whenever the value was read.
    EXPECT_EQ(AskDrv(PrinterDataImage(2, true), c, &r), 10);
}

// The name is looked up before the printer handle is needed. With a good name the missing handle
// gives QDB_NO_CONTEXT; a failing name lookup gives its own error although the handle is missing
// as well.
TEST(PrinterDataSwitch, OrderOfFailures) {
    Ctx noPrinter;
    QDB_RESULT r = 0;
    (void)AskDrv(EcpSwitch(), noPrinter, &r);
    EXPECT_EQ(r, QDB_NO_CONTEXT);
    (void)AskDrv(PrinterDataImage(5, true), noPrinter, &r);
    EXPECT_EQ(r, QDB_ERROR) << "an item without a name beats a missing handle";
    (void)AskDrv(PrinterDataImage(2, true, false), noPrinter, &r);
    EXPECT_EQ(r, QDB_NO_KEY);
}

// A value-names tree that is itself a printer-data switch asks for its own
// name again and again: each nested walk goes one node deeper on the same
// frame stack, and the walk ends at the depth bound with QDB_ERROR, every
// scratch context freed.
TEST(PrinterDataSwitch, ANameLookupAskingItselfEndsAtTheDepthBound) {
    ImageBuilder b;
    b.bytes.push_back(7);
    b.Add(MakeNode(NODE_SWITCH_PRINTER_DATA, 1, 2, 1)); // 0: 0x0008 and 0x1015
    b.Add(MakeNodeData(NODE_CASE_DEFAULT, 2, 0));       // 1
    // This default must not be reached: taking a failed name lookup for a failed read would answer
    // 7 with QDB_OK.
    b.Add(MakeNode(LEAF_INT8, 0, 0x1015, 1));           // 2
    b.Key(0x0008, 0);
    b.Key(0x1015, 0);
    Ctx c;
    QDB_RESULT r = 0;
    (void)AskDrv(b, c, &r);
    EXPECT_EQ(r, QDB_ERROR);
    EXPECT_EQ(test::LiveBlocks(), 0);
}

TEST(PrinterDataSwitch, EveryAllocationFailureIsAnErrorWithoutLeak) {
    test::TempSpool spool;
    spool.SetDword("Office", "VekUI_CustomECPMode", 0);
    Ctx c;
    c.Printer(u"Office");
    QDB_RESULT r = 0;
    (void)AskDrv(EcpSwitch(), c, &r);
    // Shows that the setup works when no allocation fails, so the errors below come from the
    // forced failures alone.
    ASSERT_EQ(r, QDB_OK);
    for (long n = 1; n <= 2; ++n) { // scratch context, name block
        test::FailAllocationNumber(n);
        (void)AskDrv(EcpSwitch(), c, &r);
        // A failed allocation must not pass for a missing value: the trailing default would then
        // answer 30 with QDB_OK.
        EXPECT_EQ(r, QDB_ERROR) << n;
        EXPECT_EQ(test::LiveBlocks(), 0) << n;
    }
}

TEST(ReadPrinterDataDword, LeafAndArguments) {
    ImageBuilder b;
    b.Text("Name");
    DB_IMAGE image = b.Image();
    uint32_t v = 0;
    // Not a real printer handle: the calls that use it are to be refused for their leaf or their
    // null output.
    HANDLE h = reinterpret_cast<HANDLE>(0x1);
    // A missing handle has a result of its own, 1, so it can be told from the -1 of a bad
    // argument.
    EXPECT_EQ(ReadPrinterDataDword(image, nullptr, MakeNode(LEAF_WIDE_TEXT, 0, 0, 5), &v), 1);
    EXPECT_EQ(ReadPrinterDataDword(image, h, MakeNode(LEAF_WIDE_TEXT, 0, 0, 5), nullptr), -1);
    EXPECT_EQ(ReadPrinterDataDword(image, h, MakeNode(LEAF_BYTES, 0, 0, 5), &v), -1);
    // Five characters from offset 1 run past the end of "Name" and its terminator, which take
    // offsets 0 to 4.
    EXPECT_EQ(ReadPrinterDataDword(image, h, MakeNode(LEAF_WIDE_TEXT, 1, 0, 5), &v), -1);
    EXPECT_EQ(ReadPrinterDataDword(image, h, MakeNode(LEAF_WIDE_TEXT16, 0, 0, 5), &v), -1)
        << "no short pool";
}

TEST(PrinterDataSwitch, NameStoredAsUtf16UnitsReadsTheSameValue) {
    test::TempSpool spool;
    spool.SetDword("Office", "VekUI_CustomECPMode", 0);
    ImageBuilder b = EcpSwitch();
    const std::string name = "VekUI_CustomECPMode";
    const auto first = static_cast<uint32_t>(b.shorts.size());
    for (const char ch : name)
        b.shorts.push_back(static_cast<uint16_t>(ch));
    b.shorts.push_back(0);
    // Only the name leaf changes; node 1 still points to it. A misread name would find no value
    // and take the trailing default 30, so the 20 below shows that all units and the terminator
    // were read.
    b.nodes[2] = MakeNode(LEAF_WIDE_TEXT16, first, 0x0008, static_cast<uint16_t>(name.size() + 1));
    Ctx c;
    c.Printer(u"Office");
    QDB_RESULT r = 0;
    EXPECT_EQ(AskDrv(b, c, &r), 20);
    EXPECT_EQ(r, QDB_OK);
    EXPECT_EQ(test::LiveBlocks(), 0);
}

// Country 49 leads to node 3 and the byte 49; any other code takes the default and gives 1. The
// selector says which locale value is asked for.
ImageBuilder CountryImage(uint32_t selector) {
    ImageBuilder b;
    b.bytes = {49, 1};
    b.Add(MakeNode(NODE_SWITCH_COUNTRY, 1, selector, 2));
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 3, 49));
    b.Add(MakeNodeData(NODE_CASE_DEFAULT, 4, 0));
    b.Add(MakeNode(LEAF_INT8, 0, 0x1015, 1));
    b.Add(MakeNode(LEAF_INT8, 1, 0x1015, 1));
    b.Key(0x1015, 0);
    return b;
}

TEST(CountrySwitch, SwitchesOnTheLocaleCountryCode) {
    Ctx c;
    QDB_RESULT r = 0;
    test::SetLocaleCountry("49");
    EXPECT_EQ(AskDrv(CountryImage(0x500F), c, &r), 49);
    test::SetLocaleCountry("1");
    EXPECT_EQ(AskDrv(CountryImage(0x500F), c, &r), 1);
    // Unlike the printer-data switch, a failed query does not fall to the trailing default.
    test::SetLocaleCountry(nullptr);
    (void)AskDrv(CountryImage(0x500F), c, &r);
    EXPECT_EQ(r, QDB_ERROR) << "no fallback for a failed locale query";
    // The locale answers again, so the error comes from the selector 0x5010 alone.
    test::SetLocaleCountry("49");
    (void)AskDrv(CountryImage(0x5010), c, &r);
    EXPECT_EQ(r, QDB_ERROR);
    test::FailAllocationNumber(1);
    (void)AskDrv(CountryImage(0x500F), c, &r);
    EXPECT_EQ(r, QDB_ERROR);
}

// Leading blanks are skipped and reading stops at the first character that is no digit, so " 7x"
// gives 7. Too large a number is held at INT32_MAX, and text without a number still succeeds, with
// 0.
TEST(GetLocaleCountryCode, ReadsTheNumberLikeAtoi) {
    int32_t v = 0;
    const struct {
        const char *text;
        int32_t value;
    } cases[] = {{"49", 49}, {" 7x", 7}, {"-3", -3}, {"99999999999", INT32_MAX}, {"x", 0}};
    for (const auto &c : cases) {
        test::SetLocaleCountry(c.text);
        ASSERT_EQ(GetLocaleCountryCode(0x500F, &v), 0);
        EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(GetLocaleCountryCode(0x500F, nullptr), -1);
    EXPECT_EQ(GetLocaleCountryCode(0xABCD500F, &v), 0) << "only the low 16 bits select";
}

} // namespace
} // namespace qdb
