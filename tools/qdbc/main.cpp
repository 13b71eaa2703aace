// main.cpp - the qdbc command:
//   qdbc --cpp OUT.cpp [--tables-cpp OUT.cpp] [--keys-cpp OUT.cpp] [--image OUT.qdbimg] FILES...
//   qdbc [--keys-header OUT.h] [--keys-hpp OUT.hpp] [--key-reference OUT.md]
//        [--internal-header OUT.h] FILES...
//   qdbc --check IMAGE_OR_SOURCES...
//   qdbc --dump IMAGE_OR_SOURCES...
//   qdbc --stats IMAGE_OR_SOURCES...
#include "answer_tables_build.h"
#include "exit_status.h"
#include "options_table.h"
#include "qdbc.h"

#include "qdbapi.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace qdb_tools;
using qdbc::OptionId;

// Shared by the usage message and the manual page, each of which adds its own indent in front of
// every line. The five blanks on continuation lines align them under the text after "qdbc ".
constexpr const char *kSynopsis =
    "qdbc --cpp OUT.cpp [--tables-cpp OUT.cpp] [--keys-cpp OUT.cpp] [--image OUT.qdbimg]\n"
    "     FILES...\n"
    "qdbc [--keys-header OUT.h] [--keys-hpp OUT.hpp] [--key-reference OUT.md]\n"
    "     [--internal-header OUT.h] FILES...\n"
    "qdbc --check IMAGE_OR_SOURCES...\n"
    "qdbc --dump IMAGE_OR_SOURCES...\n"
    "qdbc --stats IMAGE_OR_SOURCES...\n"
    "qdbc --help | --version\n";

// HelpText joins these blocks without separators of its own around them, so the blank lines at
// their starts and ends are what sets the sections apart.
constexpr const char *kDescription = R"(DESCRIPTION
    qdbc reads the database sources (.qdb files, or folders of them taken in
    name order), checks them and writes the compiled image in the forms the
    build and the tools use. Every error is reported as compilers report
    them, FILE:LINE:COLUMN: error: message (the column counts characters
    from 1); a fault with no place reads "qdbc: error: message". Nothing is
    written when the sources are refused.

)";

// Starts with a line break to leave a gap after the option table, and ends with a blank line
// before the exit statuses.
constexpr const char *kOptionNotes = R"(
    Options may stand anywhere on the line; after "--" every argument is an
    input. A value may also follow its option after '=' (--cpp=OUT.cpp).
    Each output option is given at most once. The path "-" names standard
    input for a source or image, and standard output for a written file.
    A source or image named by a path must be a regular file (a FIFO or a
    device is refused); standard input may be a pipe. Each output is
    written to a temporary file beside it and all are renamed into place
    only when every one is complete: a failed run leaves no new or
    truncated file and an older output intact ("-" is written directly).

)";

constexpr const char *kExamples = R"(
EXAMPLES
    qdbc --check qdb/qdbapi/data
    qdbc --image db.qdbimg qdb/qdbapi/data
    qdbc --dump db.qdbimg
    qdbc --dump - < db.qdbimg
)";

// Indents every line by four blanks. The final line break gets none after it, so the result does
// not end in stray blanks.
std::string Indented(const char *text) {
    std::string out = "    ";
    for (const char *p = text; *p != '\0'; ++p) {
        out += *p;
        if (*p == '\n' && p[1] != '\0') out += "    ";
    }
    return out;
}

// "usage: " and the synopsis, its lines aligned.
std::string UsageText() {
    // The seven blanks added below match the width of "usage: ".
    std::string out = "usage: ";
    for (const char *p = kSynopsis; *p != '\0'; ++p) {
        out += *p;
        if (*p == '\n' && p[1] != '\0') out += "       ";
    }
    return out;
}

// The manual page printed by --help (and made into qdbc.1 at build time).
std::string HelpText() {
    return "NAME\n    qdbc - compile the printer-dependence database from its sources\n\n"
           "SYNOPSIS\n" +
           Indented(kSynopsis) + "\n" + kDescription + "OPTIONS\n" + FormatOptions(qdbc::kOptions) +
           kOptionNotes + FormatExitStatuses() + kExamples;
}

// The parsed command line. outputs is indexed by OptionId, so the options that take a value must
// have the ids below kOutputOptionCount. An empty entry means the option was not given.
struct Options {
    std::array<std::optional<std::string>, qdbc::kOutputOptionCount> outputs;
    bool check = false, dump = false, stats = false, help = false, version = false;
    std::vector<std::string> inputs;
};

// Valid only for the ids of output options, as the index is not checked. The reference points into
// `o` and lives as long as it does.
const std::optional<std::string> &Output(const Options &o, OptionId id) {
    return o.outputs[static_cast<size_t>(id)];
}

