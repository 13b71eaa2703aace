// Mnt family content: the function and procedure tables, the command
// pieces, the registration patterns and the small keys.
#include "content_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qdb::test {
namespace {

// One setting and no strings; setting 0 is the one input these tests supply.
constexpr Shape kMnt = {1, 0};

// Checks both directions over the whole range, so a lost key and a stray one both fail. Keys that
// need a particular setting value may answer with another error and still count as present.
TEST(MntContent, KeyTableHoldsExactlyTheMntKeys) {
    const std::set<uint32_t> expected = {0x3001, 0x3002, 0x3003, 0x3004, 0x3006, 0x3007, 0x3008,
                                         0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x3010};
    Ctx c(1);
    for (uint32_t key = 0x3001; key <= 0x3FFF; ++key) {
        QDB_SIZE_ARG cb = 0;
        QDB_RESULT r = QDB_AccessMntDataBase(key, c.ctx(), 0, nullptr, &cb);
        EXPECT_EQ(r == QDB_NO_KEY, expected.count(key) == 0) << "key " << key;
    }
}

// The empty context separates fixed keys from those that read setting 0, which answer
// QDB_BAD_SETTING. The last rows for 0x300E restore one setting with their closing count: 1
// selects the record, while 0 and 2 give QDB_NOT_FOUND because the setting exists but matches
// nothing.
TEST(MntContent, SmallKeysNeedNoSettings) {
    CheckRows(QDB_AccessMntDataBase,
              std::vector<Row>{
                  {0x3002, {}, {}, QDB_OK, {10}, LEAF_INT8},
                  {0x3004, {}, {}, QDB_OK, {3}, LEAF_INT8},
                  {0x3006, {}, {}, QDB_OK, {0}, LEAF_INT8},
                  {0x3007, {}, {}, QDB_OK, {0, 1, 10, 30, 60}, LEAF_INT8},
                  {0x3008, {}, {}, QDB_OK, {0}, LEAF_INT8},
                  {0x3009, {}, {}, QDB_OK, {16842, 1203, 1204, 2, 1402, 1}, LEAF_INT16},
                  {0x300A, {}, {}, QDB_OK, {6}, LEAF_INT8},
                  {0x300D, {}, {}, QDB_OK, {16}, LEAF_INT8},
                  {0x3010, {}, {}, QDB_OK, {5, 3, 1451}, LEAF_INT16},
                  {0x300B, {}, {}, QDB_BAD_SETTING, {}},
                  {0x300C, {}, {}, QDB_BAD_SETTING, {}},
                  {0x300E, {}, {}, QDB_BAD_SETTING, {}},
                  {0x300E, {{0, 1}}, {}, QDB_OK, {13763, 1205, 1201, 128, 180, 12}, LEAF_INT16, 1},
                  {0x300E, {{0, 0}}, {}, QDB_NOT_FOUND, {}, 0, 1},
                  {0x300E, {{0, 2}}, {}, QDB_NOT_FOUND, {}, 0, 1},
              },
              Shape{0, 0});
}

TEST(MntContent, FunctionTable) {
    const std::vector<int32_t> expected = {
        0,  16801, 2201, 2202, 2201, 16821, 501, 1, 1, 100,  //
        1,  16802, 2204, 2205, 2204, 16822, 502, 1, 1, 200,  //
        2,  16805, 2213, 2214, 2213, 16825, 505, 1, 1, 500,  //
        6,  16809, 2225, 2226, 2227, 16829, 509, 1, 2, 900,  //
        7,  16810, 2228, 2229, 2230, 16830, 510, 1, 1, 1000, //
        8,  16811, 2231, 2232, 2233, 16831, 511, 1, 1, 1100, //
        10, 16812, 2234, 2235, 2236, 16832, 512, 1, 1, 1200,
    };
    // Seven records of ten values come back as one flat array. The last value of each record is
    // also a procedure number in 0x3003, so the two tables have to change together.
    CheckRows(QDB_AccessMntDataBase,
              std::vector<Row>{{0x3001, {}, {}, QDB_OK, expected, LEAF_INT16}}, Shape{0, 0});
    // The rule the records are built by.
    for (size_t r = 0; r < 7; ++r) {
        // Record r starts at 10 * r. For the first one, 16801 + 20 = 16821 and 16801 - 16300 =
        // 501. This checks the literals above, not the engine, and catches a mistyped row.
        const int32_t *rec = &expected[10 * r];
        EXPECT_EQ(rec[5], rec[1] + 20) << "record " << r;
        EXPECT_EQ(rec[6], rec[1] - 16300) << "record " << r;
    }
}

// The procedure table written as procedures: the instructions after the
// opening (1, n, 0), the closing (999, 0, 0) included.
TEST(MntContent, ProcedureTable) {
    // The opening is left out of body because it can be built from the number; the closing stays
    // in.
    struct Procedure {
        int32_t number;
        std::vector<int32_t> body;
    };
    const std::vector<Procedure> procedures = {
        {100, {10, 1, 0, 5, 0, 9999, 13, 3, 6, 3, 16901, 2, 999, 0, 0}},
        {200, {2, 200, 1, 13, 3, 6, 3, 16901, 2, 999, 0, 0}},
        {500, {3, 16921, 18, 5, 0, 9999, 2, 500, 1, 13, 3, 6, 3, 16901, 2, 999, 0, 0}},
        {900, {3, 16941, 18, 5, 0, 9999, 2, 900, 0, 999, 0, 0}},
        {1000, {8, 0, 0, 999, 0, 0}},
        {1100, {3, 16964, 18, 5, 0, 9999, 2, 1101, 1, 13,    3, 6,  3, 16901, 2,   3, 16951, 35, 5,
                0, 1101,  12, 1, 0, 5,    0, 9999, 3, 16961, 1, 14, 0, 0,     999, 0, 0}},
        {1101, {3, 16952, 2, 999, 0, 0}},
        {1200, {4, 3, 1, 5, 1201, 0, 9, 1, 0, 999, 0, 0}},
        {1201, {9, 1, 0, 999, 0, 0}},
        {9901, {13, 0, 1, 5, 9999, 0, 3, 15951, 4, 999, 0, 0}},
        {9999, {999, 0, 0}},
    };
    // Rebuilds the flat array the key stores. Procedure 9999, for example, becomes 1, 9999, 0,
    // 999, 0, 0.
    std::vector<int32_t> expected;
    for (const Procedure &p : procedures) {
        expected.insert(expected.end(), {1, p.number, 0});
        expected.insert(expected.end(), p.body.begin(), p.body.end());
    }
    // Three zeros end the table after the last procedure.
    expected.insert(expected.end(), {0, 0, 0});
    // Eleven openings of 3, bodies of 138 values together and the final 3 make 174. A wrong count
    // stops the test before the query.
    ASSERT_EQ(expected.size(), 174u);
    CheckRows(QDB_AccessMntDataBase,
              std::vector<Row>{{0x3003, {}, {}, QDB_OK, expected, LEAF_INT16}}, Shape{0, 0});
}

TEST(MntContent, CommandPiecesByNumber) {
    struct Piece {
        int32_t number;
        // Held as raw bytes without a terminator, since the stored pieces have none; the size
        // check below relies on that.
        std::string bytes;
    };
    // The first piece contains zero bytes, so its length of 16 is given explicitly. Without it the
    // string would end after four bytes.
    const std::vector<Piece> pieces = {
        {1, std::string("\x1b[K\x02\x00\x00\x1fKXLSTART\n", 16)},
        {2, "\nKXLEND\n"},
        {11, "ControlMode=Common"},
        {21, "SetTime="},
        {101, "@Cleaning=1ALL"},
        {102, "@Cleaning=1K"},
        {103, "@Cleaning=1CMY"},
        {200, "@Cleaning=2ALL"},
        {500, "@TestPrint=NozzleCheck"},
        {900, "@PowerOff"},
        {1001, "AutoPowerOn="},
        {1002, "AutoPowerOff="},
        {1101, "@TestPrint=Regi1"},
        {1121, "SetRegistration=X1200A"},
        {1122, "SetRegistration=X1200B"},
        {1123, "SetRegistration=X1200C"},
        {1124, "SetRegistration=X1200D"},
        {1131, "SetRegistration=X1200F"},
        {1132, "SetRegistration=X1200G"},
        {1133, "SetRegistration=X1200E"},
        {1203, "SelectParallel=ECP"},
        {1204, "SelectParallel=Nibble"},
        {1701, "DryLevel=1"},
        {1702, "DryLevel=2"},
        {1703, "DryLevel=3"},
        {1704, "DryLevel=4"},
        {1705, "DryLevel=5"},
    };
    for (const Piece &p : pieces) {
        SCOPED_TRACE("command " + std::to_string(p.number));
        Ctx c(1);
        c.Set(0, p.number);
        Answer a = Query(QDB_AccessMntDataBase, 0x300B, c.ctx());
        EXPECT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.cbNeeded, p.bytes.size());
        EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), p.bytes);
        DB_NODE leaf{};
        // The answer from Query does not tell the leaf kind, so the key is looked up again through
        // the engine with the same context.
        ASSERT_EQ(LookupKey(BuiltinImage(), 0x300B, c.ctx(), &leaf), QDB_OK);
        EXPECT_EQ(NodeKindOf(leaf), LEAF_BYTES);
    }
    // Procedure numbers and neighbours of commands are not commands.
    for (int32_t number : {0, 3, 12, 100, 104, 1000, 1100, 1125, 1134, 1200, 1201, 1700, 1706}) {
        // Numbers such as 100, 1000 and 1201 name procedures in 0x3003 but have no command piece.
        // 200, 500, 900 and 1101 are in both tables and are therefore not tried here. The size
        // call must already report QDB_NOT_FOUND.
        Ctx c(1);
        c.Set(0, number);
        EXPECT_EQ(Query(QDB_AccessMntDataBase, 0x300B, c.ctx()).sizeResult, QDB_NOT_FOUND)
            << "number " << number;
    }
}

