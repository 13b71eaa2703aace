// Whole-database comparison and coverage: small databases in which one
// answer changes where no single context or list item would look, and
// databases written differently that answer alike.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    // A renamed value: a printer holding the old name only answers
    // differently, on every key that reads the item.
    {"printer-data value renamed",
     R"(key 0x0008 = switch setting 0 { case 3: wtext "SelectParallel" }
        node frag = switch printerdata 3 { case 1: bytes 0x5008 [1]  default: bytes 0x5008 [2] }
        sequence 0x1018 { @frag })",
     R"(key 0x0008 = switch setting 0 { case 3: wtext "ParallelMode" }
        node frag = switch printerdata 3 { case 1: bytes 0x5008 [1]  default: bytes 0x5008 [2] }
        sequence 0x1018 { @frag })",
     {"Root 0x0008 differs in 1 of 3 regions", "Drv 0x1018 differs in 4 of 10 regions",
      "  region:  a printer, printer data 3 as \"SelectParallel\" not 1, printer data 3 as "
      "\"ParallelMode\" = 1"}},
    // The changed entry alone is walked without strings; there the other
    // entry fails on its absent string, so both whole answers fail alike.
    // The whole key's regions find the difference.
    {"sequence entry behind another entry's string",
     R"(node e1 = switch setting 3 { case 1: bytes 0x5008 [3]  default: bytes 0x5008 [4] }
        node e2 = switch string 1 { case "A": bytes 0x5008 [5]  default: bytes 0x5008 [6] }
        sequence 0x1019 { @e1 @e2 }
        key 0x3001 = int8 [1])",
     R"(node e1 = switch setting 3 { case 1: bytes 0x5008 [9]  default: bytes 0x5008 [4] }
        node e2 = switch string 1 { case "A": bytes 0x5008 [5]  default: bytes 0x5008 [6] }
        sequence 0x1019 { @e1 @e2 }
        key 0x3001 = int8 [1])",
     {"Drv 0x1019 differs in 2 of 10 regions", "  region:  setting 3 = 1, string 1 = \"A\""}},
    // Masked tests of one input combined on a path: the changed leaf needs a
    // value that passes both.
    {"masked case under another mask's case",
     R"(key 0x201F = switch string 2 { case "GAL,N": switch setting 2 & 0xFF00 {
            case 0x0300, 0x0B00: int16 [1, 5027, 5513, 25120, 2]  default: int8 [0] } })",
     R"(key 0x201F = switch string 2 { case "GAL,N": switch setting 2 & 0xFF00 {
            case 0x0300: int16 [1, 5027, 5513, 25120, 2]
            case 0x0B00: switch setting 2 & 0xFF { case 0x34: int16 [1, 5027, 5513, 25122, 2]
                                                   default: int16 [1, 5027, 5513, 25120, 2] }
            default: int8 [0] } })",
     {"LM 0x201F differs in 1 of 9 regions",
      "  region:  setting 2 = 2868 (& 0xFF = 0x34, & 0xFF00 = 0xB00), string 2 = \"GAL,N\""}},
    {"low byte under bits 16 to 19 of the same setting",
     R"(key 0x2030 = switch setting 0 & 0xF0000 {
            case 0x00000, 0x10000: switch setting 2 & 0xFFFF { case 0x34: int8 [120]
                                                               default: int8 [0] }
            default: int8 [0] })",
     R"(key 0x2030 = switch setting 0 & 0xF0000 {
            case 0x00000: switch setting 2 & 0xFFFF { case 0x34: int8 [120]  default: int8 [0] }
            case 0x10000: switch setting 0 & 0xFF {
                case 5: switch setting 2 & 0xFFFF { case 0x34: int8 [121]  default: int8 [0] }
                default: switch setting 2 & 0xFFFF { case 0x34: int8 [120]  default: int8 [0] } }
            default: int8 [0] })",
     {"  context: --set 0=65541 --set 2=52"}},
    {"second byte under the low byte",
     R"(key 0x2034 = switch setting 2 & 0xFF { case 0x34: int16 [5541, 5550]  default: int8 [0] })",
     R"(key 0x2034 = switch setting 2 & 0xFF {
            case 0x34: switch setting 2 & 0xFF00 { case 0x1200: int16 [5541, 5551]
                                                   default: int16 [5541, 5550] }
            default: int8 [0] })",
     {"  context: --set 2=4660"}},
    {"masked bit inside a range",
     R"(key 0x6012 = switch setting 12 { case 1..2147483647: int8 [8, 72]
                                        case -2147483648..-1: int8 [8, 72] })",
     R"(key 0x6012 = switch setting 12 {
            case 1..2147483647: switch setting 12 & 0x1 { case 0: int8 [8, 73]
                                                         default: int8 [8, 72] }
            case -2147483648..-1: int8 [8, 72] })",
     {"  region:  setting 12 = 2 (& 0x1 = 0x0)", "  context: --set 12=2"}},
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

