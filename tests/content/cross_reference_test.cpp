// Numbers that one key's answer carries and another key must know: checked
// by asking both keys through the exported functions.
#include "content_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qdb::test {
namespace {

// Asks with a context of one setting. A key that does not answer yields an empty vector, so a
// caller that indexes the result asserts its size first.
std::vector<int32_t> AskWithSetting0(AccessFn fn, uint32_t key, int32_t setting0) {
    Ctx c(1);
    c.Set(0, setting0);
    return AnswerInts(fn, key, c);
}

bool IsMntCommand(int32_t number) {
    Ctx c(1);
    c.Set(0, number);
    return Query(QDB_AccessMntDataBase, 0x300B, c.ctx()).result == QDB_OK;
}

// The bytes are taken over one for one, so a comparison with a literal also checks that the answer
// carries no terminating zero.
std::string MntCommand(int32_t number) {
    Ctx c(1);
    c.Set(0, number);
    Answer a = Query(QDB_AccessMntDataBase, 0x300B, c.ctx());
    return std::string(a.bytes.begin(), a.bytes.end());
}

bool IsRootItem(int32_t item) {
    Ctx c(1);
    c.Set(0, item);
    return Query(QDB_AccessRootDataBase, 0x0008, c.ctx()).result == QDB_OK;
}

// Unlike the command text, this text keeps its terminating zero, so expected names need u'\0'
// appended.
std::u16string RootItemName(int32_t item) {
    Ctx c(1);
    c.Set(0, item);
    return Query(QDB_AccessRootDataBase, 0x0008, c.ctx()).Text();
}

// One triple of the 0x3003 table. Op 1 opens procedure a, op 999 closes the open one, op 2 names a
// command in a, and op 5 names procedures in a and b, where 0 stands for none.
struct Instruction {
    int32_t op, a, b;
};

// The procedures of key 0x3003 by number, each with its instructions after
// the opening one.
std::map<int32_t, std::vector<Instruction>> MntProcedures() {
    std::vector<int32_t> table = AskWithSetting0(QDB_AccessMntDataBase, 0x3003, 0);
    std::map<int32_t, std::vector<Instruction>> procedures;
    // Null while no procedure is open. The pointer stays good as procedures are added, because
    // std::map does not move its elements on insertion.
    std::vector<Instruction> *current = nullptr;
    // Written as i + 2 < size so that an empty table ends the loop at once and an incomplete last
    // triple is not read: with 7 elements, only the triples at 0 and 3 are taken.
    for (size_t i = 0; i + 2 < table.size(); i += 3) {
        Instruction in{table[i], table[i + 1], table[i + 2]};
        if (in.op == 1) {
            // Counted before operator[] creates the entry. A number opened twice fails here, but
            // the walk goes on and appends to the same body.
            EXPECT_EQ(procedures.count(in.a), 0u) << "procedure " << in.a << " opened twice";
            current = &procedures[in.a];
        } else if (current) {
            current->push_back(in);
            // The closing triple is stored before the procedure ends, which lets a test recognise
            // a closed body by its last op. Triples between a close and the next opening are
            // dropped.
            if (in.op == 999) current = nullptr;
        }
    }
    return procedures;
}

TEST(CrossReference, FunctionsRunExistingProcedures) {
    std::map<int32_t, std::vector<Instruction>> procedures = MntProcedures();
    ASSERT_EQ(procedures.size(), 11u);
    for (const auto &[number, body] : procedures) {
        // An assertion rather than an expectation, since back() on an empty body would be
        // undefined.
        ASSERT_FALSE(body.empty()) << number;
        EXPECT_EQ(body.back().op, 999) << "procedure " << number << " is closed";
    }
    std::vector<int32_t> functions = AskWithSetting0(QDB_AccessMntDataBase, 0x3001, 0);
    // Seven records of ten elements. The last element of each is the procedure number, at index 9
    // for record 0 and 69 for record 6.
    ASSERT_EQ(functions.size(), 70u);
    for (size_t r = 0; r < 7; ++r)
        EXPECT_EQ(procedures.count(functions[10 * r + 9]), 1u) << "function record " << r;
}

TEST(CrossReference, ProcedureOperandsNameCommandsAndProcedures) {
    std::map<int32_t, std::vector<Instruction>> procedures = MntProcedures();
    std::set<int32_t> commandsCalled, proceduresCalled;
    for (const auto &[number, body] : procedures) {
        for (const Instruction &in : body) {
            if (in.op == 2) {
                EXPECT_TRUE(IsMntCommand(in.a)) << "procedure " << number << " command " << in.a;
                commandsCalled.insert(in.a);
            }
            if (in.op == 5) {
                for (int32_t operand : {in.a, in.b}) {
                    // Zero is accepted as an absent operand and kept out of the set of called
                    // procedures.
                    EXPECT_TRUE(operand == 0 || procedures.count(operand) == 1)
                        << "procedure " << number << " calls " << operand;
                    if (operand != 0) proceduresCalled.insert(operand);
                }
            }
        }
    }
    // The sets are compared exactly, so the test also fails when a procedure starts or stops using
    // a command, even if the new number is a valid one.
    EXPECT_EQ(commandsCalled, (std::set<int32_t>{200, 500, 900, 1101}));
    EXPECT_EQ(proceduresCalled, (std::set<int32_t>{1101, 1201, 9999}));
    EXPECT_EQ(MntCommand(1101), "@TestPrint=Regi1");
}

TEST(CrossReference, MntListsNameCommands) {
    std::vector<int32_t> ports = AskWithSetting0(QDB_AccessMntDataBase, 0x3009, 0);
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(MntCommand(ports[1]), "SelectParallel=ECP");
    EXPECT_EQ(MntCommand(ports[2]), "SelectParallel=Nibble");

    std::vector<int32_t> patterns = AskWithSetting0(QDB_AccessMntDataBase, 0x300C, 1);
    // Seven records of sixteen elements, with the command number at offset 7: index 7 for record
    // 0, 103 for record 6.
    ASSERT_EQ(patterns.size(), 112u);
    for (size_t r = 0; r < 7; ++r) {
        int32_t command = patterns[16 * r + 7];
        EXPECT_TRUE(IsMntCommand(command)) << "pattern " << r;
        // With start position 0, rfind can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(MntCommand(command).rfind("SetRegistration=X1200", 0), 0u) << "pattern " << r;
    }
}

TEST(CrossReference, SMItemNumbersHaveRootNames) {
    std::vector<int32_t> items = AskWithSetting0(QDB_AccessSMDataBase, 0x600F, 0);
    ASSERT_FALSE(items.empty());
    // The first element counts the items after it, so n items make n + 1 elements and the item
    // loop starts at 1.
    ASSERT_EQ(static_cast<size_t>(items[0]) + 1, items.size());
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_TRUE(IsRootItem(items[i])) << "0x600F item " << items[i];
    EXPECT_EQ(RootItemName(items[1]), std::u16string(u"VekSLM_DSC") + u'\0');
    EXPECT_EQ(RootItemName(items[21]), std::u16string(u"VekSLM_StatusInfo") + u'\0');

    // Key 0x6014: two counts, then as many (item, number) pairs as their sum.
    for (int32_t status : {2, 28, 30, 32, 94, 27}) {
        Ctx c(6);
        c.Set(5, status);
        std::vector<int32_t> answer = AnswerInts(QDB_AccessSMDataBase, 0x6014, c);
        ASSERT_GE(answer.size(), 2u);
        size_t pairs = static_cast<size_t>(answer[0]) + static_cast<size_t>(answer[1]);
        // Counts of 2 and 1, for example, mean 3 pairs and 8 elements. The items then sit at
        // indexes 2, 4 and 6; the number beside each is not checked.
        ASSERT_EQ(answer.size(), 2 + 2 * pairs) << "status " << status;
        for (size_t p = 0; p < pairs; ++p)
            EXPECT_TRUE(IsRootItem(answer[2 + 2 * p])) << "status " << status;
    }
}

Ctx LMContext() {
    return BuildContext({}, {}, 13, 5);
}
// Sized for the highest indexes the SM tests set: setting 14 and string 5.
Ctx SMContext() {
    return BuildContext({}, {}, 15, 6);
}

// The context is taken by value so that a temporary can be passed, as AnswerInts needs a
// modifiable lvalue.
std::vector<int32_t> AskLM(uint32_t key, Ctx c) {
    return AnswerInts(QDB_AccessLMDataBase, key, c);
}

// The LM identifiers that key 0x6006 tells apart, read from the LM records
// that carry them, each answered by key 0x6006.
TEST(CrossReference, LMIdentifiersAreSMStatusCases) {
    Ctx c2001no = LMContext();
    c2001no.Str(1, "NO");
    Ctx c2001uk = LMContext();
    c2001uk.Str(1, "UK");
    Ctx c201f = LMContext();
    c201f.Str(2, "GAL,W").Str(4, "TestPrint");
    Ctx c2031 = LMContext();
    c2031.Set(2, 0x0B00);
    // The identifier is the first or second element depending on the key. at() throws when a key
    // does not answer, so the test fails instead of reading past an empty vector.
    std::vector<int32_t> ids = {
        AskLM(0x200B, LMContext()).at(0), AskLM(0x201E, LMContext()).at(0),
        AskLM(0x201F, c201f).at(1),       AskLM(0x2001, c2001uk).at(1),
        AskLM(0x2001, c2001no).at(1),     AskLM(0x2031, c2031).at(0),
        AskLM(0x2033, LMContext()).at(0),
    };
    EXPECT_EQ(ids, (std::vector<int32_t>{5011, 5026, 5027, 5028, 5030, 5031, 5032}));
    for (int32_t id : ids) {
        Ctx sm = SMContext();
        sm.Set(2, id).Set(3, 5512);
        EXPECT_EQ(Query(QDB_AccessSMDataBase, 0x6006, sm.ctx()).result, QDB_OK) << "id " << id;
    }
}

// Key 0x201F's third element (5512 for "GAL,W", 5513 for "GAL,N") selects
// key 0x6006's record for its second element (5027).
TEST(CrossReference, LMGalRecordsSelectSMStatus) {
    for (const char *gal : {"GAL,W", "GAL,N"}) {
        Ctx lm = LMContext();
        // String 2 and setting 2 are changed together: "GAL,W" is asked with 0x0000 and "GAL,N"
        // with 0x0300.
        lm.Str(2, gal).Str(4, "").Set(2, std::string(gal) == "GAL,W" ? 0x0000 : 0x0300);
        std::vector<int32_t> rec = AskLM(0x201F, lm);
        ASSERT_EQ(rec.size(), 5u) << gal;
        Ctx sm = SMContext();
        sm.Set(2, rec[1]).Set(3, rec[2]);
        std::vector<int32_t> status = AnswerInts(QDB_AccessSMDataBase, 0x6006, sm);
        ASSERT_EQ(status.size(), 4u) << gal;
        EXPECT_EQ(status[0], rec[2] == 5512 ? 15 : 16) << gal;
    }
}

// The same n goes to key 0x200D as setting 7 and to key 0x6009 as setting 6. The identifier must
// match for each setting 7 value tried there, so it depends on n alone among them.
TEST(CrossReference, LMSetting7IdentifierIsElement5OfSMRecord) {
    for (int32_t n = 1; n <= 4; ++n) {
        Ctx lm = LMContext();
        lm.Set(7, n);
        std::vector<int32_t> id = AskLM(0x200D, lm);
        ASSERT_EQ(id.size(), 1u);
        for (int32_t s7 : {1, 3, 4}) {
            Ctx sm = SMContext();
            sm.Set(6, n).Set(7, s7);
            std::vector<int32_t> rec = AnswerInts(QDB_AccessSMDataBase, 0x6009, sm);
            ASSERT_EQ(rec.size(), 7u);
            EXPECT_EQ(rec[4], id[0]) << "setting 6 = " << n << ", setting 7 = " << s7;
        }
    }
}

// Elements 7 to 10 of key 0x6007 are setting 6 values that key 0x6009 knows.
TEST(CrossReference, SMRecordNamesSetting6Values) {
    for (const char *code : {"CL", "NO", "UK"}) {
        Ctx c = SMContext();
        c.Str(1, code);
        std::vector<int32_t> rec = AnswerInts(QDB_AccessSMDataBase, 0x6007, c);
        ASSERT_EQ(rec.size(), 11u) << code;
        // Indexes 6 to 9 are elements 7 to 10 counted from one, hence the i + 1 in the message.
        for (size_t i = 6; i < 10; ++i) {
            Ctx s = SMContext();
            s.Set(6, rec[i]).Set(7, 1);
            EXPECT_EQ(Query(QDB_AccessSMDataBase, 0x6009, s.ctx()).result, QDB_OK)
                << code << " element " << i + 1;
        }
    }
}

// The first element of every answer of the status-number keys is a status
// number that key 0x6001 answers.
TEST(CrossReference, StatusNumbersHaveStatusRecords) {
    std::set<int32_t> statuses;
    // Combinations without an answer are skipped, so the sweep below can try every mix of values
    // without knowing which ones are valid.
    auto collect = [&statuses](uint32_t key, Ctx &c) {
        std::vector<int32_t> a = AnswerInts(QDB_AccessSMDataBase, key, c);
        if (!a.empty()) statuses.insert(a[0]);
    };
    const char *codes[] = {"CC", "CL", "DP", "DS", "EJ", "ID", "LD", "NO",
                           "OB", "OF", "PR", "SL", "TP", "UK", "WU", ""};
    const int32_t setting1[] = {0x1000, 0x1100, 0x1200, 0x1300, 0x1301, 0x1400, 0x1401,
                                0x1445, 0x1490, 0x1600, 0x1601, 0x1611, 0x1612, 0x1613,
                                0x1700, 0x1900, 0x1910, 0x1920, 0x5B00, 17,     32,
                                33,     48,     49,     0};
    // 16 codes, 6 values of setting 0, 25 of setting 1 and 2 of setting 13 give 4800 contexts,
    // each put to four keys.
    for (const char *code : codes)
        for (int32_t s0 : {1, 2, 3, 4, 5, 15})
            for (int32_t s1 : setting1)
                for (int32_t s13 : {0, 6}) {
                    Ctx c = SMContext();
                    c.Str(5, code).Set(0, s0).Set(1, s1).Set(13, s13);
                    for (uint32_t key : {0x6002u, 0x6003u, 0x6004u, 0x6005u})
                        collect(key, c);
                }
    for (int32_t s2 : {5011, 5019, 5026, 5027, 5028, 5030, 5031, 5032, 0})
        for (int32_t s3 : {5512, 5513}) {
            Ctx c = SMContext();
            c.Set(2, s2).Set(3, s3).Set(10, 2);
            collect(0x6006, c);
        }
    Ctx c12 = SMContext();
    c12.Set(12, 1);
    collect(0x6012, c12);
    Ctx c13 = SMContext();
    c13.Set(14, 1);
    collect(0x6013, c13);

    // Pins the sweep itself: if keys stopped answering, the loop below would have fewer numbers to
    // check and could pass unnoticed.
    EXPECT_EQ(statuses.size(), 34u); // every status but 9, 58, 59, 64, 65, 66, 69
    for (int32_t status : statuses) {
        Ctx c = SMContext();
        c.Str(1, "NO").Set(3, 0).Set(5, status);
        EXPECT_EQ(Query(QDB_AccessSMDataBase, 0x6001, c.ctx()).result, QDB_OK)
            << "status " << status;
    }
}

// Each media type of the PA lists carries one identifier, and the records
// answer exactly the media types of their choice's lists.
TEST(CrossReference, PAMediaTypesCarryOneIdentifier) {
    const int32_t mediaCodes[] = {1, 2, 263, 271, 273, 276, 277, 281};
    // Gathered over all four choices, so a media type listed with different identifiers under two
    // choices ends up with a set of two. Repeats of the same pair collapse.
    std::map<int32_t, std::set<int32_t>> identifiers;
    for (int32_t choice = 1; choice <= 4; ++choice) {
        std::set<int32_t> listed;
        for (uint32_t key : {0x4002u, 0x4003u}) {
            std::vector<int32_t> list = AskWithSetting0(QDB_AccessPADataBase, key, choice);
            // The lists are (media type, identifier) pairs; an odd length would make the last
            // list[i + 1] read past the end.
            ASSERT_EQ(list.size() % 2, 0u);
            for (size_t i = 0; i < list.size(); i += 2) {
                identifiers[list[i]].insert(list[i + 1]);
                listed.insert(list[i]);
            }
        }
        std::set<int32_t> recorded;
        for (int32_t m : mediaCodes) {
            Ctx c(2);
            c.Set(0, choice).Set(1, m);
            bool has6 = Query(QDB_AccessPADataBase, 0x4006, c.ctx()).result == QDB_OK;
            bool has7 = Query(QDB_AccessPADataBase, 0x4007, c.ctx()).result == QDB_OK;
            EXPECT_EQ(has6, has7) << "choice " << choice << " media " << m;
            if (has6) recorded.insert(m);
        }
        // Equality works both ways: a listed type without a record fails, and so does a record for
        // an unlisted type. A listed type missing from mediaCodes fails too, as it is never
        // probed.
        EXPECT_EQ(listed, recorded) << "choice " << choice;
    }
    EXPECT_EQ(identifiers.size(), 8u);
    for (const auto &[media, ids] : identifiers)
        EXPECT_EQ(ids.size(), 1u) << "media " << media;
}

} // namespace
} // namespace qdb::test
