// compile.cpp - the compiler's driver: parse every source, lay the program
// out, then check the finished image as the engine will read it.
#include "source_form.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qdbc {
namespace {

// Pools are always present, even when empty: the fetch refuses an absent
// pool even for a leaf of no elements.
template <typename T> const T *PoolOf(const TableVector<T> &v) {
    static constexpr T kEmpty[1] = {};
    return v.empty() ? kEmpty : v.data();
}

template <typename T> bool SameArray(const T *a, uint32_t na, const T *b, uint32_t nb) {
    if (na != nb) return false;
    if (na == 0) return true;
    if (a == nullptr || b == nullptr) return a == b;
    return std::memcmp(a, b, sizeof(T) * na) == 0;
}

// Puts the errors of this run (from `first` on) in the order of the files
// and lines, keeps the first kMaxErrors and says when there were more.
void OrderErrors(std::vector<Diagnostic> &errors, size_t first,
                 const std::vector<std::string> &files) {
    auto fileIndex = [&](const std::string &name) {
        return static_cast<size_t>(std::find(files.begin(), files.end(), name) - files.begin());
    };
    std::stable_sort(errors.begin() + static_cast<std::ptrdiff_t>(first), errors.end(),
                     [&](const Diagnostic &a, const Diagnostic &b) {
                         size_t fa = fileIndex(a.file), fb = fileIndex(b.file);
                         return fa != fb ? fa < fb : a.line < b.line;
                     });
    if (errors.size() - first <= kMaxErrors) return;
    errors.resize(first + kMaxErrors);
    errors.push_back({errors.back().file, 0,
                      "too many errors; stopped after " + std::to_string(kMaxErrors), 0,
                      Severity::Note});
}

// The column of the first character written on a line (1 for a blank or
// missing line), counted in characters.
int FirstColumnOfLine(std::string_view text, int line) {
    size_t at = 0;
    for (int l = 1; l < line; ++l) {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return 1;
        ++at;
    }
    int column = 1;
    for (; at < text.size() && (text[at] == ' ' || text[at] == '\t'); ++at)
        ++column;
    return column;
}

// Findings made after parsing know the line of their construct, not its
// column: they point at the first character written on that line.
void FillColumns(std::span<const SourceText> sources, std::vector<Diagnostic> &errors,
                 size_t first) {
    for (size_t i = first; i < errors.size(); ++i) {
        Diagnostic &d = errors[i];
        if (d.line <= 0 || d.column > 0) continue;
        for (const SourceText &s : sources) {
            if (s.name == d.file) {
                d.column = FirstColumnOfLine(s.text, d.line);
                break;
            }
        }
    }
}

bool CheckSourceSizes(std::span<const SourceText> sources, std::vector<Diagnostic> &errors) {
    size_t total = 0;
    for (const SourceText &s : sources) {
        if (s.text.size() > kMaxSourceBytes) {
            errors.push_back({s.name, 0,
                              "source larger than " + SizeLimitText(kMaxSourceBytes) +
                                  ", the most one source may hold"});
            return false;
        }
        // The file that crosses the limit is named: it is the one to split
        // or to leave out.
        total += s.text.size();
        if (total > kMaxTotalSourceBytes) {
            errors.push_back({s.name, 0,
                              "sources larger than " + SizeLimitText(kMaxTotalSourceBytes) +
                                  " together with this one, the most a run compiles"});
            return false;
        }
    }
    return true;
}

} // namespace

std::string FormatDiagnostic(const Diagnostic &d) {
    return qdb_tools::FormatAt(d.file, d.line, d.column, d.severity, d.message);
}

void BindImage(CompiledImage &out) {
    DB_IMAGE &im = out.image;
    im = DB_IMAGE{};
    // A group's count is the size of its first table (the tables of a
    // group are equally long wherever they are made).
    bool counted[qdb::kImageCountCount] = {};
    qdb::ForEachOwnedTable(out.tables, [&](const auto &v, auto table) {
        using T = typename decltype(table)::Element;
        im.*table.pointer = table.fPool ? PoolOf<T>(v) : (v.empty() ? nullptr : v.data());
        for (size_t c = 0; c < qdb::kImageCountCount; ++c) {
            if (qdb::kImageCounts[c].count != table.count || counted[c]) continue;
            im.*table.count = static_cast<uint32_t>(v.size());
            counted[c] = true;
        }
    });
    // Derived from the key table, never stored in an image file.
    im.fKeysAscending = qdb::KeysStrictlyAscending(im.pKeys, im.cKeys);
}

