// image_source.cpp - loading a database by name.
#include "image_source.h"

#include "key_descriptions.h"

#include <filesystem>
#include <system_error>

namespace qdbq {
namespace {

std::string JoinDiagnostics(const std::vector<qdbc::Diagnostic> &errors) {
    std::string out;
    for (const qdbc::Diagnostic &d : errors) {
        if (!out.empty()) out += "\n  ";
        out += qdbc::FormatDiagnostic(d);
    }
    return out;
}

} // namespace

bool LoadImageSource(std::string_view path, LoadedImage &out, std::string &error) {
    out.name = std::string(path);
    if (path == kBuiltinName) {
        out.builtin = true;
        return true;
    }
    std::vector<qdbc::Diagnostic> errors;
    std::error_code ec;
    const std::filesystem::path fsPath{std::string(path)};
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
    if (qdbc::LooksLikeImageFile(text.text)) {
        std::string why;
        if (!qdbc::DeserializeImage(text.text, out.compiled, why)) {
            error = out.name + ": not a valid image file: " + why;
            return false;
        }
        return true;
    }
    const qdbc::SourceText sources[] = {std::move(text)};
    if (!qdbc::CompileSources(sources, out.compiled, errors)) {
        error = "cannot compile " + out.name + ":\n  " + JoinDiagnostics(errors);
        return false;
    }
    return true;
}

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
        if (note.key == key) return note.text.c_str();
    }
    return nullptr;
}

KeySchemaName FindKeyName(const LoadedImage &loaded, uint16_t key) {
    if (loaded.builtin) {
        for (const qdb::KeyName &k : qdb::BuiltinKeyNames()) {
            if (k.key == key) return {k.name, k.kind, *k.former != '\0' ? k.former : nullptr};
        }
        return {};
    }
    for (const qdbc::KeyDecl &k : loaded.compiled.schema.keys) {
        if (k.key == key)
            return {k.name.c_str(), qdbc::kAnswerKindNames[static_cast<size_t>(k.kind)],
                    k.formerName.empty() ? nullptr : k.formerName.c_str()};
    }
    return {};
}

} // namespace qdbq
