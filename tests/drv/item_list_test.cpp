// item_list_test.cpp - the Drv list keys on a crafted image: raw lists from
// trees and from the item-name map, and each completion step with its
// failures.
#include "drv_test_support.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

namespace qdb::test {
namespace {

// Checks how DrvQuery turns a raw list of integers into five-field item records, and what it
// leaves behind when a step fails. ListImage holds the lists, the item-name map and the attribute
// and default trees; a test picks a path through them with the key and with settings 4, 9 and 20,
// or damages the DB_IMAGE first. The size call mostly succeeds even where a later step is bound to
// fail, so the tests look at both results. Filling the buffer with 0xEE shows which fields the
// steps really wrote.
constexpr int32_t kFill = static_cast<int32_t>(0xEEEEEEEE); // a field nobody wrote

// Items: the mode list 0x100C (setting 4), media 0x100E (setting 5), papers
// 0x1010/0x1011/0x1054 (setting 28), 0x1012 (setting 7), unnamed lists
// 0x1014, 0x104D and the levels 0x1016/0x1017 (setting 8). Setting 20 of
// the caller's context picks alternative raw lists that make steps fail.
ImageBuilder ListImage() {
    ImageBuilder b;
    // The order of these four calls matters to the failure tests, which cut the map by count. The
    // groups start at items 0, 5, 6 and 9 of 11, so leaving 7 items breaks the group of setting 5,
    // and leaving 9 breaks that of setting 4.
    MapGroupOf(b, 28, {{9, 15760}, {1, 15751}, {280, 15796}, {8, 15758}, {13, 15767}});
    MapGroupOf(b, 7, {{7, 15302}});
    MapGroupOf(b, 5, {{1, 15101}, {263, 15109}, {2, 15102}});
    MapGroupOf(b, 4, {{1, 15002}, {2, 15003}});

    b.Key(0x100C, Int8Leaf(b, 0x100C, {1, 2}));
    // Mode attributes, asked with the item in scratch setting 4.
    const uint32_t mode1 = Seq(b, {Int16Leaf(b, 0x500C, {20001}), Int8Leaf(b, 0x500B, {1})});
    const uint32_t mode2 = Seq(b, {Int16Leaf(b, 0x500C, {20002}), Int8Leaf(b, 0x500B, {0})});
    // Both attribute keys lead to this one tree, and the key asked for picks the leaf inside the
    // sequence: item 1 gives 20001 for 0x500C and 1 for 0x500B.
    const uint32_t modeAttrs = Switch(b, 4, {{1, mode1}, {2, mode2}});
    b.Key(0x500B, modeAttrs);
    b.Key(0x500C, modeAttrs);
    // The mode default follows the caller's setting 4, not the scratch one.
    b.Key(0x5003, Switch(b, 4, {{1, Int8Leaf(b, 0x5003, {2, 1})}}));

    // This order differs from the map group's 1, 263, 2, so the answers to 0x100E and 0x100F show
    // which source each list came from.
    b.Key(0x100E, Int16Leaf(b, 0x100E, {263, 1, 2}));
    // The first value of a pair names the item to mark as default. Setting 9 selects a good pair,
    // a leaf of another key, or a pair of the wrong length.
    b.Key(0x5004, Switch(b, 9,
                         {{0, Int8Leaf(b, 0x5004, {1, 1})},
                          {1, Int8Leaf(b, 0x5099, {1})}, // no pair for this context
                          {2, Int8Leaf(b, 0x5004, {1, 1, 1})},
                          {3, Int8Leaf(b, 0x5004, {1})}}));

    // Case 0 is the good list. Case 1 is too short to serve as the reference list of 0x1011, case
    // 2 is not made of integers, and cases 3 and 4 hold an item whose attribute is too large or
    // absent.
    b.Key(0x1010, Switch(b, 20,
                         {{0, Int16Leaf(b, 0x1010, {9, 280})},
                          {1, Int16Leaf(b, 0x1010, {9})},
                          {2, BytesLeaf(b, 0x1010, {9, 24})},
                          {3, Int16Leaf(b, 0x1010, {9, 8})},
                          {4, Int16Leaf(b, 0x1010, {9, 13})}}));
    b.Key(0x1011, Int16Leaf(b, 0x1011, {9, 1, 280}));
    b.Key(0x1054, Int16Leaf(b, 0x1054, {1, 280}));
    // The item stands in for setting 28 while its attribute is asked. Item 8 answers with two
    // 32-bit values, 8 bytes, which do not fit a record's 4-byte field.
    b.Key(0x500E, Switch(b, 28,
                         {{9, Int16Leaf(b, 0x500E, {15710})},
                          {1, Int16Leaf(b, 0x500E, {15701})},
                          {280, Int16Leaf(b, 0x500E, {15682})},
                          {8, Int32Leaf(b, 0x500E, {1, 2})}})); // 13: no attribute

    b.Key(0x1012, Int8Leaf(b, 0x1012, {7})); // its default key is not in the table
    // Neither this list nor 0x104D has a map group behind it, so lNameId stays 0 in their expected
    // rows.
    b.Key(0x1014, Int8Leaf(b, 0x1014, {1, 2, 3}));
    b.Key(0x500D, Int8Leaf(b, 0x500D, {3, 1}));
    b.Key(0x104D, Int8Leaf(b, 0x104D, {0, 1}));
    b.Key(0x5010, Int8Leaf(b, 0x5010, {0, 1}));
    b.Key(0x1051, Switch(b, 20,
                         {{0, Int16Leaf(b, 0x1051, {1, 2})},
                          {1, Int16Leaf(b, 0x1051, {1, 77})},
                          {2, Int16Leaf(b, 0x1051, {1, 2, 263, 1})}}));

    b.Key(0x1016, Int8Leaf(b, 0x1016, {2, 3, 4, 5}));
    b.Key(0x1017, Int8Leaf(b, 0x1017, {1, 2, 3, 4, 5}));
    // For 0x1016 the value of 0x5006 lands in lNameId and that of 0x5007 in lAttr1, so level 2
    // becomes {2, 1, -4, 0, 0}. Level 1 has no case here, and 0x1017, which lists it, gets no
    // attributes.
    const uint32_t levels =
        Switch(b, 8,
               {{2, Seq(b, {Int8Leaf(b, 0x5006, {1}), Int8Leaf(b, 0x5007, {-4})})},
                {3, Seq(b, {Int8Leaf(b, 0x5006, {0}), Int8Leaf(b, 0x5007, {-4})})},
                {4, Seq(b, {Int8Leaf(b, 0x5006, {2}), Int8Leaf(b, 0x5007, {-3})})},
                {5, Seq(b, {Int8Leaf(b, 0x5006, {3}), Int8Leaf(b, 0x5007, {-2})})}});
    b.Key(0x5006, levels);
    b.Key(0x5007, levels);
    // Depends on the caller's setting 4: at 1 the default level is 4, at any other value there is
    // no pair.
    b.Key(0x5005, Switch(b, 4, {{1, Int8Leaf(b, 0x5005, {4, 1})}}));

    // Not a list key: it is answered by plain lookup and fetch.
    b.Key(0x1015, Int8Leaf(b, 0x1015, {5}));
    return b;
}

// A context of 100 settings: setting 4 = 1, the rest 0 unless changed.
Ctx ListCtx() {
    // With settings 9 and 20 at 0, the good default pair and the good raw lists are selected.
    Ctx c(100);
    c.Set(4, 1);
    return c;
}

// TearDown checks for leaked blocks after the failing queries too, so the scratch context and the
// reference list must be released on error paths as well.
class ItemListTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetPlatform(); }
    void TearDown() override { EXPECT_EQ(LiveBlocks(), 0); }

