// print_mode_record_test.cpp - the print-mode record on a crafted selector
// table: first match, record layout, the untouched tail, settings checks.
#include "drv/compound_keys.h"
#include "drv_test_support.h"
#include "qdbapi_keys.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

namespace qdb::test {
namespace {

// Runs the print-mode query on a small hand-made image, so that the expected record can be told
// from its bytes. Selector and ModeImage build six selectors and the four record tables they
// index; ModeCtx makes settings that hit or miss a row, and Expected lays out the 192-byte answer.
// The tests ask through DrvQuery with sizes preset to kUnset and mostly pre-filled buffers, so a
// write on a failing path shows up. Each selector has setting 4 = 1 and record B 0; rows differ in
// the other values.
DB_MODE_SELECTOR Selector(int16_t s9, int16_t s5, int16_t s8, int16_t s6, int16_t s81, uint16_t a,
                          uint16_t c, uint16_t d = 0) {
    return DB_MODE_SELECTOR{1, s9, s5, s8, s6, s81, a, 0, c, d};
}

// Every record is filled with one byte that names its table and index.
ImageBuilder ModeImage() {
    // Tables A and C get three records, B and D one. Index 2 is therefore the last valid one in C,
    // and D 1, named by the last selector, lies just past its table.
    ImageBuilder b;
    for (uint8_t i = 0; i < 3; ++i) {
        DB_MODE_RECORD_A a{};
        std::fill(std::begin(a.ab), std::end(a.ab), static_cast<uint8_t>(0xA0 + i));
        b.recordsA.push_back(a);
        DB_MODE_RECORD_C c{};
        std::fill(std::begin(c.ab), std::end(c.ab), static_cast<uint8_t>(0xC0 + i));
        b.recordsC.push_back(c);
    }
    DB_MODE_RECORD_B rb{};
    std::fill(std::begin(rb.ab), std::end(rb.ab), uint8_t{0xB0});
    b.recordsB.push_back(rb);
    DB_MODE_RECORD_D rd{};
    std::fill(std::begin(rd.ab), std::end(rd.ab), uint8_t{0xD0});
    b.recordsD.push_back(rd);

    b.selectors = {
        Selector(0, 1, 4, 1, 0, 0, 0),
        Selector(0, 1, 4, 2, 0, 1, 2), // the first match for these values
        Selector(0, 1, 4, 2, 0, 2, 1), // never reached
        Selector(1, 277, 3, 1, 1, 2, 1),
        Selector(1, -1, 3, 1, 1, 0, 0),
        Selector(0, 2, 2, 1, 0, 0, 0, 1), // record D 1 does not exist
    };
    return b;
}

// The resize comes after the Set calls, so the context ends with exactly cValues settings. With 81
// the last index is 80 and setting 81 is absent, although a value was passed for it.
Ctx ModeCtx(int32_t s9, int32_t s5, int32_t s8, int32_t s6, int32_t s81,
            size_t cValues = QDB_DRV_SETTING_COUNT) {
    Ctx c(cValues);
    c.Set(4, 1).Set(9, s9).Set(5, s5).Set(8, s8).Set(6, s6).Set(81, s81);
    c.values.resize(cValues);
    return c;
}

// The records lie in the order A, B, C, D without gaps: 48 + 40 + 36 + 48 = 172 bytes. The last 20
// bytes belong to no record and must keep the caller's fill, given as tail.
std::vector<uint8_t> Expected(uint8_t a, uint8_t c, uint8_t tail) {
    std::vector<uint8_t> out;
    out.insert(out.end(), 48, a);
    out.insert(out.end(), 40, 0xB0);
    out.insert(out.end(), 36, c);
    out.insert(out.end(), 48, 0xD0);
    out.insert(out.end(), 20, tail);
    return out;
}

class PrintModeRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetPlatform(); }
    ImageBuilder builder = ModeImage();
};

TEST_F(PrintModeRecordTest, FirstMatchingSelectorNamesTheFourRecords) {
    const DB_IMAGE im = builder.Image();
    struct Case {
        Ctx ctx;
        uint8_t a, c;
    };
    // The first context misses selector 0 on setting 6 (2, not 1) and takes selector 1: A 1 and C
    // 2, so 0xA1 and 0xC2. Going on to its duplicate would give 0xA2 and 0xC1.
    std::vector<Case> cases = {{ModeCtx(0, 1, 4, 2, 0), 0xA1, 0xC2},
                               {ModeCtx(1, 277, 3, 1, 1), 0xA2, 0xC1}};
    for (Case &c : cases) {
        std::vector<uint8_t> buf(sizeof(QDB_PRINT_MODE), 0x5A);
        uint32_t cb = kUnset;
        EXPECT_EQ(DrvQuery(im, kPrintModeKey, c.ctx.ctx(), 192, buf.data(), &cb), QDB_OK);
        EXPECT_EQ(cb, 192u);
        EXPECT_EQ(buf, Expected(c.a, c.c, 0x5A)); // bytes 172 to 191 untouched
    }
}

