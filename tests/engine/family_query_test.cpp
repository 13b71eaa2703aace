// Entry points: context check, key ranges, printer open and close by name.
#include "family_query.h"
#include "image_builder.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

namespace qdb {
namespace {

using test::Ctx;
using test::ImageBuilder;

// Calls six family query functions through one shared signature, and calls RunFamilyQuery directly
// where a hand-built image is needed. Ctx supplies the caller's context, TempSpool the printers
// that can be opened by name, and OpenCount and CloseCount show what a query did with handles.
// Some tests compare these counts with fixed numbers, so the counts must start at zero there.
const test::AccessFn kEntryPoints[] = {QDB_AccessRootDataBase, QDB_AccessDrvDataBase,
                                       QDB_AccessLMDataBase,   QDB_AccessMntDataBase,
                                       QDB_AccessPADataBase,   QDB_AccessSMDataBase};

TEST(EntryPoints, NullContextComesFirst) {
    for (test::AccessFn fn : kEntryPoints) {
        // One key inside the first family's range, one outside all six and zero. The same result
        // for each shows that the context is checked before the range.
        for (uint32_t key : {0x0002u, 0x7000u, 0x0000u}) {
            QDB_SIZE_ARG cb = 77;
            EXPECT_EQ(fn(key, nullptr, 0, nullptr, &cb), QDB_NO_CONTEXT);
            // 77 is an arbitrary mark: a rejected call must not write the needed size.
            EXPECT_EQ(cb, 77u);
        }
    }
}

TEST(EntryPoints, KeysOutsideTheFamilyRangeAreNotFound) {
    // Row f belongs to kEntryPoints[f], so both arrays must keep the same order. Ranges start at
    // 1, which leaves 0x1000 in no family, and no row covers 0x5000 to 0x5FFF.
    const uint32_t ranges[][2] = {{0x0001, 0x0FFF}, {0x1001, 0x1FFF}, {0x2001, 0x2FFF},
                                  {0x3001, 0x3FFF}, {0x4001, 0x4FFF}, {0x6001, 0x6FFF}};
    const uint32_t probes[] = {0x0000, 0x0001, 0x0FFF, 0x1000, 0x1001, 0x1FFF, 0x2000,
                               0x2001, 0x3000, 0x3001, 0x4000, 0x4001, 0x5000, 0x5002,
                               0x5008, 0x5FFF, 0x6000, 0x6001, 0x6FFF, 0x7000, 0xFFFF};
    Ctx c;
    for (size_t f = 0; f < 6; ++f) {
        for (uint32_t key : probes) {
            const bool inRange = ranges[f][0] <= key && key <= ranges[f][1];
            QDB_SIZE_ARG cb = 77;
            QDB_RESULT r = kEntryPoints[f](key, c.ctx(), 0, nullptr, &cb);
            if (!inRange) {
                EXPECT_EQ(r, QDB_NOT_FOUND) << f << " " << std::hex << key;
                EXPECT_EQ(cb, 77u);
            } else {
                // A key in range may still fail for other reasons, such as not being listed; it
                // just must not give the result reserved for a wrong range.
                EXPECT_NE(r, QDB_NOT_FOUND) << f << " " << std::hex << key;
            }
        }
    }
}

TEST(EntryPoints, UpperBitsOfTheKeyAreIgnored) {
    Ctx c;
    test::Answer plain = test::Query(QDB_AccessRootDataBase, 0x0002, c.ctx());
    test::Answer upper = test::Query(QDB_AccessRootDataBase, 0xABCD0002, c.ctx());
    ASSERT_EQ(plain.result, QDB_OK);
    EXPECT_EQ(upper.result, QDB_OK);
    EXPECT_EQ(plain.bytes, upper.bytes);
    // The value includes its terminating NUL, which therefore has to be added to the expected
    // text.
    EXPECT_EQ(plain.Text(), std::u16string(u"1.50") + u'\0');
}

TEST(EntryPoints, MissingNeededSizeTouchesNothing) {
    test::TempSpool spool;
    spool.AddPrinter("P");
    Ctx c;
    c.Printer(u"P");
    uint8_t buf[16] = {};
    // 16 bytes would hold the 10-byte value and the printer exists, so the missing size pointer is
    // the only cause of failure. It must be noticed before the printer is opened.
    EXPECT_EQ(QDB_AccessRootDataBase(0x0002, c.ctx(), sizeof buf, buf, nullptr), QDB_ERROR);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(test::OpenCount(), 0);
}

// A crafted image: key 0x0002 a fixed leaf, key 0x0003 a setting switch.
ImageBuilder SmallImage() {
    ImageBuilder b;
    b.bytes = {7};
    b.Add(MakeNode(LEAF_INT8, 0, 0x0002, 1));
    // A switch without cases is enough here: reading setting 0 from a context without settings
    // already fails.
    b.Add(MakeNode(NODE_SWITCH_SETTING, 2, 0, 0));
    b.Key(0x0002, 0);
    b.Key(0x0003, 1);
    return b;
}

TEST(EntryPoints, OpensByNameOncePerCallAndClosesWhatItOpened) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    ImageBuilder b = SmallImage();
    DB_IMAGE image = b.Image();
    Ctx c;
    c.Printer(u"Office");
    uint32_t cb = 0;
    for (uint32_t key : {0x0002u, 0x0003u, 0x0009u}) { // found, bad setting, no key
        // The counts are taken anew for each key, so a handle leaked on one result path cannot be
        // hidden by another.
        const long opens = test::OpenCount();
        const long closes = test::CloseCount();
        (void)RunFamilyQuery(image, Family::Root, key, c.ctx(), 0, nullptr, &cb);
        EXPECT_EQ(test::OpenCount(), opens + 1) << key;
        EXPECT_EQ(test::CloseCount(), closes + 1) << key;
    }
    EXPECT_EQ(RunFamilyQuery(image, Family::Root, 0x0009, c.ctx(), 0, nullptr, &cb), QDB_NO_KEY);
}

TEST(EntryPoints, UnopenablePrinterStillAnswersPlainKeys) {
    test::TempSpool spool;
    ImageBuilder b = SmallImage();
    DB_IMAGE image = b.Image();
    Ctx c;
    // This name was never added to the spool, so the open fails and there is nothing to close. Key
    // 0x0002 needs no printer and still reports its size: one int8 widened to 4 bytes.
    c.Printer(u"Nowhere");
    uint32_t cb = 0;
    EXPECT_EQ(RunFamilyQuery(image, Family::Root, 0x0002, c.ctx(), 0, nullptr, &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(test::CloseCount(), 0);
}

TEST(EntryPoints, HandlePassedInIsNeverClosed) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    HANDLE h = nullptr;
    std::u16string name = u"Office";
    // OpenPrinterW takes a non-const name, hence the local string. This is the one open counted
    // below.
    ASSERT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &h, nullptr));
    ImageBuilder b = SmallImage();
    DB_IMAGE image = b.Image();
    Ctx c;
    c.hPrinter = h;
    c.Printer(u"Office"); // ignored while a handle is given
    uint32_t cb = 0;
    for (uint32_t key : {0x0002u, 0x0003u, 0x0009u})
        (void)RunFamilyQuery(image, Family::Root, key, c.ctx(), 0, nullptr, &cb);
    EXPECT_EQ(test::OpenCount(), 1);
    EXPECT_EQ(test::CloseCount(), 0);
    // The test owns the handle and closes it after reading CloseCount; closing it earlier would
    // spoil the expected zero.
    ClosePrinter(h);
}

TEST(EntryPoints, CallerContextIsNeverWritten) {
    test::TempSpool spool;
    spool.AddPrinter("Office");
    ImageBuilder b = SmallImage();
    DB_IMAGE image = b.Image();
    Ctx c;
    c.Printer(u"Office");
    const QDB_CONTEXT *pCtx = c.ctx();
    // A copy by value, since the pointer alone would show the context after the call. Opening by
    // name yields a handle, which must be kept outside the caller's struct.
    const QDB_CONTEXT before = *pCtx;
    uint32_t cb = 0;
    (void)RunFamilyQuery(image, Family::Root, 0x0002, pCtx, 0, nullptr, &cb);
    EXPECT_EQ(pCtx->hPrinter, before.hPrinter);
    EXPECT_EQ(pCtx->pPrinterName, before.pPrinterName);
}

} // namespace
} // namespace qdb
