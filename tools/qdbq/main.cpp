// main.cpp - qdbq, the query tool for people who build and debug drivers:
// asks the built-in database through the library's own entry points and
// shows the answer decoded, the walk that produced it, the keys and trees
// of the database, and the differences between two databases.
#include "commands.h"
#include "region_commands.h"
#include "text_format.h"

#include "qdbapi.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// "--opt=value" is taken as "--opt value" by every command, so the
// commands' parsers see one spelling. Only the first '=' splits, so
// "--set=4=1" is "--set 4=1".
std::vector<std::string> SplitOptionValues(int argc, char **argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const size_t eq = arg.find('=');
        if (arg.starts_with("--") && eq != std::string_view::npos && eq > 2) {
            out.emplace_back(arg.substr(0, eq));
            out.emplace_back(arg.substr(eq + 1));
        } else {
            out.emplace_back(arg);
        }
    }
    return out;
}

int Run(int argc, char **argv) {
    const std::vector<std::string> words = SplitOptionValues(argc, argv);
    const std::vector<std::string_view> args(words.begin(), words.end());
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        const std::string help = qdbq::HelpText();
        if (!qdbq::WriteText(args.empty() ? stderr : stdout, help)) return qdbq::kExitWriteFailed;
        return args.empty() ? qdbq::kExitBadInput : qdbq::kExitOk;
    }
    if (args[0] == "--version") {
        const bool written =
            qdbq::WriteText(stdout, std::string("qdbq ") + QDBAPI_VERSION_STRING + "\n");
        return written ? qdbq::kExitOk : qdbq::kExitWriteFailed;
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
        qdb_tools::ReportLine(
            qdb_tools::FormatTool("qdbq", qdb_tools::Severity::Error, "out of memory"));
        return qdbq::kExitOutOfMemory;
    }
}
