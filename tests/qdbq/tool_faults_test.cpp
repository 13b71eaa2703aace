// The tools under faults: inputs that are not regular files are refused
// without blocking, and a failed write leaves no new or truncated output.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(QDBQ_EXECUTABLE) && defined(QDBC_EXECUTABLE)

namespace qdb::test {
namespace {

namespace fs = std::filesystem;

// Runs the two command-line tools as child processes on files in a temporary directory and judges
// them by exit status, error text and what is left on disk. Status 2 stands for an input that
// cannot be read, 3 for an output that cannot be written. In the write test the steps share one
// output directory, so each listing depends on the runs before it.
constexpr const char *kQdbq = QDBQ_EXECUTABLE;
constexpr const char *kQdbc = QDBC_EXECUTABLE;
constexpr const char *kSource =
    "key 0x1007 = switch setting 9 { case 0: int8 [24] default: int8 [8] }\n";

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Names(const std::string &dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets callers compare whole listings, which
    // also exposes a leftover temporary file.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ToolFaults, AFifoOrADeviceIsRefusedWithoutBlocking) {
    TempDir dir;
    const std::string good = dir.Write("good/a.qdb", kSource);
    fs::create_directories(dir.path + "/fifo");
    dir.Write("fifo/a.qdb", kSource);
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo((dir.path + "/fifo/x.qdb").c_str(), 0600), 0);
    const std::string fifo = dir.path + "/fifo";
    struct Row {
        const char *tool;
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {kQdbc,
         {"--check", fifo},
         fifo + "/x.qdb: error: cannot read the file: not a regular file "
                "(it is a FIFO)"},
        {kQdbc, {"--dump", fifo + "/x.qdb"}, "not a regular file (it is a FIFO)"},
        {kQdbc,
         {"--check", "/dev/zero"},
         "/dev/zero: error: cannot read the file: not a regular "
         "file (it is a character device)"},
        {kQdbq, {"diff", good, fifo}, "not a regular file (it is a FIFO)"},
        {kQdbq, {"keys", "--db", fifo + "/x.qdb"}, "not a regular file (it is a FIFO)"},
    };
    for (const Row &r : rows) {
        // In each row the last argument is the faulty path.
        SCOPED_TRACE(r.args.back());
        const ToolRun run = RunTool(r.tool, r.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
}

TEST(ToolFaults, AFailedWriteLeavesNoNewOrTruncatedFile) {
    TempDir dir;
    const std::string db = QDB_DATA_DIR;
    const std::string old = dir.Write("out/db.cpp", "older output\n");
    // A file-size limit below the generated C++: the write fails part-way.
    ToolRun run = RunProgram(
        "sh", {"-c", std::string("ulimit -f 20; exec ") + kQdbc + " --cpp " + old + " " + db}, "");
    // Passing the limit normally raises SIGXFSZ, which kills a process by default; this status and
    // message need the tool to survive it and see the write fail.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("db.cpp: error: cannot write the file: File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadAll(old), "older output\n");
    EXPECT_EQ(Names(dir.path + "/out"), std::vector<std::string>{"db.cpp"});

    // One output of two cannot be written: neither is.
    run = RunTool(kQdbc, {"--cpp", dir.path + "/out/new.cpp", "--image", "/dev/full", db});
    // /dev/full can be opened, but writes to it fail for lack of space.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("/dev/full: error: cannot write the file: No space left on device"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Names(dir.path + "/out"), std::vector<std::string>{"db.cpp"});

    // Both written: each replaces what was there.
    run = RunTool(kQdbc, {"--cpp", old, "--image", dir.path + "/out/db.qdbimg", db});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Names(dir.path + "/out"), (std::vector<std::string>{"db.cpp", "db.qdbimg"}));
    // This would also hold for a missing file; the listing above rules that out.
    EXPECT_NE(ReadAll(old), "older output\n");

    // Through a symbolic link the file it names is replaced; the link stays.
    fs::create_symlink(old, dir.path + "/link.cpp");
    // Puts the old text back, so that the prefix check below proves this run wrote the file.
    dir.Write("out/db.cpp", "older output\n");
    run = RunTool(kQdbc, {"--cpp", dir.path + "/link.cpp", db});
    EXPECT_EQ(run.status, 0) << run.err;
    // Renaming a new file onto the link's own path would fail here.
    EXPECT_TRUE(fs::is_symlink(dir.path + "/link.cpp"));
    // Searching backwards from position 0 can match only at the start.
    EXPECT_EQ(ReadAll(old).rfind("// ", 0), 0u);
    EXPECT_EQ(Names(dir.path + "/out"), (std::vector<std::string>{"db.cpp", "db.qdbimg"}));
}

} // namespace
} // namespace qdb::test

#endif