    ImageBuilder builder = ListImage();
};

TEST_F(ItemListTest, ListKeysAnswerCompletedRecords) {
    struct Case {
        uint32_t key;
        std::vector<ItemRow> rows;
    };
    // Where lAttr2 of 0x1011 is 1, the item is missing from the 0x1010 list: of 9, 1, 280 only 1
    // is not in {9, 280}.
    const std::vector<Case> cases = {
        // Attributes come from each item put into setting 4; the default
        // from the caller's own setting 4.
        {0x100C, {{1, 15002, 20001, 1, 0}, {2, 15003, 20002, 0, 1}}},
        {0x100D, {{1, 15002, 20001, 1, 0}, {2, 15003, 20002, 0, 1}}},
        {0x100E, {{263, 15109, 0, 0, 0}, {1, 15101, 0, 0, 1}, {2, 15102, 0, 0, 0}}},
        {0x100F, {{1, 15101, 0, 0, 1}, {263, 15109, 0, 0, 0}, {2, 15102, 0, 0, 0}}},
        {0x1010, {{9, 15760, 15710, 0, 0}, {280, 15796, 15682, 0, 0}}},
        {0x1011, {{9, 15760, 15710, 0, 0}, {1, 15751, 15701, 1, 0}, {280, 15796, 15682, 0, 0}}},
        {0x1012, {{7, 15302, 0, 0, 0}}},
        {0x1013, {{7, 15302, 0, 0, 0}}},
        {0x1014, {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 1}}},
        {0x104D, {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}}},
        {0x1051, {{1, 15101, 0, 0, 0}, {2, 15102, 0, 0, 0}}},
        {0x1054, {{1, 15751, 15701, 0, 0}, {280, 15796, 15682, 0, 0}}},
        {0x1016, {{2, 1, -4, 0, 0}, {3, 0, -4, 0, 0}, {4, 2, -3, 0, 1}, {5, 3, -2, 0, 0}}},
        {0x1017,
         {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {4, 0, 0, 0, 1}, {5, 0, 0, 0, 0}}},
    };
    const DB_IMAGE im = builder.Image();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Ctx ctx = ListCtx();
        const DrvAnswer a = AskDrv(im, c.key, ctx.ctx());
        EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
        // A record is 20 bytes, so the two items of 0x100C need 40, although the raw list itself
        // is far smaller.
        EXPECT_EQ(a.cbSize, c.rows.size() * sizeof(QDB_ITEM));
        EXPECT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.cbAfter, kUnset); // a list's success leaves the needed size alone
        EXPECT_EQ(Rows(a.bytes), c.rows);
        // The attribute step puts items 1 and 2 into setting 4 of a scratch copy; the caller's own
        // value must come through unchanged.
        EXPECT_EQ(ctx.values[4], 1);
    }
}

