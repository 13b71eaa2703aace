// The command lines of the tools as installed programs: --help and
// --version, values after '=', "-" for standard input and output, the tree
// as JSON and as a readable graph, and the notes on standard error.
#include "qdbapi.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Built where the tools are (not in cross builds).
#if defined(QDBQ_EXECUTABLE) && defined(QDBC_EXECUTABLE)

namespace qdb::test {
namespace {

// Both paths are compiled in as string literals. A later loop tells the tools apart by comparing
// these pointers, not the text they point to, so the tests must pass the constants themselves and
// not copies of the path.
constexpr const char *kQdbq = QDBQ_EXECUTABLE;
constexpr const char *kQdbc = QDBC_EXECUTABLE;

constexpr const char *kFixture = R"(
key 0x1007 "Colour attributes" = if setting 4 {
    when 1 {
        switch setting 9 {
            case 0: int8 0x1007 [24]
            case 1: int8 0x1007 [8]
        }
    }
}
)";

// An empty part is found in every text, itself empty or not. The table of exit statuses relies on
// this for its cases without an expected message.
bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// From the second line on: the first names the database by its path.
std::string AfterFirstLine(const std::string &text) {
    // The result keeps the line break it starts with. A text without one gives an empty result, so
    // two failed runs could compare equal, which is why callers also check the exit status.
    const size_t nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(nl);
}

TEST(ToolCommandLine, HelpAndVersionOnStandardOutput) {
    for (const char *tool : {kQdbq, kQdbc}) {
        // With no '/' in the path, rfind returns npos, and adding 1 wraps to 0, so the whole
        // string is kept as the name.
        const std::string name = std::string(tool).substr(std::string(tool).rfind('/') + 1);
        const ToolRun help = RunTool(tool, {"--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_TRUE(Contains(help.out, "SYNOPSIS") && Contains(help.out, "EXIT STATUS")) << name;
        EXPECT_EQ(help.err, "") << name;
        const ToolRun version = RunTool(tool, {"--version"});
        EXPECT_EQ(version.status, 0) << name;
        // The whole output is compared, so nothing may stand before the name or after the line
        // break that follows the version.
        EXPECT_EQ(version.out, name + " " + QDBAPI_VERSION_STRING + "\n");
    }
}

TEST(ToolCommandLine, ValueAfterEqualsSignIsTheSameOption) {
    TempDir dir;
    const std::string db = dir.Write("fixture.qdb", kFixture);
    const ToolRun spaced = RunTool(
        kQdbq, {"drv", "0x1007", "--set", "4=1", "--set", "9=1", "--buffer", "1", "--db", db});
    // The value of --set holds an '=' of its own. In --set=4=1 only the first '=' ends the
    // option's name, and the rest, 4=1, is the assignment.
    const ToolRun joined =
        RunTool(kQdbq, {"drv", "0x1007", "--set=4=1", "--set=9=1", "--buffer=1", "--db=" + db});
    EXPECT_EQ(spaced.status, 1); // one byte is short: QDB_MORE_DATA
    EXPECT_EQ(joined.status, spaced.status);
    // Both runs name the same database path, so even the first line of the output has to agree.
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_TRUE(Contains(joined.out, "context: 83 settings (4 = 1, 9 = 1)")) << joined.out;

    const std::string image = dir.path + "/fixture.qdbimg";
    // This run writes the image that the next one queries, so the order matters. The second query
    // leaves setting 9 out and must still be answered.
    EXPECT_EQ(RunTool(kQdbc, {"--image=" + image, db}).status, 0);
    EXPECT_EQ(RunTool(kQdbq, {"drv", "0x1007", "--set=4=1", "--db=" + image}).status, 0);
}

// Both tools share one table of exit statuses and one wording of faults:
// "FILE:LINE:COLUMN: error: ..." at a place, "TOOL: error: ..." without.
TEST(ToolCommandLine, ExitStatusesAndDiagnosticsFollowOneScheme) {
    TempDir dir;
    const std::string good = dir.Write("good.qdb", kFixture);
    // The '$' is the 26th character of the line, counting from 1, and that is the column in the
    // messages expected below.
    const std::string bad = dir.Write("bad.qdb", "key 0x1007 \"x\" = int8 [1 $ ]\n");
    const std::string image = dir.path + "/good.qdbimg";
    const std::string corrupt = dir.Write("corrupt.qdbimg", "QDBIMG01 truncated");
    // The cases below read this image, so the test stops here if it cannot be written.
    ASSERT_EQ(RunTool(kQdbc, {"--image", image, good}).status, 0);
    struct Case {
        const char *tool;
        std::vector<std::string> args;
        int status;
        std::string err; // a part of standard error
    };
    // Status 0 is success, 1 a fault qdbc finds in a source text, 2 a command line or input that
    // cannot be used, and 3 an output that cannot be written. The same bad.qdb gives 1 from qdbc,
    // whose job is to judge it, but 2 from qdbq, for which it is only an unusable --db. The device
    // /dev/full opens normally and fails each write for lack of space.
    const Case cases[] = {
        {kQdbc, {"--check", good}, 0, ""},
        {kQdbc, {good, "--check"}, 0, ""},
        {kQdbc, {"--check", image}, 0, ""},
        {kQdbc, {"--check", bad}, 1, bad + ":1:26: error: unexpected character '$'"},
        {kQdbc, {"--image", dir.path + "/x", bad}, 1, bad + ":1:26: error:"},
        {kQdbc, {"--bogus", good}, 2, "qdbc: error: unknown option '--bogus'"},
        {kQdbc, {good}, 2, "qdbc: error: nothing to do"},
        {kQdbc, {"--check"}, 2, "qdbc: error: no input"},
        {kQdbc, {"--check", "--dump", good}, 2, "exclude each other"},
        {kQdbc, {"--image", "a", "--image", "b", good}, 2, "qdbc: error: --image given twice"},
        {kQdbc, {"--image"}, 2, "qdbc: error: --image needs a value (OUT.qdbimg)"},
        {kQdbc, {"--check", dir.path + "/missing.qdb"}, 2, "missing.qdb: error: cannot read"},
        {kQdbc, {"--dump", corrupt}, 2, "corrupt.qdbimg: error:"},
        {kQdbc, {"--image", "/dev/full", good}, 3, "/dev/full: error:"},
        {kQdbq, {"drv", "0x1007", "--bogus"}, 2, "qdbq: error: unknown option '--bogus'"},
        {kQdbq, {"nofamily", "0x1007"}, 2, "qdbq: error: unknown family 'nofamily'"},
        {kQdbq, {"drv", "0x1007", "--db", bad}, 2, bad + ":1:26: error: unexpected character"},
    };
    for (const Case &c : cases) {
        const ToolRun run = RunTool(c.tool, c.args);
        // Only the first argument goes into the trace, so every case needs at least one.
        SCOPED_TRACE(std::string(c.tool) + " " + c.args[0]);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
        // The search above passes for any text when no message is expected, so silence on success
        // needs a check of its own.
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
        }
    }
    // A standard output that cannot be written is said on standard error.
    for (const char *tool : {kQdbq, kQdbc}) {
        // The redirection needs a shell, so the command is built as one line for sh. Short output
        // may sit in a buffer until the end, so a tool passes only if it also notices a failure of
        // the last flush.
        const std::string line = std::string(tool) +
                                 (tool == kQdbq ? " root 0x0002" : " --dump " + good) +
                                 " > /dev/full";
        const ToolRun full = RunProgram("sh", {"-c", line}, "");
        EXPECT_EQ(full.status, 3) << line;
        // The text starts at the colon after the tool's name, so one check serves both tools.
        EXPECT_TRUE(Contains(full.err, ": error: cannot write standard output: ")) << full.err;
    }
}

// Keys and settings by their schema names (settings only of the key's
// family), options anywhere on the line, and the last --set of a setting.
TEST(ToolCommandLine, NamesAndOptionsAnywhere) {
    const std::vector<std::string> base = {"drv", "0x1003", "--set", "28=9"};
    const ToolRun numbered = RunTool(kQdbq, base);
    // Every comparison below is against this output, so a failed run here would make them
    // meaningless.
    ASSERT_EQ(numbered.status, 0) << numbered.err;
    // Each row is another way to write the base query. Family and key names are matched without
    // regard to case, and a key's name may leave out the family. In the fifth row 28=1 is
    // overridden by the later 28=9. In the last row --set still counts as an option although it
    // follows "--".
    const std::vector<std::vector<std::string>> same = {
        {"drv", "drv_paper_size", "--set", "paper_code=9"},
        {"drv", "QDB_KEY_DRV_PAPER_SIZE", "--set", "28=9"},
        {"DRV", "qdb_key_Paper_Size", "--set=paper_code=9"},
        {"--set", "28=9", "drv", "0x1003"},
        {"drv", "--set", "28=1", "0x1003", "--set", "28=9"},
        {"--", "drv", "0x1003", "--set", "28=9"},
    };
    for (const std::vector<std::string> &args : same) {
        const ToolRun run = RunTool(kQdbq, args);
        EXPECT_EQ(run.status, 0) << args[0] << " " << args[1] << ": " << run.err;
        // The outputs must be identical, so the tool may not echo a key or setting the way it was
        // typed.
        EXPECT_EQ(run.out, numbered.out) << args[0] << " " << args[1];
    }
    // The family comes straight after --explain, which therefore must not take the next word as
    // its value.
    const ToolRun explained = RunTool(kQdbq, {"--explain", "drv", "0x1003", "--set", "28=9"});
    EXPECT_EQ(explained.status, 0);
    EXPECT_TRUE(Contains(explained.out, "walk")) << explained.out;

    const ToolRun json = RunTool(
        kQdbq, {"drv", "0x1003", "--set", "4=1", "--set", "28=3", "--set", "4=2", "--json"});
    // Setting 4 is given on both sides of setting 28. The JSON must hold it once, with the later
    // value 2, and after 28.
    EXPECT_TRUE(Contains(json.out, R"("set":{"28":3,"4":2})")) << json.out;

    struct Refused {
        std::vector<std::string> args;
        std::string err;
    };
    // A setting's name is looked up among those of the key's family, and the message says where a
    // foreign name belongs. The name paper_size does resolve under root, to 0x1003, and is refused
    // only then because that key is of another family.
    const Refused refused[] = {
        {{"drv", "0x1003", "--set", "status_number=9"},
         "qdbq: error: unknown setting 'status_number' for drv keys (it is a setting of sm)"},
        {{"drv", "no_such_key"}, "qdbq: error: unknown key 'no_such_key'"},
        {{"root", "paper_size"}, "qdbq: error: key 0x1003 is not a Root key"},
        {{"drv", "0x1003", "0x1004"}, "qdbq: error: unexpected argument '0x1004'"},
        {{"settings", "nofamily"}, "qdbq: error: unknown family 'nofamily'"},
    };
    for (const Refused &r : refused) {
        const ToolRun run = RunTool(kQdbq, r.args);
        EXPECT_EQ(run.status, 2) << r.err;
        EXPECT_TRUE(Contains(run.err, r.err)) << run.err;
    }

    const ToolRun sm = RunTool(kQdbq, {"settings", "sm"});
    EXPECT_EQ(sm.status, 0);
    EXPECT_TRUE(Contains(sm.out, "sm          5  status_number            0x6001")) << sm.out;
    EXPECT_FALSE(Contains(sm.out, "paper_code"));
    const ToolRun all = RunTool(kQdbq, {"settings", "--json"});
    EXPECT_TRUE(Contains(all.out, R"({"family":"drv","index":28,"name":"paper_code",)")) << all.out;
    // The tree command takes a key without its family, and the name and the number must lead to
    // the same output.
    EXPECT_EQ(RunTool(kQdbq, {"tree", "paper_size"}).out, RunTool(kQdbq, {"tree", "0x1003"}).out);
}

#ifdef QDB_COMPLETION_DIR
// The generated bash completion offers the schema's names: keys of the
// family typed, its settings after --set, the options from the tables.
TEST(ToolCommandLine, BashCompletionOffersSchemaNames) {
    struct Case {
        const char *tool;
        const char *words; // the command line, the last word being completed
        const char *offered;
    };
    // The offered text is the complete reply, so a second suggestion fails the case. The empty one
    // shows that a setting of sm is not offered for a drv key.
    const Case cases[] = {
        {"qdbq", "qdbq drv drv_paper_s", "drv_paper_size"},
        {"qdbq", "qdbq --explain drv QDB_KEY_DRV_PAPER_S", "QDB_KEY_DRV_PAPER_SIZE"},
        {"qdbq", "qdbq drv 0x1003 --set paper_c", "paper_code="},
        {"qdbq", "qdbq sm 0x6001 --set status_n", "status_number="},
        {"qdbq", "qdbq drv 0x1003 --set status_n", ""},
        {"qdbq", "qdbq sett", "settings"},
        {"qdbq", "qdbq tree drv_paper_s", "drv_paper_size"},
        {"qdbq", "qdbq export p", "ppd"},
        {"qdbc", "qdbc --che", "--check"},
    };
    for (const Case &c : cases) {
        // The script does what bash does on a completion request: it fills COMP_WORDS, points
        // COMP_CWORD at the last word and calls the tool's function, whose name is the tool's with
        // an underscore in front. For "qdbq drv drv_paper_s" there are three words and the index
        // is 2. The reply array is printed joined by spaces, so no offer gives just a line break.
        const std::string script = std::string("source ") + QDB_COMPLETION_DIR + "/" + c.tool +
                                   "; COMP_WORDS=(" + c.words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" + c.tool +
                                   "; echo \"${COMPREPLY[*]}\"";
        const ToolRun run = RunProgram("bash", {"-c", script}, "");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.offered) + "\n") << c.words;
    }
}
#endif

