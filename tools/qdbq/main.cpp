// main.cpp - qdbq, the query tool for people who build and debug drivers:
// asks the built-in database through the library's own entry points and
// shows the answer decoded, the walk that produced it, the keys and trees
// of the database, and the differences between two databases.
#include "commands.h"
#include "region_commands.h"
#include "text_format.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {

int Run(int argc, char **argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        const std::string help = qdbq::HelpText();
        if (!qdbq::WriteText(args.empty() ? stderr : stdout, help)) return qdbq::kExitWriteFailed;
        return args.empty() ? qdbq::kExitBadInput : qdbq::kExitOk;
    }
    const std::span<const std::string_view> rest = std::span(args).subspan(1);
    if (args[0] == "keys") return qdbq::RunKeys(rest);
    if (args[0] == "tree") return qdbq::RunTree(rest);
    if (args[0] == "diff") return qdbq::RunDiff(rest);
    if (args[0] == "coverage") return qdbq::RunCoverage(rest);
    return qdbq::RunQuery(args);
}

} // namespace

// Loading a database compiles its sources; should the system refuse an
// allocation, the tool ends with a message and its own status, not an abort.
int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        (void)std::fputs("qdbq: out of memory\n", stderr);
        return qdbq::kExitOutOfMemory;
    }
}
