// Whole-database comparison and coverage: small databases in which one
// answer changes where no single context or list item would look, and
// databases written differently that answer alike.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef QDBQ_EXECUTABLE

namespace qdb::test {
namespace {

constexpr const char *kQdbq = QDBQ_EXECUTABLE;

struct HiddenChange {
    const char *name;
    const char *before;
    const char *after;
    std::vector<std::string> shown; // lines the report holds
};

// Each difference is reached only by one region the enumeration must find.
const HiddenChange kHiddenChanges[] = {
    {"setting no list enumerates",
     R"(key 0x1007 = if setting 4 { when 1 {
            switch setting 9 { case 0: int8 0x1007 [24]  case 1: int8 0x1007 [8] } } })",
     R"(key 0x1007 = if setting 4 { when 1 {
            switch setting 9 { case 0: int8 0x1007 [24]  case 1: int8 0x1007 [16] } } })",
     {"Drv 0x1007 differs in 1 of 6 regions", "  region:  setting 4 = 1, setting 9 = 1",
      "  context: --set 4=1 --set 9=1", "  a: QDB_OK, needed 4", "       8", "       16"}},
    {"range boundary",
     R"(key 0x2001 = switch setting 30 { case 100..200: int8 [1]  default: int8 [0] })",
     R"(key 0x2001 = switch setting 30 { case 100..199: int8 [1]  default: int8 [0] })",
     {"LM 0x2001 differs in 1 of 4 regions", "  region:  setting 30 = 200",
      "  context: --set 30=200"}},
    {"string case",
     R"(key 0x2001 = switch string 1 { case "CL": int8 [7]  case "AB": int8 [1]  default: int8 [0] })",
     R"(key 0x2001 = switch string 1 { case "CL": int8 [7]  case "AB": int8 [2]  default: int8 [0] })",
     {"LM 0x2001 differs in 1 of 4 regions", "  region:  string 1 = \"AB\"",
      "  context: --string 1=\"AB\" --strings 2"}},
    {"printer-data case",
     R"(key 0x0008 = switch setting 0 { case 3: wtext "Quiet" }
        key 0x2002 = switch printerdata 3 { case 1: int8 [1]  default: int8 [0] })",
     R"(key 0x0008 = switch setting 0 { case 3: wtext "Quiet" }
        key 0x2002 = switch printerdata 3 { case 1: int8 [5]  default: int8 [0] })",
     {"LM 0x2002 differs in 1 of 4 regions", "  region:  a printer, printer data 3 = 1"}},
    {"compound key's sub-tree",
     R"(node frag = switch setting 12 { case 3: bytes 0x5008 [1]  default: bytes 0x5008 [2] }
        sequence 0x1018 { @frag }
        key 0x3001 = int8 [1])",
     R"(node frag = switch setting 12 { case 3: bytes 0x5008 [7]  default: bytes 0x5008 [2] }
        sequence 0x1018 { @frag }
        key 0x3001 = int8 [1])",
     {"Drv 0x1018 differs in 1 of 3 regions", "  region:  setting 12 = 3"}},
};

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool HasLine(const std::string &text, const std::string &line) {
    for (const std::string &l : Lines(text))
        if (l == line) return true;
    return false;
}

TEST(QdbqWholeDiff, FindsTheOneRegionWhereAnAnswerChanged) {
    for (const HiddenChange &c : kHiddenChanges) {
        TempDir dir;
        const std::string a = dir.Write("a.qdb", c.before);
        const std::string b = dir.Write("b.qdb", c.after);
        const ToolRun run = RunTool(kQdbq, {"diff", a, b});
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        for (const std::string &line : c.shown)
            EXPECT_TRUE(HasLine(run.out, line)) << c.name << ": " << line << "\n" << run.out;
        EXPECT_EQ(run.out.find("no answer differs"), std::string::npos) << c.name;
        // Each database against itself: equal, one line.
        const ToolRun same = RunTool(kQdbq, {"diff", a, a});
        EXPECT_EQ(same.status, 0) << c.name;
        EXPECT_EQ(Lines(same.out).size(), 1u) << same.out;
    }
}

TEST(QdbqWholeDiff, JsonNamesTheRegionAndBothAnswers) {
    const HiddenChange &c = kHiddenChanges[0];
    TempDir dir;
    const ToolRun run = RunTool(
        kQdbq, {"diff", dir.Write("a.qdb", c.before), dir.Write("b.qdb", c.after), "--json"});
    EXPECT_EQ(run.status, 1);
    for (const char *part :
         {R"("region":"setting 4 = 1, setting 9 = 1")", R"("context":"--set 4=1 --set 9=1")",
          R"("regions":6)", R"("regions_differing":1)", R"("hex":"08000000")",
          R"("hex":"10000000")"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

// Trees written differently that answer alike are walked and found equal;
// a key whose tree is the same in both is equal without walking.
TEST(QdbqWholeDiff, DifferentlyWrittenEqualTreesAreEqual) {
    TempDir dir;
    const std::string a = dir.Write("a.qdb", R"(
key 0x1007 = switch setting 9 { case 0: int8 0x1007 [24]  case 1, 2: int8 0x1007 [8] }
key 0x2001 = switch setting 30 { case 100..200: int8 [1]  default: int8 [0] }
key 0x3001 = int8 [3]
)");
    const std::string b = dir.Write("b.qdb", R"(
key 0x1007 = switch setting 9 { case 2: int8 0x1007 [8]  case 1: int8 0x1007 [8]
                                case 0: int8 0x1007 [24] }
key 0x2001 = switch setting 30 { case 100..150: int8 [1]  case 151..200: int8 [1]
                                 default: int8 [0] }
key 0x3001 = int8 [3]
)");
    const ToolRun run = RunTool(kQdbq, {"diff", a, b});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "no answer differs: 3 keys (1 with the same trees, equal without "
                       "walking), 9 regions compared\n");
}

TEST(QdbqWholeDiff, ShippedSourcesAnswerAsTheBuiltInImage) {
    const ToolRun run = RunTool(kQdbq, {"diff", "builtin", QDB_DATA_DIR});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("no answer differs: ", 0), 0u) << run.out;
}

TEST(QdbqCoverage, CountsRegionsAnswersInputsAndUnreachedCases) {
    TempDir dir;
    // The inner case 2 sits where setting 9 is already 1: no context takes it.
    const std::string db = dir.Write("c.qdb", R"(
key 0x1007 = switch setting 9 {
    case 1: switch setting 9 { case 2: int8 0x1007 [2]  default: int8 0x1007 [1] }
    default: int8 0x1007 [0]
}
)");
    const ToolRun run = RunTool(kQdbq, {"coverage", db});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char *line :
         {"Drv 0x1007: 4 regions, 3 distinct answers, reads setting 9",
          ":3: unreached: node 4 NODE_CASE_EQUAL 2: no context takes it",
          ":3: unreached: node 6 LEAF_INT8 for key 0x1007: no context reaches it",
          "1 keys, 4 regions; 5 of 7 leaves and cases reached"})
        EXPECT_TRUE(HasLine(run.out, line[0] == ':' ? db + line : line)) << line << "\n" << run.out;
}

} // namespace
} // namespace qdb::test

#endif