void PrintErrors(const std::vector<qdbc::Diagnostic> &errors) {
    for (const qdbc::Diagnostic &d : errors)
        ReportLine(qdbc::FormatDiagnostic(d));
}

// For faults that belong to no place in a source.
void ReportError(const std::string &message) {
    ReportLine(FormatTool("qdbc", Severity::Error, message));
}

// "--opt=value" is taken as "--opt value"; only the first '=' splits.
std::vector<std::string> SplitOptionValues(int argc, char **argv) {
    // Example: "--cpp=a=b.cpp" becomes "--cpp" and "a=b.cpp". The program name is left out.
    std::vector<std::string> out;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        // Set before the test below, so "--" and everything after it pass through whole: an input
        // named "--a=b" can be given that way.
        optionsEnded = optionsEnded || arg == "--";
        // eq > 2 asks for at least one character between the dashes and the '='. "--=x" therefore
        // stays in one piece and is refused later as an unknown option.
        if (!optionsEnded && arg.starts_with("--") && eq != std::string::npos && eq > 2) {
            out.push_back(arg.substr(0, eq));
            out.push_back(arg.substr(eq + 1));
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

// An option's position in kOptions is its OptionId, so the table and the enumeration must keep the
// same order. "-h" is an alias that the table is not searched for.
std::optional<OptionId> FindOption(const std::string &name) {
    if (name == "-h") return OptionId::Help;
    for (size_t i = 0; i < std::size(qdbc::kOptions); ++i) {
        if (name == qdbc::kOptions[i].pszName) return static_cast<OptionId>(i);
    }
    return std::nullopt;
}

// Fills `o` from the arguments; false with `error` on a bad command line.
bool ParseArgs(const std::vector<std::string> &args, Options &o, std::string &error) {
    // Expects arguments that SplitOptionValues has already split, so a value is always an argument
    // of its own.
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone "-" is an input, not an option.
        if (optionsEnded || a == "-" || !a.starts_with("-")) {
            o.inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const std::optional<OptionId> id = FindOption(a);
        if (!id) {
            error = "unknown option '" + a + "'";
            return false;
        }
        const qdb_tools::OptionInfo &option = qdbc::kOptions[static_cast<size_t>(*id)];
        // An option with a value name in the table takes the next argument, whatever it looks
        // like; this is how "--cpp -" selects standard output.
        if (option.pszValue != nullptr) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value (" + option.pszValue + ")";
                return false;
            }
            std::optional<std::string> &out = o.outputs[static_cast<size_t>(*id)];
            // A repeated output option is refused, where the last one would otherwise silently
            // replace the first. Flags such as --check may be repeated without effect.
            if (out) {
                error = a + " given twice: each output is written once";
                return false;
            }
            out = args[++i];
            continue;
        }
        switch (*id) {
        case OptionId::Check: o.check = true; break;
        case OptionId::Dump: o.dump = true; break;
        case OptionId::Stats: o.stats = true; break;
        case OptionId::Help: o.help = true; break;
        case OptionId::Version: o.version = true; break;
        // Output options do not get here: they were stored above.
        default: break;
        }
    }
    // Help and version need neither a mode nor an input, so the checks below are skipped. Unknown
    // options have been refused by then even beside --help.
    if (o.help || o.version) return true;
    bool compiles = false;
    for (const std::optional<std::string> &out : o.outputs)
        compiles = compiles || out.has_value();
    // All output options together count as one mode: --cpp with --image gives 1 and is accepted,
    // --check with --image gives 2 and is refused. Run relies on exactly one mode being left.
    const int modes = (compiles ? 1 : 0) + (o.check ? 1 : 0) + (o.dump ? 1 : 0) + (o.stats ? 1 : 0);
    if (modes == 0) {
        error = "nothing to do: give --check, --dump, --stats or an output option";
        return false;
    }
    if (modes > 1) {
        error = "--check, --dump, --stats and the output options exclude each other";
        return false;
    }
    if (o.inputs.empty()) {
        error = "no input: name the sources (files or folders) or an image file";
        return false;
    }
    return true;
}

// Writes the whole text to standard output; false (with a message) when it
// cannot be written, so that a full disk is not taken for a finished run.
bool WriteStdout(const std::string &text) {
    // Cleared so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) {
        const std::string reason =
            std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
        ReportError("cannot write standard output: " + reason);
    }
    return ok;
}

