// The paper tree: sizes, identifiers, printable geometry, borderless
// geometry, the stored page-format fragments and the user-defined size.
#include "engine/db_image.h"
#include "engine/engine.h"
#include "engine_answer.h"
#include "page_format_bytes.h"
#include "qdbapi_keys.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace qdb::test {
namespace {

using Ints = std::vector<int32_t>;

// Asks the built-in image for paper data under many settings contexts and compares each answer
// with tables of expected rows. PaperContext builds the settings, AskPaper resolves a key from the
// shared root node, and ExpectNumbers checks result, values and storage kind. kPapers holds sizes
// and identifiers, while kRows holds what depends on layout and borderless printing; ContextsOf
// turns a row into the contexts that must select it, so the geometry and fragment tests walk the
// same cases. The remaining tests cover the user-defined size 256, unknown codes and contexts with
// too few settings.
constexpr uint16_t kPaperKeys[] = {0x1001, 0x1002, 0x1003, 0x1004, 0x1033, 0x1050, 0x500E, 0x5008};

// The paper tree is the tree of key 0x1001; every key of the tree is asked
// of that node, the fragment key 0x5008 included.
EngineAnswer AskPaper(uint16_t key, const QDB_CONTEXT *ctx) {
    // The start node is fixed, so the key matters only as the argument passed along with the
    // context; two keys can get different answers from this one node.
    return AskNode(KeyRootNode(BuiltinImage(), 0x1001), key, ctx);
}

// Builds a context of exactly cValues settings. A setting whose index lies outside that count is
// left out rather than written, so a context of 29 holds the paper code at index 28 but neither
// the layout nor the borderless switch.
Ctx PaperContext(int32_t code, int32_t layout, int32_t borderless,
                 size_t cValues = QDB_DRV_SETTING_COUNT) {
    Ctx c(cValues);
    if (cValues > 28) c.Set(28, code);
    if (cValues > 52) c.Set(52, layout);
    if (cValues > 81) c.Set(81, borderless);
    // Pins the count after the Set calls, because the short-context tests depend on the exact
    // number of settings and not just on their values.
    c.values.resize(cValues);
    return c;
}

// The narrowest kind that holds the values: int8, int16, else uint16.
uint8_t NarrowestKind(const Ints &v) {
    // Both bounds are inclusive, and an empty list fits the first range, giving LEAF_INT8. {21000,
    // 29700} gives LEAF_INT16, while {42000, 59400} exceeds 32767 and gives LEAF_UINT16. The last
    // kind is returned without a check, so a list must not mix negative numbers with numbers above
    // 32767.
    auto fits = [&v](int32_t lo, int32_t hi) {
        return std::all_of(v.begin(), v.end(), [=](int32_t x) { return lo <= x && x <= hi; });
    };
    if (fits(-128, 127)) return LEAF_INT8;
    if (fits(-32768, 32767)) return LEAF_INT16;
    return LEAF_UINT16;
}

void ExpectNumbers(const EngineAnswer &a, const Ints &expected) {
    // A fatal assertion leaves only this helper: the values of a failed answer are not compared,
    // but the calling test goes on with its next key.
    ASSERT_EQ(a.result, QDB_OK);
    EXPECT_EQ(a.Ints(), expected);
    // The kind is worked out from the expected values, so a right number stored in a wider kind
    // than it needs still fails.
    EXPECT_EQ(NodeKindOf(a.leaf), NarrowestKind(expected));
}

// Width and length are in 1/100 mm, in the order key 0x1003 returns them; identifier is the single
// number of key 0x500E.
struct Paper {
    int32_t code;
    int32_t width, length;
    int32_t identifier;
};

// The first eight papers also have rows in kRows; the other ten answer only 0x1003 and 0x500E.
// Code 256 is absent because its size comes from the settings.
const Paper kPapers[] = {
    {11, 14800, 21000, 15712},  {9, 21000, 29700, 15710},   {13, 18200, 25700, 15717},
    {1, 21590, 27940, 15701},   {5, 21590, 35560, 15705},   {20, 10477, 24130, 15747},
    {27, 11000, 22000, 15748},  {280, 10160, 15240, 15682}, {8, 29700, 42000, 15708},
    {66, 42000, 59400, 15707},  {12, 25700, 36400, 15715},  {257, 36400, 51500, 15714},
    {3, 27940, 43180, 15719},   {24, 43180, 55880, 15743},  {262, 34290, 43180, 15732},
    {272, 22860, 33782, 15739}, {273, 22270, 35560, 15740}, {274, 32900, 48300, 15741},
};
// Must list the same codes as kRows. A code missing here would be expected to have no geometry at
// all, and one added without rows would have its geometry checked nowhere.
constexpr int32_t kPrintableCodes[] = {11, 9, 13, 1, 5, 20, 27, 280};

TEST(PaperTree, EveryKeyOfTheTreeNamesOneNode) {
    const DB_IMAGE &image = BuiltinImage();
    const DB_NODE root = KeyRootNode(image, 0x1001);
    EXPECT_EQ(NodeKindOf(root), NODE_IF_SETTING);
    // The root branches on setting 28, the paper code, which is why a context with fewer than 29
    // settings fails for each key.
    EXPECT_EQ(NodeHi(root), 28u);
    // The 18 papers of kPapers and the user-defined code 256 make 19, so adding a paper to the
    // tree changes this number.
    EXPECT_EQ(NodeLo(root), 19u) << "one condition per paper code";
    for (uint16_t key : {0x1002, 0x1003, 0x1004, 0x1033, 0x1050, 0x500E}) {
        const DB_NODE n = KeyRootNode(image, key);
        EXPECT_TRUE(n.dwHead == root.dwHead && n.dwData == root.dwData) << std::hex << key;
    }
}

TEST(PaperTree, SizeAndIdentifierNeedOnlyThePaperCode) {
    for (const Paper &p : kPapers) {
        SCOPED_TRACE(p.code);
        // With 29 settings the last index is 28. An OK here shows that size and identifier are
        // found without reading the layout or borderless switch.
        Ctx c = PaperContext(p.code, 0, 0, 29);
        ExpectNumbers(AskPaper(0x1003, c.ctx()), {p.width, p.length});
        ExpectNumbers(AskPaper(0x500E, c.ctx()), {p.identifier});
        const bool printable = std::find(std::begin(kPrintableCodes), std::end(kPrintableCodes),
                                         p.code) != std::end(kPrintableCodes);
        // Papers with printable geometry are left to the row tests, which know the expected values
        // for each layout.
        if (printable) continue;
        // The second group has nothing else, in any layout.
        for (int32_t layout : {0, 5}) {
            Ctx full = PaperContext(p.code, layout, 1);
            for (uint16_t key : {0x1001, 0x1002, 0x1004, 0x1033, 0x1050, 0x5008})
                EXPECT_EQ(AskPaper(key, full.ctx()).result, QDB_NOT_FOUND) << std::hex << key;
        }
    }
}

// LAYOUT5 means setting 52 is 5, whatever setting 81 holds. BORDERLESS needs setting 81 to be 1
// outside layout 5, on a paper that supports it. NORMAL takes the remaining combinations.
enum Variant { LAYOUT5, NORMAL, BORDERLESS };

// One expected answer set for a paper in one variant. An empty length60 means key 0x1033 must
// return QDB_NOT_FOUND, not zero.
struct Row {
    int32_t code;
    Variant variant;
    Ints printable;                  // 0x1001
    Ints margins;                    // 0x1002
    std::optional<int32_t> length60; // 0x1033
    PageFormatFields fragment;       // 0x5008
    bool generated;                  // the generator builds the same command from the paper size
};

// The numbers can be recomputed from the paper size. For code 9, the width 20320 is 21000 less 340
// on both sides, and the normal length 28900 is 29700 less 300 and 500. The first fragment field,
// outside borderless rows, is the printable length in 1/60 inch rounded up: 29700 * 60 / 2540 =
// 701.6 gives 702. The last two are the paper size in 1/600 inch, also rounded up: 21000 * 600 /
// 2540 = 4960.6 gives 4961.
const Row kRows[] = {
    {11,
     LAYOUT5,
     {14120, 21000},
     {0, 340},
     497,
     {497, 334, 0, 80, 70, 3336, 4961, 3497, 4961},
     true},
    {11,
     NORMAL,
     {14120, 20200},
     {300, 340},
     {},
     {478, 334, 0, 80, 70, 3336, 4772, 3497, 4961},
     true},
    {9,
     LAYOUT5,
     {20320, 29700},
     {0, 340},
     702,
     {702, 480, 0, 80, 70, 4800, 7016, 4961, 7016},
     true},
    {9, BORDERLESS, {21000, 29700}, {0, 0}, {}, {0, 0, 0, -47, -47, 5079, 7182, 4961, 7016}, false},
    {9,
     NORMAL,
     {20320, 28900},
     {300, 340},
     {},
     {683, 480, 0, 80, 70, 4800, 6827, 4961, 7016},
     true},
    {13,
     LAYOUT5,
     {17520, 25700},
     {0, 340},
     608,
     {608, 414, 0, 80, 70, 4139, 6071, 4300, 6071},
     true},
    {13,
     NORMAL,
     {17520, 24900},
     {300, 340},
     {},
     {589, 414, 0, 80, 70, 4139, 5882, 4300, 6071},
     true},
    {1,
     LAYOUT5,
     {20320, 27940},
     {0, 340},
     660,
     {660, 480, 0, 80, 70, 4800, 6600, 5100, 6600},
     true},
    {1, BORDERLESS, {21590, 27940}, {0, 0}, {}, {0, 0, 0, -47, -47, 5219, 6766, 5100, 6600}, false},
    {1,
     NORMAL,
     {20320, 27140},
     {300, 640},
     {},
     {642, 480, 7, 151, 70, 4800, 6412, 5100, 6600},
     false},
    {5,
     LAYOUT5,
     {20320, 35560},
     {0, 340},
     840,
     {840, 480, 0, 80, 70, 4800, 8400, 5100, 8400},
     true},
    {5,
     NORMAL,
     {20320, 34760},
     {300, 640},
     {},
     {822, 480, 7, 151, 70, 4800, 8212, 5100, 8400},
     false},
    {20,
     LAYOUT5,
     {9797, 24130},
     {0, 340},
     570,
     {570, 232, 0, 80, 70, 2315, 5700, 2475, 5700},
     true},
    {20,
     NORMAL,
     {9797, 21180},
     {300, 340},
     {},
     {501, 232, 0, 80, 70, 2315, 5004, 2475, 5700},
     false},
    {27,
     LAYOUT5,
     {10320, 22000},
     {0, 340},
     520,
     {520, 244, 0, 80, 70, 2438, 5197, 2599, 5197},
     true},
    {27,
     NORMAL,
     {10320, 19050},
     {300, 340},
     {},
     {450, 244, 0, 80, 70, 2438, 4500, 2599, 5197},
     false},
    {280,
     LAYOUT5,
     {9480, 15240},
     {0, 340},
     360,
     {360, 224, 0, 80, 70, 2240, 3600, 2400, 3600},
     true},
    {280,
     BORDERLESS,
     {10160, 15240},
     {0, 0},
     {},
     {0, 0, 0, -47, -47, 2519, 3766, 2400, 3600},
     false},
    {280,
     NORMAL,
     {9480, 14440},
     {300, 340},
     {},
     {342, 224, 0, 80, 70, 2240, 3412, 2400, 3600},
     true},
};

// The nine numbers key 0x1050 returns for a paper that can print borderless.
struct Borderless {
    int32_t code;
    Ints geometry; // 0x1050
};
// The fourth and fifth numbers are the paper size plus 500 and 700, the last two the size less the
// same amounts: for code 9, 21500 by 30400 and 20500 by 29000. In 1/600 inch, rounded up, the
// larger pair becomes the 5079 and 7182 of that paper's borderless fragment.
const Borderless kBorderless[] = {
    {9, {1, -200, -200, 21500, 30400, 200, 200, 20500, 29000}},
    {1, {1, -200, -200, 22090, 28640, 200, 200, 21090, 27240}},
    {280, {1, -200, -200, 10660, 15940, 200, 200, 9660, 14540}},
};

// Returns a pointer into the static table, or null for a paper without borderless printing.
// ContextsOf uses the null as a yes-or-no test, while the geometry test dereferences the result
// for BORDERLESS rows, so such a row needs an entry in kBorderless.
const Ints *BorderlessGeometry(int32_t code) {
    for (const Borderless &b : kBorderless)
        if (b.code == code) return &b.geometry;
    return nullptr;
}

// The contexts that select a row: the row's layout with every setting 81
// that leads to it (borderless printing counts only for its own rows).
std::vector<Ctx> ContextsOf(const Row &row) {
    const bool hasBorderless = BorderlessGeometry(row.code) != nullptr;
    std::vector<Ctx> contexts;
    switch (row.variant) {
    case LAYOUT5:
        // Layout 5 is decided before setting 81 is looked at, so all three values must lead to the
        // same row.
        for (int32_t b : {0, 1, 2})
            contexts.push_back(PaperContext(row.code, 5, b));
        break;
    case BORDERLESS: contexts.push_back(PaperContext(row.code, 0, 1)); break;
    case NORMAL:
        // Only the value 1 turns borderless on; 2 and -1 must behave like 0.
        for (int32_t b : {0, 2, -1})
            contexts.push_back(PaperContext(row.code, 0, b));
        // On a paper without borderless data, setting 81 = 1 falls back to the normal row. On 9, 1
        // and 280 that context belongs to the BORDERLESS row and would fail here.
        if (!hasBorderless) contexts.push_back(PaperContext(row.code, 0, 1));
        // The neighbours of 5 show that the layout is compared for equality and not as a range.
        for (int32_t layout : {4, 6})
            contexts.push_back(PaperContext(row.code, layout, 0));
        break;
    }
    return contexts;
}

// The search result is dereferenced unchecked, so the code must be in kPapers. That holds for each
// code in kRows, and a new row needs its paper added there too.
const Paper &PaperOf(int32_t code) {
    return *std::find_if(std::begin(kPapers), std::end(kPapers),
                         [code](const Paper &p) { return p.code == code; });
}

TEST(PaperTree, PrintableGeometryOfEveryRow) {
    for (const Row &row : kRows) {
        for (Ctx &c : ContextsOf(row)) {
            SCOPED_TRACE(::testing::Message() << "code " << row.code << " layout " << c.values[52]
                                              << " borderless " << c.values[81]);
            ExpectNumbers(AskPaper(0x1001, c.ctx()), row.printable);
            ExpectNumbers(AskPaper(0x1002, c.ctx()), row.margins);
            if (row.length60)
                ExpectNumbers(AskPaper(0x1033, c.ctx()), {*row.length60});
            else
                EXPECT_EQ(AskPaper(0x1033, c.ctx()).result, QDB_NOT_FOUND);
            if (row.variant == BORDERLESS)
                ExpectNumbers(AskPaper(0x1050, c.ctx()), *BorderlessGeometry(row.code));
            else
                EXPECT_EQ(AskPaper(0x1050, c.ctx()).result, QDB_NOT_FOUND);
            // The record of key 0x1004 exists only for the user-defined size, so each fixed paper
            // must answer that it has none.
            EXPECT_EQ(AskPaper(0x1004, c.ctx()).result, QDB_NOT_FOUND);
        }
    }
}

TEST(PaperTree, StoredFragmentOfEveryRow) {
    for (const Row &row : kRows) {
        const auto expected = PageFormatBytes(row.fragment);
        for (Ctx &c : ContextsOf(row)) {
            SCOPED_TRACE(::testing::Message() << "code " << row.code << " layout " << c.values[52]
                                              << " borderless " << c.values[81]);
            const EngineAnswer a = AskPaper(0x5008, c.ctx());
            ASSERT_EQ(a.result, QDB_OK);
            EXPECT_EQ(NodeKindOf(a.leaf), LEAF_BYTES);
            EXPECT_EQ(a.bytes, expected);
        }
        // Where the paper has the printer's usual margins, the stored command
        // is what the generator builds from the paper size.
        const Paper &p = PaperOf(row.code);
        // Calls the generator directly, without the paper tree, so no paper code is set. It gets
        // the 53 settings it needs: the size in 29 and 30 and the layout in 52.
        Ctx user(53);
        user.Set(29, p.width).Set(30, p.length).Set(52, row.variant == LAYOUT5 ? 5 : 0);
        std::vector<uint8_t> generated(51);
        uint32_t cb = 0;
        ASSERT_EQ(
            GenerateValue(BuiltinImage(), GEN_PAGE_FORMAT, user.ctx(), 51, generated.data(), &cb),
            QDB_OK);
        // Compares the equality with the flag, so a row marked false must really differ. Code 20
        // in the normal variant does: its length loses 2950 instead of the usual 800.
        EXPECT_EQ(generated == expected, row.generated) << "code " << row.code;
    }
}

TEST(PaperTree, UserDefinedSizeIsGenerated) {
    for (int32_t layout : {0, 5}) {
        SCOPED_TRACE(layout);
        // Borderless is switched on here to show that it has no effect on a user-defined size: the
        // values are the usual ones and key 0x1050 stays unanswered.
        Ctx c = PaperContext(256, layout, 1);
        c.Set(29, 10000).Set(30, 15000);
        ExpectNumbers(AskPaper(0x500E, c.ctx()), {15744});
        const EngineAnswer record = AskPaper(0x1004, c.ctx());
        ASSERT_EQ(record.result, QDB_OK);
        // The width is 10000 - 2 * 340 = 9320 in both layouts. Layout 5 keeps the full length of
        // 15000 from offset 0; otherwise 300 and 500 come off, leaving 14200.
        EXPECT_EQ(record.Ints(),
                  layout == 5 ? (Ints{340, 9320, 0, 15000}) : (Ints{340, 9320, 300, 14200}));
        const EngineAnswer length = AskPaper(0x1033, c.ctx());
        ASSERT_EQ(length.result, QDB_OK);
        // The record's length in 1/60 inch, rounded up: 15000 * 60 / 2540 = 354.3 gives 355, and
        // 14200 gives 335.4 and so 336.
        EXPECT_EQ(length.Ints(), (Ints{layout == 5 ? 355 : 336}));
        const EngineAnswer fragment = AskPaper(0x5008, c.ctx());
        ASSERT_EQ(fragment.result, QDB_OK);
        for (const EngineAnswer *a : {&record, &length, &fragment})
            EXPECT_EQ(NodeKindOf(a->leaf), LEAF_GENERATED);
        if (layout == 0) {
            EXPECT_EQ(fragment.bytes,
                      PageFormatBytes({336, 221, 0, 80, 70, 2202, 3355, 2363, 3544}));
        }
        // The keys that hold stored numbers for fixed papers have nothing for code 256; its
        // geometry comes through key 0x1004 instead.
        for (uint16_t key : {0x1001, 0x1002, 0x1003, 0x1050})
            EXPECT_EQ(AskPaper(key, c.ctx()).result, QDB_NOT_FOUND) << std::hex << key;
    }
}

TEST(PaperTree, UnknownPaperCodeHasNothing) {
    // 65545 has the low 16 bits of A4's code; conditions compare the whole setting.
    for (int32_t code : {4, 0, -9, 65545, 275}) {
        Ctx c = PaperContext(code, 0, 0);
        for (uint16_t key : kPaperKeys)
            EXPECT_EQ(AskPaper(key, c.ctx()).result, QDB_NOT_FOUND) << code << " " << key;
    }
}

// Expected results for a context cut to cValues settings. r1001 serves key 0x1002 as well, and the
// result for 0x500E is worked out in the test.
struct ShortContext {
    int32_t code, layout;
    size_t cValues;
    QDB_RESULT r1001, r1003, r1004, r1033, r5008;
};

// Each key reads the settings on its own path: 28 for the paper code, 52 for
// the layout switch, 81 for the borderless switch of 9, 1 and 280 outside
// layout 5, and 53 settings for the generators of the user-defined size.
const ShortContext kShortContexts[] = {
    {9, 0, 28, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING},
    {9, 0, 29, QDB_BAD_SETTING, QDB_OK, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING},
    {9, 0, 53, QDB_BAD_SETTING, QDB_OK, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING},
    {9, 0, 82, QDB_OK, QDB_OK, QDB_NOT_FOUND, QDB_NOT_FOUND, QDB_OK},
    {9, 5, 53, QDB_OK, QDB_OK, QDB_NOT_FOUND, QDB_OK, QDB_OK},
    {11, 0, 53, QDB_OK, QDB_OK, QDB_NOT_FOUND, QDB_NOT_FOUND, QDB_OK},
    {11, 0, 52, QDB_BAD_SETTING, QDB_OK, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING},
    {8, 0, 29, QDB_NOT_FOUND, QDB_OK, QDB_NOT_FOUND, QDB_NOT_FOUND, QDB_NOT_FOUND},
    {256, 0, 40, QDB_NOT_FOUND, QDB_NOT_FOUND, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING},
    {256, 0, 28, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING, QDB_BAD_SETTING,
     QDB_BAD_SETTING},
};

// A missing setting matters only if the lookup reaches it. Code 9 with 53 settings fails on key
// 0x1001 in layout 0, which goes on to read setting 81, but succeeds in layout 5, which does not.
// Code 8 with 29 settings gets QDB_NOT_FOUND because the paper code alone settles it.
TEST(PaperTree, TooShortContextsFailByThePathTaken) {
    for (const ShortContext &s : kShortContexts) {
        SCOPED_TRACE(::testing::Message() << "code " << s.code << " layout " << s.layout << ", "
                                          << s.cValues << " settings");
        Ctx c = PaperContext(s.code, s.layout, 0, s.cValues);
        if (s.code == 256 && s.cValues > 30) c.Set(29, 10000).Set(30, 15000);
        // Repeats the cut after the size was set, so that the context has exactly the count the
        // row names.
        c.values.resize(s.cValues);
        EXPECT_EQ(AskPaper(0x1001, c.ctx()).result, s.r1001);
        EXPECT_EQ(AskPaper(0x1002, c.ctx()).result, s.r1001);
        EXPECT_EQ(AskPaper(0x1003, c.ctx()).result, s.r1003);
        EXPECT_EQ(AskPaper(0x1004, c.ctx()).result, s.r1004);
        EXPECT_EQ(AskPaper(0x1033, c.ctx()).result, s.r1033);
        EXPECT_EQ(AskPaper(0x5008, c.ctx()).result, s.r5008);
        // The identifier depends on the paper code alone, for code 256 too, so index 28 being
        // present decides the result.
        const QDB_RESULT identifier = s.cValues > 28 ? QDB_OK : QDB_BAD_SETTING;
        EXPECT_EQ(AskPaper(0x500E, c.ctx()).result, identifier);
    }
}

// The count of 100 would cover setting 81, the highest these tests use, so the failure can only
// come from the absent array.
TEST(PaperTree, NoSettingsArrayIsTooShort) {
    QDB_CONTEXT ctx{};
    ctx.cValues = 100; // a count without an array reads as no settings
    for (uint16_t key : kPaperKeys)
        EXPECT_EQ(AskPaper(key, &ctx).result, QDB_BAD_SETTING);
}

} // namespace
} // namespace qdb::test