// Seven records of 16 values, stored as LEAF_INT32 because entries such as 0xFF00FF do not fit 16
// bits. Column 7 holds command numbers that 0x300B also answers.
TEST(MntContent, RegistrationPatterns) {
    const std::vector<int32_t> expected = {
        13118, 13119, 13105, 13117, 0, -3, 7, 1121, 1207, -35, -30, -7, 0, 20, 4, 0x000000, //
        13122, 13123, 13121, 0,     0, -3, 7, 1122, 1207, 0,   -30, -7, 0, 20, 4, 0x00FFFF, //
        13126, 13127, 13125, 0,     0, -3, 7, 1123, 1207, 35,  -30, -7, 0, 20, 4, 0xFF00FF, //
        13142, 13143, 13107, 13141, 0, -5, 5, 1131, 1208, -35, 40,  -7, 0, 20, 4, 0x808080, //
        13146, 13147, 13145, 0,     0, -5, 5, 1132, 1208, 0,   40,  -7, 0, 20, 4, 0x00FFFF, //
        13150, 13151, 13149, 0,     0, -5, 5, 1133, 1208, 35,  40,  -7, 0, 20, 4, 0x808080, //
        0,     13127, 0,     0,     0, 0,  0, 1124, 0,    0,   0,   0,  0, 0,  0, 0x000000,
    };
    CheckRows(QDB_AccessMntDataBase,
              std::vector<Row>{
                  {0x300C, {{0, 1}}, {}, QDB_OK, expected, LEAF_INT32},
                  {0x300C, {{0, 0}}, {}, QDB_NOT_FOUND, {}},
                  {0x300C, {{0, 2}}, {}, QDB_NOT_FOUND, {}},
              },
              kMnt);
    // The pairs of columns 6 and 7 follow the command group; columns 10 and
    // 11 place the first six records on a 3 by 2 grid.
    for (size_t r = 0; r < 6; ++r) {
        // The seventh record is mostly zeros and does not follow the grid, so the loop stops at
        // six.
        const int32_t *rec = &expected[16 * r];
        bool first = rec[7] >= 1121 && rec[7] <= 1123;
        EXPECT_EQ(rec[5], first ? -3 : -5) << "record " << r;
        EXPECT_EQ(rec[6], first ? 7 : 5) << "record " << r;
        // The remainder is made signed before the arithmetic, as the left column is negative.
        // Record 5 gives -35 + 70 = 35, the right column.
        EXPECT_EQ(rec[9], -35 + 35 * static_cast<int32_t>(r % 3)) << "record " << r;
        EXPECT_EQ(rec[10], r < 3 ? -30 : 40) << "record " << r;
    }

    Ctx c(1);
    c.Set(0, 1);
    // 7 records * 16 values * 4 bytes = 448, so this buffer is one byte short. The call must
    // refuse it and still report the full size.
    std::vector<uint8_t> buf(447);
    QDB_SIZE_ARG cb = 0;
    EXPECT_EQ(QDB_AccessMntDataBase(0x300C, c.ctx(), 447, buf.data(), &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 448u);
}

} // namespace
} // namespace qdb::test
