// run_diff.cpp - qdbq diff A B: which keys answer differently in two
// databases, under one context or under every item of the Drv lists.
#include "answers.h"
#include "cli_options.h"
#include "commands.h"
#include "families.h"
#include "image_source.h"
#include "json_writer.h"
#include "region_commands.h"
#include "text_format.h"
#include "value_kind.h"

#include "decode_records.h"
#include "engine/context_access.h"
#include "qdbapi.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qdbq {
namespace {

// The lists that enumerate every item of their setting.
constexpr uint16_t kEnumeratingLists[] = {0x100D, 0x100F, 0x1011, 0x1013, 0x1014, 0x1017, 0x104E};
// Contexts listed per differing key in the text output.
constexpr size_t kContextsShown = 3;

// One key that differs under one context. It owns both answers, and a key that differs under
// several contexts has several of these.
struct Difference {
    std::string context;
    qdb::Family family;
    uint16_t key;
    Answer a;
    Answer b;
};

// The paths are views into the command line, so the arguments must outlive the options.
struct DiffOptions {
    std::string_view pathA;
    std::string_view pathB;
    ContextOptions context;
    bool eachList = false;
    // Handed to the comparison of whole databases; the comparison under contexts does not read it.
    bool walkAll = false;
    bool json = false;
};

// Context options and flags may stand before, between or after the two paths. On failure the
// message has already been reported and the return value is the exit code to pass on.
int ParseDiffOptions(std::span<const std::string_view> args, DiffOptions &options) {
    std::vector<std::string_view> paths;
    // The header has no step because a context option may use up several arguments: if two are
    // taken at i = 1, the loop goes on at i = 3.
    for (size_t i = 0; i < args.size();) {
        std::string error;
        // A negative result is an error, a positive one is the number of arguments used, and 0
        // means that the argument is not a context option and is tried against diff's own flags.
        const int taken = TakeContextOption(args, i, options.context, error);
        if (taken < 0) return ReportBadInput(error);
        if (taken > 0) {
            i += static_cast<size_t>(taken);
            continue;
        }
        if (args[i] == "--each-list") {
            options.eachList = true;
        } else if (args[i] == "--walk-all") {
            options.walkAll = true;
        } else if (args[i] == "--json") {
            options.json = true;
        } else if (args[i].starts_with("--")) {
            return ReportBadInput("unknown option '" + std::string(args[i]) + "' for diff");
        } else {
            paths.push_back(args[i]);
        }
        ++i;
    }
    if (paths.size() != 2)
        return ReportBadInput("diff needs two databases: image files, sources, folders of "
                              "sources or 'builtin'");
    // The order on the command line decides which database is a and which is b in all output.
    options.pathA = paths[0];
    options.pathB = paths[1];
    return kExitOk;
}

// True as soon as one context option was given. RunDiff then compares under that context instead
// of comparing the whole databases, so a new kind of context option has to be added here too.
bool HasContextOptions(const ContextOptions &c) {
    return !c.settings.empty() || !c.strings.empty() || c.settingCount || c.noSettings ||
           c.stringCount || c.printer;
}

// A context to compare under: the base, or the base with one setting
// replaced by an item of a list.
struct Variation {
    // Shown to the user as the context of a difference, in the text and in the JSON output.
    std::string label;
    // Empty for the base context, in which case value is not used.
    std::optional<uint32_t> setting;
    int32_t value = 0;
};

// The items the enumerating lists offer under the base context, in either
// image.
std::vector<Variation> ListVariations(const DB_IMAGE &a, const DB_IMAGE &b,
                                      const QDB_CONTEXT &base) {
    std::vector<Variation> out;
    for (const uint16_t listKey : kEnumeratingLists) {
        // The result is used without a check, so each key in kEnumeratingLists must be one that
        // FindListKey knows.
        const uint32_t setting = qdb::FindListKey(listKey)->itemSetting;
        // A setting past the end of the base context has no value to replace, so its list gives no
        // variations.
        if (setting >= qdb::SettingCount(base)) continue;
        // The items of both images are merged, without duplicates and in rising order. If a offers
        // 1 and 2 and b offers 2 and 3, there are three variations: 1, 2 and 3.
        std::set<int32_t> values;
        for (const DB_IMAGE *pImage : {&a, &b}) {
            // The lists are asked under the base context only, and each variation changes one
            // setting. The number of contexts is therefore the sum of the lists' sizes, not their
            // product.
            const Answer list = AskImage(*pImage, qdb::Family::Drv, listKey, base);
            // An image that does not answer the list adds nothing, but the items of the other one
            // still count.
            if (list.result != QDB_OK) continue;
            for (const QDB_ITEM &item : DecodeItems(list.bytes))
                values.insert(item.lValue);
        }
        for (const int32_t value : values)
            out.push_back(
                {Format("setting %u = %d (item of %s)", setting, value, KeyText(listKey).c_str()),
                 setting, value});
    }
    return out;
}

// The keys either image answers.
std::vector<uint16_t> UnionKeys(const DB_IMAGE &a, const DB_IMAGE &b) {
    // The set drops keys that both images hold and puts the rest in rising order, which is the
    // order they are compared in.
    std::set<uint16_t> keys;
    for (const DB_IMAGE *pImage : {&a, &b}) {
        for (const uint16_t key : CollectKeys(*pImage))
            keys.insert(key);
    }
    return {keys.begin(), keys.end()};
}

// A needed size that was not written becomes null, which differs from a written 0. The bytes are
// given only for a successful answer, so "hex" is missing after a failure.
void WriteAnswerJson(const Answer &answer, JsonWriter &w) {
    JsonBeginObject(w);
    JsonField(w, "result", ResultName(answer.result));
    JsonKey(w, "needed");
    if (answer.needed) {
        JsonInt(w, *answer.needed);
    } else {
        JsonNull(w);
    }
    if (answer.result == QDB_OK) JsonField(w, "hex", HexCompact(answer.bytes));
    JsonEndObject(w);
}

} // namespace