// The line of `text` that starts with `start`, without it.
std::string LineAfter(const std::string &text, const std::string &start) {
    for (const std::string &l : Lines(text))
        if (l.starts_with(start)) return l.substr(start.size());
    return {};
}

// The report's context options as arguments: a quoted value loses its
// quotes; a temporary printer (gone after the run) ends the list.
std::vector<std::string> ContextArgs(const std::string &options) {
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false;
    for (const char ch : options + " ") {
        if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ' ' && !quoted) {
            if (arg == "--printer") break;
            if (!arg.empty()) args.push_back(arg);
            arg.clear();
        } else {
            arg += ch;
        }
    }
    return args;
}

// The answers of both databases at the context the report names must
// differ: asked one at a time, as a maintainer would check.
void ExpectContextDiffers(const std::string &report, const std::string &a, const std::string &b,
                          const char *name) {
    const std::string differs = [&] {
        for (const std::string &l : Lines(report))
            if (l.find(" differs in ") != std::string::npos) return l;
        return std::string();
    }();
    const std::string options = LineAfter(report, "  context: ");
    if (differs.empty() || options.find("--printer") != std::string::npos) return;
    std::vector<std::string> args{differs.substr(0, differs.find(' ')),
                                  differs.substr(differs.find(' ') + 1, 6)};
    if (options.rfind("(", 0) != 0)
        for (const std::string &arg : ContextArgs(options))
            args.push_back(arg);
    args.push_back("--db");
    std::vector<std::string> argsB = args;
    args.push_back(a);
    argsB.push_back(b);
    const ToolRun ra = RunTool(kQdbq, args);
    const ToolRun rb = RunTool(kQdbq, argsB);
    EXPECT_NE(ra.out, rb.out) << name << ": " << options;
    EXPECT_TRUE(ra.err.empty() && rb.err.empty()) << name << ra.err << rb.err;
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
        ExpectContextDiffers(run.out, a, b, c.name);
        // Every leaf of the changed database is reached by some context.
        const ToolRun cover = RunTool(kQdbq, {"coverage", b});
        EXPECT_EQ(cover.out.find("unreached"), std::string::npos) << c.name << "\n" << cover.out;
        // Each database against itself: equal, one line.
        const ToolRun same = RunTool(kQdbq, {"diff", a, a});
        EXPECT_EQ(same.status, 0) << c.name;
        EXPECT_EQ(Lines(same.out).size(), 1u) << same.out;
    }
}