// "-" is standard input for qdbq --db and qdbc's inputs, standard output
// for qdbc's written files: the compiler's image reaches the query tool
// through a pipe.
TEST(ToolCommandLine, DashNamesTheStandardStreams) {
    TempDir dir;
    const std::string db = dir.Write("fixture.qdb", kFixture);
    const ToolRun image = RunTool(kQdbc, {"--image", "-", db});
    ASSERT_EQ(image.status, 0) << image.err;
    // An empty image would make the piped runs below fail for a reason that has nothing to do with
    // them.
    ASSERT_FALSE(image.out.empty());

    const std::vector<std::string> query = {"drv", "0x1007", "--set", "4=1", "--set", "9=0"};
    // The three queries differ only in where the database comes from: a source file, an image on
    // standard input, and source text on standard input. The last two both arrive as "-" with no
    // file name, so the tool has to tell image from source by the content.
    std::vector<std::string> fromFile = query, fromPipe = query, fromSource = query;
    fromFile.insert(fromFile.end(), {"--db", db});
    fromPipe.insert(fromPipe.end(), {"--db", "-"});
    fromSource.insert(fromSource.end(), {"--db=-"});
    const ToolRun file = RunTool(kQdbq, fromFile);
    const ToolRun piped = RunProgram(kQdbq, fromPipe, image.out);
    const ToolRun source = RunProgram(kQdbq, fromSource, kFixture);
    EXPECT_EQ(file.status, 0);
    EXPECT_TRUE(Contains(file.out, "[24]") || Contains(file.out, "24")) << file.out;
    EXPECT_EQ(piped.status, 0) << piped.err;
    // The first line names the database and so differs between a path and a pipe. Everything after
    // it has to match.
    EXPECT_EQ(AfterFirstLine(piped.out), AfterFirstLine(file.out));
    EXPECT_EQ(source.status, 0) << source.err;
    EXPECT_EQ(AfterFirstLine(source.out), AfterFirstLine(file.out));

    const ToolRun dump = RunProgram(kQdbc, {"--dump", "-"}, image.out);
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_TRUE(Contains(dump.out, "key 0x1007")) << dump.out;
}