TEST_F(ItemListTest, FieldsNoStepWritesKeepTheCallersBytes) {
    // Spreading clears raw slots 1 and 2 (record 0's lNameId and lAttr1);
    // naming and the default mark write their fields; nothing else changes.
    const DB_IMAGE im = builder.Image();
    Ctx ctx = ListCtx();
    const DrvAnswer media = AskDrv(im, 0x100E, ctx.ctx(), 0xEE);
    ASSERT_EQ(media.result, QDB_OK);
    // The three raw integers lie in slots 0 to 2, all inside record 0. Items 1 and 2 move to slots
    // 5 and 10, so lAttr1 is 0 in record 0 but still the fill in the others.
    EXPECT_EQ(Rows(media.bytes), (std::vector<ItemRow>{{263, 15109, 0, kFill, 0},
                                                       {1, 15101, kFill, kFill, 1},
                                                       {2, 15102, kFill, kFill, 0}}));
    // 0x1011 has no default step: record 0's lDefault is the caller's.
    const DrvAnswer papers = AskDrv(im, 0x1011, ctx.ctx(), 0xEE);
    ASSERT_EQ(papers.result, QDB_OK);
    // Here the attribute step wrote lAttr1 and the membership walk lAttr2, which leaves lDefault
    // as the one untouched field.
    EXPECT_EQ(Rows(papers.bytes)[0], (ItemRow{9, 15760, 15710, 0, kFill}));
}