// Three entries of 200 cases each: 200^3 regions together, far beyond the
// cap, but each entry alone has 200; entries compared one by one add.
TEST(QdbqWholeDiff, ComparesSequenceEntriesOneByOne) {
    auto sequence = [](bool changed) {
        std::string text;
        for (const int setting : {20, 21, 22}) {
            text += "node e" + std::to_string(setting) + " = switch setting " +
                    std::to_string(setting) + " {";
            for (int i = 0; i < 200; ++i)
                text += " case " + std::to_string(i) + ": bytes 0x5008 [" +
                        (changed && setting == 22 && i == 150 ? "9, " : "") +
                        std::to_string((i * 7 + setting) % 256) + "]";
            text += " }\n";
        }
        return text + "sequence 0x1019 { @e20 @e21 @e22 }\nkey 0x3001 = int8 [1]\n";
    };
    TempDir dir;
    const std::string a = dir.Write("a.qdb", sequence(false));
    const std::string b = dir.Write("b.qdb", sequence(true));
    const ToolRun run = RunTool(kQdbq, {"diff", a, b});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(HasLine(run.out, "  region:  setting 22 = 150")) << run.out;
    EXPECT_TRUE(HasLine(run.out, "  context: --set 22=150")) << run.out;
    ExpectContextDiffers(run.out, a, b, "sequence");
    // A byte moved from the end of one fragment to the start of the next
    // changes no answer: the entries differ, the sequence does not.
    const ToolRun moved =
        RunTool(kQdbq, {"diff", dir.Write("m1.qdb", R"(node e1 = bytes 0x5008 [1, 2]
node e2 = switch setting 3 { case 1: bytes 0x5008 [3]  default: bytes 0x5008 [4] }
sequence 0x1019 { @e1 @e2 }
key 0x3001 = int8 [1])"),
                        dir.Write("m2.qdb", R"(node e1 = bytes 0x5008 [1]
node e2 = switch setting 3 { case 1: bytes 0x5008 [2, 3]  default: bytes 0x5008 [2, 4] }
sequence 0x1019 { @e1 @e2 }
key 0x3001 = int8 [1])")});
    EXPECT_EQ(moved.status, 0) << moved.out;
    EXPECT_EQ(moved.out.rfind("no answer differs: ", 0), 0u) << moved.out;
}

// Thirteen masked tests on separate bits of one setting: more classes than
// the class search takes. The changed leaf needs all thirteen bits set, a
// class beyond the cap, so the comparison is inconclusive, never equal.
TEST(QdbqWholeDiff, ACapReachedIsInconclusive) {
    auto nested = [](const char *innermost) {
        std::string tree = innermost;
        for (int bit = 0; bit < 13; ++bit) {
            const std::string mask = std::to_string(1 << bit);
            tree = "switch setting 2 & " + mask + " { case " + mask + ": " + tree +
                   "  default: int8 [" + std::to_string(bit + 1) + "] }";
        }
        return "key 0x2001 = " + tree + "\n";
    };
    TempDir dir;
    const std::string a = dir.Write("a.qdb", nested("int8 [0]"));
    const std::string b = dir.Write("b.qdb", nested("int8 [99]"));
    const ToolRun run = RunTool(kQdbq, {"diff", a, b});
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_TRUE(HasLine(run.out, "inconclusive: LM 0x2001: an input has more than 4096 classes: "
                                 "not every region was compared"))
        << run.out;
    EXPECT_EQ(run.out.find("no answer differs"), std::string::npos) << run.out;
    const ToolRun json = RunTool(kQdbq, {"diff", a, b, "--json"});
    EXPECT_EQ(json.status, 5);
    EXPECT_NE(json.out.find(R"("inconclusive":[{"family":"lm","key":"0x2001",)"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(R"("differences":[])"), std::string::npos) << json.out;
}

// An entry that differs only where another entry fails is sent to a walk
// of the whole key. Two masked entries on bits 0-6 and 7-12 of setting 2
// each fit the class search, but the whole key's setting 2 has 8192
// classes: a difference in the first 4096 is reported with the cap beside
// it (exit 1), one needing all bits set (0x1FFF) stays unconfirmed (exit 5).
TEST(QdbqWholeDiff, ACandidateTheWholeKeyCannotConfirmIsInconclusive) {
    auto sequence = [](const char *changed) {
        auto nested = [](int from, int to) {
            std::string tree = "bytes 0x5008 [0]";
            for (int bit = from; bit < to; ++bit) {
                const std::string mask = std::to_string(1 << bit);
                tree = "switch setting 2 & " + mask + " { case " + mask + ": " + tree +
                       "  default: bytes 0x5008 [" + std::to_string(bit + 1) + "] }";
            }
            return tree;
        };
        return std::string("node e1 = ") + changed +
               "\nnode e2 = switch string 1 { case \"A\": bytes 0x5008 [5]"
               "  default: bytes 0x5008 [6] }\nnode lo = " +
               nested(0, 7) + "\nnode hi = " + nested(7, 13) +
               "\nsequence 0x1019 { @e1 @e2 @lo @hi }\nkey 0x3001 = int8 [1]\n";
    };
    struct Case {
        const char *before;
        const char *after;
        int status;
        const char *line;
    };
    const Case cases[] = {
        {"switch setting 3 { case 1: bytes 0x5008 [3]  default: bytes 0x5008 [4] }",
         "switch setting 3 { case 1: bytes 0x5008 [9]  default: bytes 0x5008 [4] }", 1,
         "inconclusive: Drv 0x1019: an input has more than 4096 classes: not every region was "
         "compared"},
        {"switch setting 2 & 0x1FFF { case 0x1FFF: bytes 0x5008 [3]  default: bytes 0x5008 [4] }",
         "switch setting 2 & 0x1FFF { case 0x1FFF: bytes 0x5008 [9]  default: bytes 0x5008 [4] }",
         5,
         "inconclusive: Drv 0x1019: entries answer differently at 1 contexts where the whole "
         "answers are equal, and the whole key is beyond a cap: the difference is not confirmed"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string a = dir.Write("a.qdb", sequence(c.before));
        const std::string b = dir.Write("b.qdb", sequence(c.after));
        const ToolRun run = RunTool(kQdbq, {"diff", a, b});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_TRUE(HasLine(run.out, c.line)) << run.out;
        EXPECT_EQ(run.out.find("no answer differs"), std::string::npos) << run.out;
        if (c.status == 1) ExpectContextDiffers(run.out, a, b, c.after);
        const ToolRun json = RunTool(kQdbq, {"diff", a, b, "--json"});
        EXPECT_EQ(json.status, c.status);
        EXPECT_NE(json.out.find(R"("inconclusive":[{"family":"drv","key":"0x1019",)"),
                  std::string::npos)
            << json.out;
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

// One edit of the shipped sources, reached only under one combination of
// the mode settings: a print-mode record field under the one selector that
// names the record, and a list's default mark under one media type.
TEST(QdbqWholeDiff, FindsAnEditOfTheShippedModesUnderOneCombination) {
    struct Edit {
        const char *before;
        const char *after;
        const char *shown;
    };
    const Edit edits[] = {
        {"le16(18) RECORD_A_FLAGS  le16(1)  le16(0)", "le16(19) RECORD_A_FLAGS  le16(1)  le16(0)",
         "Drv 0x101E differs in 1 of 4287 regions"},
        {"int8 0x1016 [2, 3, 4]  int8 0x5005 [3, 1]", "int8 0x1016 [2, 3, 4]  int8 0x5005 [2, 1]",
         "Internal 0x5005 differs in 2 of 70 regions"},
    };
    for (const Edit &e : edits) {
        TempDir dir;
        std::ifstream in(std::string(QDB_DATA_DIR) + "/drv_modes.qdb");
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(text.find(e.before), text.rfind(e.before)) << e.before;
        ASSERT_NE(text.find(e.before), std::string::npos) << e.before;
        text.replace(text.find(e.before), std::string(e.before).size(), e.after);
        std::filesystem::copy(QDB_DATA_DIR, dir.path + "/data");
        dir.Write("data/drv_modes.qdb", text);
        const ToolRun run = RunTool(kQdbq, {"diff", "builtin", dir.path + "/data"});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(HasLine(run.out, e.shown)) << run.out;
        ExpectContextDiffers(run.out, "builtin", dir.path + "/data", e.shown);
    }
}

TEST(QdbqCoverage, CountsRegionsAnswersInputsAndUnreachedCases) {
    TempDir dir;
    // The inner case 2 sits where setting 9 is already 1: no context takes
    // it (the compiler, which does not follow the subtree, accepts it).
    const std::string db = dir.Write("c.qdb", R"(
node inner = switch setting 9 { case 2: int8 0x1007 [2]  default: int8 0x1007 [1] }
key 0x1007 = switch setting 9 {
    case 1: @inner
    default: int8 0x1007 [0]
}
)");
    const ToolRun run = RunTool(kQdbq, {"coverage", db});
    EXPECT_EQ(run.status, 6) << run.err;
    for (const char *line :
         {"Drv 0x1007: 4 regions, 3 distinct answers, reads setting 9",
          ":2: unreached: node 4 NODE_CASE_EQUAL 2: no context takes it",
          ":2: unreached: node 6 LEAF_INT8 for key 0x1007: no context reaches it",
          "1 keys, 4 regions; 5 of 7 leaves and cases reached"})
        EXPECT_TRUE(HasLine(run.out, line[0] == ':' ? db + line : line)) << line << "\n" << run.out;
}

// `unreached "reason"` accepts a case or leaf no context reaches (and what
// lies below it); on one that a context reaches it is an error.
TEST(QdbqCoverage, AnnotatedUnreachedCasesAreAcceptedOnlyWhenUnreached) {
    const struct {
        const char *name;
        const char *source;
        int status;
        std::vector<std::string> shown;
    } cases[] = {
        {"accepted",
         R"(key 0x1007 = switch setting 9 {
    case 1: switch setting 9 { case 2: unreached "kept for the next firmware" int8 0x1007 [2]
                               default: int8 0x1007 [1] }
    default: int8 0x1007 [0] })",
         0,
         {":2: accepted unreached (\"kept for the next firmware\"): node 4 NODE_CASE_EQUAL 2: "
          "no context takes it",
          ":2: accepted unreached (\"kept for the next firmware\"): node 6 LEAF_INT8 for key "
          "0x1007: no context reaches it",
          "1 keys, 4 regions; 5 of 7 leaves and cases reached, 2 accepted as unreached"}},
        {"before the case, and a when branch that is reached",
         R"(key 0x1007 = switch setting 9 {
    case 1: switch setting 9 {
        unreached "kept for the next firmware" case 2: int8 0x1007 [2]
        default: int8 0x1007 [1] }
    default: int8 0x1007 [0] }
key 0x2001 = if setting 3 { when 1 { int8 [1] }  unreached "old" when 2 { int8 [2] } })",
         1,
         {":3: accepted unreached (\"kept for the next firmware\"): node 4 NODE_CASE_EQUAL 2: "
          "no context takes it",
          ":6: error: node 11 NODE_WHEN is annotated unreached, but a context reaches it"}},
        {"reached",
         R"(key 0x1007 = switch setting 9 { case 1: unreached "wrongly" int8 0x1007 [1]
                                default: int8 0x1007 [0] })",
         1,
         {":1: error: node 1 NODE_CASE_EQUAL is annotated unreached, but a context reaches it"}},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string db = dir.Write("c.qdb", c.source);
        const ToolRun run = RunTool(kQdbq, {"coverage", db});
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
        for (const std::string &line : c.shown)
            EXPECT_TRUE(HasLine(run.out, line[0] == ':' ? db + line : line))
                << c.name << ": " << line << "\n"
                << run.out;
    }
}

} // namespace
} // namespace qdb::test

#endif
