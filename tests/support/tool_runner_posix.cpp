// tool_runner_posix.cpp - child processes for the tests of the tools.
#include "tool_runner.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child with its standard streams on files, so neither side can block on a full pipe. Both
// entry points make a TempDir and hand it to Spawn, which redirects the streams, starts the child,
// waits for it and only then reads the two output files. The TempDir belongs to the caller, so the
// files last until Spawn has copied them into the ToolRun and are removed on return.
extern char **environ;

namespace qdb::test {
namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Spawns `path` (searched on PATH when `search`) with stdin from
// `inputPath`, stdout and stderr into files of `dir`.
ToolRun Spawn(const std::string &path, bool search, const std::vector<std::string> &args,
              const std::vector<std::string> &extraEnv, const std::string &inputPath,
              const std::string &dir) {
    ToolRun run;
    const std::string outPath = dir + "/stdout";
    const std::string errPath = dir + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The array borrows the characters of path and args, which outlive the spawn call. The
    // program's own path goes first, as argv[0], and a null pointer must end the list.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char **e = environ; *e != nullptr; ++e) {
        // Dropping the inherited entry keeps a setting of the test's own environment from reaching
        // the child; a value from extraEnv is then the only one.
        if (std::string_view(*e).starts_with("QDB_SPOOL_DIR=")) continue;
        envStrings.emplace_back(*e);
    }
    for (const std::string &e : extraEnv)
        envStrings.push_back(e);
    // The pointers are taken only once envStrings is complete, because a growing vector moves its
    // strings.
    std::vector<char *> envp;
    for (std::string &e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc =
        search ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data())
               : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The spawn calls return their error code directly. No child exists then, so there is nothing
    // to wait for and both outputs stay empty.
    if (rc != 0) {
        run.status = 127;
        return run;
    }
    int wstatus = 0;
    // A child ended by a signal has no exit status, so status keeps its initial -1.
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

} // namespace

ToolRun RunTool(const std::string &path, const std::vector<std::string> &args,
                const std::string &spoolDir) {
    TempDir dir;
    std::vector<std::string> env;
    if (!spoolDir.empty()) env.push_back("QDB_SPOOL_DIR=" + spoolDir);
    return Spawn(path, false, args, env, "/dev/null", dir.path);
}

ToolRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &input) {
    TempDir dir;
    const std::string inputPath = dir.Write("stdin", input);
    return Spawn(program, true, args, {}, inputPath, dir.path);
}

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "qdbq-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failures without throwing, which a destructor must not do.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string TempDir::Write(const std::string &name, const std::string &content) const {
    const std::string file = path + "/" + name;
    // A name may contain folders: "a/b.txt" first creates "a" below the temporary folder.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is in the
    // file before a child opens it.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

} // namespace qdb::test
