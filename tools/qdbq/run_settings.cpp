// run_settings.cpp - qdbq settings [FAMILY]: the settings the schema names,
// with the keys whose trees read each one.
#include "commands.h"
#include "image_source.h"
#include "json_writer.h"
#include "text_format.h"

#include "key_descriptions.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace qdbq {
namespace {

// One output line per setting, filled only by CollectSettings. Both renderers index
// kSettingFamilies with family and do no range check, so a row must never carry a family outside
// that table.
struct SettingRow {
    uint8_t family; // index into qdbc::kSettingFamilies
    uint16_t index;
    std::string name, description;
    std::vector<uint16_t> readers;
};

// Folds case on the typed side only: the argument is lowered, the table entry is compared as it
// stands. "LM" and "lm" therefore give the same index, while "l" already fails the length test.
std::optional<uint8_t> SettingFamilyByName(std::string_view name) {
    for (size_t f = 0; f < std::size(qdbc::kSettingFamilies); ++f) {
        const std::string_view family = qdbc::kSettingFamilies[f];
        bool same = family.size() == name.size();
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which a plain char above 0x7F can be.
        for (size_t i = 0; same && i < name.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == family[i];
        if (same) return static_cast<uint8_t>(f);
    }
    return std::nullopt;
}

// The keys of the setting's family that read it.
std::vector<uint16_t> ReadersOf(const LoadedImage &loaded, uint8_t family, uint16_t index) {
    std::vector<uint16_t> keys;
    // An equal index is not enough. The reader's family is derived from its key, so index 3 read
    // by a key of another family is left out.
    auto add = [&](uint16_t key, uint16_t setting) {
        if (setting == index && qdbc::SettingFamilyOfKey(key) == family) keys.push_back(key);
    };
    if (loaded.builtin) {
        for (const qdb::SettingReader &r : qdb::BuiltinSettingReaders())
            add(r.key, r.setting);
    } else {
        // Nothing is sorted or made unique: keys keep the order of the reads table, and a key is
        // added once for each matching entry in its settings.
        for (const qdbc::KeyReads &r : loaded.compiled.schema.reads) {
            for (const uint16_t s : r.settings)
                add(r.key, s);
        }
    }
    return keys;
}

// The settings of the built-in schema, or of the sources loaded; an image
// file carries no schema and lists none.
std::vector<SettingRow> CollectSettings(const LoadedImage &loaded, std::optional<uint8_t> family) {
    std::vector<SettingRow> rows;
    // The family filter comes first because ReadersOf scans the whole reader table again for each
    // row that is kept.
    auto add = [&](uint8_t f, uint16_t index, std::string name, std::string description) {
        if (family && *family != f) return;
        rows.push_back(
            {f, index, std::move(name), std::move(description), ReadersOf(loaded, f, index)});
    };
    if (loaded.builtin) {
        for (const qdb::SettingName &s : qdb::BuiltinSettingNames()) {
            // The built-in table gives the family as a name, while a row holds an index, so only
            // names that map to one become rows.
            const std::optional<uint8_t> f = SettingFamilyByName(s.family);
            if (f) add(*f, s.index, s.name, s.description);
        }
    } else {
        for (const qdbc::SettingDecl &s : loaded.compiled.schema.settings)
            add(s.family, s.index, s.name, s.description);
    }
    return rows;
}

std::string SettingsText(const std::vector<SettingRow> &rows) {
    // These widths must match the row format below. They are minimums: a name longer than 24
    // characters pushes its readers to the right and is not cut.
    std::string out = Format("%-7s %5s  %-24s %s\n", "family", "index", "name", "read by");
    for (const SettingRow &r : rows) {
        std::string readers;
        for (const uint16_t key : r.readers)
            readers += (readers.empty() ? "" : " ") + KeyText(key);
        out += Format("%-7s %5u  %-24s %s\n", qdbc::kSettingFamilies[r.family],
                      static_cast<unsigned>(r.index), r.name.c_str(),
                      readers.empty() ? "(no tree)" : readers.c_str());
    }
    return out;
}

std::string SettingsJson(const std::vector<SettingRow> &rows) {
    JsonWriter w;
    JsonBeginArray(w);
    for (const SettingRow &r : rows) {
        JsonBeginObject(w);
        JsonField(w, "family", qdbc::kSettingFamilies[r.family]);
        JsonField(w, "index", int64_t{r.index});
        JsonField(w, "name", r.name);
        JsonField(w, "description", r.description);
        // A setting without readers gets an empty array here, where the text form prints "(no
        // tree)".
        JsonKey(w, "read_by");
        JsonBeginArray(w);
        for (const uint16_t key : r.readers)
            JsonString(w, KeyText(key));
        JsonEndArray(w);
        JsonEndObject(w);
    }
    JsonEndArray(w);
    return w.out + "\n";
}

} // namespace

// Arguments may come in any order, and a repeated --db replaces the earlier one. Nothing is
// written to stdout until the arguments are parsed and the image is loaded.
int RunSettings(std::span<const std::string_view> args) {
    bool json = false;
    std::string_view db = kBuiltinName;
    std::optional<uint8_t> family;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--db") {
            if (i + 1 >= args.size()) return ReportBadInput("--db needs a path");
            // The next argument is consumed as the path whatever it looks like, and the increment
            // keeps the loop from reading it again as a family.
            db = args[++i];
        } else if (!family && !args[i].starts_with("-")) {
            family = SettingFamilyByName(args[i]);
            if (!family)
                return ReportBadInput("unknown family '" + std::string(args[i]) +
                                      "' (root, drv, lm, mnt, pa or sm)");
        } else {
            return ReportBadInput("unknown argument '" + std::string(args[i]) + "' for settings");
        }
    }
    LoadedImage loaded;
    std::string error;
    if (!LoadImageSource(db, loaded, error)) return ReportBadInput(error);
    const std::vector<SettingRow> rows = CollectSettings(loaded, family);
    const std::string out = json ? SettingsJson(rows) : SettingsText(rows);
    return WriteText(stdout, out) ? kExitOk : kExitWriteFailed;
}

} // namespace qdbq
