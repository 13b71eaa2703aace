// main.cpp - the qdbc command:
//   qdbc --cpp OUT.cpp [--keys-cpp OUT.cpp] [--image OUT.qdbimg] FILES...
//   qdbc [--keys-header OUT.h] [--key-reference OUT.md] FILES...
//   qdbc --dump IMAGE_OR_SOURCES...
//   qdbc --stats IMAGE_OR_SOURCES...
#include "qdbc.h"

#include "qdbapi.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char *kUsage =
    "usage: qdbc --cpp OUT.cpp [--keys-cpp OUT.cpp] [--image OUT.qdbimg] FILES...\n"
    "       qdbc [--keys-header OUT.h] [--key-reference OUT.md] FILES...\n"
    "       qdbc --dump IMAGE_OR_SOURCES...\n"
    "       qdbc --stats IMAGE_OR_SOURCES...\n"
    "       qdbc --help | --version\n";

// The manual page printed by --help (and made into qdbc.1 at build time).
constexpr const char *kHelp = R"(NAME
    qdbc - compile the printer-dependence database from its sources

SYNOPSIS
    qdbc --cpp OUT.cpp [--keys-cpp OUT.cpp] [--image OUT.qdbimg] FILES...
    qdbc [--keys-header OUT.h] [--key-reference OUT.md] FILES...
    qdbc --dump IMAGE_OR_SOURCES...
    qdbc --stats IMAGE_OR_SOURCES...
    qdbc --help | --version

DESCRIPTION
    qdbc reads the database sources (.qdb files, or folders of them taken in
    name order), checks them and writes the compiled image in the forms the
    build and the tools use. Every error is reported with its file and line;
    nothing is written when the sources are refused.

OPTIONS
    --cpp OUT.cpp          the image as C++ constant tables (the library's
                           built-in database)
    --keys-cpp OUT.cpp     the key descriptions and schema tables for the
                           tools
    --image OUT.qdbimg     the image as a binary file, for qdbq --db and diff
    --keys-header OUT.h    the public header of named keys and settings
    --key-reference OUT.md the Markdown key reference
    --dump                 write the image (a binary image file or sources)
                           back as source text to standard output
    --stats                the image's table sizes and node counts
    --help                 this text, on standard output
    --version              the version of the compiler

    A value may also follow its option after '=' (--cpp=OUT.cpp). The path
    "-" names standard input for a source or image, and standard output
    for a written file.

EXIT STATUS
    0   done
    1   refused input, bad command line, or an output that could not be
        written
    2   out of memory

EXAMPLES
    qdbc --image db.qdbimg qdb/qdbapi/data
    qdbc --dump db.qdbimg
    qdbc --dump - < db.qdbimg
)";

// Exit statuses: 0 done, 1 refused input or failed output, 2 out of memory.
constexpr int kExitOutOfMemory = 2;

struct Options {
    std::string cppOut, keysOut, imageOut, headerOut, referenceOut;
    bool dump = false, stats = false;
    std::vector<std::string> inputs;
};

void PrintErrors(const std::vector<qdbc::Diagnostic> &errors) {
    for (const qdbc::Diagnostic &d : errors)
        (void)std::fprintf(stderr, "%s\n", qdbc::FormatDiagnostic(d).c_str());
}