TEST_F(ItemListTest, ShortOrMissingBufferGetsTheSizeAndNothingElse) {
    const DB_IMAGE im = builder.Image();
    Ctx ctx = ListCtx();
    std::vector<uint8_t> buf(60, 0x5A);
    uint32_t cb = kUnset;
    // Three records need 60 bytes. At 59 the raw integers would fit easily, but the check is
    // against the completed size, so nothing is written.
    EXPECT_EQ(DrvQuery(im, 0x100E, ctx.ctx(), 59, buf.data(), &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 60u);
    EXPECT_EQ(buf, std::vector<uint8_t>(60, 0x5A));
    cb = kUnset;
    // A null buffer counts as missing whatever length is passed with it.
    EXPECT_EQ(DrvQuery(im, 0x100F, ctx.ctx(), 1000, nullptr, &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 60u);
}

TEST_F(ItemListTest, OwnLookupFailureLeavesBufferAndSize) {
    const DB_IMAGE im = builder.Image();
    struct Case {
        uint32_t key;
        size_t cValues;
        QDB_RESULT result;
    };
    // Three ways for the raw list itself to fail: a key not in the table, a context that ends at
    // index 19 when the list switches on setting 20, and a setting 20 that fits no case.
    for (const Case &c : std::vector<Case>{{0x104E, 100, QDB_NO_KEY},
                                           {0x1051, 20, QDB_BAD_SETTING},
                                           {0x1010, 100, QDB_NOT_FOUND}}) {
        SCOPED_TRACE(c.key);
        Ctx ctx(c.cValues);
        ctx.Set(4, 1);
        // The 20-value context must stay without a setting 20, or the second case would find a
        // list.
        if (c.cValues > 20) ctx.Set(20, 9); // no list for 0x1010
        std::vector<uint8_t> buf(200, 0x5A);
        uint32_t cb = kUnset;
        EXPECT_EQ(DrvQuery(im, c.key, ctx.ctx(), 200, buf.data(), &cb), c.result);
        EXPECT_EQ(cb, kUnset);
        EXPECT_EQ(buf, std::vector<uint8_t>(200, 0x5A));
    }
}

TEST_F(ItemListTest, RawListThatIsNotIntegersIsAnImageFault) {
    Ctx ctx = ListCtx();
    ctx.Set(20, 2); // the 0x1010 list is a byte string
    const DrvAnswer a = AskDrv(builder.Image(), 0x1010, ctx.ctx());
    // Sizing does not look at the kind of the leaf, so the fault comes out when the list is
    // fetched.
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
    EXPECT_EQ(a.result, QDB_ERROR);
    EXPECT_EQ(a.cbAfter, kUnset);
}

TEST_F(ItemListTest, NamingFailures) {
    // Lists of 0x1051 by setting 20: 1 holds an item without a map entry,
    // 2 more items than the group has entries.
    struct Case {
        const char *what;
        int32_t list;
        void (*spoil)(DB_IMAGE &);
        QDB_RESULT result;
    };
    // The map is cut to fit the group order in ListImage: 7 items end inside the group of setting
    // 5, which covers 6 to 8, and 2 groups leave just those of settings 28 and 7. A missing item
    // or group gives QDB_NOT_FOUND, while a list longer than its group or a broken map gives
    // QDB_ERROR.
    const std::vector<Case> cases = {
        {"item without entry", 1, [](DB_IMAGE &) {}, QDB_NOT_FOUND},
        {"more items than entries", 2, [](DB_IMAGE &) {}, QDB_ERROR},
        {"group runs past the map", 0, [](DB_IMAGE &im) { im.cMapItems = 7; }, QDB_ERROR},
        {"no group for the setting", 0, [](DB_IMAGE &im) { im.cMapGroups = 2; }, QDB_NOT_FOUND},
        {"group arrays absent", 0, [](DB_IMAGE &im) { im.pMapStarts = nullptr; }, QDB_NOT_FOUND},
        {"name ids absent", 0, [](DB_IMAGE &im) { im.pMapNameIds = nullptr; }, QDB_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DB_IMAGE im = builder.Image();
        c.spoil(im);
        Ctx ctx = ListCtx();
        ctx.Set(20, c.list);
        const DrvAnswer a = AskDrv(im, 0x1051, ctx.ctx());
        // Names play no part in the size, so it is reported even when naming is going to fail.
        EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.cbAfter, kUnset);
    }
}

TEST_F(ItemListTest, LateFailureLeavesPartlyCompletedRecords) {
    Ctx ctx = ListCtx();
    ctx.Set(20, 1); // 1, 77: the first item is named before the second fails
    const DrvAnswer named = AskDrv(builder.Image(), 0x1051, ctx.ctx());
    ASSERT_EQ(named.result, QDB_NOT_FOUND);
    // Both items had been spread into records before naming began, which is why 77 sits in its own
    // record with a name of 0.
    EXPECT_EQ(Rows(named.bytes), (std::vector<ItemRow>{{1, 15101, 0, 0, 0}, {77, 0, 0, 0, 0}}));

    // Setting 20 is still 1, which does not matter here because the media list does not read it.
    ctx.Set(9, 2); // the media default pair has three values
    const DrvAnswer defaulted = AskDrv(builder.Image(), 0x100E, ctx.ctx());
    ASSERT_EQ(defaulted.result, QDB_ERROR);
    // Naming is complete, but item 1 is not marked: the length of the pair is checked before any
    // mark is set.
    EXPECT_EQ(
        Rows(defaulted.bytes),
        (std::vector<ItemRow>{{263, 15109, 0, 0, 0}, {1, 15101, 0, 0, 0}, {2, 15102, 0, 0, 0}}));
}

TEST_F(ItemListTest, MapListFailures) {
    struct Case {
        const char *what;
        void (*spoil)(DB_IMAGE &);
        QDB_RESULT sizeResult;
        QDB_RESULT result;
    };
    // The size comes from the group's count alone, so a group that runs past the map is noticed in
    // the filling call. Absent item ids or an absent group already stop the size call. One group
    // leaves setting 28, nine items end just where the group of setting 4 begins.
    const std::vector<Case> cases = {
        {"item ids absent", [](DB_IMAGE &im) { im.pMapItemIds = nullptr; }, QDB_NOT_FOUND,
         QDB_NOT_FOUND},
        {"no group", [](DB_IMAGE &im) { im.cMapGroups = 1; }, QDB_NOT_FOUND, QDB_NOT_FOUND},
        {"group runs past the map", [](DB_IMAGE &im) { im.cMapItems = 9; }, QDB_MORE_DATA,
         QDB_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DB_IMAGE im = builder.Image();
        c.spoil(im);
        Ctx ctx = ListCtx();
        const DrvAnswer a = AskDrv(im, 0x100D, ctx.ctx());
        EXPECT_EQ(a.sizeResult, c.sizeResult);
        EXPECT_EQ(a.result, c.result);
        if (c.sizeResult != QDB_MORE_DATA) {
            // A failed size call must not write a size.
            EXPECT_EQ(a.cbSize, kUnset);
        }
    }
}

TEST_F(ItemListTest, AttributeStepFailures) {
    struct Case {
        const char *what;
        uint32_t key;
        size_t cValues;
        int32_t list;
        QDB_RESULT result;
    };
    // A context of n values ends at index n - 1, so 4, 28 and 8 values each lack just the setting
    // the item has to be put into. The last two cases use lists {9, 8} and {9, 13}, where the
    // first item succeeds and the second fails.
    const std::vector<Case> cases = {
        {"setting 4 missing", 0x100C, 4, 0, QDB_BAD_SETTING},
        {"setting 28 missing", 0x1054, 28, 0, QDB_BAD_SETTING},
        {"setting 8 missing", 0x1016, 8, 0, QDB_BAD_SETTING},
        {"attribute larger than 4 bytes", 0x1010, 100, 3, QDB_ERROR},
        {"no attribute for the item", 0x1010, 100, 4, QDB_NOT_FOUND},
    };
    const DB_IMAGE im = builder.Image();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ctx ctx(c.cValues);
        ctx.Set(4, 1);
        if (c.cValues > 20) ctx.Set(20, c.list);
        // Setting 4 lies outside a context of 4 values, so the array is cut back to the case's
        // count before the query.
        ctx.values.resize(c.cValues);
        const DrvAnswer a = AskDrv(im, c.key, ctx.ctx());
        EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.cbAfter, kUnset);
    }
}

TEST_F(ItemListTest, AbsentSettingsArrayCountsAsNoSettings) {
    // A count without an array must not be trusted: the attribute step needs
    // setting 4 and reports it missing.
    QDB_CONTEXT ctx{};
    ctx.cValues = 100;
    ctx.pValues = nullptr;
    const DrvAnswer a = AskDrv(builder.Image(), 0x100C, &ctx);
    // The list of 0x100C is a plain leaf that reads no setting, so sizing succeeds without the
    // array.
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
    EXPECT_EQ(a.result, QDB_BAD_SETTING);
}

TEST_F(ItemListTest, MembershipWalk) {
    struct Case {
        const char *what;
        int32_t list;
        QDB_RESULT result;
    };
    // Setting 20 changes the 0x1010 list, which the walk follows in step with 9, 1, 280. With {9}
    // as reference, 9 matches and item 1 then finds nothing left to compare with, which is an
    // error and not a mark.
    const std::vector<Case> cases = {
        {"reference list exhausted", 1, QDB_ERROR},
        {"reference list of the wrong size", 2, QDB_ERROR},
        {"no reference list", 9, QDB_NOT_FOUND},
    };
    const DB_IMAGE im = builder.Image();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ctx ctx = ListCtx();
        ctx.Set(20, c.list);
        const DrvAnswer a = AskDrv(im, 0x1011, ctx.ctx());
        EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.cbAfter, kUnset);
    }
}

