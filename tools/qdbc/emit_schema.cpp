// emit_schema.cpp - writes the schema as the public C header of named keys
// and settings (qdbapi_keys.h) and as the Markdown key reference.
#include "qdbc.h"
#include "source_form.h"

#include "drv/list_keys.h"

#include <algorithm>
#include <iterator>

namespace qdbc {
namespace {

// The family of a schema key (every declared key has one: the schema
// checks refuse the others; the Drv family stands in for safety).
const qdb::FamilyInfo &FamilyOf(uint16_t key) {
    qdb::Family family = qdb::Family::Drv;
    (void)qdb::FindFamilyOfKey(key, &family);
    return qdb::InfoOf(family);
}

bool IsPublicKey(uint16_t key) {
    return FamilyOf(key).pszEntryPoint != nullptr;
}

std::string Upper(const std::string &name) {
    std::string s = name;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return s;
}

std::string KeyConstant(const KeyDecl &k) {
    return "QDB_KEY_" + Upper(k.name);
}

// QDB_DRV_SETTING_PAPER_CODE; a name that repeats its family's prefix
// (lm_word2) drops it (QDB_LM_SETTING_WORD2).
std::string SettingConstant(const SettingDecl &s) {
    const std::string family = kSettingFamilies[s.family];
    std::string name = s.name;
    if (name.rfind(family + "_", 0) == 0) name = name.substr(family.size() + 1);
    return "QDB_" + Upper(family) + "_SETTING_" + Upper(name);
}

// The title of a setting family (index into kSettingFamilies).
const char *SettingFamilyTitle(size_t family) {
    return qdb::kFamilies[family].pszTitle;
}

// QDB_DRV_SETTING_COUNT, QDB_DRV_STRING_COUNT.
std::string CountConstant(size_t family, const char *what) {
    return "QDB_" + Upper(kSettingFamilies[family]) + "_" + what + "_COUNT";
}

// A description as a C comment's text: no comment end inside.
std::string CommentText(const std::string &text) {
    std::string s = text;
    for (size_t at = s.find("*/"); at != std::string::npos; at = s.find("*/"))
        s.replace(at, 2, "* /");
    return s;
}

// A description as one Markdown table cell.
std::string CellText(const std::string &text) {
    std::string s;
    for (char c : text)
        s += c == '|' ? std::string("\\|") : std::string(1, c);
    return s;
}

std::string Padded(const std::string &s, size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

const SettingDecl *FindSetting(const Schema &schema, uint8_t family, uint16_t index) {
    for (const SettingDecl &s : schema.settings) {
        if (s.family == family && s.index == index) return &s;
    }
    return nullptr;
}

const KeyReads *FindReads(const Schema &schema, uint16_t key) {
    for (const KeyReads &r : schema.reads) {
        if (r.key == key) return &r;
    }
    return nullptr;
}

std::string SettingText(const Schema &schema, uint8_t family, uint16_t index) {
    const SettingDecl *s = FindSetting(schema, family, index);
    return std::to_string(index) + (s != nullptr ? " `" + s->name + "`" : "");
}

std::string NumberList(const std::vector<uint16_t> &v) {
    std::string s;
    for (uint16_t x : v)
        s += (s.empty() ? "" : ", ") + std::to_string(x);
    return s;
}

// What a Drv list key's completion reads, from the library's list table.
std::string ListSteps(const Schema &schema, uint16_t key) {
    const auto *p = std::find_if(std::begin(qdb::kListKeys), std::end(qdb::kListKeys),
                                 [&](const qdb::ListKeyInfo &l) { return l.key == key; });
    if (p == std::end(qdb::kListKeys)) return {};
    std::string s =
        p->source == qdb::ListSource::Map
            ? "every item of the item-name map of setting " + SettingText(schema, 1, p->nameSetting)
            : "names from the item-name map of setting " + SettingText(schema, 1, p->nameSetting);
    std::string attrs;
    for (const qdb::AttributeFetch &f : p->attrs.fetches) {
        if (f.key != qdb::kNoKey) attrs += (attrs.empty() ? "" : ", ") + HexKey(f.key);
    }
    if (!attrs.empty()) s += "; attributes from " + attrs;
    if (p->membershipKey != qdb::kNoKey) s += "; membership of " + HexKey(p->membershipKey);
    if (p->defaultKey != qdb::kNoKey) s += "; default from " + HexKey(p->defaultKey);
    return s;
}

std::string ReadsText(const Schema &schema, const KeyDecl &k) {
    std::vector<std::string> parts;
    if (const KeyReads *r = FindReads(schema, k.key)) {
        const uint8_t family = SettingFamilyOfKey(k.key);
        if (!r->settings.empty()) {
            std::string s = r->settings.size() == 1 ? "setting " : "settings ";
            for (size_t i = 0; i < r->settings.size(); ++i)
                s += (i ? ", " : "") + SettingText(schema, family, r->settings[i]);
            parts.push_back(s);
        }
        if (!r->strings.empty())
            parts.push_back((r->strings.size() == 1 ? "string " : "strings ") +
                            NumberList(r->strings));
        if (!r->printerData.empty())
            parts.push_back(
                (r->printerData.size() == 1 ? "printer-data item " : "printer-data items ") +
                NumberList(r->printerData));
        if (r->country) parts.push_back("the country code");
        for (const std::string &g : r->generators)
            parts.push_back("generated `" + g + "`");
    }
    if (k.kind == AnswerKind::Items) parts.push_back(ListSteps(schema, k.key));
    if (k.kind == AnswerKind::Record) parts.push_back("the print-mode selectors and records");
    std::string s;
    for (const std::string &p : parts)
        s += (s.empty() ? "" : "; ") + p;
    return s.empty() ? "nothing (fixed)" : s;
}

constexpr const char *kBanner =
    "Generated by qdbc from the database sources in qdb/qdbapi/data (the schema is\n"
    "schema.qdb): do not edit. Regenerate with\n"
    "`cmake --build BUILD --target qdb_update_generated`; a test checks that this\n"
    "file is current.";

} // namespace

std::string SchemaToHeader(const Schema &schema) {
    std::string out = "/* qdbapi_keys.h - named keys and setting indices of the printer-"
                      "dependence database.\n *\n * ";
    for (char c : std::string(kBanner))
        out += c == '\n' ? std::string("\n * ") : std::string(1, c);
    out += "\n *\n * Each key is passed to its family's entry point (see qdbapi.h); the "
           "comment gives\n * the kind of its answer and its description. Setting "
           "constants index\n * QDB_CONTEXT.pValues; their meaning depends on the family "
           "asked.\n */\n#ifndef QDBAPI_KEYS_H\n#define QDBAPI_KEYS_H\n\n"
           "/* The generator aligns the table; the formatter leaves it alone. */\n"
           "/* clang-format off */\n";
    int shown = -1;
    for (const KeyDecl &k : schema.keys) {
        if (!IsPublicKey(k.key)) continue;
        const qdb::FamilyInfo &f = FamilyOf(k.key);
        if (shown != k.key >> 12) {
            shown = k.key >> 12;
            out += std::string("\n/* ") + f.pszTitle + " keys: " + f.pszEntryPoint + " */\n";
        }
        out += "#define " + Padded(KeyConstant(k), 40) + "0x" + HexDigits(k.key, 4) + " /* " +
               kAnswerKindNames[static_cast<size_t>(k.kind)] + ": " + CommentText(k.description) +
               " */\n";
    }
    bool former = false;
    for (const KeyDecl &k : schema.keys) {
        if (!IsPublicKey(k.key) || k.formerName.empty()) continue;
        if (!former)
            out += "\n/* Former names of the release before, kept for one release: use the "
                   "names above */\n";
        former = true;
        out += "#define " + Padded("QDB_KEY_" + Upper(k.formerName), 40) + KeyConstant(k) + "\n";
    }
    shown = -1;
    for (const SettingDecl &s : schema.settings) {
        if (shown != s.family) {
            shown = s.family;
            out += std::string("\n/* Settings read by the ") + SettingFamilyTitle(s.family) +
                   " family */\n";
        }
        out += "#define " + Padded(SettingConstant(s), 40) + std::to_string(s.index) + " /* " +
               CommentText(s.description) + " */\n";
    }
    out += "\n/* The context each family's queries need: QDB_CONTEXT.cValues and cStrings\n"
           " * at least these (the highest setting and string index its trees read, plus\n"
           " * one). A shorter context answers QDB_BAD_SETTING or QDB_BAD_STRING where a\n"
           " * tree reads past it. */\n";
    for (size_t f = 0; f < std::size(schema.counts); ++f) {
        out += "#define " + Padded(CountConstant(f, "SETTING"), 40) +
               std::to_string(schema.counts[f].settings) + "\n";
        out += "#define " + Padded(CountConstant(f, "STRING"), 40) +
               std::to_string(schema.counts[f].strings) + "\n";
    }
    out += "\n/* clang-format on */\n\n#endif /* QDBAPI_KEYS_H */\n";
    return out;
}

std::string SchemaToCppKeys(const Schema &schema) {
    // The C++ names of the answer kinds (qdbapi::Kind), by AnswerKind.
    static constexpr const char *kKindNames[] = {"Numbers", "Text",     "Bytes",
                                                 "Items",   "Sequence", "Record"};
    static_assert(std::size(kKindNames) == std::size(kAnswerKindNames));
    std::string out = "// qdbapi_keys.hpp - the public keys of qdbapi_keys.h as typed C++ "
                      "constants.\n//\n// ";
    for (char c : std::string(kBanner))
        out += c == '\n' ? std::string("\n// ") : std::string(1, c);
    out += "\n//\n// qdbapi::key::DRV_PAPER_SIZE is QDB_KEY_DRV_PAPER_SIZE with its family and the "
           "kind of its\n// answer: qdbapi::Ask(qdbapi::key::DRV_PAPER_SIZE, ctx) asks the right "
           "entry point, and\n// only the views of that kind accept the answer. Included by "
           "qdbapi.hpp.\n#ifndef QDBAPI_KEYS_HPP\n#define QDBAPI_KEYS_HPP\n\n"
           "#include \"qdbapi.hpp\"\n\nnamespace qdbapi {\nnamespace key {\n\n"
           "// The generator aligns the table; the formatter leaves it alone.\n"
           "// clang-format off\n";
    int shown = -1;
    for (const KeyDecl &k : schema.keys) {
        if (!IsPublicKey(k.key)) continue;
        const qdb::FamilyInfo &f = FamilyOf(k.key);
        if (shown != k.key >> 12) {
            shown = k.key >> 12;
            out += std::string("\n// ") + f.pszTitle + " keys\n";
        }
        const std::string type = std::string("Key<Family::") + f.pszTitle +
                                 ", Kind::" + kKindNames[static_cast<size_t>(k.kind)] + ">";
        out += "inline constexpr " + Padded(type, 34) + Padded(Upper(k.name), 32) + "{" +
               KeyConstant(k) + "};\n";
    }
    bool former = false;
    for (const KeyDecl &k : schema.keys) {
        if (!IsPublicKey(k.key) || k.formerName.empty()) continue;
        if (!former) out += "\n// Former names, kept for one release: use the names above\n";
        former = true;
        out += "inline constexpr auto " + Padded(Upper(k.formerName), 32) + "= " + Upper(k.name) +
               ";\n";
    }
    out += "\n// clang-format on\n\n} // namespace key\n} // namespace qdbapi\n\n"
           "#endif // QDBAPI_KEYS_HPP\n";
    return out;
}

std::string SchemaToInternalHeader(const Schema &schema) {
    std::string out = "/* internal_keys.h - the internal keys of the printer-dependence database, "
                      "asked only\n * inside the library (no entry point takes them).\n *\n * ";
    for (char c : std::string(kBanner))
        out += c == '\n' ? std::string("\n * ") : std::string(1, c);
    out += "\n *\n * Private to the library: its tables name these keys; the settings they "
           "read are the\n * public ones of qdbapi_keys.h.\n */\n"
           "#ifndef QDB_DRV_INTERNAL_KEYS_H\n#define QDB_DRV_INTERNAL_KEYS_H\n\n"
           "/* The generator aligns the table; the formatter leaves it alone. */\n"
           "/* clang-format off */\n";
    for (const KeyDecl &k : schema.keys) {
        if (IsPublicKey(k.key)) continue;
        out += "#define " + Padded(KeyConstant(k), 40) + "0x" + HexDigits(k.key, 4) + " /* " +
               kAnswerKindNames[static_cast<size_t>(k.kind)] + ": " + CommentText(k.description) +
               " */\n";
    }
    out += "/* clang-format on */\n\n#endif /* QDB_DRV_INTERNAL_KEYS_H */\n";
    return out;
}

std::string SchemaToReference(const Schema &schema) {
    std::string out = "# Key reference\n\n";
    out += std::string(kBanner) + "\n\n";
    out += "Every key the database answers: its family and entry point, number, name "
           "(the constant in\n`qdbapi_keys.h` is `QDB_KEY_` and the name in capitals; the "
           "typed C++ constant in\n`qdbapi_keys.hpp` is `qdbapi::key::` and the name in "
           "capitals), the kind of its answer,\nits description, and what its tree and "
           "its generators read on the way to its answers.\nKinds: `numbers`\n(32-bit integers), "
           "`text` (UTF-16 with its "
           "NUL), `bytes` (printer commands), `items`\n(an array of `QDB_ITEM`), "
           "`sequence` (a command sequence), `record` (`QDB_PRINT_MODE`).\n";
    int shown = -1;
    for (const KeyDecl &k : schema.keys) {
        const qdb::FamilyInfo &f = FamilyOf(k.key);
        if (shown != k.key >> 12) {
            shown = k.key >> 12;
            out += std::string("\n## ") + f.pszTitle + " (" +
                   (f.pszEntryPoint != nullptr ? std::string("`") + f.pszEntryPoint + "`"
                                               : std::string("no entry point; asked inside the "
                                                             "library")) +
                   ", keys 0x" + HexDigits(f.range.first, 4) + " to 0x" +
                   HexDigits(f.range.last, 4) +
                   ")\n\n| Key | Name | Kind | Description | Reads |\n|---|---|---|---|---|\n";
        }
        out += "| 0x" + HexDigits(k.key, 4) + " | `" + k.name + "` | " +
               kAnswerKindNames[static_cast<size_t>(k.kind)] + " | " + CellText(k.description) +
               " | " + CellText(ReadsText(schema, k)) + " |\n";
    }
    std::string formerRows;
    for (const KeyDecl &k : schema.keys) {
        if (!k.formerName.empty())
            formerRows +=
                "| 0x" + HexDigits(k.key, 4) + " | `" + k.formerName + "` | `" + k.name + "` |\n";
    }
    if (!formerRows.empty())
        out += "\n## Former names\n\nNames of the release before. Each stays a name of its "
               "key for one release\n(`qdbapi_keys.h` defines the former constant as the new "
               "one; the tools accept\nboth); the next major release drops them.\n\n"
               "| Key | Former name | Name |\n|---|---|---|\n" +
               formerRows;
    out += "\n## Settings\n\nThe settings each family's trees read (indices into "
           "`QDB_CONTEXT.pValues`).\n\n| Family | Setting | Name | Constant | Description |\n"
           "|---|---|---|---|---|\n";
    for (const SettingDecl &s : schema.settings) {
        out += std::string("| ") + kSettingFamilies[s.family] + " | " + std::to_string(s.index) +
               " | `" + s.name + "` | `" + SettingConstant(s) + "` | " + CellText(s.description) +
               " |\n";
    }
    out += "\n## Context sizes\n\nThe settings and strings a context needs for each family's "
           "queries: the highest\nindex its trees read, plus one (`QDB_CONTEXT.cValues` and "
           "`cStrings`).\n\n| Family | Settings | Strings | Constants |\n|---|---|---|---|\n";
    for (size_t f = 0; f < std::size(schema.counts); ++f) {
        out += std::string("| ") + kSettingFamilies[f] + " | " +
               std::to_string(schema.counts[f].settings) + " | " +
               std::to_string(schema.counts[f].strings) + " | `" + CountConstant(f, "SETTING") +
               "`, `" + CountConstant(f, "STRING") + "` |\n";
    }
    out += "\n## Papers\n\nThe paper codes of the Drv setting 28 with their PWG 5101.1 "
           "self-describing media\nnames (`custom_` where PWG names none).\n\n"
           "| Paper code | PWG media name | Paper |\n|---|---|---|\n";
    for (const PaperDecl &p : schema.papers) {
        out += "| " + std::to_string(p.code) + " | `" + p.pwg + "` | " + CellText(p.description) +
               " |\n";
    }
    if (schema.facts.empty()) return out;
    out += "\n## Facts for the exports\n\nWhat `qdbq export ppd` and `qdbq export ipp` need "
           "and the database does not hold.\n\n| Fact | Index | Value | Reason |\n"
           "|---|---|---|---|\n";
    for (const FactDecl &f : schema.facts) {
        out += "| `" + f.name + "` | " + std::to_string(f.index) + " | `" + f.value + "` | " +
               CellText(f.reason) + " |\n";
    }
    return out;
}

} // namespace qdbc
