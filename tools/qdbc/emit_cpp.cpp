// emit_cpp.cpp - writes an image, or the key descriptions and the schema's
// names for the tools, as C++ source.
#include "qdbc.h"
#include "source_form.h"

#include <functional>
#include <type_traits>

namespace qdbc {
namespace {

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SourceList(std::span<const std::string> names) {
    std::string s;
    for (const std::string &n : names) {
        if (!s.empty()) s += ", ";
        s += BaseName(n);
    }
    return s.empty() ? "no sources" : s;
}

std::string Hex(uint32_t v, int digits) {
    return "0x" + HexDigits(v, digits);
}

// Writes `constexpr TYPE NAME[] = {...};` with `perLine` elements a line.
// An empty array is written only if `always` (a pool), as one zero element.
void EmitArray(std::string &out, const char *type, const char *name, size_t count, size_t perLine,
               bool always, const std::function<std::string(size_t)> &element) {
    if (count == 0) {
        if (always) out += std::string("constexpr ") + type + " " + name + "[1] = {};\n\n";
        return;
    }
    out += std::string("constexpr ") + type + " " + name + "[] = {\n";
    for (size_t i = 0; i < count; i += perLine) {
        out += "   ";
        for (size_t j = i; j < count && j < i + perLine; ++j)
            out += " " + element(j) + ",";
        out += "\n";
    }
    out += "};\n\n";
}

std::string RecordBytes(const uint8_t *p, size_t n) {
    std::string s = "{{";
    for (size_t i = 0; i < n; ++i)
        s += (i ? ", " : "") + Hex(p[i], 2);
    return s + "}}";
}

// How the elements of each element type are written, and how many a line.
std::string ElementText(const DB_NODE &n) {
    return "{" + Hex(n.dwHead, 8) + "u, " + Hex(n.dwData, 8) + "u}";
}
std::string ElementText(int16_t v) { // keys
    return Hex(static_cast<uint16_t>(v), 4);
}
std::string ElementText(uint16_t v) {
    return std::to_string(v) + "u";
}
std::string ElementText(uint32_t v) {
    return std::to_string(v) + "u";
}
std::string ElementText(int32_t v) {
    return v == INT32_MIN ? std::string("INT32_MIN") : std::to_string(v);
}
std::string ElementText(uint8_t v) {
    return Hex(v, 2);
}
std::string ElementText(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\'' && c != '\\')
        return std::string("'") + static_cast<char>(c) + "'";
    return "'\\x" + HexDigits(c, 2) + "'";
}
std::string ElementText(const DB_MODE_SELECTOR &s) {
    std::string t = "{";
    for (int16_t v :
         {s.nSetting4, s.nSetting9, s.nSetting5, s.nSetting8, s.nSetting6, s.nSetting81})
        t += std::to_string(v) + ", ";
    return t + std::to_string(s.wRecordA) + ", " + std::to_string(s.wRecordB) + ", " +
           std::to_string(s.wRecordC) + ", " + std::to_string(s.wRecordD) + "}";
}
template <typename Record>
requires requires(const Record &r) {
    r.ab;
}
std::string ElementText(const Record &r) {
    return RecordBytes(r.ab, sizeof r.ab);
}

template <typename T> constexpr size_t PerLine() {
    if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>) return 8;
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, char>) return 16;
    if constexpr (std::is_integral_v<T>) return 12;
    return 1;
}

template <typename T> const char *TypeName() {
    if constexpr (std::is_same_v<T, DB_NODE>) return "DB_NODE";
    if constexpr (std::is_same_v<T, DB_MODE_SELECTOR>) return "DB_MODE_SELECTOR";
    if constexpr (std::is_same_v<T, DB_MODE_RECORD_A>) return "DB_MODE_RECORD_A";
    if constexpr (std::is_same_v<T, DB_MODE_RECORD_B>) return "DB_MODE_RECORD_B";
    if constexpr (std::is_same_v<T, DB_MODE_RECORD_C>) return "DB_MODE_RECORD_C";
    if constexpr (std::is_same_v<T, DB_MODE_RECORD_D>) return "DB_MODE_RECORD_D";
    if constexpr (std::is_same_v<T, int16_t>) return "int16_t";
    if constexpr (std::is_same_v<T, uint16_t>) return "uint16_t";
    if constexpr (std::is_same_v<T, int32_t>) return "int32_t";
    if constexpr (std::is_same_v<T, uint32_t>) return "uint32_t";
    if constexpr (std::is_same_v<T, uint8_t>) return "uint8_t";
    if constexpr (std::is_same_v<T, char>) return "char";
}