TEST_F(ItemListTest, OrdinaryDefaultToleratesOnlyAMissingPair) {
    struct Case {
        const char *what;
        uint32_t key;
        size_t cValues;
        int32_t setting9;
        QDB_RESULT result;
    };
    // Two kinds of absence pass: no pair for the context and no default key at all. A setting that
    // cannot be read or a pair without exactly two values still fails the query.
    const std::vector<Case> cases = {
        {"no pair for the context", 0x100E, 100, 1, QDB_OK},
        {"default key not in the table", 0x1054, 100, 0, QDB_OK},
        {"setting 9 missing", 0x100E, 9, 0, QDB_BAD_SETTING},
        {"pair of three values", 0x100E, 100, 2, QDB_ERROR},
        {"pair of one value", 0x100E, 100, 3, QDB_ERROR},
    };
    const DB_IMAGE im = builder.Image();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ctx ctx(c.cValues);
        ctx.Set(4, 1);
        if (c.cValues > 9) ctx.Set(9, c.setting9);
        ctx.values.resize(c.cValues);
        // The 0xEE fill matters: with zeros, a default step that skipped its work would look the
        // same as one that cleared the fields.
        const DrvAnswer a = AskDrv(im, c.key, ctx.ctx(), 0xEE);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.cbAfter, kUnset);
        if (c.result != QDB_OK) continue;
        for (const ItemRow &row : Rows(a.bytes)) {
            // With no pair found, lDefault is still written as 0 in each record, so no item is the
            // default.
            EXPECT_EQ(row[4], 0);
        }
    }
}

