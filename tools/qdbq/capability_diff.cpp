// capability_diff.cpp - compares two printer models attribute by attribute:
// a set that lost or gained values, a single value that changed, an entry
// (a paper's media-col, a media type's levels) that came or went.
#include "capability_diff.h"

#include "export_formats.h"
#include "image_source.h"
#include "json_writer.h"
#include "printer_model.h"

#include <algorithm>
#include <map>

namespace qdbq {
namespace {

// Reports how two printer models differ by flattening each into a sorted map of attribute and
// scope to text values, then comparing the maps. EntriesOf builds a map, ModelChanges matches the
// keys of two maps, and CompareEntry words the differences within one key. Since the comparison
// sees only text, whatever is to be noticed must be written into an entry's values.
// CapabilityChanges builds the models from loaded databases first, and AddCapabilityChanges merges
// the resulting lines into a finished report.
struct Entry {
    bool single = false; // one value: reported as changed, not lost and gained
    std::vector<std::string> values;
};
// By attribute name, then scope ("" or "for media type 263").
using Entries = std::map<std::pair<std::string, std::string>, Entry>;

std::string MarginText(const Margins &g) {
    return "margins " + std::to_string(g.top) + " top, " + std::to_string(g.left) + " left, " +
           std::to_string(g.bottom) + " bottom, " + std::to_string(g.right) + " right";
}

// Assigns rather than inserts, so a second Put with the same name and scope replaces the first.
void Put(Entries &e, const std::string &name, const std::string &scope,
         std::vector<std::string> values, bool single) {
    e[{name, scope}] = Entry{single, std::move(values)};
}

std::vector<std::string> Numbers(const std::vector<int> &v) {
    std::vector<std::string> out;
    out.reserve(v.size());
    for (int x : v)
        out.push_back(std::to_string(x));
    return out;
}

// Adds the entries of one media type, scoped by its code. Because the code and not the keyword
// identifies it, a renamed keyword shows as a changed "media-type" instead of one type removed and
// another added.
void MediaEntries(const ModelMedia &x, Entries &e) {
    const std::string scope = "for media type " + std::to_string(x.code);
    std::vector<int> qualities;
    std::vector<std::string> borderless;
    for (const ModelBorderlessChoice &c : x.choices) {
        borderless.push_back(c.borderless != 0 ? "borderless" : "bordered");
        for (const ModelLevel &l : c.levels) {
            qualities.push_back(l.quality);
        }
    }
    std::sort(qualities.begin(), qualities.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it: qualities 5, 4, 5
    // become 4, 5.
    qualities.erase(std::unique(qualities.begin(), qualities.end()), qualities.end());
    std::vector<std::string> levelText;
    for (const ModelBorderlessChoice &c : x.choices)
        for (const ModelLevel &l : c.levels)
            levelText.push_back("level " + std::to_string(l.level) +
                                (c.borderless != 0 ? " borderless" : "") + " at " +
                                std::to_string(l.xdpi) + "x" + std::to_string(l.ydpi) + "dpi");
    const ModelBorderlessChoice *def = FindChoice(x, x.defaultBorderless);
    Put(e, "media-type", scope, {x.keyword}, true);
    Put(e, "print-quality-supported", scope, Numbers(qualities), false);
    Put(e, "levels", scope, levelText, false);
    Put(e, "borderless", scope, borderless, false);
    // Without a choice for the default borderless setting, neither default is entered. If the
    // other model has them, ModelChanges reports them as added or removed.
    if (def != nullptr) {
        const ModelLevel *l = FindLevel(*def, def->defaultLevel);
        // A default level that the choice does not list still gets an entry, with "?" as its
        // quality, so a change to or from that state is reported.
        Put(e, "print-quality-default", scope, {l != nullptr ? std::to_string(l->quality) : "?"},
            true);
        Put(e, "level-default", scope, {std::to_string(def->defaultLevel)}, true);
    }
}

Entries EntriesOf(const PrinterModel &m) {
    Entries e;
    Put(e, "printer-make-and-model", "", {m.manufacturer + " " + m.model}, true);
    Put(e, "NickName", "", {m.nickname}, true);
    Put(e, "media-supported", "", MediaSupported(m), false);
    Put(e, "media-default", "", {FindPaper(m, m.defaultPaper)->pwg}, true);
    for (const ModelPaper &p : m.papers) {
        const std::string size = "size " + std::to_string(p.width) + "x" + std::to_string(p.length);
        // Size and margins are separate values of one set: when only the margins change, the size
        // is not mentioned.
        Put(e, "media-col-database", "entry " + p.pwg, {size, MarginText(p.margins)}, false);
        // A borderless paper gets one more entry for each media type that allows borderless
        // printing, under a key made from both names, so these never replace the paper's plain
        // entry.
        if (!p.borderless) continue;
        for (const ModelMedia &x : m.media)
            if (MediaAllowBorderless(x))
                Put(e, "media-col-database", "entry " + BorderlessMediaKey(p.pwg, x.keyword),
                    {size, MarginText(p.borderlessMargins)}, false);
    }
    Put(e, "media-col-database", "entry custom", {MarginText(m.customMargins)}, false);
    std::vector<std::string> types;
    for (const ModelMedia &x : m.media) {
        types.push_back(x.keyword);
        MediaEntries(x, e);
    }
    Put(e, "media-type-supported", "", types, false);
    Put(e, "media-type-default", "", {FindMedia(m, m.defaultMedia)->keyword}, true);
    Put(e, "print-quality-supported", "", Numbers(QualitiesSupported(m)), false);
    Put(e, "print-quality-default", "", {std::to_string(DefaultLevel(m).quality)}, true);
    Put(e, "printer-resolution-supported", "", ResolutionsSupported(m), false);
    std::vector<std::string> modes;
    for (const ModelColourMode &c : m.colourModes)
        modes.push_back(c.keyword);
    Put(e, "print-color-mode-supported", "", modes, false);
    Put(e, "print-color-mode-default", "", {m.colourModes.front().keyword}, true);
    return e;
}

// Joins name and scope as in "levels for media type 263"; an empty scope adds no trailing space.
std::string Scoped(const std::string &name, const std::string &scope) {
    return scope.empty() ? name : name + " " + scope;
}

std::string Joined(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &s : v)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Words the differences of one entry present in both models. A single value gives one "changed"
// line; a set gives a line for each value missing on the other side. The flag is read from a
// alone, which suffices as long as EntriesOf gives a name and scope the same flag in both models.
void CompareEntry(const std::string &name, const std::string &scope, const Entry &a, const Entry &b,
                  std::vector<std::string> &out) {
    if (a.values == b.values) return;
    if (a.single) {
        out.push_back(name + " changed" + (scope.empty() ? "" : " " + scope) + ": " +
                      Joined(a.values) + " -> " + Joined(b.values));
        return;
    }
    // Sets are compared by membership only. The same values in another order, or one repeated,
    // pass the equality test above as different but produce no line here.
    for (const std::string &v : a.values)
        if (std::find(b.values.begin(), b.values.end(), v) == b.values.end())
            out.push_back(Scoped(name, scope) + " lost " + v);
    for (const std::string &v : b.values)
        if (std::find(a.values.begin(), a.values.end(), v) == a.values.end())
            out.push_back(Scoped(name, scope) + " gained " + v);
}

} // namespace

// Walks a's entries first, so removed, lost, gained and changed lines come in the order of
// attribute name and scope; entries found only in b follow as a second sorted run.
std::vector<std::string> ModelChanges(const PrinterModel &a, const PrinterModel &b) {
    const Entries ea = EntriesOf(a);
    const Entries eb = EntriesOf(b);
    std::vector<std::string> out;
    for (const auto &[id, entry] : ea) {
        const auto it = eb.find(id);
        // An entry that is gone altogether gives a single "removed" line, not a "lost" line for
        // each of its values.
        if (it == eb.end()) {
            out.push_back(Scoped(id.first, id.second) + " removed");
            continue;
        }
        CompareEntry(id.first, id.second, entry, it->second, out);
    }
    for (const auto &[id, entry] : eb)
        if (ea.count(id) == 0) out.push_back(Scoped(id.first, id.second) + " added");
    return out;
}

std::vector<std::string> CapabilityChanges(const LoadedImage &a, const LoadedImage &b,
                                           std::string &note) {
    PrinterModel ma, mb;
    std::string errorA, errorB;
    const bool okA = BuildPrinterModel(a, ma, errorA);
    const bool okB = BuildPrinterModel(b, mb, errorB);
    if (okA && okB) return ModelChanges(ma, mb);
    // Two databases without facts (binary images) export nothing to compare.
    if (okA || okB) note = "exported capabilities not compared: " + (okA ? errorB : errorA);
    return {};
}

void AddCapabilityChanges(bool json, const std::vector<std::string> &changes,
                          const std::string &note, std::string &report) {
    if (json) {
        // The last brace closes the report's object. The new fields go in before it, and whatever
        // follows it, such as a newline, is kept by the substr below. A report without a brace is
        // left unchanged.
        const size_t close = report.rfind('}');
        if (close == std::string::npos) return;
        JsonWriter w;
        w.out = report.substr(0, close);
        w.hasItems = {true}; // inside the report's object, after its fields
        JsonKey(w, "capability_changes");
        // The array is written even when there are no changes, so a reader of the JSON finds the
        // field in both cases.
        JsonBeginArray(w);
        for (const std::string &c : changes)
            JsonString(w, c);
        JsonEndArray(w);
        if (!note.empty()) JsonField(w, "capability_note", note);
        report = w.out + report.substr(close);
        return;
    }
    if (!note.empty()) report += "note: " + note + "\n";
    for (const std::string &c : changes)
        report += c + "\n";
    // The closing count appears only when there are changes, as "1 change" or "2 changes"; with
    // none, the text report gains at most the note.
    if (!changes.empty())
        report += std::to_string(changes.size()) + " change" + (changes.size() == 1 ? "" : "s") +
                  " of the exported description\n";
}

} // namespace qdbq
