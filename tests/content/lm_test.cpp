// LM family content: fixed keys and the records chosen by settings and
// strings, including the paths that leave an input unread.
#include "content_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qdb::test {
namespace {

// Default context size for the rows: settings 0 to 12 and strings 0 to 4, just enough for the
// highest indexes read below. The last two numbers of a row, where given, replace these counts, so
// that a row can show which inputs a key reads.
constexpr Shape kLM = {13, 5};

void CheckLM(const std::vector<Row> &rows) {
    CheckRows(QDB_AccessLMDataBase, rows, kLM);
}

constexpr uint32_t kLMKeys[] = {
    0x2001, 0x2002, 0x2004, 0x2007, 0x2009, 0x200A, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F,
    0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2016, 0x2017, 0x2018, 0x2019, 0x201A, 0x201B,
    0x201C, 0x201D, 0x201E, 0x201F, 0x2021, 0x2022, 0x202B, 0x202D, 0x202E, 0x202F, 0x2030,
    0x2031, 0x2033, 0x2034, 0x2035, 0x2036, 0x2037, 0x2039, 0x203B, 0x203D};

// Walks the whole range, so a key missing from the table and an unexpected extra key both fail.
TEST(LMContent, KeyTableHoldsExactlyTheLMKeys) {
    // Adding or removing a key means changing this count together with the list.
    static_assert(std::size(kLMKeys) == 42);
    std::set<uint32_t> expected(std::begin(kLMKeys), std::end(kLMKeys));
    Ctx c = BuildContext({}, {}, kLM.cValues, kLM.cStrings);
    for (uint32_t key = 0x2001; key <= 0x2FFF; ++key) {
        QDB_SIZE_ARG cb = 0;
        QDB_RESULT r = QDB_AccessLMDataBase(key, c.ctx(), 0, nullptr, &cb);
        // Any result other than QDB_NO_KEY counts as present. The context holds no chosen values,
        // so many keys may well answer with an error of their own, and that still proves the key
        // exists.
        EXPECT_EQ(r == QDB_NO_KEY, expected.count(key) == 0) << "key " << key;
    }
}

// Read with a context that has no settings and no strings.
TEST(LMContent, FixedKeysReadNothing) {
    // With no settings or strings to read, a key that touched one would give QDB_BAD_SETTING or
    // QDB_BAD_STRING, so QDB_OK proves the answer is fixed. The kinds follow the widest element:
    // 103 fits LEAF_INT8, 200 needs LEAF_UINT8, and a single 256 makes the whole of 0x2010
    // LEAF_INT16.
    CheckRows(
        QDB_AccessLMDataBase,
        std::vector<Row>{
            {0x2004, {}, {}, QDB_OK, {28805}, LEAF_INT16},
            {0x2007, {}, {}, QDB_OK, {0x000F00FF, 0x00FF0000, 0x0000FFFF, -1, -1}, LEAF_INT32},
            {0x200A, {}, {}, QDB_OK, {1}, LEAF_INT8},
            {0x200B, {}, {}, QDB_OK, {5011}, LEAF_INT16},
            {0x2010, {}, {}, QDB_OK, {1, 256, 256}, LEAF_INT16},
            {0x2011, {}, {}, QDB_OK, {1}, LEAF_INT8},
            {0x2014, {}, {}, QDB_OK, {0}, LEAF_INT8},
            {0x2016, {}, {}, QDB_OK, {0}, LEAF_INT8},
            {0x2017, {}, {}, QDB_OK, {0}, LEAF_INT8},
            {0x2018, {}, {}, QDB_OK, {103}, LEAF_INT8},
            {0x2019, {}, {}, QDB_OK, {200}, LEAF_UINT8},
            {0x201B, {}, {}, QDB_OK, {100}, LEAF_INT8},
            {0x201C, {}, {}, QDB_OK, {0}, LEAF_INT8},
            {0x201D, {}, {}, QDB_OK, {0}, LEAF_INT8},
            {0x201E, {}, {}, QDB_OK, {5026, 5458, 0, 0}, LEAF_INT16},
            {0x2021, {}, {}, QDB_OK, {1}, LEAF_INT8},
            {0x2022, {}, {}, QDB_OK, {8}, LEAF_INT8},
            {0x202E, {}, {}, QDB_OK, {2}, LEAF_INT8},
            {0x202F, {}, {}, QDB_OK, {1}, LEAF_INT8},
            {0x2033, {}, {}, QDB_OK, {5032, 5540, 0, 5544, 2, 0, 11}, LEAF_INT16},
            {0x2037, {}, {}, QDB_OK, {1}, LEAF_INT8},
            {0x203B, {}, {}, QDB_OK, {1}, LEAF_INT8},
            {0x203D, {}, {}, QDB_OK, {2}, LEAF_INT8},
        },
        Shape{0, 0});
    Ctx bare;
    for (auto [key, name] :
         {std::pair{0x201Au, u"veksb7k.dll"}, std::pair{0x202Bu, u"vekpm7k.dll"}}) {
        Answer a = Query(QDB_AccessLMDataBase, key, bare.ctx());
        EXPECT_EQ(a.result, QDB_OK);
        // Eleven characters and the terminator make 12 UTF-16 units, or 24 bytes.
        EXPECT_EQ(a.cbNeeded, 24u);
        // Building the string from a pointer drops the terminator, which is part of the stored
        // value, so it is added back.
        EXPECT_EQ(a.Text(), std::u16string(name) + u'\0');
    }
}

// String 1 decides first: "CL" gives {0}, "NO" goes on to string 4, and anything else gives the
// other record. Under "NO", an empty or null word and three known words give the normal record;
// the match is exact, so a lower-case letter or a trailing blank falls to {0}. A null string
// differs from a missing one: with four strings index 4 does not exist and the answer is
// QDB_BAD_STRING, with five it exists unset and the normal record comes back.
TEST(LMContent, OperationRecordByCodeAndWord) {
    const std::vector<int32_t> normal = {1, 5030, 5313, 0, 10101};
    const std::vector<int32_t> other = {1, 5028, 5317, 5313, 10101};
    CheckLM({
        {0x2001, {}, {{1, "CL"}, {4, "Cleaning"}}, QDB_OK, {0}, LEAF_INT8},
        {0x2001, {}, {{1, "NO"}, {4, ""}}, QDB_OK, normal, LEAF_INT16},
        {0x2001, {}, {{1, "NO"}, {4, nullptr}}, QDB_OK, normal},
        {0x2001, {}, {{1, "NO"}, {4, "Cleaning"}}, QDB_OK, normal},
        {0x2001, {}, {{1, "NO"}, {4, "RollerCleaning"}}, QDB_OK, normal},
        {0x2001, {}, {{1, "NO"}, {4, "TestPrint"}}, QDB_OK, normal},
        {0x2001, {}, {{1, "NO"}, {4, "ChangeHead"}}, QDB_OK, {0}, LEAF_INT8},
        {0x2001, {}, {{1, "NO"}, {4, "cleaning"}}, QDB_OK, {0}},
        {0x2001, {}, {{1, "NO"}, {4, "Cleaning "}}, QDB_OK, {0}},
        {0x2001, {}, {{1, "UK"}, {4, "Cleaning"}}, QDB_OK, other, LEAF_INT16},
        {0x2001, {}, {{1, ""}}, QDB_OK, other},
        // Context string 4 is read only for "NO".
        {0x2001, {}, {{1, "CL"}}, QDB_OK, {0}, 0, 0, 2},
        {0x2001, {}, {{1, "UK"}}, QDB_OK, other, 0, 0, 2},
        {0x2001, {}, {{1, "NO"}}, QDB_BAD_STRING, {}, 0, 0, 4},
        {0x2001, {}, {{1, "NO"}}, QDB_OK, normal, 0, 0, 5},
        {0x2001, {}, {{0, "CL"}}, QDB_BAD_STRING, {}, 0, 0, 1},
    });
}

// Setting 5 picks which group of setting 6 codes is accepted: 1 takes the 0x16 codes and ends the
// record in 4, 2 takes the 0x15 codes and ends it in 3. The low byte gives the middle value, so
// 0x1612 under 1 is {2, 3, 4} and 0x1512 under 2 is {2, 3, 3}. A code from the wrong group gives
// {0} with QDB_OK, not QDB_NOT_FOUND. Inputs are read in the order string 1, setting 5, setting 6,
// as the shortened contexts show.
TEST(LMContent, CartridgeRecordForCL) {
    CheckLM({
        {0x2002, {{5, 1}, {6, 0x1601}}, {{1, "CL"}}, QDB_OK, {2, 9, 4}, LEAF_INT8},
        {0x2002, {{5, 1}, {6, 0x1611}}, {{1, "CL"}}, QDB_OK, {2, 2, 4}},
        {0x2002, {{5, 1}, {6, 0x1612}}, {{1, "CL"}}, QDB_OK, {2, 3, 4}},
        {0x2002, {{5, 1}, {6, 0x1613}}, {{1, "CL"}}, QDB_OK, {2, 4, 4}},
        {0x2002, {{5, 1}, {6, 0x1501}}, {{1, "CL"}}, QDB_OK, {0}, LEAF_INT8},
        {0x2002, {{5, 2}, {6, 0x1501}}, {{1, "CL"}}, QDB_OK, {2, 9, 3}},
        {0x2002, {{5, 2}, {6, 0x1511}}, {{1, "CL"}}, QDB_OK, {2, 2, 3}},
        {0x2002, {{5, 2}, {6, 0x1512}}, {{1, "CL"}}, QDB_OK, {2, 3, 3}},
        {0x2002, {{5, 2}, {6, 0x1513}}, {{1, "CL"}}, QDB_OK, {2, 4, 3}},
        {0x2002, {{5, 2}, {6, 0x1601}}, {{1, "CL"}}, QDB_OK, {0}},
        {0x2002, {{5, 3}, {6, 0x1601}}, {{1, "CL"}}, QDB_OK, {0}},
        {0x2002, {{5, 1}, {6, 0x1601}}, {{1, "NO"}}, QDB_OK, {0}},
        // Setting 6 is not read for setting 5 = 3, no setting for other codes.
        {0x2002, {{5, 3}}, {{1, "CL"}}, QDB_OK, {0}, 0, 6},
        {0x2002, {{5, 1}}, {{1, "CL"}}, QDB_BAD_SETTING, {}, 0, 6},
        {0x2002, {}, {{1, "UK"}}, QDB_OK, {0}, 0, 0},
        {0x2002, {}, {{1, "CL"}}, QDB_BAD_SETTING, {}, 0, 5},
    });
}

// These keys differ in what happens without a match: 0x2009 and 0x202D answer 0, 0x200F answers 21
// even for a null string, and 0x200C gives QDB_NOT_FOUND. Whole strings are compared, so "Change"
// does not match "ChangeHead" and "cl" does not match "CL".
TEST(LMContent, StringSelectedKeys) {
    CheckLM({
        {0x2009, {}, {{0, "KX R700"}}, QDB_OK, {1}, LEAF_INT8},
        {0x2009, {}, {{0, "R720"}}, QDB_OK, {1}},
        {0x2009, {}, {{0, "R700"}}, QDB_OK, {0}, LEAF_INT8},
        {0x2009, {}, {{0, "KX R720"}}, QDB_OK, {0}},
        {0x2009, {}, {}, QDB_BAD_STRING, {}, 0, 0, 0},
        {0x200C,
         {},
         {{1, "CL"}},
         QDB_OK,
         {5017, 5408, 5409, 25038, 25039, 5425, 0, 0, 4, 0, 0, 9, 4, 3, 2},
         LEAF_INT16},
        {0x200C, {}, {{1, "NO"}}, QDB_NOT_FOUND, {}},
        {0x200C, {}, {{1, "cl"}}, QDB_NOT_FOUND, {}},
        {0x200F, {}, {{1, "CL"}}, QDB_OK, {1}, LEAF_INT8},
        {0x200F, {}, {{1, "NO"}}, QDB_OK, {23}, LEAF_INT8},
        {0x200F, {}, {{1, "UK"}}, QDB_OK, {22}, LEAF_INT8},
        {0x200F, {}, {{1, "XX"}}, QDB_OK, {21}, LEAF_INT8},
        {0x200F, {}, {{1, nullptr}}, QDB_OK, {21}, 0, 0, 2},
        {0x202D, {}, {{4, "ChangeHead"}}, QDB_OK, {1}, LEAF_INT8},
        {0x202D, {}, {{4, "ChangeTank"}}, QDB_OK, {1}},
        {0x202D, {}, {{4, "Cleaning"}}, QDB_OK, {1}},
        {0x202D, {}, {{4, "RollerCleaning"}}, QDB_OK, {1}},
        {0x202D, {}, {{4, "TestPrint"}}, QDB_OK, {1}},
        {0x202D, {}, {{4, ""}}, QDB_OK, {0}, LEAF_INT8},
        {0x202D, {}, {{4, "Change"}}, QDB_OK, {0}},
        {0x202D, {}, {}, QDB_BAD_STRING, {}, 0, 0, 4},
    });
}

TEST(LMContent, IdentifiersBySettingsSevenAndEight) {
    CheckLM({
        {0x200D, {{7, 1}}, {}, QDB_OK, {5443}, LEAF_INT16},
        {0x200D, {{7, 2}}, {}, QDB_OK, {5440}},
        {0x200D, {{7, 3}}, {}, QDB_OK, {5441}},
        {0x200D, {{7, 4}}, {}, QDB_OK, {5442}},
        {0x200D, {{7, 9}}, {}, QDB_OK, {5443}},
        {0x200D, {{7, 19}}, {}, QDB_OK, {5449}},
        {0x200D, {{7, 5}}, {}, QDB_NOT_FOUND, {}},
        {0x200D, {{7, 0}}, {}, QDB_NOT_FOUND, {}},
        {0x200D, {}, {}, QDB_BAD_SETTING, {}, 0, 7, 0},
    });
    // The two settings of a 0x200E query and the two-element record they should select.
    struct Pair {
        int32_t s7, s8, first, second;
    };
    std::vector<Row> rows;
    // For setting 7 = 2, 3, 4 and 9, going through setting 8 = 1, 3, 4 raises the first value by
    // one and lowers the second by one: 3 with 4 gives 25032 + 2 = 25034 and 5412 - 2 = 5410.
    // Setting 7 = 19 has one record for all three.
    for (Pair p : std::vector<Pair>{
             {2, 1, 25035, 5412},
             {2, 3, 25036, 5411},
             {2, 4, 25037, 5410},
             {3, 1, 25032, 5412},
             {3, 3, 25033, 5411},
             {3, 4, 25034, 5410},
             {4, 1, 25026, 5412},
             {4, 3, 25027, 5411},
             {4, 4, 25028, 5410},
             {9, 1, 25023, 5412},
             {9, 3, 25024, 5411},
             {9, 4, 25025, 5410},
             {19, 1, 25040, 5412},
             {19, 3, 25040, 5412},
             {19, 4, 25040, 5412},
         })
        rows.push_back(
            {0x200E, {{7, p.s7}, {8, p.s8}}, {}, QDB_OK, {p.first, p.second}, LEAF_INT16});
    // Setting 7 = 1 has no row here although 0x200D answers it. The 19 rows show that setting 8
    // must still be 1, 3 or 4 there, even though it does not change the record.
    for (int32_t s7 : {1, 2, 19})
        for (int32_t s8 : {0, 2, 5})
            rows.push_back({0x200E, {{7, s7}, {8, s8}}, {}, QDB_NOT_FOUND, {}});
    // Setting 8 is read only after setting 7 matched a row.
    rows.push_back({0x200E, {{7, 1}}, {}, QDB_NOT_FOUND, {}, 0, 8, 0});
    // Eight settings end at index 7. Value 1 in the row above fails before setting 8 is needed,
    // while 2 matches and then runs into the missing setting.
    rows.push_back({0x200E, {{7, 2}}, {}, QDB_BAD_SETTING, {}, 0, 8, 0});
    CheckLM(rows);
}

// The rows tell masked comparisons from whole ones. 0x2012 looks at the low byte, so 0x0B31 counts
// as 0x31; 0x2013 looks at the second byte, so 0x7F0B00 matches and 0x0B does not. 0x2039 masks
// setting 12 the same way, 0x301 giving 1, but 0x2036 compares all of setting 10: 81 + 256 is 337
// and gets the default 1.
TEST(LMContent, MaskedFlagsOfSettingTwo) {
    CheckLM({
        {0x2012, {{2, 0x31}}, {}, QDB_OK, {1}, LEAF_INT8},
        {0x2012, {{2, 0x0B31}}, {}, QDB_OK, {1}},
        {0x2012, {{2, 0x0B34}}, {}, QDB_OK, {0}, LEAF_INT8},
        {0x2013, {{2, 0x0B34}}, {}, QDB_OK, {1}, LEAF_INT8},
        {0x2013, {{2, 0x0B31}}, {}, QDB_OK, {1}},
        {0x2013, {{2, 0x7F0B00}}, {}, QDB_OK, {1}},
        {0x2013, {{2, 0x0A00}}, {}, QDB_OK, {0}, LEAF_INT8},
        {0x2013, {{2, 0x0B}}, {}, QDB_OK, {0}},
        {0x2012, {}, {}, QDB_BAD_SETTING, {}, 0, 2, 0},
        {0x2036, {{10, 81}}, {}, QDB_OK, {2}, LEAF_INT8},
        {0x2036, {{10, 80}}, {}, QDB_OK, {1}, LEAF_INT8},
        {0x2036, {{10, 81 + 256}}, {}, QDB_OK, {1}},
        {0x2039, {{12, 1}}, {}, QDB_OK, {1}, LEAF_INT8},
        {0x2039, {{12, 0x301}}, {}, QDB_OK, {1}},
        {0x2039, {{12, 2}}, {}, QDB_OK, {0}, LEAF_INT8},
        {0x2039, {}, {}, QDB_BAD_SETTING, {}, 0, 12, 0},
    });
}

TEST(LMContent, RecordByStringsTwoAndFourAndSecondByte) {
    const std::vector<int32_t> narrow = {1, 5027, 5513, 25120, 2};
    const std::vector<int32_t> wide = {1, 5027, 5512, 25121, 2};
    // A code without a record still answers QDB_OK with this single zero.
    const std::vector<int32_t> none = {0};
    std::vector<Row> rows;
    for (int32_t hi = 0; hi <= 0xF; ++hi) {
        // Five values belong to "GAL,N" and the rest to "GAL,W", except 0xE, which gives neither a
        // record. No value gives both.
        bool isNarrow = hi == 0x3 || hi == 0x4 || hi == 0x8 || hi == 0xB || hi == 0xF;
        bool isWide = !isNarrow && hi != 0xE;
        // The value under test goes into the second byte over a constant low byte: 0xB becomes
        // 0x0B34.
        int32_t s2 = hi << 8 | 0x34;
        rows.push_back({0x201F,
                        {{2, s2}},
                        {{2, "GAL,N"}, {4, ""}},
                        QDB_OK,
                        isNarrow ? narrow : none,
                        isNarrow ? LEAF_INT16 : LEAF_INT8});
        rows.push_back({0x201F,
                        {{2, s2}},
                        {{2, "GAL,W"}, {4, ""}},
                        QDB_OK,
                        isWide ? wide : none,
                        isWide ? LEAF_INT16 : LEAF_INT8});
    }
    // Only the second byte of setting 2 counts.
    rows.push_back({0x201F, {{2, 0x12340B00}}, {{2, "GAL,N"}, {4, nullptr}}, QDB_OK, narrow});
    // With an empty word 0x0E00 would give {0}; the word "TestPrint" yields the wide record
    // whatever setting 2 holds.
    rows.push_back(
        {0x201F, {{2, 0x0E00}}, {{2, "GAL,W"}, {4, "TestPrint"}}, QDB_OK, wide, LEAF_INT16});
    // Setting 2 is not read for a non-empty operation word or another code;
    // context string 4 is not read for another code.
    rows.push_back({0x201F, {}, {{2, "GAL,W"}, {4, "TestPrint"}}, QDB_OK, wide, 0, 0});
    // The same word does nothing for "GAL,N", so this shortcut belongs to "GAL,W".
    rows.push_back({0x201F, {}, {{2, "GAL,N"}, {4, "TestPrint"}}, QDB_OK, {0}, 0, 0});
    rows.push_back({0x201F, {}, {{2, "GAL,W"}, {4, "Cleaning"}}, QDB_OK, {0}, 0, 0});
    rows.push_back({0x201F, {}, {{2, "GAL,X"}}, QDB_OK, {0}, 0, 0, 3});
    // Two settings end at index 1. The empty word makes setting 2 necessary, so its absence is now
    // an error.
    rows.push_back({0x201F, {}, {{2, "GAL,W"}, {4, ""}}, QDB_BAD_SETTING, {}, 0, 2});
    // Three strings end at index 2. Unlike "GAL,X" above, this code goes on to string 4 and fails.
    rows.push_back({0x201F, {}, {{2, "GAL,N"}}, QDB_BAD_STRING, {}, 0, 0, 3});
    CheckLM(rows);
}

// For 0x2030, bits 16 to 19 of setting 0 may be 0, 1 or 2, and the low 16 bits of setting 2 must
// be 0x0034: 0x7FFF0034 passes, 0x0134 does not. 0x2031 tests the second byte and has no default,
// so 0x0C00 is QDB_NOT_FOUND. 0x2035 ignores bit 6 of setting 11, so 0x41 selects the record for
// 0x01.
TEST(LMContent, RecordByStatusBitsOfSettingsZeroAndTwo) {
    CheckLM({
        {0x2030, {{0, 0x00000}, {2, 0x0034}}, {}, QDB_OK, {120}, LEAF_INT8},
        {0x2030, {{0, 0x10005}, {2, 0x0034}}, {}, QDB_OK, {120}},
        {0x2030, {{0, 0x20000}, {2, 0x7FFF0034}}, {}, QDB_OK, {120}},
        {0x2030, {{0, 0x10005}, {2, 0x0134}}, {}, QDB_OK, {0}, LEAF_INT8},
        {0x2030, {{0, 0x30000}, {2, 0x0034}}, {}, QDB_OK, {0}, LEAF_INT8},
        // Setting 2 is read only when bits 16 to 19 of setting 0 match.
        {0x2030, {{0, 0x30000}}, {}, QDB_OK, {0}, 0, 1},
        {0x2030, {{0, 0x10005}}, {}, QDB_BAD_SETTING, {}, 0, 1},
        {0x2031,
         {{2, 0x0B00}},
         {},
         QDB_OK,
         {5031, 5520, 5521, 2, 10001, 2, 25100, 25120, 5522, 5523, 25101, 25102, 5524, 5525},
         LEAF_INT16},
        {0x2031,
         {{2, 0x0BFF}},
         {},
         QDB_OK,
         {5031, 5520, 5521, 2, 10001, 2, 25100, 25120, 5522, 5523, 25101, 25102, 5524, 5525}},
        {0x2031, {{2, 0x0C00}}, {}, QDB_NOT_FOUND, {}},
        {0x2035, {{11, 0x00}}, {}, QDB_OK, {5033, 5571, 0, 0, 0, 0, 0}, LEAF_INT16},
        {0x2035, {{11, 0x41}}, {}, QDB_OK, {5033, 5570, 0, 0, 0, 0, 0}},
        {0x2035, {{11, 0x10}}, {}, QDB_OK, {5033, 5572, 0, 0, 0, 0, 0}},
        {0x2035, {{11, 0x11}}, {}, QDB_OK, {5033, 5573, 0, 0, 0, 0, 0}},
        {0x2035, {{11, 0x02}}, {}, QDB_OK, {0}, LEAF_INT8},
        {0x2035, {}, {}, QDB_BAD_SETTING, {}, 0, 11, 0},
    });
}

// The 72-element record of key 0x2034, from its rule: three pairs, then
// eleven groups (pair, 2, K, P + r - 1, T).
std::vector<int32_t> PatternRecord(int32_t v, int32_t p) {
    // The three opening pairs are also the source of the first two values in each group below; v
    // is the only one that varies.
    std::vector<int32_t> rec = {5541, 5550, 5542, v, 5543, 5555};
    for (int32_t r = 1; r <= 11; ++r) {
        size_t pair = r <= 3 ? 0 : r <= 8 ? 1 : 2;
        int32_t k = r <= 3 ? 25100 : r <= 8 ? 25101 : 25103;
        int32_t t = (r == 1 || r == 11) ? 1500 : 500;
        // The braces copy the pair out of rec before insert grows it. For r = 4 the group is 5542,
        // v, 2, 25101, p + 3, 500. Eleven groups of six after the opening six make 72 values.
        rec.insert(rec.end(), {rec[2 * pair], rec[2 * pair + 1], 2, k, p + r - 1, t});
    }
    return rec;
}

TEST(LMContent, PatternRecordFollowsItsRule) {
    // The setting 11 value and the two parameters of PatternRecord it should lead to.
    struct Variant {
        int32_t s11, v, p;
    };
    std::vector<Row> rows;
    // In the order 0x01, 0x00, 0x10, 0x11, v rises by 1 and p by 30. The blocks of eleven numbers
    // from p to p + 10 therefore do not overlap.
    for (Variant x : {Variant{0x00, 5552, 25170}, Variant{0x01, 5551, 25140},
                      Variant{0x10, 5553, 25200}, Variant{0x11, 5554, 25230}}) {
        rows.push_back(
            {0x2034, {{2, 0x34}, {11, x.s11}}, {}, QDB_OK, PatternRecord(x.v, x.p), LEAF_INT16});
        // Bits outside the masks must not matter: 0x5634 & 0xFF is 0x34, and for 0x11 the extra
        // bit gives 0x51, which & 0x3F is 0x11 again.
        rows.push_back(
            {0x2034, {{2, 0x5634}, {11, x.s11 | 0x40}}, {}, QDB_OK, PatternRecord(x.v, x.p)});
    }
    rows.push_back({0x2034, {{2, 0x34}, {11, 0x02}}, {}, QDB_OK, {0}, LEAF_INT8});
    rows.push_back({0x2034, {{2, 0x35}, {11, 0x00}}, {}, QDB_OK, {0}, LEAF_INT8});
    // Setting 11 is read only for setting 2 & 0xFF = 0x34.
    rows.push_back({0x2034, {{2, 0x35}}, {}, QDB_OK, {0}, 0, 3});
    // Three settings end at index 2, so setting 11 is missing; the row above does not get that
    // far.
    rows.push_back({0x2034, {{2, 0x34}}, {}, QDB_BAD_SETTING, {}, 0, 3});
    CheckLM(rows);

    // The record as the tables describe it for setting 11 & 0x3F = 0x00.
    std::vector<int32_t> rec = PatternRecord(5552, 25170);
    // The rows above take their expected values from PatternRecord, so the literals below check
    // the helper itself. The slices need the full length, hence the fatal check.
    ASSERT_EQ(rec.size(), 72u);
    // The opening six values and the groups r = 1 and r = 2, where the last value changes from
    // 1500 to 500.
    EXPECT_EQ(std::vector<int32_t>(rec.begin(), rec.begin() + 18),
              (std::vector<int32_t>{5541, 5550, 5542, 5552, 5543, 5555, 5541, 5550, 2, 25100, 25170,
                                    1500, 5541, 5550, 2, 25100, 25171, 500}));
    // The last group, r = 11: 25170 + 10 = 25180, with 1500 again at the end.
    EXPECT_EQ(std::vector<int32_t>(rec.end() - 6, rec.end()),
              (std::vector<int32_t>{5543, 5555, 2, 25103, 25180, 1500}));
}

} // namespace
} // namespace qdb::test
