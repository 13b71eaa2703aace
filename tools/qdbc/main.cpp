// main.cpp - the qdbc command:
//   qdbc --cpp OUT.cpp [--keys-cpp OUT.cpp] [--image OUT.qdbimg] FILES...
//   qdbc [--keys-header OUT.h] [--key-reference OUT.md] FILES...
//   qdbc --dump IMAGE_OR_SOURCES...
//   qdbc --stats IMAGE_OR_SOURCES...
#include "qdbc.h"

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
    "       qdbc --stats IMAGE_OR_SOURCES...\n";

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

bool ParseArgs(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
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
    Options o;
    if (!ParseArgs(argc, argv, o)) {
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
