// emit_cpp.cpp - writes an image, or the key descriptions and the schema's
// names for the tools, as C++ source.
#include "qdbc.h"
#include "source_form.h"

#include <functional>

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

std::string Ref(size_t count, const char *name, bool always) {
    return (count > 0 || always) ? name : "nullptr";
}

std::string RecordBytes(const uint8_t *p, size_t n) {
    std::string s = "{{";
    for (size_t i = 0; i < n; ++i)
        s += (i ? ", " : "") + Hex(p[i], 2);
    return s + "}}";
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
    out += "// builtin_image.cpp - written by qdbc from " + SourceList(sourceNames) +
           ".\n// Do not edit: change the sources and rebuild.\n";
    out += "#include \"engine/db_image.h\"\n\nnamespace qdb {\nnamespace {\n\n";

    if (im.cNodes > 0) {
        out += "constexpr DB_NODE kNodes[] = {\n";
        for (uint32_t i = 0; i < im.cNodes; ++i) {
            const DB_NODE &n = im.pNodes[i];
            const qdb::KindInfo *info = qdb::FindKindInfo(qdb::NodeKindOf(n));
            out += "    {" + Hex(n.dwHead, 8) + "u, " + Hex(n.dwData, 8) + "u}, // " +
                   std::to_string(i) + " " + (info ? info->pszName : "?") + "\n";
        }
        out += "};\n\n";
    }
    EmitArray(out, "int16_t", "kKeys", im.cKeys, 8, false,
              [&](size_t i) { return Hex(static_cast<uint16_t>(im.pKeys[i]), 4); });
    EmitArray(out, "uint32_t", "kKeyNodes", im.cKeys, 12, false,
              [&](size_t i) { return std::to_string(im.pKeyNodes[i]) + "u"; });
    EmitArray(out, "int32_t", "kInts", im.cInts, 8, true, [&](size_t i) {
        int32_t v = im.pInts[i];
        return v == INT32_MIN ? std::string("INT32_MIN") : std::to_string(v);
    });
    EmitArray(out, "uint16_t", "kShorts", im.cShorts, 12, true,
              [&](size_t i) { return std::to_string(im.pShorts[i]) + "u"; });
    EmitArray(out, "uint8_t", "kBytes", im.cBytes, 16, true,
              [&](size_t i) { return Hex(im.pBytes[i], 2); });
    EmitArray(out, "char", "kStrings", im.cbStrings, 16, true, [&](size_t i) {
        unsigned char c = static_cast<unsigned char>(im.pStrings[i]);
        if (c >= 0x20 && c < 0x7F && c != '\'' && c != '\\')
            return std::string("'") + static_cast<char>(c) + "'";
        return "'\\x" + HexDigits(c, 2) + "'";
    });
    EmitArray(out, "uint16_t", "kSeqKeys", im.cSeqs, 8, false,
              [&](size_t i) { return Hex(im.pSeqKeys[i], 4) + "u"; });
    EmitArray(out, "uint16_t", "kSeqCounts", im.cSeqs, 12, false,
              [&](size_t i) { return std::to_string(im.pSeqCounts[i]) + "u"; });
    EmitArray(out, "int32_t", "kSeqStarts", im.cSeqs, 12, false,
              [&](size_t i) { return std::to_string(im.pSeqStarts[i]); });
    EmitArray(out, "uint32_t", "kSeqNodes", im.cSeqNodes, 12, false,
              [&](size_t i) { return std::to_string(im.pSeqNodes[i]) + "u"; });
    EmitArray(out, "uint16_t", "kMapSettingIds", im.cMapGroups, 12, false,
              [&](size_t i) { return std::to_string(im.pMapSettingIds[i]) + "u"; });
    EmitArray(out, "uint16_t", "kMapCounts", im.cMapGroups, 12, false,
              [&](size_t i) { return std::to_string(im.pMapCounts[i]) + "u"; });
    EmitArray(out, "uint32_t", "kMapStarts", im.cMapGroups, 12, false,
              [&](size_t i) { return std::to_string(im.pMapStarts[i]) + "u"; });
    EmitArray(out, "uint16_t", "kMapItemIds", im.cMapItems, 12, false,
              [&](size_t i) { return std::to_string(im.pMapItemIds[i]) + "u"; });
    EmitArray(out, "uint32_t", "kMapNameIds", im.cMapItems, 12, false,
              [&](size_t i) { return std::to_string(im.pMapNameIds[i]) + "u"; });
    EmitArray(
        out, "DB_MODE_SELECTOR", "kModeSelectors", im.cModeSelectors, 1, false, [&](size_t i) {
            const DB_MODE_SELECTOR &s = im.pModeSelectors[i];
            return "{" + std::to_string(s.nSetting4) + ", " + std::to_string(s.nSetting9) + ", " +
                   std::to_string(s.nSetting5) + ", " + std::to_string(s.nSetting8) + ", " +
                   std::to_string(s.nSetting6) + ", " + std::to_string(s.nSetting81) + ", " +
                   std::to_string(s.wRecordA) + ", " + std::to_string(s.wRecordB) + ", " +
                   std::to_string(s.wRecordC) + ", " + std::to_string(s.wRecordD) + "}";
        });
    EmitArray(out, "DB_MODE_RECORD_A", "kModeRecordsA", im.cModeRecordsA, 1, false, [&](size_t i) {
        return RecordBytes(im.pModeRecordsA[i].ab, sizeof im.pModeRecordsA[i].ab);
    });
    EmitArray(out, "DB_MODE_RECORD_B", "kModeRecordsB", im.cModeRecordsB, 1, false, [&](size_t i) {
        return RecordBytes(im.pModeRecordsB[i].ab, sizeof im.pModeRecordsB[i].ab);
    });
    EmitArray(out, "DB_MODE_RECORD_C", "kModeRecordsC", im.cModeRecordsC, 1, false, [&](size_t i) {
        return RecordBytes(im.pModeRecordsC[i].ab, sizeof im.pModeRecordsC[i].ab);
    });
    EmitArray(out, "DB_MODE_RECORD_D", "kModeRecordsD", im.cModeRecordsD, 1, false, [&](size_t i) {
        return RecordBytes(im.pModeRecordsD[i].ab, sizeof im.pModeRecordsD[i].ab);
    });

    auto member = [&](const char *field, const std::string &value) {
        out += std::string("    .") + field + " = " + value + ",\n";
    };
    auto count = [](uint32_t n) { return std::to_string(n) + "u"; };
    out += "constexpr DB_IMAGE kImage = {\n";
    member("pNodes", Ref(im.cNodes, "kNodes", false));
    member("cNodes", count(im.cNodes));
    member("pKeys", Ref(im.cKeys, "kKeys", false));
    member("pKeyNodes", Ref(im.cKeys, "kKeyNodes", false));
    member("cKeys", count(im.cKeys));
    member("pInts", "kInts");
    member("cInts", count(im.cInts));
    member("pShorts", "kShorts");
    member("cShorts", count(im.cShorts));
    member("pBytes", "kBytes");
    member("cBytes", count(im.cBytes));
    member("pStrings", "kStrings");
    member("cbStrings", count(im.cbStrings));
    member("pSeqKeys", Ref(im.cSeqs, "kSeqKeys", false));
    member("pSeqCounts", Ref(im.cSeqs, "kSeqCounts", false));
    member("pSeqStarts", Ref(im.cSeqs, "kSeqStarts", false));
    member("cSeqs", count(im.cSeqs));
    member("pSeqNodes", Ref(im.cSeqNodes, "kSeqNodes", false));
    member("cSeqNodes", count(im.cSeqNodes));
    member("pMapSettingIds", Ref(im.cMapGroups, "kMapSettingIds", false));
    member("pMapCounts", Ref(im.cMapGroups, "kMapCounts", false));
    member("pMapStarts", Ref(im.cMapGroups, "kMapStarts", false));
    member("cMapGroups", count(im.cMapGroups));
    member("pMapItemIds", Ref(im.cMapItems, "kMapItemIds", false));
    member("pMapNameIds", Ref(im.cMapItems, "kMapNameIds", false));
    member("cMapItems", count(im.cMapItems));
    member("pModeSelectors", Ref(im.cModeSelectors, "kModeSelectors", false));
    member("cModeSelectors", count(im.cModeSelectors));
    member("pModeRecordsA", Ref(im.cModeRecordsA, "kModeRecordsA", false));
    member("cModeRecordsA", count(im.cModeRecordsA));
    member("pModeRecordsB", Ref(im.cModeRecordsB, "kModeRecordsB", false));
    member("cModeRecordsB", count(im.cModeRecordsB));
    member("pModeRecordsC", Ref(im.cModeRecordsC, "kModeRecordsC", false));
    member("cModeRecordsC", count(im.cModeRecordsC));
    member("pModeRecordsD", Ref(im.cModeRecordsD, "kModeRecordsD", false));
    member("cModeRecordsD", count(im.cModeRecordsD));
    // The C++ compiler itself checks the key table's order, so the lookup's
    // search by halving rests on the table as built, not on qdbc.
    member("fKeysAscending", im.cKeys > 0 ? "KeysStrictlyAscending(kKeys, " + count(im.cKeys) + ")"
                                          : std::string("false"));
    out += "};\n\n} // namespace\n\nconst DB_IMAGE &BuiltinImage() { return kImage; }\n\n"
           "} // namespace qdb\n";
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
               CppString(kAnswerKindNames[static_cast<size_t>(k.kind)]);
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
    out += "} // namespace\n\n"
           "std::span<const KeyName> BuiltinKeyNames() { return {kKeyNames, kKeyNamesCount}; }\n"
           "std::span<const SettingName> BuiltinSettingNames() {\n"
           "    return {kSettingNames, kSettingNamesCount};\n}\n"
           "std::span<const PaperName> BuiltinPaperNames() {\n"
           "    return {kPaperNames, kPaperNamesCount};\n}\n\n} // namespace qdb\n";
    return out;
}

} // namespace qdbc
