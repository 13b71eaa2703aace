// The paper generators: page-format command (1), printable-area records
// (2, 3), page length (4), the geometry rule they share, and dispatch.
#include "engine/engine.h"
#include "generators/generators.h"
#include "page_format_bytes.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace qdb::test {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

using Generated = Answer;

// The two calls the fetch makes: size, then fill a buffer of that size.
Generated Generate(uint16_t subtype, const QDB_CONTEXT *ctx) {
    const Generated g = Collect(
        [&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return GenerateValue(BuiltinImage(), subtype, ctx, cbBuf, pBuf, pcbNeeded);
        },
        0xCC);
    if (g.result == QDB_OK) {
        EXPECT_EQ(g.cbAfter, g.cbSize) << "both calls report the same size";
    }
    return g;
}

// A context of 53 settings holding a paper in 29/30 and in 25/26.
Ctx Paper(int32_t width, int32_t length, int32_t layout) {
    Ctx c(53);
    c.Set(29, width).Set(30, length).Set(25, width).Set(26, length).Set(52, layout);
    return c;
}

TEST(PageFormatCommand, A4NormalLayoutIsTheKnownCommand) {
    Ctx c = Paper(21000, 29700, 0);
    Generated g = Generate(GEN_PAGE_FORMAT, c.ctx());
    ASSERT_EQ(g.sizeResult, QDB_MORE_DATA);
    ASSERT_EQ(g.result, QDB_OK);
    EXPECT_EQ(g.cbNeeded, 51u);
    const auto golden = Hex("1B 28 70 2E 00 02 AB 00 00 01 E0 00 00 00 00 00 00 02 58"
                            "00 00 00 50 00 00 00 46 00 00 12 C0 00 00 1A AB"
                            "00 00 00 00 00 00 00 00 00 00 13 61 00 00 1B 68");
    EXPECT_EQ(g.bytes, golden);
    // The field builder used below writes the same bytes from the values.
    EXPECT_EQ(PageFormatBytes({683, 480, 0, 80, 70, 4800, 6827, 4961, 7016}), golden);
}

using Ints = std::vector<int32_t>;

// One row: the user pair (settings 29, 30) with the layout (52), and the
// paper pair (25, 26). The command and the page length (1, 4) and the user
// record (2) follow from the user pair, the paper record (3) from the paper
// pair; a missing value means QDB_BAD_SETTING. A record is left, width, top
// and printable length.
struct PageCase {
    int32_t width, length, layout;
    int32_t paperWidth, paperLength;
    std::optional<PageFormatFields> fields;
    std::optional<Ints> userRecord;
    std::optional<Ints> paperRecord;
};

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Golden geometries: A4 in both layouts, 100 x 150 mm, the widest paper,
// a width just past the printable maximum, widths at the extremes, the
// longest lengths; then rows whose two pairs differ, to show which pair
// each record reads.
const PageCase kPageCases[] = {
    {21000, 29700, 0, 21000, 29700, PageFormatFields{683, 480, 0, 80, 70, 4800, 6827, 4961, 7016},
     Ints{340, 20320, 300, 28900}, Ints{340, 20320, 300, 28900}},
    {21000, 29700, 5, 21000, 29700, PageFormatFields{702, 480, 0, 80, 70, 4800, 7016, 4961, 7016},
     Ints{340, 20320, 0, 29700}, Ints{340, 20320, 0, 29700}},
    {10000, 15000, 0, 10000, 15000, PageFormatFields{336, 221, 0, 80, 70, 2202, 3355, 2363, 3544},
     Ints{340, 9320, 300, 14200}, Ints{340, 9320, 300, 14200}},
    {32900, 48300, 0, 32900, 48300,
     PageFormatFields{1123, 480, 0, 80, 70, 4800, 11221, 7772, 11410}, Ints{340, 20320, 300, 47500},
     Ints{340, 32220, 300, 47500}},
    {21001, 29700, 0, 21001, 29700, PageFormatFields{683, 480, 0, 80, 70, 4800, 6827, 4961, 7016},
     Ints{340, 20320, 300, 28900}, Ints{340, 20321, 300, 28900}},
    {681, 801, 0, 681, 801, PageFormatFields{1, 1, 0, 80, 70, 1, 1, 161, 190}, Ints{340, 1, 300, 1},
     Ints{340, 1, 300, 1}},
    {681, 1, 5, 681, 1, PageFormatFields{1, 1, 0, 80, 70, 1, 1, 161, 1}, Ints{340, 1, 0, 1},
     Ints{340, 1, 0, 1}},
    // x * 600 would leave 32 bits here; the paper width is still exact.
    {kMax, 29700, 0, kMax, 29700,
     PageFormatFields{683, 480, 0, 80, 70, 4800, 6827, 507279602, 7016},
     Ints{340, 20320, 300, 28900}, Ints{340, kMax - 680, 300, 28900}},
    // The longest printable lengths whose 1/60-inch value fits 16 bits.
    {21000, 2775115, 0, 21000, 2775115,
     PageFormatFields{65535, 480, 0, 80, 70, 4800, 655350, 4961, 655539},
     Ints{340, 20320, 300, 2774315}, Ints{340, 20320, 300, 2774315}},
    {21000, 2774315, 5, 21000, 2774315,
     PageFormatFields{65535, 480, 0, 80, 70, 4800, 655350, 4961, 655350},
     Ints{340, 20320, 0, 2774315}, Ints{340, 20320, 0, 2774315}},
    // Each record reads its own pair.
    {10000, 15000, 0, 21000, 29700, PageFormatFields{336, 221, 0, 80, 70, 2202, 3355, 2363, 3544},
     Ints{340, 9320, 300, 14200}, Ints{340, 20320, 300, 28900}},
    {0, 0, 0, 21000, 29700, std::nullopt, std::nullopt, Ints{340, 20320, 300, 28900}},
    {0, 0, 0, 680, 29700, std::nullopt, std::nullopt, std::nullopt},
};