// Writes every output or none: each is staged beside its target, and only
// when all are complete are they renamed into place.
int WriteOutputs(const std::vector<std::pair<std::string, std::string>> &outputs) {
    // One entry per output, in the same order. When staging stops early, the entries after the
    // failed one keep their initial state and are still passed to DiscardOutput.
    std::vector<qdbc::StagedOutput> staged(outputs.size());
    std::vector<qdbc::Diagnostic> errors;
    bool ok = true;
    try {
        for (size_t i = 0; i < outputs.size() && ok; ++i)
            ok = qdbc::StageOutput(outputs[i].first, outputs[i].second, staged[i], errors);
        // Starts only when the loop above staged everything, as ok carries over; one failed
        // staging means that no target is renamed.
        for (size_t i = 0; i < staged.size() && ok; ++i)
            ok = qdbc::CommitOutput(staged[i], errors);
    } catch (...) {
        // Out of memory part-way: no temporary file is left behind.
        for (qdbc::StagedOutput &s : staged)
            qdbc::DiscardOutput(s);
        // Passed on so that main can report it and choose the exit status.
        throw;
    }
    // Runs after success and failure alike, so every path out of this function has discarded its
    // staged entries.
    for (qdbc::StagedOutput &s : staged)
        qdbc::DiscardOutput(s);
    if (ok) return kExitOk;
    PrintErrors(errors);
    return kExitWriteFailed;
}

// Reads the sources and compiles them: unreadable input is bad input,
// errors in the sources are findings.
int CompileInputs(const std::vector<std::string> &inputs, qdbc::CompiledImage &image) {
    // Errors are printed here, so a caller only passes the status on. The image may be used only
    // when that status is kExitOk.
    std::vector<qdbc::SourceText> sources;
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::ReadSourceFiles(inputs, sources, errors)) {
        PrintErrors(errors);
        return kExitBadInput;
    }
    if (!qdbc::CompileSources(sources, image, errors)) {
        PrintErrors(errors);
        return kExitFinding;
    }
    return kExitOk;
}

// One image file, or sources to compile. `fromImage` tells which it was.
int LoadInputs(const std::vector<std::string> &inputs, qdbc::CompiledImage &image,
               bool &fromImage) {
    fromImage = false;
    std::error_code ec;
    // The error code selects the overload that does not throw. A path that cannot be examined
    // counts as no directory and goes on to ReadSourceFile, whose errors are printed.
    if (inputs.size() == 1 && !std::filesystem::is_directory(inputs[0], ec)) {
        std::vector<qdbc::Diagnostic> errors;
        qdbc::SourceText src;
        if (!qdbc::ReadSourceFile(inputs[0], src, errors)) {
            PrintErrors(errors);
            return kExitBadInput;
        }
        // The content decides, not the file name, so an image is recognised on standard input too.
        if (qdbc::LooksLikeImageFile(src.text)) {
            fromImage = true;
            std::string error;
            if (!qdbc::DeserializeImage(src.text, image, error)) {
                // The fault concerns the file as a whole, hence no line or column.
                ReportLine(FormatAt(src.name, 0, 0, Severity::Error, error));
                return kExitBadInput;
            }
            // Checked, dumped or counted only once the verifier has found
            // it sound, as the query tool does: a corrupt or over-budget
            // image is refused.
            const std::vector<qdbc::Diagnostic> findings = qdbc::CheckImage(image.image);
            for (const qdbc::Diagnostic &f : findings)
                ReportLine(FormatAt(src.name, 0, 0, Severity::Error,
                                    "corrupt image refused: " + f.message));
            // Every finding has been printed by now, and a single one is enough to refuse the
            // image.
            return findings.empty() ? kExitOk : kExitBadInput;
        }
        // Compiles the text already read instead of opening the input again, which would find
        // nothing left on a pipe.
        const std::vector<qdbc::SourceText> one = {std::move(src)};
        if (!qdbc::CompileSources(one, image, errors)) {
            PrintErrors(errors);
            return kExitFinding;
        }
        return kExitOk;
    }
    // Several inputs, or a folder, are taken as sources; only a single file is looked at as a
    // possible image.
    return CompileInputs(inputs, image);
}

// Calls CompileInputs rather than LoadInputs, since the outputs are made from sources and not from
// an image. All texts are built in memory before WriteOutputs touches a file, so a failure up to
// then leaves the targets as they were.
int Compile(const Options &o) {
    qdbc::CompiledImage image;
    if (const int status = CompileInputs(o.inputs, image); status != kExitOk) return status;
    const qdbc::Schema &schema = image.schema;
    std::vector<std::pair<std::string, std::string>> outputs;
    // make runs only when the option was given, so an output nobody asked for costs nothing.
    auto add = [&](OptionId id, auto make) {
        if (const std::optional<std::string> &path = Output(o, id))
            outputs.emplace_back(*path, make());
    };
    qdbc::BuiltAnswerTables tables;
    std::string tablesError;
    // Built ahead of the add calls because it can fail, and a generator passed to add has no way
    // to report that.
    if (Output(o, OptionId::TablesCpp) &&
        !qdbc::BuildAnswerTables(image.image, tables, tablesError)) {
        ReportLine(FormatTool("qdbc", Severity::Error, tablesError));
        return kExitFinding;
    }
    add(OptionId::Cpp, [&] { return qdbc::ImageToCpp(image.image, o.inputs); });
    add(OptionId::TablesCpp,
        [&] { return qdbc::AnswerTablesToCpp(tables, image.image.cNodes, o.inputs); });
    // One file from two generators: the key notes come first, then the schema tables.
    add(OptionId::KeysCpp, [&] {
        return qdbc::KeyNotesToCpp(image.notes, o.inputs) + qdbc::SchemaTablesToCpp(schema);
    });
    add(OptionId::KeysHeader, [&] { return qdbc::SchemaToHeader(schema); });
    add(OptionId::KeysHpp, [&] { return qdbc::SchemaToCppKeys(schema); });
    add(OptionId::KeyReference, [&] { return qdbc::SchemaToReference(schema); });
    add(OptionId::InternalHeader, [&] { return qdbc::SchemaToInternalHeader(schema); });
    add(OptionId::Image, [&] { return qdbc::SerializeImage(image.image); });
    return WriteOutputs(outputs);
}

