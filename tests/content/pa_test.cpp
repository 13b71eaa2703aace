// PA family content: the choice list and the media lists and records of the
// tree shared by keys 0x4002, 0x4003, 0x4006 and 0x4007.
#include "content_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qdb::test {
namespace {

// These tests describe PA content as rows of key, settings, expected result and values, and
// CheckRows runs them against the entry point. Only the key scan calls it directly. Choices need
// no setting, media lists read setting 0, and media records read settings 0 and 1, which the first
// number of each Shape follows. The lists and records must agree: the media types that 0x4002 and
// 0x4003 list for a choice are the ones with records under it.
constexpr Shape kPA = {2, 0};

TEST(PAContent, KeyTableHoldsExactlyThePAKeys) {
    const std::set<uint32_t> expected = {0x4001, 0x4002, 0x4003, 0x4006, 0x4007, 0x4008};
    Ctx c(2);
    c.Set(0, 1).Set(1, 1);
    for (uint32_t key = 0x4001; key <= 0x4FFF; ++key) {
        QDB_SIZE_ARG cb = 0;
        // A null buffer of size zero is enough, since only QDB_NO_KEY is of interest and any other
        // result means the key exists.
        QDB_RESULT r = QDB_AccessPADataBase(key, c.ctx(), 0, nullptr, &cb);
        // The comparison works both ways, so a missing key fails and so does an extra one such as
        // 0x4004.
        EXPECT_EQ(r == QDB_NO_KEY, expected.count(key) == 0) << "key " << key;
    }
}

TEST(PAContent, ChoicesAreTriplesByRule) {
    std::vector<int32_t> expected;
    for (int32_t n = 1; n <= 4; ++n)
        expected.insert(expected.end(), {n, 17001 + n, 2040 + n});
    CheckRows(QDB_AccessPADataBase,
              std::vector<Row>{
                  {0x4001, {}, {}, QDB_OK, expected, LEAF_INT16},
                  {0x4008, {}, {}, QDB_OK, {10102}, LEAF_INT16},
              },
              Shape{0, 0});
    // Spells out what the loop built, so an error in the rule itself shows up: n = 1 gives 1,
    // 17002, 2041.
    EXPECT_EQ(expected, (std::vector<int32_t>{1, 17002, 2041, 2, 17003, 2042, 3, 17004, 2043, 4,
                                              17005, 2044}));
}

// The lists read setting 0 only: one setting is enough.
TEST(PAContent, MediaListsByChoice) {
    CheckRows(
        QDB_AccessPADataBase,
        std::vector<Row>{
            {0x4002, {{0, 1}}, {}, QDB_OK, {281, 2067, 277, 2065, 271, 2061}, LEAF_INT16},
            {0x4003, {{0, 1}}, {}, QDB_OK, {1, 2051, 276, 2064, 2, 2052, 273, 2062}, LEAF_INT16},
            {0x4002, {{0, 2}}, {}, QDB_OK, {1, 2051, 271, 2061}, LEAF_INT16},
            {0x4003, {{0, 2}}, {}, QDB_OK, {2, 2052}, LEAF_INT16},
            {0x4002, {{0, 3}}, {}, QDB_OK, {1, 2051, 271, 2061}, LEAF_INT16},
            {0x4003, {{0, 3}}, {}, QDB_OK, {2, 2052}, LEAF_INT16},
            {0x4002, {{0, 4}}, {}, QDB_OK, {1, 2051}, LEAF_INT16},
            {0x4003, {{0, 4}}, {}, QDB_OK, {263, 2059, 2, 2052}, LEAF_INT16},
            {0x4002, {{0, 0}}, {}, QDB_NOT_FOUND, {}},
            {0x4003, {{0, 5}}, {}, QDB_NOT_FOUND, {}},
            {0x4002, {}, {}, QDB_BAD_SETTING, {}, 0, 0},
            {0x4003, {}, {}, QDB_BAD_SETTING, {}, 0, 0},
        },
        Shape{1, 0});
}

TEST(PAContent, MediaRecordsByChoiceAndMediaType) {
    struct Record {
        int32_t choice;
        std::vector<int32_t> media;
        std::vector<int32_t> r4006, r4007;
    };
    // The 0x4007 values depend on the choice alone, while those of 0x4006 also vary with the media
    // type.
    const std::vector<Record> records = {
        {1, {1, 2, 276, 281}, {2, 1}, {18, 1, 9, 0}},
        {1, {271, 273, 277}, {3, 1}, {18, 1, 9, 0}},
        {2, {1}, {4, 3}, {18, 2, 9, 0}},
        {2, {2, 271}, {3, 1}, {18, 2, 9, 0}},
        {3, {1}, {4, 3}, {18, 0, 9, 0}},
        {3, {2, 271}, {3, 1}, {18, 0, 9, 0}},
        {4, {1}, {4, 2}, {9, 1}},
        {4, {263}, {4, 1}, {9, 1}},
        {4, {2}, {3, 1}, {9, 1}},
    };
    std::vector<Row> rows;
    // Remembers the 16 pairs that have records, so the loop over 6 choices and 11 media types adds
    // not-found rows for the other 50 only.
    std::set<std::pair<int32_t, int32_t>> answered;
    for (const Record &r : records) {
        for (int32_t m : r.media) {
            rows.push_back({0x4006, {{0, r.choice}, {1, m}}, {}, QDB_OK, r.r4006, LEAF_INT8});
            rows.push_back({0x4007, {{0, r.choice}, {1, m}}, {}, QDB_OK, r.r4007, LEAF_INT8});
            answered.insert({r.choice, m});
        }
    }
    // Every other media code, and every other choice, has no record.
    for (int32_t choice = 0; choice <= 5; ++choice)
        for (int32_t m : {0, 1, 2, 3, 263, 271, 273, 276, 277, 281, 282})
            if (answered.count({choice, m}) == 0) {
                rows.push_back({0x4006, {{0, choice}, {1, m}}, {}, QDB_NOT_FOUND, {}});
                rows.push_back({0x4007, {{0, choice}, {1, m}}, {}, QDB_NOT_FOUND, {}});
            }
    // The records read setting 1 too.
    rows.push_back({0x4006, {{0, 4}}, {}, QDB_BAD_SETTING, {}, 0, 1});
    rows.push_back({0x4007, {{0, 1}}, {}, QDB_BAD_SETTING, {}, 0, 1});
    rows.push_back({0x4006, {}, {}, QDB_BAD_SETTING, {}, 0, 0});
    // Choice 9 is unknown, so the answer is not found even though setting 1 is absent. With a
    // known choice the same gap gives QDB_BAD_SETTING.
    rows.push_back({0x4007, {{0, 9}}, {}, QDB_NOT_FOUND, {}, 0, 1});
    CheckRows(QDB_AccessPADataBase, rows, kPA);
}

} // namespace
} // namespace qdb::test