void ExpectRecord(uint16_t subtype, const QDB_CONTEXT *ctx, const std::optional<Ints> &record) {
    const Generated g = Generate(subtype, ctx);
    if (!record) {
        EXPECT_EQ(g.result, QDB_BAD_SETTING);
        return;
    }
    ASSERT_EQ(g.result, QDB_OK);
    EXPECT_EQ(g.cbNeeded, 16u);
    EXPECT_EQ(g.Ints(), *record);
}

TEST(PageFormatCommand, GoldenGeometriesForEverySubtype) {
    for (const PageCase &pc : kPageCases) {
        SCOPED_TRACE(::testing::Message()
                     << pc.width << " x " << pc.length << " layout " << pc.layout << ", paper "
                     << pc.paperWidth << " x " << pc.paperLength);
        Ctx c(53);
        c.Set(29, pc.width).Set(30, pc.length).Set(52, pc.layout);
        c.Set(25, pc.paperWidth).Set(26, pc.paperLength);

        Generated command = Generate(GEN_PAGE_FORMAT, c.ctx());
        Generated pageLength = Generate(GEN_PAGE_LENGTH, c.ctx());
        if (pc.fields) {
            ASSERT_EQ(command.result, QDB_OK);
            EXPECT_EQ(command.bytes, PageFormatBytes(*pc.fields));
            ASSERT_EQ(pageLength.result, QDB_OK);
            EXPECT_EQ(pageLength.cbNeeded, 4u);
            EXPECT_EQ(pageLength.Ints(), (Ints{pc.fields->length60}));
        } else {
            EXPECT_EQ(command.result, QDB_BAD_SETTING);
            EXPECT_EQ(pageLength.result, QDB_BAD_SETTING);
        }
        ExpectRecord(GEN_PRINTABLE_AREA_USER, c.ctx(), pc.userRecord);
        ExpectRecord(GEN_PRINTABLE_AREA_PAPER, c.ctx(), pc.paperRecord);
    }
}

struct BadPaper {
    int32_t width, length, layout;
};

// Settings that describe no paper: a printable width or length below 1, or
// a printable length whose 1/60-inch value leaves 16 bits.
const BadPaper kBadPapers[] = {
    {680, 29700, 0},
    {0, 29700, 0},
    {-21000, 29700, 0},
    {std::numeric_limits<int32_t>::min(), 29700, 0},
    {21000, 800, 0},
    {21000, 0, 5},
    {21000, -1, 5},
    {21000, std::numeric_limits<int32_t>::min(), 0},
    {21000, 2775116, 0},
    {21000, 2774316, 5},
    {21000, std::numeric_limits<int32_t>::max(), 5},
};