// The C++ array of a table: kNodes for pNodes.
std::string ArrayName(const char *pszMember) {
    return std::string("k") + (pszMember + 1);
}

std::string CppString(const std::string &text) {
    std::string s = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            s += static_cast<char>(c);
        } else {
            // Three octal digits: unlike \x, an octal escape ends by itself.
            s += '\\';
            s += static_cast<char>('0' + (c >> 6));
            s += static_cast<char>('0' + ((c >> 3) & 7));
            s += static_cast<char>('0' + (c & 7));
        }
    }
    return s + "\"";
}

} // namespace

std::string ImageToCpp(const DB_IMAGE &im, std::span<const std::string> sourceNames) {
    std::string out;
    out += "// builtin_image_data.h - written by qdbc from " + SourceList(sourceNames) +
           ".\n// Do not edit: change the sources and rebuild. The library's built-in\n"
           "// image as constant data (builtin/builtin_image.cpp proves it and defines\n"
           "// its fast path).\n";
    out += "#ifndef QDB_BUILTIN_IMAGE_DATA_H\n#define QDB_BUILTIN_IMAGE_DATA_H\n\n"
           "#include \"engine/db_image.h\"\n\nnamespace qdb::builtin {\n\n";

    // Every table as an array (an empty pool as one zero element, an empty
    // table not at all), nodes one a line with their kind. The arrays and the
    // image have internal linkage (one file includes them): GCC with its
    // sanitizers folds no address of an inline variable in the proof's
    // constant expressions.
    qdb::ForEachImageTable([&](auto table) {
        using T = typename decltype(table)::Element;
        const T *p = im.*table.pointer;
        const uint32_t n = p != nullptr ? im.*table.count : 0;
        const std::string name = ArrayName(table.pszMember);
        if constexpr (std::is_same_v<T, DB_NODE>) {
            if (n == 0) return;
            out += "constexpr DB_NODE " + name + "[] = {\n";
            for (uint32_t i = 0; i < n; ++i) {
                const qdb::KindInfo *info = qdb::FindKindInfo(qdb::NodeKindOf(p[i]));
                out += "    " + ElementText(p[i]) + ", // " + std::to_string(i) + " " +
                       (info ? info->pszName : "?") + "\n";
            }
            out += "};\n\n";
        } else {
            EmitArray(out, TypeName<T>(), name.c_str(), n, PerLine<T>(), table.fPool,
                      [&](size_t i) { return ElementText(p[i]); });
        }
    });

    auto member = [&](const char *field, const std::string &value) {
        out += std::string("    .") + field + " = " + value + ",\n";
    };
    auto count = [](uint32_t n) { return std::to_string(n) + "u"; };
    out += "constexpr DB_IMAGE kImage = {\n";
    qdb::ForEachImageMember(
        [&](auto table) {
            const bool present = im.*table.pointer != nullptr && im.*table.count > 0;
            member(table.pszMember,
                   present || table.fPool ? ArrayName(table.pszMember) : std::string("nullptr"));
        },
        [&](uint32_t DB_IMAGE::*c, const char *name) { member(name, count(im.*c)); });
    // The C++ compiler itself checks the key table's order, so the lookup's
    // search by halving rests on the table as built, not on qdbc.
    member("fKeysAscending", im.cKeys > 0 ? "KeysStrictlyAscending(kKeys, " + count(im.cKeys) + ")"
                                          : std::string("false"));
    out += "};\n\n} // namespace qdb::builtin\n\n#endif // QDB_BUILTIN_IMAGE_DATA_H\n";
    return out;
}

