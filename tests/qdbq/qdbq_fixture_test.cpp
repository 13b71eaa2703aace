// The query tool on a small database of the test's own, so that node
// numbers and values are fixed: explanations, JSON, command decoding,
// trees, graphs, comparisons and bad input.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Built where the tool is (not in cross builds).
#ifdef QDBQ_EXECUTABLE

namespace qdb::test {
namespace {

constexpr const char *kQdbq = QDBQ_EXECUTABLE;

// Later tests spell out node numbers, offsets and values that come from the order of this text, so
// an inserted node or value shifts them. The first tree takes nodes 0 to 7, which makes the 0x2001
// switch node 8. The byte pool holds 1, 24 and 8 in turn, which puts the [8] leaf at offset 2. The
// first tree answers for two keys, and DiffReportsTheKeysThatAnswerDifferently needs "[8]" to
// occur once.
constexpr const char *kFixture = R"(
key 0x1007, 0x500B "Colour attributes" = if setting 4 {
    when 1 {
        int8 0x500B [1]
        switch setting 9 {
            case 0: int8 0x1007 [24]
            case 1: int8 0x1007 [8]
        }
    }
}
key 0x2001 "Status by string" = switch string 1 {
    case "CL": int16 [7, -1]
    default: wtext "other"
}
key 0x3001 "Commands" = bytes [ esc('b', 1) 0x1B 0x40 control("ControlMode=Common") ]
)";

// GoogleTest builds a new fixture object for each test, so SetUp writes a fresh database file and
// a test may add files beside it without touching another test. Tests about a single query go
// through Run. The others call RunTool themselves, because they need another database, two
// databases or an exact argument list.
class QdbqFixture : public ::testing::Test {
  protected:
    void SetUp() override { db = dir.Write("fixture.qdb", kFixture); }
    // Takes the arguments by value so that it can append --db and the path without changing the
    // caller's list. The pair goes last, so an option that lacks its value at the end of `args`
    // would be followed by "--db".
    ToolRun Run(std::vector<std::string> args) const {
        args.push_back("--db");
        args.push_back(db);
        return RunTool(kQdbq, args);
    }
    // The lines of `text` that start with `prefix` (after indentation).
    static std::vector<std::string> LinesStartingWith(const std::string &text,
                                                      const std::string &prefix) {
        // Removes leading spaces, not tabs, and keeps the order of the text. Empty text gives an
        // empty list, and blank lines are skipped.
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // A last line without a newline still counts: its end becomes the text's size, and the
            // step to end + 1 then finishes the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            const size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0)
                lines.push_back(line.substr(first));
            start = end + 1;
        }
        return lines;
    }
    TempDir dir;
    std::string db;
};

TEST_F(QdbqFixture, ExplainsTheWalkToAFoundLeaf) {
    const ToolRun run = Run({"drv", "0x1007", "--set", "4=1", "--set", "9=1", "--explain"});
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so a change of wording or indentation fails here too. The
    // first call passes no buffer to learn the size, the second passes exactly that size. One int8
    // element needs 4 bytes because the answer holds each number in four bytes, whatever its
    // stored width.
    EXPECT_EQ(run.out, "query: Drv 0x1007 in " + db + "\n" +
                           R"(context: 83 settings (4 = 1, 9 = 1), 0 strings
call 1: no buffer -> QDB_MORE_DATA, needed 4
call 2: buffer of 4 bytes -> QDB_OK, needed 4
result: QDB_OK
needed: 4 bytes
value: 1 number (LEAF_INT8)
  8
explain:
  walk: key 0x1007, from node 0
    node 0 NODE_IF_SETTING on setting 4, 1 child
      setting 4 = 1
      node 1 NODE_WHEN 1, 2 children: taken
        node 2 LEAF_INT8 for key 0x500B, 1 element: another key
        node 3 NODE_SWITCH_SETTING on setting 9, 2 cases
          setting 9 = 1
          case 1 (case node 5): taken -> node 7
          node 7 LEAF_INT8 for key 0x1007, 1 element: found [8]
    leaf: node 7 LEAF_INT8 for key 0x1007, byte pool offset 2, count 1
    result: QDB_OK
)");
}