// Validates only: the sources compile (which runs the image verifier on
// what they give), or an image file passes the verifier (LoadInputs).
int Check(const Options &o) {
    qdbc::CompiledImage image;
    bool fromImage = false;
    if (const int status = LoadInputs(o.inputs, image, fromImage); status != kExitOk) return status;
    // The answer is the command's output, so failing to print it fails the run even though the
    // input is valid.
    return WriteStdout("qdbc: valid: " + std::to_string(image.image.cKeys) + " keys\n")
               ? kExitOk
               : kExitWriteFailed;
}

int Dump(const Options &o) {
    qdbc::CompiledImage image;
    bool fromImage = false;
    if (const int status = LoadInputs(o.inputs, image, fromImage); status != kExitOk) return status;
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    // Input that loads but cannot be written out as source is reported as bad input, before
    // anything is printed.
    if (!qdbc::DumpImage(image.image, text, exact, errors)) {
        PrintErrors(errors);
        return kExitBadInput;
    }
    if (!WriteStdout(text)) return kExitWriteFailed;
    // The note is reported separately and only after the text is out, so the dump itself holds
    // nothing but source. It does not change the exit status.
    if (!exact)
        ReportLine(FormatTool("qdbc", Severity::Note,
                              "this source gives an equivalent image, not the same bytes"));
    return kExitOk;
}

int Stats(const Options &o) {
    qdbc::CompiledImage image;
    bool fromImage = false;
    if (const int status = LoadInputs(o.inputs, image, fromImage); status != kExitOk) return status;
    std::string text = qdbc::FormatStats(qdbc::ComputeStats(image.image));
    // The line on media names appears only when the schema lists papers.
    if (!image.schema.papers.empty()) {
        text += qdbc::PwgChecksUseLibcups()
                    ? "PWG media names             checked against libcups\n"
                    : "PWG media names             not checked: built without libcups\n";
        // These notes are part of the statistics text rather than reported as errors, and leave
        // the exit status alone.
        for (const qdbc::Diagnostic &d : image.schema.pwgNotes)
            text += qdbc::FormatDiagnostic(d) + "\n";
    }
    return WriteStdout(text) ? kExitOk : kExitWriteFailed;
}

int Run(int argc, char **argv) {
    const std::vector<std::string> args = SplitOptionValues(argc, argv);
    Options o;
    std::string error;
    if (!ParseArgs(args, o, error)) {
        // A bare "qdbc" gets the usage alone, without an error line, but still ends with the
        // status for bad input.
        if (!args.empty()) ReportError(error);
        (void)std::fputs(UsageText().c_str(), stderr);
        return kExitBadInput;
    }
    // Help comes before version, and both come before any mode given beside them.
    if (o.help) return WriteStdout(HelpText()) ? kExitOk : kExitWriteFailed;
    if (o.version)
        return WriteStdout(std::string("qdbc ") + QDBAPI_VERSION_STRING + "\n") ? kExitOk
                                                                                : kExitWriteFailed;
    if (o.check) return Check(o);
    if (o.dump) return Dump(o);
    if (o.stats) return Stats(o);
    // ParseArgs has made sure that one mode is set, so what remains here is a run with at least
    // one output option.
    return Compile(o);
}

} // namespace

// The compiler's memory is bounded by its input limits; should the system
// still refuse an allocation, the run ends with a message, not an abort.
int main(int argc, char **argv) {
    // A file-size limit then fails the write (EFBIG), which is reported and
    // leaves no output behind, instead of ending the run mid-file.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    // Only a failed allocation is handled here. It can come from any step of Run, including
    // WriteOutputs, which discards its staged files before passing it on.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        qdb_tools::ReportLine(
            qdb_tools::FormatTool("qdbc", qdb_tools::Severity::Error, "out of memory"));
        return qdb_tools::kExitOutOfMemory;
    }
}