TEST(PageFormatCommand, GeometryWithoutPaperIsRejectedBeforeTheSize) {
    const uint16_t subtypes[] = {GEN_PAGE_FORMAT, GEN_PRINTABLE_AREA_USER, GEN_PRINTABLE_AREA_PAPER,
                                 GEN_PAGE_LENGTH};
    for (const BadPaper &bad : kBadPapers) {
        for (uint16_t subtype : subtypes) {
            SCOPED_TRACE(::testing::Message() << bad.width << " x " << bad.length << " layout "
                                              << bad.layout << " subtype " << subtype);
            Ctx c = Paper(bad.width, bad.length, bad.layout);
            uint32_t cb = kUntouched;
            EXPECT_EQ(GenerateValue(BuiltinImage(), subtype, c.ctx(), 0, nullptr, &cb),
                      QDB_BAD_SETTING);
            uint8_t buf[64] = {};
            EXPECT_EQ(GenerateValue(BuiltinImage(), subtype, c.ctx(), sizeof buf, buf, &cb),
                      QDB_BAD_SETTING);
            EXPECT_EQ(cb, kUntouched);
        }
    }
}

TEST(PageFormatCommand, TooFewSettingsReportNoSize) {
    const uint16_t subtypes[] = {GEN_PAGE_FORMAT, GEN_PRINTABLE_AREA_USER, GEN_PRINTABLE_AREA_PAPER,
                                 GEN_PAGE_LENGTH};
    Ctx short52 = Paper(21000, 29700, 0);
    short52.values.resize(52);
    Ctx full = Paper(21000, 29700, 0);
    QDB_CONTEXT noArray = *full.ctx();
    noArray.pValues = nullptr; // the count alone means nothing
    for (uint16_t subtype : subtypes) {
        uint32_t cb = kUntouched;
        EXPECT_EQ(GenerateValue(BuiltinImage(), subtype, short52.ctx(), 0, nullptr, &cb),
                  QDB_BAD_SETTING);
        EXPECT_EQ(GenerateValue(BuiltinImage(), subtype, &noArray, 0, nullptr, &cb),
                  QDB_BAD_SETTING);
        EXPECT_EQ(cb, kUntouched);
    }
}

TEST(PageFormatCommand, ShortBufferGetsTheSizeAndStaysUntouched) {
    Ctx c = Paper(21000, 29700, 0);
    std::vector<uint8_t> buf(64, 0xCC);
    uint32_t cb = 0;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_PAGE_FORMAT, c.ctx(), 50, buf.data(), &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(cb, 51u);
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_PRINTABLE_AREA_USER, c.ctx(), 15, buf.data(), &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(cb, 16u);
    EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xCC));

    // Exactly the value is written; a larger buffer keeps its tail.
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_PAGE_LENGTH, c.ctx(), 4, buf.data(), &cb), QDB_OK);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_PAGE_FORMAT, c.ctx(), 64, buf.data(), &cb), QDB_OK);
    EXPECT_EQ(cb, 51u);
    EXPECT_EQ(buf[51], 0xCC);
}

TEST(PageFormatCommand, MissingContextOrSizeWord) {
    Ctx c = Paper(21000, 29700, 0);
    uint32_t cb = kUntouched;
    EXPECT_EQ(MakePageFormatCommand(GEN_PAGE_FORMAT, nullptr, 0, nullptr, &cb), QDB_ERROR);
    EXPECT_EQ(MakePrintableAreaRecord(GEN_PRINTABLE_AREA_USER, nullptr, 0, nullptr, &cb),
              QDB_BAD_SETTING);
    EXPECT_EQ(MakePageFormatCommand(GEN_PAGE_FORMAT, c.ctx(), 0, nullptr, nullptr), QDB_ERROR);
    EXPECT_EQ(MakePrintableAreaRecord(GEN_PRINTABLE_AREA_PAPER, c.ctx(), 0, nullptr, nullptr),
              QDB_ERROR);
    EXPECT_EQ(cb, kUntouched);
}

TEST(GenerateValue, UnknownSubtypesHaveNoValue) {
    Ctx c = Paper(21000, 29700, 0);
    for (uint16_t subtype : {uint16_t{0}, uint16_t{8}, uint16_t{0xFFFF}}) {
        uint32_t cb = kUntouched;
        uint8_t buf[64] = {};
        EXPECT_EQ(GenerateValue(BuiltinImage(), subtype, c.ctx(), 0, nullptr, &cb), QDB_NOT_FOUND);
        EXPECT_EQ(GenerateValue(BuiltinImage(), subtype, c.ctx(), sizeof buf, buf, &cb),
                  QDB_NOT_FOUND);
        EXPECT_EQ(cb, kUntouched);
    }
}

} // namespace
} // namespace qdb::test
