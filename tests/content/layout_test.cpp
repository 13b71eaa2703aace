// The layout keys beside the paper tree.
#include "engine/db_image.h"
#include "engine_answer.h"
#include "qdbapi_keys.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qdb::test {
namespace {

using Ints = std::vector<int32_t>;

struct LayoutCase {
    uint16_t key;
    std::vector<std::pair<size_t, int32_t>> settings;
    // Written as {} in the table, this is an empty optional rather than an empty list; expecting a
    // zero-length answer would take Ints{}.
    std::optional<Ints> answer; // none: QDB_NOT_FOUND
};

// Neighbouring rows change as little as possible, so that a failure points at one rule. Medium 3
// fails with setting 52 = 0 but answers with 52 = 5, which shows that layout 5 alone is enough.
// For 0x1021 and 0x1022, setting 0 picks the input that counts: 1 takes setting 5, 0 takes setting
// 28.
const LayoutCase kLayoutCases[] = {
    // Setting 7's item list and default pair: layout 5, or a listed medium.
    {0x1012, {{52, 5}, {5, 3}}, Ints{7}},
    {0x5002, {{52, 5}, {5, 3}}, Ints{7, 1}},
    {0x1012, {{52, 0}, {5, 1}}, Ints{7}},
    {0x1012, {{52, 0}, {5, 263}}, Ints{7}},
    {0x5002, {{52, 4}, {5, 276}}, Ints{7, 1}},
    {0x1012, {{52, 0}, {5, 3}}, {}},
    {0x5002, {{52, 0}, {5, 279}}, {}},
    // Pairings of paper code 275 and media code 279.
    {0x1021, {{0, 1}, {5, 279}}, Ints{1, 275}},
    {0x1021, {{0, 0}, {28, 275}}, Ints{1, 279}},
    {0x1021, {{0, 1}, {5, 263}}, {}},
    {0x1021, {{0, 0}, {28, 20}}, {}},
    {0x1021, {{0, 2}, {5, 279}, {28, 275}}, {}},
    {0x1022, {{0, 1}, {5, 263}}, Ints{20, 27}},
    {0x1022, {{0, 1}, {5, 279}}, Ints{275}},
    {0x1022, {{0, 0}, {28, 20}}, Ints{263}},
    {0x1022, {{0, 0}, {28, 27}}, Ints{263}},
    {0x1022, {{0, 0}, {28, 275}}, Ints{279}},
    {0x1022, {{0, 0}, {5, 263}, {28, 9}}, {}},
    // Layout identifier: needs setting 7 = 7 on every path.
    {0x1026, {{52, 5}, {5, 1}, {7, 7}}, Ints{21013}},
    {0x1026, {{52, 0}, {5, 1}, {7, 7}}, Ints{21011}},
    {0x1026, {{52, 0}, {5, 2}, {7, 7}}, Ints{21011}},
    {0x1026, {{52, 0}, {5, 273}, {7, 7}}, Ints{21013}},
    {0x1026, {{52, 0}, {5, 263}, {7, 7}}, Ints{21013}},
    {0x1026, {{52, 0}, {5, 279}, {7, 7}}, {}},
    {0x1026, {{52, 5}, {5, 1}, {7, 6}}, {}},
    {0x1026, {{52, 0}, {5, 1}, {7, 0}}, {}},
    {0x102A, {{52, 5}}, Ints{1}},
    {0x102A, {{52, 0}}, Ints{0}},
    {0x102D, {{52, 5}}, Ints{21003}},
    {0x102D, {{52, 4}}, Ints{21001, 21002}},
    {0x102E, {{52, 5}}, Ints{21067}},
    {0x102E, {{52, 0}}, Ints{21041, 21042}},
    {0x102F, {{20, 2}}, Ints{21053, 21054}},
    {0x102F, {{20, 1}}, Ints{21051, 21052}},
    {0x102F, {{20, 0}}, {}},
    {0x102F, {{20, 3}}, {}},
};

TEST(LayoutKeys, AnswerByTheirSettings) {
    for (const LayoutCase &lc : kLayoutCases) {
        Ctx c(QDB_DRV_SETTING_COUNT);
        ::testing::Message where;
        where << std::hex << "key 0x" << lc.key << std::dec;
        for (auto [index, value] : lc.settings) {
            c.Set(index, value);
            where << " s" << index << "=" << value;
        }
        // The trace copies the message text here, so it has to follow the loop that appends the
        // settings.
        SCOPED_TRACE(where);
        const EngineAnswer a = AskKey(lc.key, c.ctx());
        if (!lc.answer) {
            EXPECT_EQ(a.result, QDB_NOT_FOUND);
            continue;
        }
        // A wrong result here ends the whole test and leaves the later rows unrun, because the
        // comparison below needs a fetched value.
        ASSERT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.Ints(), *lc.answer);
    }
}

// The table test compares values without their storage width. With setting 52 = 5 these keys
// answer 7, 7 and 1, and 1, which fit a signed byte, while 0x102D answers 21003 and needs 16 bits.
TEST(LayoutKeys, SmallValuesAreStoredAsInt8) {
    Ctx c(QDB_DRV_SETTING_COUNT);
    c.Set(52, 5);
    for (uint16_t key : {0x1012, 0x5002, 0x102A})
        EXPECT_EQ(NodeKindOf(AskKey(key, c.ctx()).leaf), LEAF_INT8) << std::hex << key;
    EXPECT_EQ(NodeKindOf(AskKey(0x102D, c.ctx()).leaf), LEAF_INT16);
}

// The width is setting 25 less 340 on both sides: 32900 - 680 = 32220. The height is 48300 - 300 -
// 500 = 47500, but layout 5 starts at 0 and keeps the full 48300.
TEST(LayoutKeys, PrintableAreaRecordOfSettings25And26) {
    Ctx c(53);
    c.Set(25, 32900).Set(26, 48300).Set(52, 0);
    EngineAnswer a = AskKey(0x1032, c.ctx());
    ASSERT_EQ(a.result, QDB_OK);
    EXPECT_EQ(NodeKindOf(a.leaf), LEAF_GENERATED);
    EXPECT_EQ(a.Ints(), (Ints{340, 32220, 300, 47500}));
    c.Set(52, 5);
    EXPECT_EQ(AskKey(0x1032, c.ctx()).Ints(), (Ints{340, 32220, 0, 48300}));
    // Indexes 0 to 51 remain, so setting 52 is now missing.
    c.values.resize(52);
    EXPECT_EQ(AskKey(0x1032, c.ctx()).result, QDB_BAD_SETTING);
}

TEST(LayoutKeys, SwitchSettingsMustBePresent) {
    Ctx none(0);
    for (uint16_t key : {0x1012, 0x5002, 0x1021, 0x1022, 0x1026, 0x102A, 0x102D, 0x102E, 0x102F})
        EXPECT_EQ(AskKey(key, none.ctx()).result, QDB_BAD_SETTING) << std::hex << key;
}

} // namespace
} // namespace qdb::test