TEST(ToolCommandLine, TreeAsJsonWithDepthLimit) {
    TempDir dir;
    const std::string db = dir.Write("fixture.qdb", kFixture);
    const ToolRun full = RunTool(kQdbq, {"tree", "0x1007", "--json", "--db", db});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_TRUE(Contains(full.out, R"({"family":"drv","key":"0x1007","shows":"tree",)"
                                   R"("description":"Colour attributes","keys":["0x1007"],)"))
        << full.out;
    // The depth counts from 1 at the condition on setting 4. The switch on setting 9 is at 2, and
    // its two answers are at 3.
    EXPECT_TRUE(Contains(full.out, R"("leaf":true,"value":"[24]","depth":3})")) << full.out;
    EXPECT_TRUE(Contains(full.out, R"("label":"case 1")")) << full.out;

    const ToolRun cut = RunTool(kQdbq, {"tree", "0x1007", "--json", "--depth", "2", "--db", db});
    EXPECT_EQ(cut.status, 0);
    // With the limit at 2 the switch is the last node shown, and its two cases are counted instead
    // of listed.
    EXPECT_TRUE(Contains(cut.out, R"("depth":2,"successors_not_shown":2})")) << cut.out;
    EXPECT_FALSE(Contains(cut.out, R"("value":"[24]")")) << cut.out;

    // Both command lines are refused as wrong usage: a limit of 1 with no output form chosen, and
    // two output forms at once.
    EXPECT_EQ(RunTool(kQdbq, {"tree", "0x1007", "--depth", "1", "--db", db}).status, 2);
    EXPECT_EQ(RunTool(kQdbq, {"tree", "0x1007", "--dot", "--json", "--db", db}).status, 2);
}

