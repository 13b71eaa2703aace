// tool_runner.h - runs a program of the build (the query tool) as a child
// process and collects its exit status and output; temporary folders for
// the files it reads. POSIX only (tool_runner_posix.cpp): the tools are
// not built for Windows.
#ifndef QDB_TESTS_TOOL_RUNNER_H
#define QDB_TESTS_TOOL_RUNNER_H

#include <string>
#include <vector>

namespace qdb::test {

struct ToolRun {
    int status = -1; // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs the program at `path` with the arguments; `spoolDir` becomes
// QDB_SPOOL_DIR when not empty (it is removed from the environment
// otherwise). Standard input is /dev/null.
ToolRun RunTool(const std::string &path, const std::vector<std::string> &args,
                const std::string &spoolDir = {});

// Runs any program found on PATH (for dot); status 127 when absent.
ToolRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &input);

// A temporary folder removed at the end of the test.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // Writes a file into the folder and returns its path.
    std::string Write(const std::string &name, const std::string &content) const;
};

} // namespace qdb::test

#endif // QDB_TESTS_TOOL_RUNNER_H
