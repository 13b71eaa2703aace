// image_source.cpp - loading a database by name. Sources are compiled, and
// the compiler verifies what it builds; an image file is verified here.
#include "image_source.h"

#include "cli_options.h"
#include "key_descriptions.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace qdbq {
namespace {

// Two empty strings do not match here. A key without a former name stores an empty one, and would
// otherwise answer to an empty key text.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string JoinDiagnostics(const std::vector<qdbc::Diagnostic> &errors) {
    std::string out;
    for (const qdbc::Diagnostic &d : errors) {
        // The separator goes only between messages; callers that want the first one indented put
        // the same break before the call.
        if (!out.empty()) out += "\n  ";
        out += qdbc::FormatDiagnostic(d);
    }
    return out;
}

} // namespace

// Expects a newly constructed `out`: the built-in flag is set on one path and not cleared on the
// others. After a false return `out` may be partly filled and is not to be used.
bool LoadImageSource(std::string_view path, LoadedImage &out, std::string &error) {
    out.name = std::string(path);
    // The match is exact and comes before any file access, so a file called builtin has to be
    // given as ./builtin.
    if (path == kBuiltinName) {
        out.builtin = true;
        return true;
    }
    std::vector<qdbc::Diagnostic> errors;
    std::error_code ec;
    const std::filesystem::path fsPath{std::string(path)};
    // The error_code overload does not throw: a missing path counts as no directory and goes on to
    // ReadSourceFile, which reports the failure.
    if (std::filesystem::is_directory(fsPath, ec)) {
        const std::string paths[] = {out.name};
        if (!qdbc::CompileFiles(paths, out.compiled, errors)) {
            error = "cannot compile " + out.name + ":\n  " + JoinDiagnostics(errors);
            return false;
        }
        return true;
    }
    qdbc::SourceText text;
    if (!qdbc::ReadSourceFile(out.name, text, errors)) {
        error = JoinDiagnostics(errors);
        return false;
    }
    // The content decides between image and source, not the file's extension.
    if (qdbc::LooksLikeImageFile(text.text)) {
        std::string why;
        if (!qdbc::DeserializeImage(text.text, out.compiled, why)) {
            error = out.name + ": not a valid image file: " + why;
            return false;
        }
        // An image file is answered from only once the verifier has found
        // it sound: a corrupt image answers nothing, and no walk of an
        // accepted one can exceed the walk budget.
        const std::vector<qdbc::Diagnostic> findings = qdbc::CheckImage(out.compiled.image);
        if (!findings.empty()) {
            error = out.name + ": corrupt image refused:";
            for (const qdbc::Diagnostic &f : findings)
                error += "\n  " + f.message;
            return false;
        }
        return true;
    }
    // `text` is moved from here, so the image test above has to come first.
    const qdbc::SourceText sources[] = {std::move(text)};
    if (!qdbc::CompileSources(sources, out.compiled, errors)) {
        error = "cannot compile " + out.name + ":\n  " + JoinDiagnostics(errors);
        return false;
    }
    return true;
}

// For a loaded database the reference points into `loaded` and must not outlive it.
const DB_IMAGE &ImageOf(const LoadedImage &loaded) {
    return loaded.builtin ? qdb::BuiltinImage() : loaded.compiled.image;
}

const char *FindKeyDescription(const LoadedImage &loaded, uint16_t key) {
    if (loaded.builtin) {
        for (const qdb::KeyDescription &d : qdb::BuiltinKeyDescriptions()) {
            if (d.key == key) return d.text;
        }
        return nullptr;
    }
    for (const qdbc::KeyNote &note : loaded.compiled.notes) {
        // The pointer borrows the note's string and lasts only as long as `loaded` keeps it
        // unchanged.
        if (note.key == key) return note.text.c_str();
    }
    return nullptr;
}

KeySchemaName FindKeyName(const LoadedImage &loaded, uint16_t key) {
    if (loaded.builtin) {
        for (const qdb::KeyName &k : qdb::BuiltinKeyNames()) {
            // The built-in table marks a missing former name with an empty string; it becomes null
            // so that both branches report absence alike.
            if (k.key == key) return {k.name, k.kind, *k.former != '\0' ? k.former : nullptr};
        }
        return {};
    }
    for (const qdbc::KeyDecl &k : loaded.compiled.schema.keys) {
        // The kind serves as an index, so kAnswerKindNames must keep the order of the enumeration.
        if (k.key == key)
            return {k.name.c_str(), qdbc::kAnswerKindNames[static_cast<size_t>(k.kind)],
                    k.formerName.empty() ? nullptr : k.formerName.c_str()};
    }
    return {};
}

bool ResolveKey(const LoadedImage &loaded, std::string_view text, uint16_t &key,
                std::string &error) {
    if (ParseKey(text, key)) return true;
    // A leading digit or sign means a number was intended, so "12x" is reported as malformed
    // rather than as an unknown name.
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0 ||
                          text[0] == '-' || text[0] == '+')) {
        error = "malformed key '" + std::string(text) + "' (decimal or 0x-hex, 0 to 0xFFFF)";
        return false;
    }
    std::string_view name = text;
    constexpr std::string_view kPrefix = "QDB_KEY_";
    // "qdb_key_drv_paper_size" becomes "drv_paper_size", while the bare prefix is left whole.
    if (name.size() > kPrefix.size() && SameName(name.substr(0, kPrefix.size()), kPrefix))
        name.remove_prefix(kPrefix.size());
    auto found = [&](uint16_t k) {
        key = k;
        return true;
    };
    // A loaded image whose schema lists no keys borrows the built-in names.
    if (loaded.builtin || loaded.compiled.schema.keys.empty()) {
        for (const qdb::KeyName &k : qdb::BuiltinKeyNames()) {
            // Current and former names are tested in one pass, so an earlier entry's former name
            // wins over a later entry's current name.
            if (SameName(name, k.name) || SameName(name, k.former)) return found(k.key);
        }
    } else {
        for (const qdbc::KeyDecl &k : loaded.compiled.schema.keys) {
            if (SameName(name, k.name) || SameName(name, k.formerName)) return found(k.key);
        }
    }
    error = "unknown key '" + std::string(text) +
            "' (a number, decimal or 0x-hex, or a key name of the schema: see qdbq keys)";
    return false;
}

} // namespace qdbq