TEST_F(PrintModeRecordTest, SettingsAreCheckedBeforeTheBuffer) {
    const DB_IMAGE im = builder.Image();
    // These values would match selector 1 if setting 81 were present. Size 0 with no buffer would
    // otherwise ask for the size, so QDB_BAD_SETTING shows which check comes first.
    Ctx short81 = ModeCtx(0, 1, 4, 2, 0, 81);
    uint32_t cb = kUnset;
    EXPECT_EQ(DrvQuery(im, kPrintModeKey, short81.ctx(), 0, nullptr, &cb), QDB_BAD_SETTING);
    EXPECT_EQ(cb, kUnset);
    // A count without an array is no settings at all.
    QDB_CONTEXT noArray{};
    noArray.cValues = 200;
    EXPECT_EQ(DrvQuery(im, kPrintModeKey, &noArray, 0, nullptr, &cb), QDB_BAD_SETTING);
    EXPECT_EQ(cb, kUnset);
}

TEST_F(PrintModeRecordTest, ShortOrMissingBufferGets192) {
    const DB_IMAGE im = builder.Image();
    Ctx ctx = ModeCtx(0, 1, 4, 2, 0);
    // One byte short: the 172 record bytes would fit, yet nothing may be copied.
    std::vector<uint8_t> buf(191, 0x5A);
    uint32_t cb = kUnset;
    EXPECT_EQ(DrvQuery(im, kPrintModeKey, ctx.ctx(), 191, buf.data(), &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 192u);
    EXPECT_EQ(buf, std::vector<uint8_t>(191, 0x5A));
    cb = kUnset;
    EXPECT_EQ(DrvQuery(im, kPrintModeKey, ctx.ctx(), 500, nullptr, &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 192u);
}

// Settings are compared at full width. Cut to 16 bits, 65535 would become -1 and hit the fifth
// selector.
TEST_F(PrintModeRecordTest, NoMatchWritesNothing) {
    const DB_IMAGE im = builder.Image();
    // Setting 6 = 3 has no selector; 65535 is not the selector's -1, and
    // 65537 is not 1.
    for (Ctx ctx :
         {ModeCtx(0, 1, 4, 3, 0), ModeCtx(1, 65535, 3, 1, 1), ModeCtx(0, 1, 4, 1, 65537)}) {
        std::vector<uint8_t> buf(192, 0x5A);
        uint32_t cb = kUnset;
        EXPECT_EQ(DrvQuery(im, kPrintModeKey, ctx.ctx(), 192, buf.data(), &cb), QDB_NOT_FOUND);
        EXPECT_EQ(cb, kUnset);
        EXPECT_EQ(buf, std::vector<uint8_t>(192, 0x5A));
    }
    // The counterpart of the 65535 case: a true -1 does reach that selector.
    Ctx negative = ModeCtx(1, -1, 3, 1, 1);
    std::vector<uint8_t> buf(192, 0);
    uint32_t cb = kUnset;
    EXPECT_EQ(DrvQuery(im, kPrintModeKey, negative.ctx(), 192, buf.data(), &cb), QDB_OK);
}

TEST_F(PrintModeRecordTest, ImageFaultsAreErrors) {
    struct Case {
        const char *what;
        void (*spoil)(DB_IMAGE &);
        int32_t s5;
    };
    const std::vector<Case> cases = {
        {"selectors absent", [](DB_IMAGE &im) { im.pModeSelectors = nullptr; }, 1},
        {"table C absent", [](DB_IMAGE &im) { im.pModeRecordsC = nullptr; }, 1},
        {"record C past its table", [](DB_IMAGE &im) { im.cModeRecordsC = 2; }, 1},
        {"record D past its table", [](DB_IMAGE &) {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DB_IMAGE im = builder.Image();
        // Spoils only this round's DB_IMAGE; the next round takes a new one from the builder.
        c.spoil(im);
        // Setting 5 = 1 leads to selector 1, which needs C 2; 2 leads to the last selector, which
        // needs D 1.
        Ctx ctx = c.s5 == 1 ? ModeCtx(0, 1, 4, 2, 0) : ModeCtx(0, 2, 2, 1, 0);
        std::vector<uint8_t> buf(192, 0x5A);
        uint32_t cb = kUnset;
        EXPECT_EQ(DrvQuery(im, kPrintModeKey, ctx.ctx(), 192, buf.data(), &cb), QDB_ERROR);
        EXPECT_EQ(cb, kUnset);
        EXPECT_EQ(buf, std::vector<uint8_t>(192, 0x5A));
    }
    EXPECT_EQ(GetPrintModeRecord(builder.Image(), nullptr, 0, nullptr, nullptr), QDB_ERROR);
}

} // namespace
} // namespace qdb::test