TEST_F(ItemListTest, LevelDefaultIsStrict) {
    Ctx ctx = ListCtx();
    ctx.Set(4, 2); // no pair for this context
    // 0x1017 has no attribute step, so what is left in the records comes from spreading alone.
    const DrvAnswer a = AskDrv(builder.Image(), 0x1017, ctx.ctx(), 0xEE);
    EXPECT_EQ(a.result, QDB_NOT_FOUND);
    EXPECT_EQ(a.cbAfter, kUnset);
    // The records were spread; nothing cleared the default fields.
    const std::vector<ItemRow> rows = Rows(a.bytes);
    ASSERT_EQ(rows.size(), 5u);
    // Five raw integers fill slots 0 to 4, which is all of record 0, so clearing the moved values
    // zeroes its other four fields. Record 4 starts at slot 20 and gets nothing but its item.
    EXPECT_EQ(rows[0], (ItemRow{1, 0, 0, 0, 0}));
    EXPECT_EQ(rows[4], (ItemRow{5, kFill, kFill, kFill, kFill}));

    // The strict default does not forgive an absent key either.
    ImageBuilder noPair = ListImage();
    // Renaming the entry instead of erasing it keeps the number and position of the others.
    for (size_t i = 0; i < noPair.keys.size(); ++i)
        if (noPair.keys[i] == 0x5005) noPair.keys[i] = 0x5FFF;
    Ctx ctx1 = ListCtx();
    EXPECT_EQ(AskDrv(noPair.Image(), 0x1016, ctx1.ctx()).result, QDB_NO_KEY);
}