// Asks both databases the same questions under the same contexts and keeps the pairs that differ.
// The result is kExitOk without differences and kExitOtherCode with some, whichever output was
// chosen.
int RunDiff(std::span<const std::string_view> args) {
    DiffOptions options;
    if (const int status = ParseDiffOptions(args, options); status != kExitOk) return status;
    QueryContext ctx;
    std::string error;
    // The context is built before the databases are loaded, so a mistake in it is reported first.
    if (!BuildQueryContext(options.context, ctx, error)) return ReportBadInput(error);
    LoadedImage loadedA;
    LoadedImage loadedB;
    if (!LoadImageSource(options.pathA, loadedA, error)) return ReportBadInput(error);
    if (!LoadImageSource(options.pathB, loadedB, error)) return ReportBadInput(error);
    // Without context options the whole databases are compared.
    if (!options.eachList && !HasContextOptions(options.context))
        return RunWholeDiff(loadedA, loadedB, options.json, options.walkAll);
    const DB_IMAGE &a = ImageOf(loadedA);
    const DB_IMAGE &b = ImageOf(loadedB);

    // The given context always comes first, so there is at least one comparison even when the
    // lists offer nothing.
    std::vector<Variation> variations{{"the given context", std::nullopt, 0}};
    if (options.eachList) {
        for (Variation &v : ListVariations(a, b, ctx.record))
            variations.push_back(std::move(v));
    }
    const std::vector<uint16_t> keys = UnionKeys(a, b);
    // A copy of the settings as given, since the loop below changes ctx in place.
    const std::vector<int32_t> baseSettings = ctx.settings;

    std::vector<Difference> differences;
    for (const Variation &variation : variations) {
        // Each variation starts again from the base. Without this, a setting replaced for one list
        // would keep its last item while the items of the next list are tried.
        ctx.settings = baseSettings;
        if (variation.setting) ReplaceSetting(ctx, *variation.setting, variation.value);
        for (const uint16_t key : keys) {
            const FamilyInfo *pFamily = FindFamilyOfKey(key);
            if (pFamily == nullptr) continue;
            Answer answerA = AskImage(a, pFamily->id, key, ctx.record);
            Answer answerB = AskImage(b, pFamily->id, key, ctx.record);
            if (!SameAnswer(answerA, answerB))
                differences.push_back(
                    {variation.label, pFamily->id, key, std::move(answerA), std::move(answerB)});
        }
    }

    if (options.json) {
        JsonWriter w;
        JsonBeginObject(w);
        JsonField(w, "a", loadedA.name);
        JsonField(w, "b", loadedB.name);
        JsonField(w, "keys", static_cast<int64_t>(keys.size()));
        JsonField(w, "contexts", static_cast<int64_t>(variations.size()));
        JsonKey(w, "differences");
        JsonBeginArray(w);
        // The JSON output lists each difference under each context; only the text output groups
        // them by key and shortens the list.
        for (const Difference &d : differences) {
            JsonBeginObject(w);
            JsonField(w, "context", d.context);
            JsonField(w, "family", InfoOf(d.family).pszName);
            JsonField(w, "key", KeyText(d.key));
            JsonKey(w, "a");
            WriteAnswerJson(d.a, w);
            JsonKey(w, "b");
            WriteAnswerJson(d.b, w);
            JsonEndObject(w);
        }
        JsonEndArray(w);
        JsonEndObject(w);
        w.out += '\n';
        if (!WriteText(stdout, w.out)) return kExitWriteFailed;
    } else {
        std::string out = Format("a: %s\nb: %s\n", loadedA.name.c_str(), loadedB.name.c_str());
        // By key, in key order; a key that differs under many contexts
        // shows the first few.
        std::map<uint16_t, std::vector<const Difference *>> byKey;
        // The map points into `differences`, which must not grow or move from here on.
        for (const Difference &d : differences)
            byKey[d.key].push_back(&d);
        for (const auto &[key, list] : byKey) {
            out += Format("%s %s differs under %zu of %zu context%s\n",
                          InfoOf(list[0]->family).pszTitle, KeyText(key).c_str(), list.size(),
                          variations.size(), variations.size() == 1 ? "" : "s");
            // A key that differs under 5 contexts shows 3 of them and then "... and under 2 more".
            for (size_t i = 0; i < list.size() && i < kContextsShown; ++i) {
                const Difference &d = *list[i];
                out += "  under " + d.context + ": a: " + DescribeAnswer(d.a) +
                       "  b: " + DescribeAnswer(d.b) + FirstDifference(d.a, d.b) + "\n";
            }
            if (list.size() > kContextsShown)
                out += Format("  ... and under %zu more\n", list.size() - kContextsShown);
        }
        // The verb takes its "s" when the noun has none: "1 key differs", "2 keys differ".
        out += Format("%zu keys under %zu context%s: %zu key%s differ%s\n", keys.size(),
                      variations.size(), variations.size() == 1 ? "" : "s", byKey.size(),
                      byKey.size() == 1 ? "" : "s", byKey.size() == 1 ? "s" : "");
        if (!WriteText(stdout, out)) return kExitWriteFailed;
    }
    return differences.empty() ? kExitOk : kExitOtherCode;
}

} // namespace qdbq
