// SM family content: status records by status number, the keys that map
// reported settings and strings to status numbers, and the other records.
#include "content_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qdb::test {
namespace {

// The usual context has 15 settings, 0 to 14, and 6 strings, 0 to 5. Numbers after the leaf kind
// in a row replace these counts, settings first and then strings, to put the end of the context
// just before or just after the index under test.
constexpr Shape kSM = {15, 6};
// The literal does not fit a signed 32-bit value, hence the cast. The number is both an answer of
// 0x6002 and a status with a record of its own under 0x6001.
constexpr int32_t kStatusUnknown = static_cast<int32_t>(0x80000001u);

// Kind 0 in a row makes no demand on the leaf type: the record of status 3 appears once with
// LEAF_INT32 and once with 0. Where a kind is given, it is the narrowest that holds all values of
// the record.
void CheckSM(const std::vector<Row> &rows) {
    CheckRows(QDB_AccessSMDataBase, rows, kSM);
}

TEST(SMContent, KeyTableHoldsExactlyTheSMKeys) {
    // 0x600A, 0x600B and 0x6015 are gaps, and nothing is expected above 0x6016. A key added to the
    // content must be added here too, or the loop reports it.
    const std::set<uint32_t> expected = {0x6001, 0x6002, 0x6003, 0x6004, 0x6005, 0x6006, 0x6007,
                                         0x6008, 0x6009, 0x600C, 0x600D, 0x600E, 0x600F, 0x6010,
                                         0x6011, 0x6012, 0x6013, 0x6014, 0x6016};
    Ctx c = BuildContext({}, {}, kSM.cValues, kSM.cStrings);
    for (uint32_t key = 0x6001; key <= 0x6FFF; ++key) {
        QDB_SIZE_ARG cb = 0;
        QDB_RESULT r = QDB_AccessSMDataBase(key, c.ctx(), 0, nullptr, &cb);
        // Only QDB_NO_KEY counts as absent. A key that exists may still answer with another error
        // for this bare context, and that must not make the test fail.
        EXPECT_EQ(r == QDB_NO_KEY, expected.count(key) == 0) << "key " << key;
    }
}

TEST(SMContent, FixedKeysReadNothing) {
    CheckRows(QDB_AccessSMDataBase,
              std::vector<Row>{
                  {0x600D, {}, {}, QDB_OK, {static_cast<int32_t>(0x80000000u)}, LEAF_INT32},
                  {0x600E, {}, {}, QDB_OK, {200}, LEAF_UINT8},
                  {0x600F,
                   {},
                   {},
                   QDB_OK,
                   {21,  222, 221, 220, 219, 218, 213, 211, 209, 215, 214,
                    301, 304, 313, 314, 315, 316, 317, 302, 102, 323, 325},
                   LEAF_INT16},
                  {0x6011, {}, {}, QDB_OK, {7082}, LEAF_INT16},
                  {0x6016, {}, {}, QDB_OK, {1}, LEAF_INT8},
              },
              Shape{0, 0});
}

// Expected answer of 0x6001 for one status. After the first three values comes a number of groups,
// then for each group a count and that many ids: 1, 2, 27129, 27130 is one group of two, and 2, 2,
// 27102, 27124, 2, 27102, 27126 is two groups of two. The record of status -1 stops after three
// values.
struct StatusRecord {
    int32_t status;
    std::vector<int32_t> record;
    uint8_t kind;
};

// Statuses whose record does not depend on setting 9.
std::vector<StatusRecord> PlainStatusRecords() {
    // 65536 does not fit 16 bits, so a record that starts with it has kind LEAF_INT32, while those
    // starting with 0 or 1 fit LEAF_INT16. First value and kind must be changed together.
    constexpr int32_t F = 0x10000;
    return {
        {kStatusUnknown, {0, 4202, 7101, 1, 1, 27102}, LEAF_INT16},
        {-1, {0, 4201, 7135}, LEAF_INT16},
        {3, {F, 4203, 7103, 1, 1, 27120}, LEAF_INT32},
        {4, {0, 4203, 7105, 1, 1, 27114}, LEAF_INT16},
        {7, {0, 4203, 7109, 1, 1, 27102}, LEAF_INT16},
        {8, {0, 4203, 7110, 1, 1, 27102}, LEAF_INT16},
        {9, {F, 4201, 7111, 1, 1, 27102}, LEAF_INT32},
        {10, {1, 4203, 7112, 1, 1, 27118}, LEAF_INT16},
        {15, {1, 4203, 7118, 1, 1, 27121}, LEAF_INT16},
        {16, {1, 4203, 7118, 1, 1, 27122}, LEAF_INT16},
        {20, {0, 4203, 7122, 1, 1, 27102}, LEAF_INT16},
        {25, {0, 4203, 7126, 1, 1, 27139}, LEAF_INT16},
        {26, {F, 4201, 7127, 1, 1, 27102}, LEAF_INT32},
        {27, {F, 4201, 7128, 1, 1, 27102}, LEAF_INT32},
        {28, {F, 4203, 7129, 1, 1, 27107}, LEAF_INT32},
        {29, {F, 4201, 7132, 1, 1, 27102}, LEAF_INT32},
        {31, {F, 4201, 7134, 1, 1, 27102}, LEAF_INT32},
        {32, {0, 4203, 7131, 1, 1, 27107}, LEAF_INT16},
        {53, {0, 4202, 7136, 1, 1, 27102}, LEAF_INT16},
        {54, {0, 4203, 7137, 1, 1, 27102}, LEAF_INT16},
        {57, {0, 4203, 7138, 1, 1, 27102}, LEAF_INT16},
        {58, {F, 4203, 7139, 1, 1, 27102}, LEAF_INT32},
        {59, {F, 4203, 7140, 1, 1, 27102}, LEAF_INT32},
        {62, {0, 4203, 7141, 1, 1, 27102}, LEAF_INT16},
        {64, {0, 4203, 7143, 1, 1, 27102}, LEAF_INT16},
        {65, {0, 4203, 7144, 1, 1, 27102}, LEAF_INT16},
        {66, {0, 4203, 7145, 1, 1, 27102}, LEAF_INT16},
        {67, {F, 4201, 7146, 1, 1, 27102}, LEAF_INT32},
        {68, {0, 4203, 7147, 1, 1, 27139}, LEAF_INT16},
        {69, {F, 4203, 7148, 1, 1, 27139}, LEAF_INT32},
        {70, {F, 4201, 7149, 1, 1, 27102}, LEAF_INT32},
        {71, {1, 4203, 7150, 1, 2, 27129, 27130}, LEAF_INT16},
        {73, {0, 4201, 7128, 1, 1, 27102}, LEAF_INT16},
        {74, {0, 4201, 7128, 1, 1, 27102}, LEAF_INT16},
        {75, {0, 4203, 7105, 1, 1, 27144}, LEAF_INT16},
        {78, {0, 4203, 7105, 1, 1, 27147}, LEAF_INT16},
        {79, {0, 4203, 7105, 1, 1, 27146}, LEAF_INT16},
        {80, {0, 4203, 7105, 1, 1, 27145}, LEAF_INT16},
    };
}

// Any context string 1 but "CL", any setting 3 outside 1, 16, 17, 64, 65,
// 80, 81: the full table by setting 5, with setting 9 for 2, 30 and 94.
TEST(SMContent, StatusRecordsByStatusNumber) {
    constexpr int32_t F = 0x10000;
    std::vector<Row> rows;
    for (const StatusRecord &s : PlainStatusRecords())
        for (int32_t s9 : {0, 16, 20})
            rows.push_back(
                {0x6001, {{3, 0}, {5, s.status}, {9, s9}}, {{1, "NO"}}, QDB_OK, s.record, s.kind});
    struct BySetting9 {
        int32_t status, s9;
        std::vector<int32_t> record;
        uint8_t kind;
    };
    // 16 and 17 act alike for all three statuses. The other values tried give one alternative for
    // 2 and for 30, but two for 94: 20 gives 25178 and 21 gives 25142. Setting 3 is 2 and the
    // string "UK" here, against 0 and "NO" above, so more than one ordinary context reaches the
    // table.
    for (const BySetting9 &s : std::vector<BySetting9>{
             {2, 16, {F, 4203, 7102, 1, 1, 27118}, LEAF_INT32},
             {2, 17, {F, 4203, 7102, 1, 1, 27118}, LEAF_INT32},
             {2, 20, {F, 4203, 7102, 1, 1, 27117}, LEAF_INT32},
             {2, 0, {F, 4203, 7102, 1, 1, 27117}, LEAF_INT32},
             {30, 16, {0, 4201, 7133, 2, 2, 27102, 27124, 2, 27102, 27126}, LEAF_INT16},
             {30, 17, {0, 4201, 7133, 2, 2, 27102, 27124, 2, 27102, 27126}, LEAF_INT16},
             {30, 18, {0, 4201, 7133, 2, 2, 27102, 27123, 2, 27102, 27126}, LEAF_INT16},
             {94, 16, {1, 4203, 7297, 1, 1, 25190}, LEAF_INT16},
             {94, 17, {1, 4203, 7297, 1, 1, 25190}, LEAF_INT16},
             {94, 20, {1, 4203, 7297, 1, 1, 25178}, LEAF_INT16},
             {94, 21, {1, 4203, 7297, 1, 1, 25142}, LEAF_INT16},
         })
        rows.push_back(
            {0x6001, {{3, 2}, {5, s.status}, {9, s.s9}}, {{1, "UK"}}, QDB_OK, s.record, s.kind});
    // Gaps in the table and neighbours of its entries answer QDB_NOT_FOUND, not the record of the
    // unknown status; kStatusUnknown + 1 shows that the special number is matched exactly.
    for (int32_t notStatus : {0, 1, 5, 6, 11, 33, 72, 76, 77, 81, 93, 95, -2, kStatusUnknown + 1})
        rows.push_back({0x6001, {{5, notStatus}}, {{1, "NO"}}, QDB_NOT_FOUND, {}});
    // Setting 9 is read for statuses 2, 30 and 94 only.
    rows.push_back({0x6001, {{5, 3}}, {{1, "NO"}}, QDB_OK, {F, 4203, 7103, 1, 1, 27120}, 0, 6});
    rows.push_back({0x6001, {{5, 30}}, {{1, "NO"}}, QDB_BAD_SETTING, {}, 0, 6});
    CheckSM(rows);
}

TEST(SMContent, StatusRecordsForCLAndSpecialSettingThree) {
    constexpr int32_t F = 0x10000;
    // Under "CL", 28 and 32 get the id 27132 where other strings get 27107, while 27 and 94, known
    // to the full table, are not found. With setting 3 = 1 and six settings, 27 is refused without
    // touching setting 9, but 94 needs it and fails.
    std::vector<Row> rows = {
        {0x6001, {{5, 28}}, {{1, "CL"}}, QDB_OK, {F, 4203, 7129, 1, 1, 27132}, LEAF_INT32},
        {0x6001, {{5, 32}}, {{1, "CL"}}, QDB_OK, {0, 4203, 7131, 1, 1, 27132}, LEAF_INT16},
        {0x6001, {{5, 27}}, {{1, "CL"}}, QDB_NOT_FOUND, {}},
        {0x6001, {{5, 94}, {9, 16}}, {{1, "CL"}}, QDB_NOT_FOUND, {}},
        // "CL" reads setting 5 alone.
        {0x6001, {{3, 1}, {5, 28}}, {{1, "CL"}}, QDB_OK, {F, 4203, 7129, 1, 1, 27132}, 0, 6, 2},
        {0x6001, {{5, 28}}, {{1, "NO"}}, QDB_OK, {F, 4203, 7129, 1, 1, 27107}},
        {0x6001, {{3, 0}, {5, 27}}, {{1, "UK"}}, QDB_OK, {F, 4201, 7128, 1, 1, 27102}},
        {0x6001, {{3, 1}, {5, 27}}, {{1, "UK"}}, QDB_NOT_FOUND, {}},
        {0x6001, {{3, 1}, {5, 27}}, {{1, "UK"}}, QDB_NOT_FOUND, {}, 0, 6},
        {0x6001, {{3, 1}, {5, 94}}, {{1, "UK"}}, QDB_BAD_SETTING, {}, 0, 6},
        {0x6001, {}, {}, QDB_BAD_STRING, {}, 0, 15, 1},
        {0x6001, {}, {{1, "CL"}}, QDB_BAD_SETTING, {}, 0, 5},
    };
    // x1617 is the last id of the status 94 record when setting 9 is 16 or 17, x20 the one when it
    // is 20. All values in s3 share both ids.
    struct Special {
        std::vector<int32_t> s3;
        int32_t x1617, x20;
    };
    // Setting 3 = 64 gives the same two ids as the ordinary table, yet the two paths are not
    // interchangeable: with setting 9 = 21 the ordinary table answers 25142 and this one finds
    // nothing.
    for (const Special &sp : std::vector<Special>{
             {{1, 65}, 25160, 25148},
             {{16, 80}, 25220, 25208},
             {{17, 81}, 25250, 25238},
             {{64}, 25190, 25178},
         }) {
        for (int32_t s3 : sp.s3) {
            for (int32_t s9 : {16, 17, 20})
                rows.push_back({0x6001,
                                {{3, s3}, {5, 94}, {9, s9}},
                                {{1, "NO"}},
                                QDB_OK,
                                {1, 4203, 7297, 1, 1, s9 == 20 ? sp.x20 : sp.x1617},
                                LEAF_INT16});
            rows.push_back({0x6001, {{3, s3}, {5, 94}, {9, 21}}, {{1, "NO"}}, QDB_NOT_FOUND, {}});
            // The ordinary table has a record for status 2 with setting 9 = 16; these values of
            // setting 3 must hide it.
            rows.push_back({0x6001, {{3, s3}, {5, 2}, {9, 16}}, {{1, "NO"}}, QDB_NOT_FOUND, {}});
        }
    }
    CheckSM(rows);
}

const char *const kCodes5[] = {"CC", "CL", "DP", "DS", "EJ", "ID", "LD", "NO", "OB",
                               "OF", "PR", "SL", "TP", "UK", "WU", "",   "XX"};

TEST(SMContent, StatusBySetting0AndSetting1) {
    // An unmatched input is still QDB_OK here, with a status that 0x6001 can turn into a record.
    // The kind is LEAF_INT32 because 0x80000001 fits nothing narrower.
    const std::vector<int32_t> unknown = {kStatusUnknown, 4};
    std::vector<Row> rows;
    for (const char *code : kCodes5) {
        // std::string makes this a comparison of text; comparing the two const char pointers would
        // compare addresses.
        bool noOrUk = std::string(code) == "NO" || std::string(code) == "UK";
        rows.push_back({0x6002,
                        {{0, 1}, {1, 0x5B00}},
                        {{5, code}},
                        QDB_OK,
                        noOrUk ? std::vector<int32_t>{-1, -1} : std::vector<int32_t>{53, 3},
                        LEAF_INT8});
        rows.push_back({0x6002,
                        {{0, 1}, {1, 0x5B01}},
                        {{5, code}},
                        QDB_OK,
                        noOrUk ? std::vector<int32_t>{-1, -1} : unknown,
                        noOrUk ? LEAF_INT8 : LEAF_INT32});
        // Setting 0 is decisive: with 2, even "NO" and "UK", which get -1 when it is 1, fall to
        // the unknown status, and 0x5B00 no longer counts.
        rows.push_back({0x6002, {{0, 2}, {1, 0x5B00}}, {{5, code}}, QDB_OK, unknown, LEAF_INT32});
    }
    // Setting 1 is read only for other strings with setting 0 = 1.
    rows.push_back({0x6002, {{0, 2}}, {{5, "UK"}}, QDB_OK, unknown, 0, 1});
    rows.push_back({0x6002, {{0, 1}}, {{5, "NO"}}, QDB_OK, {-1, -1}, 0, 1});
    rows.push_back({0x6002, {{0, 2}}, {{5, "CC"}}, QDB_OK, unknown, 0, 1});
    rows.push_back({0x6002, {{0, 1}}, {{5, "CC"}}, QDB_BAD_SETTING, {}, 0, 1});
    rows.push_back({0x6002, {}, {{5, "UK"}}, QDB_BAD_SETTING, {}, 0, 0});
    rows.push_back({0x6002, {}, {}, QDB_BAD_STRING, {}, 0, 2, 5});
    CheckSM(rows);
}

TEST(SMContent, StatusBySetting1WithSetting0Two) {
    struct Code {
        int32_t s1;
        std::vector<int32_t> answer;
    };
    // Neighbouring codes may share an answer or not: 0x1300 and 0x1301 give one, 0x1600 and 0x1601
    // two. The last three codes get the fallback 7, 22. Since 0x1100 and 0x1920 also give status
    // 7, only the second value tells them from the fallback.
    const std::vector<Code> codes = {
        {0x1000, {2, 36}},  {0x1100, {7, 21}},  {0x1920, {7, 21}},  {0x1200, {32, 35}},
        {0x1445, {32, 35}}, {0x1300, {3, 30}},  {0x1301, {3, 30}},  {0x1400, {20, 32}},
        {0x1401, {20, 32}}, {0x1490, {20, 32}}, {0x1600, {4, 41}},  {0x1601, {75, 41}},
        {0x1611, {78, 41}}, {0x1612, {79, 41}}, {0x1613, {80, 41}}, {0x1700, {54, 20}},
        {0x1500, {7, 22}},  {0x1910, {7, 22}},  {0, {7, 22}},
    };
    std::vector<Row> rows;
    for (const Code &c : codes) {
        rows.push_back({0x6003, {{0, 2}, {1, c.s1}}, {{5, "CC"}}, QDB_OK, c.answer, LEAF_INT8});
        rows.push_back({0x6003, {{0, 3}, {1, c.s1}}, {{5, "CC"}}, QDB_OK, {7, 22}});
    }
    // These strings answer -1 without consulting the code table, where 0x1612 gives 79 for "CC".
    // The row with a single setting shows that setting 1 is not even read.
    for (const char *code : {"DS", "OF", "UK"}) {
        rows.push_back({0x6003, {{0, 2}, {1, 0x1612}}, {{5, code}}, QDB_OK, {-1, -1}, LEAF_INT8});
        rows.push_back({0x6003, {{0, 1}, {1, 0x1612}}, {{5, code}}, QDB_OK, {7, 22}, LEAF_INT8});
        rows.push_back({0x6003, {{0, 2}}, {{5, code}}, QDB_OK, {-1, -1}, 0, 1});
    }
    // For "NO", setting 13 takes the place of the code table: 6 gives status 67 and 5 gives -1.
    // Thirteen settings end at index 12, hence the failure, while with setting 0 = 3 one setting
    // is enough to reach the fallback.
    rows.insert(
        rows.end(),
        {
            {0x6003, {{0, 2}, {1, 0x1612}, {13, 6}}, {{5, "NO"}}, QDB_OK, {67, 74}, LEAF_INT8},
            {0x6003, {{0, 2}, {1, 0x1612}, {13, 5}}, {{5, "NO"}}, QDB_OK, {-1, -1}},
            {0x6003, {{0, 3}, {13, 6}}, {{5, "NO"}}, QDB_OK, {7, 22}},
            // "NO" reads setting 13, not setting 1.
            {0x6003, {{0, 2}}, {{5, "NO"}}, QDB_BAD_SETTING, {}, 0, 13},
            {0x6003, {{0, 3}}, {{5, "NO"}}, QDB_OK, {7, 22}, 0, 1},
            {0x6003, {{0, 2}}, {{5, "CC"}}, QDB_BAD_SETTING, {}, 0, 1},
        });
    CheckSM(rows);
}

TEST(SMContent, StatusForSetting0Three) {
    // Unlike 0x6003, this key has no fallback answer: a combination it does not know is
    // QDB_NOT_FOUND.
    std::vector<Row> rows;
    for (const char *code : {"NO", "UK"}) {
        rows.push_back({0x6004, {{0, 3}, {1, 0x1900}}, {{5, code}}, QDB_OK, {-1, -1}, LEAF_INT8});
        rows.push_back({0x6004, {{0, 3}}, {{5, code}}, QDB_OK, {-1, -1}, 0, 1});
        rows.push_back({0x6004, {{0, 2}, {1, 0x1900}}, {{5, code}}, QDB_NOT_FOUND, {}});
    }
    // Setting 0 is tested before setting 1: with one setting present, 4 ends in QDB_NOT_FOUND,
    // while 3 goes on to the missing setting 1 and ends in QDB_BAD_SETTING.
    rows.insert(rows.end(),
                {
                    {0x6004, {{0, 3}, {1, 0x1900}}, {{5, "CL"}}, QDB_OK, {73, 34}, LEAF_INT8},
                    {0x6004, {{0, 3}, {1, 0x1910}}, {{5, ""}}, QDB_OK, {74, 34}, LEAF_INT8},
                    {0x6004, {{0, 3}, {1, 0x1920}}, {{5, "CL"}}, QDB_NOT_FOUND, {}},
                    {0x6004, {{0, 4}, {1, 0x1900}}, {{5, "CL"}}, QDB_NOT_FOUND, {}},
                    {0x6004, {{0, 4}}, {{5, "CL"}}, QDB_NOT_FOUND, {}, 0, 1},
                    {0x6004, {{0, 3}}, {{5, "CL"}}, QDB_BAD_SETTING, {}, 0, 1},
                });
    CheckSM(rows);
}

TEST(SMContent, StatusByStringWithFallback) {
    struct Case {
        const char *code;
        std::vector<SettingAt> settings;
        std::vector<int32_t> answer;
    };
    // The fallback is a successful answer with status 8, so a caller cannot detect it by the
    // result code.
    const std::vector<int32_t> none = {8, -1};
    // Setting 0 = 15 opens a path by setting 1: 17, 32, 33, 48 and 49 have answers, 50 does not.
    // "UK", "OF" and unlisted strings take it. "TP", which has its own rule for setting 0 = 4,
    // does not: it gets the fallback for the same 17 that gives the empty string status 62.
    const std::vector<Case> cases = {
        {"CC", {{0, 4}}, {28, 33}},
        {"CC", {{0, 5}}, none},
        {"CL", {{0, 4}}, {29, 77}},
        {"DP", {{0, 5}, {11, 0}}, {30, 78}},
        {"EJ", {{0, 5}, {11, 0}}, {30, 78}},
        {"LD", {{0, 5}, {11, 0}}, {30, 78}},
        {"PR", {{0, 5}, {11, 0}}, {30, 78}},
        {"PR", {{0, 5}, {11, 1}}, none},
        {"PR", {{0, 4}, {11, 0}}, none},
        {"DS", {{0, 4}}, {62, 1}},
        {"DS", {{0, 2}}, {62, 1}},
        {"DS", {{0, 3}}, none},
        {"ID", {{0, 5}}, {31, 81}},
        {"NO", {{0, 5}}, {31, 81}},
        {"NO", {{0, 4}}, none},
        {"OB", {{0, 4}}, {27, 71}},
        {"SL", {{0, 4}}, {27, 71}},
        {"WU", {{0, 4}}, {27, 71}},
        {"TP", {{0, 4}}, {30, 78}},
        {"TP", {{0, 15}, {1, 17}}, none},
        {"", {{0, 15}, {1, 17}}, {62, 1}},
        {"UK", {{0, 15}, {1, 32}}, {26, 0}},
        {"", {{0, 15}, {1, 33}}, {26, 0}},
        {"OF", {{0, 15}, {1, 48}}, {27, 71}},
        {"XX", {{0, 15}, {1, 49}}, {27, 71}},
        {"XX", {{0, 15}, {1, 50}}, none},
        {"XX", {{0, 4}}, none},
    };
    std::vector<Row> rows;
    rows.reserve(cases.size());
    for (const Case &c : cases)
        rows.push_back({0x6005, c.settings, {{5, c.code}}, QDB_OK, c.answer, LEAF_INT8});
    // Setting 11 only for "DP", "EJ", "LD", "PR" with setting 0 = 5; setting 1
    // only for other strings with setting 0 = 15.
    rows.insert(rows.end(), {
                                {0x6005, {{0, 2}}, {{5, "DS"}}, QDB_OK, {62, 1}, 0, 1},
                                {0x6005, {{0, 4}}, {{5, "DP"}}, QDB_OK, none, 0, 1},
                                {0x6005, {{0, 5}}, {{5, "DP"}}, QDB_BAD_SETTING, {}, 0, 11},
                                {0x6005, {{0, 14}}, {{5, "XX"}}, QDB_OK, none, 0, 1},
                                {0x6005, {{0, 15}}, {{5, "XX"}}, QDB_BAD_SETTING, {}, 0, 1},
                                {0x6005, {}, {{5, "CC"}}, QDB_BAD_SETTING, {}, 0, 0},
                            });
    CheckSM(rows);
}

TEST(SMContent, StatusByIdentifier) {
    // The third value counts the ids that follow: 15, 34, 1, 7174 has one and 20, 31, 0 none.
    // Identifier 5027 is decided by setting 3, so 5514 is not found even with setting 10 = 2.
    // Identifiers without a rule of their own, such as 5029 and 0, answer status 57 when setting
    // 10 is 2.
    CheckSM({
        {0x6006, {{2, 5011}}, {}, QDB_OK, {20, 31, 0}, LEAF_INT8},
        {0x6006, {{2, 5019}}, {}, QDB_OK, {10, 51, 0}, LEAF_INT8},
        {0x6006, {{2, 5026}}, {}, QDB_OK, {10, 51, 0}, LEAF_INT8},
        {0x6006, {{2, 5027}, {3, 5512}}, {}, QDB_OK, {15, 34, 1, 7174}, LEAF_INT16},
        {0x6006, {{2, 5027}, {3, 5513}}, {}, QDB_OK, {16, 34, 1, 7175}, LEAF_INT16},
        {0x6006, {{2, 5027}, {3, 5514}, {10, 2}}, {}, QDB_NOT_FOUND, {}},
        {0x6006, {{2, 5028}}, {}, QDB_OK, {25, 31, 1, 5313}, LEAF_INT16},
        {0x6006, {{2, 5030}}, {}, QDB_OK, {68, 31, 1, 5313}, LEAF_INT16},
        {0x6006, {{2, 5031}}, {}, QDB_OK, {71, 32, 0}, LEAF_INT8},
        {0x6006, {{2, 5032}}, {}, QDB_OK, {94, 31, 0}, LEAF_INT8},
        {0x6006, {{2, 5029}, {10, 2}}, {}, QDB_OK, {57, 2, 0}, LEAF_INT8},
        {0x6006, {{2, 0}, {10, 2}}, {}, QDB_OK, {57, 2, 0}},
        {0x6006, {{2, 5029}, {10, 1}}, {}, QDB_NOT_FOUND, {}},
        // Settings 3 and 10 are read only on their paths.
        {0x6006, {{2, 5011}}, {}, QDB_OK, {20, 31, 0}, 0, 3},
        {0x6006, {{2, 5027}}, {}, QDB_BAD_SETTING, {}, 0, 3},
        {0x6006, {{2, 5032}}, {}, QDB_OK, {94, 31, 0}, 0, 10},
        {0x6006, {{2, 5029}}, {}, QDB_BAD_SETTING, {}, 0, 10},
    });
}

TEST(SMContent, RecordsByContextString1) {
    // The answer for strings other than "CL" and "NO". Matching is case-sensitive, so "cl" lands
    // here, and so does a null string; a string index past the count is an error instead.
    const std::vector<int32_t> other = {1, 4, 7155, 7165, 27201, 4, 19, 22, 19, 22, 27202};
    // The "CL" record needs LEAF_INT32 because of 0x80000002. The 4 after 27201 counts the numbers
    // before 27202; those numbers, 1 to 4, 19 and 22, are also the values of setting 6 that 0x6009
    // answers.
    CheckSM({
        {0x6007,
         {},
         {{1, "CL"}},
         QDB_OK,
         {1, static_cast<int32_t>(0x80000002u), 7152, 7162, 27201, 4, 1, 4, 3, 2, 27202},
         LEAF_INT32},
        {0x6007,
         {},
         {{1, "NO"}},
         QDB_OK,
         {1, 5, 7156, 7166, 27201, 4, 19, 22, 19, 22, 27202},
         LEAF_INT16},
        {0x6007, {}, {{1, "UK"}}, QDB_OK, other, LEAF_INT16},
        {0x6007, {}, {{1, "cl"}}, QDB_OK, other, LEAF_INT16},
        {0x6007, {}, {{1, nullptr}}, QDB_OK, other, 0, 0, 2},
        {0x6007, {}, {}, QDB_BAD_STRING, {}, 0, 0, 1},
    });
    std::vector<Row> rows;
    struct Cartridge {
        int32_t s0, s1, n, group;
    };
    for (Cartridge c : std::vector<Cartridge>{{2, 0x1601, 1, 4},
                                              {2, 0x1611, 2, 4},
                                              {2, 0x1612, 3, 4},
                                              {2, 0x1613, 4, 4},
                                              {3, 0x1501, 1, 3},
                                              {3, 0x1511, 2, 3},
                                              {3, 0x1512, 3, 3},
                                              {3, 0x1513, 4, 3}}) {
        rows.push_back(
            {0x6008, {{0, c.s0}, {1, c.s1}}, {{1, "CL"}}, QDB_OK, {c.n, c.group}, LEAF_INT8});
        // 5 - s0 turns 2 into 3 and 3 into 2, which shows that each code is tied to its own
        // setting 0: 0x1601 answers with 2 and not with 3.
        rows.push_back({0x6008, {{0, 5 - c.s0}, {1, c.s1}}, {{1, "CL"}}, QDB_NOT_FOUND, {}});
        rows.push_back({0x6008, {{0, c.s0}, {1, c.s1}}, {{1, "NO"}}, QDB_NOT_FOUND, {}});
    }
    rows.push_back({0x6008, {{0, 2}, {1, 0x1600}}, {{1, "CL"}}, QDB_NOT_FOUND, {}});
    // Setting 0 = 4 is refused before setting 1 is needed, and in the next row "UK" is refused
    // before any setting is. Both must stay QDB_NOT_FOUND and not become QDB_BAD_SETTING.
    rows.push_back({0x6008, {{0, 4}}, {{1, "CL"}}, QDB_NOT_FOUND, {}, 0, 1});
    rows.push_back({0x6008, {}, {{1, "UK"}}, QDB_NOT_FOUND, {}, 0, 0});
    CheckSM(rows);
}

TEST(SMContent, RecordBySettings6And7) {
    // id1, id3 and id4 are the first value of the record for setting 7 = 1, 3 and 4; element5 is
    // its fifth value, the same for all three.
    struct Group {
        int32_t s6, id1, id3, id4, element5;
    };
    std::vector<Row> rows;
    for (Group g : std::vector<Group>{{1, 27211, 27244, 27212, 5443},
                                      {2, 27241, 27242, 27243, 5440},
                                      {3, 27221, 27222, 27223, 5441},
                                      {4, 27218, 27219, 27220, 5442}}) {
        rows.push_back({0x6009,
                        {{6, g.s6}, {7, 1}},
                        {},
                        QDB_OK,
                        {g.id1, 7181, 0, 7152, g.element5, 0, 0},
                        LEAF_INT16});
        rows.push_back({0x6009,
                        {{6, g.s6}, {7, 3}},
                        {},
                        QDB_OK,
                        {g.id3, 7182, 0, 7152, g.element5, 0, 1},
                        LEAF_INT16});
        rows.push_back({0x6009,
                        {{6, g.s6}, {7, 4}},
                        {},
                        QDB_OK,
                        {g.id4, 7184, 0, 7152, g.element5, 0, 1},
                        LEAF_INT16});
        for (int32_t s7 : {0, 2, 5})
            rows.push_back({0x6009, {{6, g.s6}, {7, s7}}, {}, QDB_NOT_FOUND, {}});
        // Seven settings end at index 6, so a group known by setting 6 must go on to the missing
        // setting 7 and fail.
        rows.push_back({0x6009, {{6, g.s6}}, {}, QDB_BAD_SETTING, {}, 0, 7});
    }
    // 19 and 22 do not read setting 7: seven settings suffice.
    rows.push_back(
        {0x6009, {{6, 19}}, {}, QDB_OK, {27234, 7186, 0, 7168, 7171, 0, 0}, LEAF_INT16, 7});
    rows.push_back(
        {0x6009, {{6, 22}}, {}, QDB_OK, {27245, 7186, 0, 7168, 7171, 0, 0}, LEAF_INT16, 7});
    for (int32_t s6 : {0, 5, 18, 20, 21, 23})
        rows.push_back({0x6009, {{6, s6}, {7, 1}}, {}, QDB_NOT_FOUND, {}});
    rows.push_back({0x6009, {}, {}, QDB_BAD_SETTING, {}, 0, 6});
    CheckSM(rows);
}

TEST(SMContent, SingleConditionKeys) {
    // 0x6010 and 0x6013 compare the whole 32-bit value: 0x1D010 and 65537 share their low 16 bits
    // with 0xD010 and 1 but are not found. 0x6012 accepts nonzero values, negative ones included.
    // In 0x6014 the first two values add up to the number of pairs that follow: 2, 0 is followed
    // by 304, 9 and 316, 3, and 0, 1 by 211, 1.
    CheckSM({
        {0x600C, {}, {{4, "GAL,N"}}, QDB_OK, {7253}, LEAF_INT16},
        {0x600C, {}, {{4, "GAL,W"}}, QDB_OK, {7254}, LEAF_INT16},
        {0x600C, {}, {{4, "GAL,X"}}, QDB_NOT_FOUND, {}},
        {0x600C, {}, {}, QDB_BAD_STRING, {}, 0, 0, 4},
        {0x6010, {{9, 0xD010}}, {}, QDB_OK, {1}, LEAF_INT8},
        {0x6010, {{9, 0xD011}}, {}, QDB_NOT_FOUND, {}},
        {0x6010, {{9, 0x1D010}}, {}, QDB_NOT_FOUND, {}},
        {0x6010, {}, {}, QDB_BAD_SETTING, {}, 0, 9},
        {0x6012, {{12, 1}}, {}, QDB_OK, {8, 72}, LEAF_INT8},
        {0x6012, {{12, -5}}, {}, QDB_OK, {8, 72}, LEAF_INT8},
        {0x6012, {{12, 2147483647}}, {}, QDB_OK, {8, 72}},
        {0x6012, {{12, static_cast<int32_t>(0x80000000u)}}, {}, QDB_OK, {8, 72}},
        {0x6012, {{12, -1}}, {}, QDB_OK, {8, 72}},
        {0x6012, {{12, 0}}, {}, QDB_NOT_FOUND, {}},
        {0x6012, {}, {}, QDB_BAD_SETTING, {}, 0, 12},
        {0x6013, {{14, 1}}, {}, QDB_OK, {70, 75}, LEAF_INT8},
        {0x6013, {{14, 0}}, {}, QDB_NOT_FOUND, {}},
        {0x6013, {{14, 65537}}, {}, QDB_NOT_FOUND, {}},
        {0x6013, {}, {}, QDB_BAD_SETTING, {}, 0, 14},
        {0x6014, {{5, 28}}, {}, QDB_OK, {0, 1, 211, 1}, LEAF_UINT8},
        {0x6014, {{5, 32}}, {}, QDB_OK, {0, 1, 211, 1}, LEAF_UINT8},
        {0x6014, {{5, 94}}, {}, QDB_OK, {2, 0, 304, 9, 316, 3}, LEAF_INT16},
        {0x6014, {{5, 2}}, {}, QDB_OK, {1, 0, 304, 9}, LEAF_INT16},
        {0x6014, {{5, 30}}, {}, QDB_OK, {1, 0, 304, 9}, LEAF_INT16},
        {0x6014, {{5, 27}}, {}, QDB_OK, {0, 0}, LEAF_INT8},
        {0x6014, {{5, -1}}, {}, QDB_OK, {0, 0}, LEAF_INT8},
        {0x6014, {}, {}, QDB_BAD_SETTING, {}, 0, 5},
    });
}

} // namespace
} // namespace qdb::test