// The page-start sequence of the built-in database: its graph runs left to
// right with one cluster per entry, and a depth limit keeps it small.
TEST(ToolCommandLine, SequenceGraphIsClusteredAndCanBeCut) {
    const ToolRun full = RunTool(kQdbq, {"tree", "0x1019", "--dot"});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_TRUE(Contains(full.out, "  rankdir=LR;\n")) << full.out.substr(0, 200);
    EXPECT_TRUE(Contains(full.out, "  subgraph cluster_1 {\n    label=\"entry 1\";\n"));
    const ToolRun cut = RunTool(kQdbq, {"tree", "0x1019", "--dot", "--depth", "2"});
    EXPECT_EQ(cut.status, 0);
    // The cut graph must be smaller than a quarter of the full one: for 4000 bytes it has to stay
    // below 1000. Multiplying avoids the rounding of an integer division.
    EXPECT_LT(cut.out.size() * 4, full.out.size());
    EXPECT_TRUE(Contains(cut.out, "successors not shown")) << cut.out;
    const ToolRun dot = RunProgram("dot", {"-Tsvg"}, cut.out);
    // Status 127 is the shell's convention for a command that was not found. The skip ends the
    // test, so it comes after all checks that do not need graphviz.
    if (dot.status == 127) GTEST_SKIP() << "graphviz is not installed";
    EXPECT_EQ(dot.status, 0) << dot.err;
}