void CopyImage(const DB_IMAGE &im, CompiledImage &out) {
    qdb::ForEachOwnedTable(out.tables, [&](auto &v, auto table) {
        const auto *p = im.*table.pointer;
        v.clear();
        if (p != nullptr) v.assign(p, p + im.*table.count);
    });
    out.notes.clear();
    BindImage(out);
}

bool ImagesEqual(const DB_IMAGE &a, const DB_IMAGE &b) {
    bool same = true;
    qdb::ForEachImageTable([&](auto table) {
        same =
            same && SameArray(a.*table.pointer, a.*table.count, b.*table.pointer, b.*table.count);
    });
    return same;
}

bool CompileSources(std::span<const SourceText> sources, CompiledImage &out,
                    std::vector<Diagnostic> &errors) {
    if (sources.empty()) {
        errors.push_back({"qdbc", 0, "no source to compile"});
        return false;
    }
    if (!CheckSourceSizes(sources, errors)) return false;
    Program prog;
    for (const SourceText &s : sources)
        prog.files.push_back(s.name);
    const size_t before = errors.size();
    bool parsed = true;
    for (uint32_t i = 0; i < sources.size() && errors.size() - before <= kMaxErrors; ++i)
        parsed = ParseSource(sources[i], i, prog, errors) && parsed;
    CheckCases(prog, errors);
    CheckOuterTests(prog, errors);
    CheckLeafOrder(prog, errors);
    if (!parsed) {
        // Statements that failed to parse are missing: laying out the rest
        // would report their names as undefined.
        OrderErrors(errors, before, prog.files);
        FillColumns(sources, errors, before);
        return false;
    }
    const bool casesOk = errors.size() == before;
    std::vector<NodeOrigin> origins;
    bool ok = LayoutProgram(prog, out, origins, errors);
    out.places.clear();
    for (const NodeOrigin &o : origins)
        out.places.push_back(
            {o.file < prog.files.size() ? prog.files[o.file] : std::string(), o.line, o.unreached});
    if (ok && out.image.cKeys == 0) {
        // An image without keys answers nothing; most likely the input was
        // not the sources meant.
        errors.push_back({prog.files[0], 0, "the sources enter no key"});
        ok = false;
    }
    if (ok) ok = CheckProgramSchema(prog, out, errors);
    if (ok) {
        const size_t beforeNames = errors.size();
        CheckPrinterDataNames(prog, errors);
        ok = errors.size() == beforeNames;
    }
    if (!ok || !casesOk) {
        OrderErrors(errors, before, prog.files);
        FillColumns(sources, errors, before);
        return false;
    }
    // The image verifier: the layout should always pass it, but a source may
    // ask for more work per walk than the budget allows. A finding is
    // reported at the source line of the node concerned, with the named
    // subtree that node refers to.
    std::vector<Diagnostic> findings = CheckImage(out.image);
    for (Diagnostic &f : findings) {
        if (f.line > 0 && static_cast<size_t>(f.line) <= origins.size() && !prog.files.empty()) {
            const NodeOrigin &o = origins[static_cast<size_t>(f.line) - 1];
            const std::string named = o.subtree.empty() ? "" : "subtree @" + o.subtree + ", ";
            errors.push_back({prog.files[o.file], o.line, named + f.message});
        } else {
            errors.push_back({prog.files.empty() ? "<image>" : prog.files[0], 0, f.message});
        }
    }
    OrderErrors(errors, before, prog.files);
    FillColumns(sources, errors, before);
    return findings.empty();
}

bool CompileText(std::string_view text, CompiledImage &out, std::vector<Diagnostic> &errors,
                 std::string_view name) {
    SourceText src{std::string(name), std::string(text)};
    return CompileSources(std::span<const SourceText>(&src, 1), out, errors);
}

bool ReadSourceFiles(std::span<const std::string> paths, std::vector<SourceText> &sources,
                     std::vector<Diagnostic> &errors) {
    std::vector<std::string> files;
    bool ok = true;
    for (const std::string &p : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            ok = ListSourceFolder(p, files, errors) && ok;
        } else {
            files.push_back(p);
        }
    }
    if (!ok) return false;
    sources.assign(files.size(), SourceText{});
    size_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!ReadSourceFile(files[i], sources[i], errors)) {
            ok = false;
            continue;
        }
        total += sources[i].text.size();
        if (total > kMaxTotalSourceBytes) break; // CompileSources says so
    }
    return ok;
}

bool CompileFiles(std::span<const std::string> paths, CompiledImage &out,
                  std::vector<Diagnostic> &errors) {
    std::vector<SourceText> sources;
    return ReadSourceFiles(paths, sources, errors) && CompileSources(sources, out, errors);
}

} // namespace qdbc