std::string KeyNotesToCpp(std::span<const KeyNote> notes,
                          std::span<const std::string> sourceNames) {
    std::string out;
    out += "// key_descriptions.cpp - written by qdbc from " + SourceList(sourceNames) +
           ".\n// Do not edit: change the sources and rebuild.\n";
    out += "#include \"key_descriptions.h\"\n\n#include <cstddef>\n#include <iterator>\n\n"
           "namespace qdb {\nnamespace {\n\n";
    if (notes.empty()) {
        out += "constexpr KeyDescription kDescriptions[1] = {{0, \"\"}};\n"
               "constexpr size_t kCount = 0;\n";
    } else {
        out += "constexpr KeyDescription kDescriptions[] = {\n";
        for (const KeyNote &n : notes)
            out += "    {" + Hex(n.key, 4) + ", " + CppString(n.text) + "},\n";
        out += "};\nconstexpr size_t kCount = std::size(kDescriptions);\n";
    }
    out += "\n} // namespace\n\nstd::span<const KeyDescription> BuiltinKeyDescriptions() {\n"
           "    return {kDescriptions, kCount};\n}\n\n} // namespace qdb\n";
    return out;
}

std::string SchemaTablesToCpp(const Schema &schema) {
    std::string out = "\n// The schema's names, for the tools.\nnamespace qdb {\nnamespace {\n\n";
    auto table = [&out](const char *type, const char *name, size_t count,
                        const std::function<std::string(size_t)> &row) {
        out += std::string("constexpr ") + type + " " + name + "[] = {\n";
        for (size_t i = 0; i < count; ++i)
            out += "    {" + row(i) + "},\n";
        if (count == 0) out += "    {},\n";
        out += "};\n";
        out +=
            std::string("constexpr size_t ") + name + "Count = " + std::to_string(count) + ";\n\n";
    };
    table("KeyName", "kKeyNames", schema.keys.size(), [&](size_t i) {
        const KeyDecl &k = schema.keys[i];
        return Hex(k.key, 4) + ", " + CppString(k.name) + ", " +
               CppString(kAnswerKindNames[static_cast<size_t>(k.kind)]) + ", " +
               CppString(k.formerName);
    });
    table("SettingName", "kSettingNames", schema.settings.size(), [&](size_t i) {
        const SettingDecl &d = schema.settings[i];
        return CppString(kSettingFamilies[d.family]) + ", " + std::to_string(d.index) + ", " +
               CppString(d.name) + ", " + CppString(d.description);
    });
    table("PaperName", "kPaperNames", schema.papers.size(), [&](size_t i) {
        const PaperDecl &d = schema.papers[i];
        return std::to_string(d.code) + ", " + CppString(d.pwg) + ", " + CppString(d.description);
    });
    table("FactName", "kFacts", schema.facts.size(), [&](size_t i) {
        const FactDecl &f = schema.facts[i];
        return CppString(f.name) + ", " + std::to_string(f.index) + ", " + CppString(f.value) +
               ", " + CppString(f.reason);
    });
    std::vector<std::pair<uint16_t, uint16_t>> readers;
    for (const KeyReads &r : schema.reads) {
        for (const uint16_t setting : r.settings)
            readers.emplace_back(r.key, setting);
    }
    table("SettingReader", "kSettingReaders", readers.size(), [&](size_t i) {
        return Hex(readers[i].first, 4) + ", " + std::to_string(readers[i].second);
    });
    out += "} // namespace\n\n"
           "std::span<const KeyName> BuiltinKeyNames() { return {kKeyNames, kKeyNamesCount}; }\n"
           "std::span<const SettingName> BuiltinSettingNames() {\n"
           "    return {kSettingNames, kSettingNamesCount};\n}\n"
           "std::span<const PaperName> BuiltinPaperNames() {\n"
           "    return {kPaperNames, kPaperNamesCount};\n}\n"
           "std::span<const FactName> BuiltinFacts() { return {kFacts, kFactsCount}; }\n"
           "std::span<const SettingReader> BuiltinSettingReaders() {\n"
           "    return {kSettingReaders, kSettingReadersCount};\n}\n\n} // namespace qdb\n";
    return out;
}

} // namespace qdbc