// Where a walk without a leaf stopped, for each way of stopping.
TEST_F(QdbqFixture, NamesWhereAWalkStopped) {
    struct Case {
        std::vector<std::string> args;
        const char *result;
        const char *stopped;
    };
    // With --settings 9 the context holds indexes 0 to 8, so setting 4 can still be read and the
    // walk gets as far as node 3 before setting 9 proves absent. The last case gives no string at
    // all, so the switch fails at the root of its tree, without falling to its default.
    const Case cases[] = {
        {{"drv", "0x1007", "--set", "4=1", "--set", "9=2"},
         "QDB_NOT_FOUND",
         "stopped: node 3 NODE_SWITCH_SETTING on setting 9, 2 cases: no case matches setting 9 "
         "= 2; cases: 0, 1"},
        {{"drv", "0x1007", "--set", "4=0"},
         "QDB_NOT_FOUND",
         "stopped: node 0 NODE_IF_SETTING on setting 4, 1 child: no NODE_WHEN child matches "
         "setting 4 = 0; when: 1"},
        {{"drv", "0x1007", "--settings", "9", "--set", "4=1"},
         "QDB_BAD_SETTING",
         "stopped: node 3 NODE_SWITCH_SETTING on setting 9, 2 cases: needs setting 9; the "
         "context holds 9 settings"},
        {{"lm", "0x2001"},
         "QDB_BAD_STRING",
         "stopped: node 8 NODE_SWITCH_STRING on context string 1, 2 cases: needs context string "
         "1; the context holds 0 strings"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--explain");
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 1) << c.stopped;
        // Two equal lines are expected: the summary's result and the indented one that closes the
        // explanation. LinesStartingWith strips the indentation, so both match, and the two must
        // agree.
        EXPECT_EQ(LinesStartingWith(run.out, "result: "),
                  (std::vector<std::string>{std::string("result: ") + c.result,
                                            std::string("result: ") + c.result}));
        EXPECT_EQ(LinesStartingWith(run.out, "stopped: "), std::vector<std::string>{c.stopped});
    }
}

TEST_F(QdbqFixture, JsonCarriesCallsAndValue) {
    const ToolRun run = Run({"lm", "0x2001", "--string", "1=CL", "--json"});
    EXPECT_EQ(run.status, 0);
    // Giving string 1 alone makes a list of two, with null at index 0. The two int16 elements need
    // 8 bytes, and -1 checks that the sign survives the widening.
    EXPECT_EQ(run.out,
              R"({"family":"lm","key":"0x2001","db":")" + db +
                  R"(","context":{"settings":83,"set":{},"strings":[null,"CL"]},)"
                  R"("calls":[{"buffer":null,"result":"QDB_MORE_DATA","needed":8},)"
                  R"({"buffer":8,"result":"QDB_OK","needed":8}],"result":"QDB_OK","code":0,)"
                  R"("needed":8,"value":{"kind":"numbers","source":"LEAF_INT16","size":8,)"
                  R"("values":[7,-1]}})"
                  "\n");
}