// A paper the page-format entry does not know: the answer is shorter, and
// the tool says which entry answered nothing without being asked.
TEST(ToolCommandLine, SequenceNamesTheEntriesThatAnsweredNothing) {
    const std::vector<std::string> mode = {"drv",   "0x1019", "--set", "4=1",   "--set",
                                           "9=0",   "--set",  "5=1",   "--set", "8=2",
                                           "--set", "6=1",    "--set", "81=0"};
    // Both queries share the mode and differ only in setting 28, so a difference in the output
    // comes from the paper alone.
    std::vector<std::string> unknown = mode, a4 = mode;
    unknown.insert(unknown.end(), {"--set", "28=9999"});
    a4.insert(a4.end(), {"--set", "28=9"});
    const ToolRun shorter = RunTool(kQdbq, unknown);
    EXPECT_EQ(shorter.status, 0);
    // With A4 the same mode gives 116 bytes. The page-format command takes 51 of them, 5 for its
    // head and 46 for its data, and without it 65 remain.
    EXPECT_TRUE(Contains(shorter.out, "result: QDB_OK\nneeded: 65 bytes\n")) << shorter.out;
    EXPECT_TRUE(Contains(shorter.out, "empty entries: 1 of 5 answered nothing and are left out\n"
                                      "  entry 3: "))
        << shorter.out;
    unknown.push_back("--json");
    EXPECT_TRUE(Contains(RunTool(kQdbq, unknown).out, R"("empty_entries":[{"entry":3,)"));
    // The note must not appear when every entry answers, as with A4.
    EXPECT_FALSE(Contains(RunTool(kQdbq, a4).out, "empty entries"));
}

TEST(ToolCommandLine, UnopenedPrinterNamesTheStore) {
    TempDir store;
    const ToolRun missing = RunTool(kQdbq, {"root", "0x0002", "--printer", "Nope"}, store.path);
    EXPECT_TRUE(Contains(missing.err, "printer 'Nope' could not be opened: the printer store "
                                      "QDB_SPOOL_DIR=" +
                                          store.path + " has no folder of that name"))
        << missing.err;
    // Without a store the message has to give another reason than the missing folder above.
    const ToolRun unset = RunTool(kQdbq, {"root", "0x0002", "--printer", "Nope"});
    EXPECT_TRUE(Contains(unset.err, "QDB_SPOOL_DIR is not set")) << unset.err;
    // Writing the file creates the folder "Here", and a folder of the printer's name is enough for
    // it to open.
    store.Write("Here/.keep", "");
    const ToolRun found = RunTool(kQdbq, {"root", "0x0002", "--printer", "Here"}, store.path);
    EXPECT_FALSE(Contains(found.err, "could not be opened")) << found.err;
}

} // namespace
} // namespace qdb::test

#endif