// "--opt=value" is taken as "--opt value"; only the first '=' splits.
std::vector<std::string> SplitOptionValues(int argc, char **argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (arg.starts_with("--") && eq != std::string::npos && eq > 2) {
            out.push_back(arg.substr(0, eq));
            out.push_back(arg.substr(eq + 1));
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

bool ParseArgs(const std::vector<std::string> &args, Options &o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == "--cpp") {
            if (!value(o.cppOut)) return false;
        } else if (a == "--keys-cpp") {
            if (!value(o.keysOut)) return false;
        } else if (a == "--keys-header") {
            if (!value(o.headerOut)) return false;
        } else if (a == "--key-reference") {
            if (!value(o.referenceOut)) return false;
        } else if (a == "--image") {
            if (!value(o.imageOut)) return false;
        } else if (a == "--dump") {
            o.dump = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    bool compiles = !o.cppOut.empty() || !o.keysOut.empty() || !o.imageOut.empty() ||
                    !o.headerOut.empty() || !o.referenceOut.empty();
    int modes = (compiles ? 1 : 0) + (o.dump ? 1 : 0) + (o.stats ? 1 : 0);
    return modes == 1 && !o.inputs.empty();
}

bool WriteText(const std::string &path, const std::string &text) {
    std::vector<qdbc::Diagnostic> errors;
    if (qdbc::WriteFileBytes(path, text, errors)) return true;
    PrintErrors(errors);
    return false;
}

// One image file, or sources to compile.
bool LoadInputs(const std::vector<std::string> &inputs, qdbc::CompiledImage &image) {
    std::vector<qdbc::Diagnostic> errors;
    std::error_code ec;
    if (inputs.size() == 1 && !std::filesystem::is_directory(inputs[0], ec)) {
        qdbc::SourceText src;
        if (!qdbc::ReadSourceFile(inputs[0], src, errors)) {
            PrintErrors(errors);
            return false;
        }
        if (qdbc::LooksLikeImageFile(src.text)) {
            std::string error;
            if (!qdbc::DeserializeImage(src.text, image, error)) {
                (void)std::fprintf(stderr, "%s: %s\n", inputs[0].c_str(), error.c_str());
                return false;
            }
            return true;
        }
    }
    if (!qdbc::CompileFiles(inputs, image, errors)) {
        PrintErrors(errors);
        return false;
    }
    return true;
}

int Compile(const Options &o) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::CompileFiles(o.inputs, image, errors)) {
        PrintErrors(errors);
        return 1;
    }
    if (!o.cppOut.empty() && !WriteText(o.cppOut, qdbc::ImageToCpp(image.image, o.inputs)))
        return 1;
    if (!o.keysOut.empty() && !WriteText(o.keysOut, qdbc::KeyNotesToCpp(image.notes, o.inputs) +
                                                        qdbc::SchemaTablesToCpp(image.schema)))
        return 1;
    if (!o.headerOut.empty() && !WriteText(o.headerOut, qdbc::SchemaToHeader(image.schema)))
        return 1;
    if (!o.referenceOut.empty() &&
        !WriteText(o.referenceOut, qdbc::SchemaToReference(image.schema)))
        return 1;
    if (!o.imageOut.empty() && !qdbc::WriteImageFile(o.imageOut, image.image, errors)) {
        PrintErrors(errors);
        return 1;
    }
    return 0;
}

// Writes the whole text to standard output; false (with a message) when it
// cannot be written, so that a full disk is not taken for a finished dump.
bool WriteStdout(const std::string &text) {
    errno = 0;
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) {
        const std::string reason =
            std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
        (void)std::fprintf(stderr, "qdbc: cannot write standard output: %s\n", reason.c_str());
    }
    return ok;
}

int Dump(const Options &o) {
    qdbc::CompiledImage image;
    if (!LoadInputs(o.inputs, image)) return 1;
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::DumpImage(image.image, text, exact, errors)) {
        PrintErrors(errors);
        return 1;
    }
    if (!WriteStdout(text)) return 1;
    if (!exact)
        (void)std::fprintf(
            stderr, "qdbc: note: this source gives an equivalent image, not the same bytes\n");
    return 0;
}

int Stats(const Options &o) {
    qdbc::CompiledImage image;
    if (!LoadInputs(o.inputs, image)) return 1;
    std::string text = qdbc::FormatStats(qdbc::ComputeStats(image.image));
    return WriteStdout(text) ? 0 : 1;
}

int Run(int argc, char **argv) {
    const std::vector<std::string> args = SplitOptionValues(argc, argv);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        return WriteStdout(kHelp) ? 0 : 1;
    if (args.size() == 1 && args[0] == "--version")
        return WriteStdout(std::string("qdbc ") + QDBAPI_VERSION_STRING + "\n") ? 0 : 1;
    Options o;
    if (!ParseArgs(args, o)) {
        (void)std::fputs(kUsage, stderr);
        return 1;
    }
    if (o.dump) return Dump(o);
    if (o.stats) return Stats(o);
    return Compile(o);
}

} // namespace

// The compiler's memory is bounded by its input limits; should the system
// still refuse an allocation, the run ends with a message, not an abort.
int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        (void)std::fputs("qdbc: out of memory\n", stderr);
        return kExitOutOfMemory;
    }
}