TEST_F(QdbqFixture, TextAndShortBuffers) {
    // "XX" matches no case, so the default's text is the answer. Its 6 units are the five letters
    // of "other" and the terminator.
    const ToolRun text = Run({"lm", "0x2001", "--string", "1=XX"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("value: text, 6 UTF-16 units (LEAF_WIDE_TEXT)\n  \"other\"\n"),
              std::string::npos)
        << text.out;
    // One call with a buffer one byte short: the size, nothing decoded.
    const ToolRun shortBuffer = Run({"lm", "0x2001", "--string", "1=XX", "--buffer", "11"});
    EXPECT_EQ(shortBuffer.status, 1);
    // The needed size is in bytes: 6 units of 2 bytes make 12, so 11 is the largest buffer that
    // must still fail.
    EXPECT_NE(shortBuffer.out.find("call 1: buffer of 11 bytes -> QDB_MORE_DATA, needed 12\n"),
              std::string::npos)
        << shortBuffer.out;
    EXPECT_EQ(shortBuffer.out.find("value:"), std::string::npos);
}

TEST_F(QdbqFixture, DecodesPrinterCommands) {
    const ToolRun run = Run({"mnt", "0x3001"});
    EXPECT_EQ(run.status, 0);
    const std::string commands = run.out.substr(run.out.find("commands:\n"));
    // The offsets follow from the encoded lengths. ESC ( b takes three bytes, a two-byte length
    // and one data byte, so the next command is at 6; ESC @ takes two, giving 8; the header takes
    // 3 + 2 + 2, giving 15. The control text counts 8 + 18 + 6 characters and one line end for
    // each of its three lines, 35 in all.
    EXPECT_EQ(commands, R"(commands:
  @0    ESC ( b      length 1   01
  @6    ESC @        printer reset
  @8    ESC [ K      length 2   00 1f  (control-text header)
  @15   control text 35 bytes
         "KXLSTART"
         "ControlMode=Common"
         "KXLEND"
)");
}

TEST_F(QdbqFixture, TreeIsSourceThatCompilesToTheSameTree) {
    const ToolRun run = RunTool(kQdbq, {"tree", "0x500B", "--db", db});
    EXPECT_EQ(run.status, 0);
    // Asking for 0x500B prints the tree with both keys that share it. The description moves into
    // the # line and is absent from the key line.
    EXPECT_EQ(run.out, R"(# Internal 0x500B, tree: Colour attributes
key 0x1007, 0x500B = if setting 4 {
    when 1 {
        int8 0x500B [1]
        switch setting 9 {
            case 0: int8 0x1007 [24]
            case 1: int8 0x1007 [8]
        }
    }
}
)");
    const std::string again = dir.Write("again.qdb", run.out);
    const ToolRun twice = RunTool(kQdbq, {"tree", "0x1007", "--db", again});
    // The first lines are left out because they name the key asked for and the description, which
    // the reprinted source no longer carries.
    EXPECT_EQ(twice.out.substr(twice.out.find('\n')), run.out.substr(run.out.find('\n')));
}

TEST_F(QdbqFixture, DotGraphIsValidGraphviz) {
    const ToolRun run = RunTool(kQdbq, {"tree", "0x2001", "--dot", "--db", db});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("-> n"), std::string::npos);
    const ToolRun dot = RunProgram("dot", {"-Tsvg"}, run.out);
    // 127 is the shell's status for a command not found. The skip comes after the check of the
    // tool's own output, so that part is tested without Graphviz too.
    if (dot.status == 127) GTEST_SKIP() << "graphviz is not installed";
    EXPECT_EQ(dot.status, 0) << dot.err;
    EXPECT_NE(dot.out.find("<svg"), std::string::npos);
}

TEST_F(QdbqFixture, KeysListTheDescriptions) {
    const ToolRun run = RunTool(kQdbq, {"keys", "--db", db});
    EXPECT_EQ(run.status, 0);
    // Keys are grouped by family, so the two keys of the shared tree appear apart, each with the
    // same description.
    EXPECT_EQ(run.out, R"(Drv
  0x1007  Colour attributes
LM
  0x2001  Status by string
Mnt
  0x3001  Commands
Internal
  0x500B  Colour attributes
)");
}

TEST_F(QdbqFixture, DiffReportsTheKeysThatAnswerDifferently) {
    std::string changed = kFixture;
    // The replacement has the same length and changes one stored value, so both databases keep the
    // same node numbers and differ in a single leaf.
    changed.replace(changed.find("[8]"), 3, "[9]");
    const std::string other = dir.Write("changed.qdb", changed);
    const ToolRun same = RunTool(kQdbq, {"diff", db, db, "--set", "4=1", "--set", "9=1"});
    EXPECT_EQ(same.status, 0);
    // The four keys are 0x1007, 0x500B, 0x2001 and 0x3001. 0x2001 gets no string here and fails,
    // and equal failures count as equal answers.
    EXPECT_NE(same.out.find("4 keys under 1 context: 0 keys differ\n"), std::string::npos);

    const ToolRun differ = RunTool(kQdbq, {"diff", db, other, "--set", "4=1", "--set", "9=1"});
    EXPECT_EQ(differ.status, 1);
    // 0x500B shares the edited tree but stops at its own leaf [1], so one key differs. The number
    // is stored low byte first, which puts 08 against 09 at byte 0.
    EXPECT_EQ(differ.out, "a: " + db + "\nb: " + other +
                              "\nDrv 0x1007 differs under 1 of 1 context\n"
                              "  under the given context: a: QDB_OK, 4 bytes  b: QDB_OK, 4 bytes; "
                              "first difference at byte 0 (08 / 09)\n"
                              "4 keys under 1 context: 1 key differs\n");
    // Where the key does not reach the changed leaf, both answer alike.
    EXPECT_EQ(RunTool(kQdbq, {"diff", db, other, "--set", "4=1", "--set", "9=0"}).status, 0);
}

// Bad input: a message on stderr, nothing on stdout, exit status 2.
TEST_F(QdbqFixture, BadInputIsRefused) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // Several cases sit just past a limit: 83 is the first index beyond the default 83 settings, 5
    // the first beyond --settings 5, and string 1 the first beyond --strings 1. 70000 exceeds
    // 0xFFFF, the largest 16-bit key.
    const Case cases[] = {
        {{"printer", "0x1007"}, "unknown family 'printer'"},
        {{"drv", "0x10G7"}, "malformed key '0x10G7'"},
        {{"drv", "70000"}, "malformed key '70000'"},
        {{"drv", "0x2001"}, "key 0x2001 is not a Drv key"},
        {{"drv", "0x1007", "--set", "4=one"}, "malformed number 'one'"},
        {{"drv", "0x1007", "--set", "4"}, "malformed --set 4"},
        {{"drv", "0x1007", "--set", "83=1"}, "setting index 83 out of range"},
        {{"drv", "0x1007", "--settings", "5", "--set", "5=1"}, "setting index 5 out of range"},
        {{"drv", "0x1007", "--strings", "1", "--string", "1=A"}, "string index 1 out of range"},
        {{"drv", "0x1007", "--buffer"}, "--buffer needs a size"},
        {{"drv", "0x1007", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"drv", "0x1007", "--db", "/nonexistent/image"}, "cannot read the file"},
        {{"diff", "builtin", "/nonexistent/image"}, "cannot read the file"},
        {{"diff", "builtin"}, "diff needs two databases"},
        {{"tree", "0x1FFF"}, "key 0x1FFF is not in the database"},
        {{"tree", "0x7000"}, "belongs to no family"},
    };
    for (const Case &c : cases) {
        // Calls RunTool directly because Run would append --db and its path, which would put a
        // word after the bare --buffer and a second --db in the case that names its own.
        const ToolRun run = RunTool(kQdbq, c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A source that does not compile names the place.
    const std::string broken = dir.Write("broken.qdb", "key 0x1007 = int8 [1\n");
    const ToolRun run = RunTool(kQdbq, {"keys", "--db", broken});
    EXPECT_EQ(run.status, 2);
    // Checks the file name and the colon after it; the position and wording that follow are left
    // open.
    EXPECT_NE(run.err.find("broken.qdb:"), std::string::npos) << run.err;
}

// A key of the family's range that the database does not hold: the
// library's answer, and a note that the key is unknown.
TEST_F(QdbqFixture, UnknownKeyAnswersNoKey) {
    const ToolRun run = Run({"drv", "0x1FFF"});
    // Status 1 marks a query that ran and got a failing answer. The tree command refuses this same
    // key with status 2 in BadInputIsRefused, since it has nothing to print.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("result: QDB_NO_KEY\n"), std::string::npos);
    EXPECT_NE(run.err.find("key 0x1FFF is not in the database"), std::string::npos);
}

} // namespace
} // namespace qdb::test

#endif // QDBQ_EXECUTABLE
