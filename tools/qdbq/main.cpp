// main.cpp - qdbq, the query tool for people who build and debug drivers:
// asks the built-in database through the library's own entry points and
// shows the answer decoded, the walk that produced it, the keys and trees
// of the database, and the differences between two databases.
#include "commands.h"
#include "options_table.h"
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
// "--set=4=1" is "--set 4=1". After "--" nothing is split.
std::vector<std::string> SplitOptionValues(int argc, char **argv) {
    std::vector<std::string> out;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const size_t eq = arg.find('=');
        optionsEnded = optionsEnded || arg == "--";
        if (!optionsEnded && arg.starts_with("--") && eq != std::string_view::npos && eq > 2) {
            out.emplace_back(arg.substr(0, eq));
            out.emplace_back(arg.substr(eq + 1));
        } else {
            out.emplace_back(arg);
        }
    }
    return out;
}

const qdb_tools::OptionInfo *FindOption(std::string_view name) {
    for (const qdbq::QdbqOption &o : qdbq::kOptions) {
        if (name == o.info.pszName) return &o.info;
    }
    return nullptr;
}

// The words of the command line first, then the options with their values
// in their order: options may stand anywhere, and every command's parser
// reads its words before its options. False with `error` for an option the
// tool does not have.
bool WordsBeforeOptions(const std::vector<std::string> &args, std::vector<std::string_view> &out,
                        bool &help, bool &version, std::string &error) {
    std::vector<std::string_view> options;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (optionsEnded || a == "-" || !a.starts_with("-")) {
            out.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            help = true;
            continue;
        }
        if (a == "--version") {
            version = true;
            continue;
        }
        const qdb_tools::OptionInfo *option = FindOption(a);
        if (option == nullptr) {
            error = "unknown option '" + std::string(a) + "' (see --help)";
            return false;
        }
        options.push_back(a);
        if (option->pszValue != nullptr && i + 1 < args.size()) options.emplace_back(args[++i]);
    }
    out.insert(out.end(), options.begin(), options.end());
    return true;
}

int Run(int argc, char **argv) {
    const std::vector<std::string> words = SplitOptionValues(argc, argv);
    std::vector<std::string_view> args;
    bool help = false, version = false;
    std::string error;
    if (!WordsBeforeOptions(words, args, help, version, error) && !help && !version)
        return qdbq::ReportBadInput(error);
    if (words.empty() || help || (!args.empty() && args[0] == "help")) {
        const std::string text = qdbq::HelpText();
        if (!qdbq::WriteText(words.empty() ? stderr : stdout, text)) return qdbq::kExitWriteFailed;
        return words.empty() ? qdbq::kExitBadInput : qdbq::kExitOk;
    }
    if (version) {
        const bool written =
            qdbq::WriteText(stdout, std::string("qdbq ") + QDBAPI_VERSION_STRING + "\n");
        return written ? qdbq::kExitOk : qdbq::kExitWriteFailed;
    }
    if (args.empty()) return qdbq::ReportBadInput("a query needs a family and a key (see --help)");
    const std::span<const std::string_view> rest = std::span(args).subspan(1);
    if (args[0] == "keys") return qdbq::RunKeys(rest);
    if (args[0] == "settings") return qdbq::RunSettings(rest);
    if (args[0] == "tree") return qdbq::RunTree(rest);
    if (args[0] == "diff") return qdbq::RunDiff(rest);
    if (args[0] == "coverage") return qdbq::RunCoverage(rest);
    if (args[0] == "export") return qdbq::RunExport(rest);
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