TEST_F(ItemListTest, EachAllocationFailureIsAnErrorAndLeaksNothing) {
    struct Case {
        uint32_t key;
        long allocation;
    };
    // 0x1011 takes the attribute scratch context first, then the block for
    // the reference list.
    const std::vector<Case> cases = {
        {0x100C, 1}, {0x1010, 1}, {0x1011, 1}, {0x1011, 2}, {0x1016, 1}};
    const DB_IMAGE im = builder.Image();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.allocation);
        Ctx ctx = ListCtx();
        // 200 bytes exceed the largest answer here, 80 for 0x1016, so one call goes on into the
        // completion steps where the allocations happen.
        std::vector<uint8_t> buf(200, 0);
        uint32_t cb = kUnset;
        FailAllocationNumber(c.allocation);
        EXPECT_EQ(DrvQuery(im, c.key, ctx.ctx(), 200, buf.data(), &cb), QDB_ERROR);
        FailAllocationNumber(0);
        EXPECT_EQ(cb, kUnset);
        EXPECT_EQ(LiveBlocks(), 0);
    }
}

TEST_F(ItemListTest, OrdinaryKeysTakeLookupAndFetch) {
    const DB_IMAGE im = builder.Image();
    Ctx ctx = ListCtx();
    const DrvAnswer a = AskDrv(im, 0x1015, ctx.ctx());
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
    EXPECT_EQ(a.cbSize, 4u);
    EXPECT_EQ(a.result, QDB_OK);
    EXPECT_EQ(a.cbAfter, 4u); // unlike a list, the plain fetch reports its size
    // The single 8-bit value is widened to a 32-bit integer, low byte first, which is why one item
    // takes 4 bytes.
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>{5, 0, 0, 0}));
    uint32_t cb = kUnset;
    EXPECT_EQ(DrvQuery(im, 0x1053, ctx.ctx(), 0, nullptr, &cb), QDB_NO_KEY);
    EXPECT_EQ(cb, kUnset);
    // Only the low 16 bits name the key.
    const DrvAnswer high = AskDrv(im, 0xABCD100C, ctx.ctx());
    EXPECT_EQ(high.result, QDB_OK);
    // Two records of 20 bytes, the same as for 0x100C without the high bits.
    EXPECT_EQ(high.cbSize, 40u);
}

} // namespace
} // namespace qdb::test
