// run_coverage.cpp - qdbq coverage [DATABASE]: per key the regions of its
// inputs, the distinct answers over them and the inputs its walks read;
// then every leaf and case that no region reaches.
#include "answers.h"
#include "commands.h"
#include "json_writer.h"
#include "region_commands.h"
#include "regions.h"
#include "text_format.h"
#include "value_kind.h"

#include "key_walks.h"
#include "printer_session.h"
#include "region_classes.h"
#include "sequence_parts.h"

#include "engine/image_checks.h"
#include "engine/node_successors.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace qdbq {
namespace {

// One row of the report, filled by RunCoverage. For a sequence walked entry by entry, regions is
// the sum over its entries and inputs is the union of what their walks read.
struct KeyCoverage {
    qdb::Family family;
    uint16_t key;
    uint64_t regions = 0;
    // The size of a set of answer texts. Each text begins with its entry's number, so two entries
    // that give the same bytes count as two answers.
    size_t answers = 0;
    uint32_t entries = 0; // a sequence walked entry by entry: its entries; else 0
    std::set<InputId> inputs;
};

// A node in one of the three lists of Coverage. The misannotated list uses the same type for nodes
// that were reached, and there `what` holds a different sentence.
struct Unreached {
    uint32_t node;
    std::string place; // "file:line" for sources, else empty
    std::string what;
    std::string reason; // of its `unreached` annotation (or an annotated ancestor's)
};

// The result of a whole run. A node lands in at most one of the three lists: a reached node only
// in misannotated, an unreached one in accepted or unreached, depending on whether a reason covers
// it. The totals leaves and cases count reached and unreached nodes alike.
struct Coverage {
    std::vector<KeyCoverage> keys;
    std::vector<Unreached> unreached;    // not annotated: the gate fails
    std::vector<Unreached> accepted;     // annotated `unreached`, and unreached
    std::vector<Unreached> misannotated; // annotated `unreached`, yet a context reaches it
    uint64_t regions = 0;
    size_t leaves = 0;
    size_t cases = 0;
    EnumerationStats stats;
};

// Folds an answer into one string, so that a set can count distinct answers. A result numbered 0
// with needed 4 becomes "0/4/" and then the bytes; a needed size that was not written becomes "-",
// which keeps it apart from a written 0. The bytes come last because they may hold a slash
// themselves.
std::string AnswerKey(const Answer &answer) {
    std::string text = Format("%d/", static_cast<int>(answer.result));
    text += answer.needed ? Format("%u/", *answer.needed) : std::string("-/");
    text.append(answer.bytes.begin(), answer.bytes.end());
    return text;
}

// The answer of the key, or of one entry of a sequence, as a comparable text.
std::string AnswerAt(const LoadedImage &loaded, qdb::Family family, uint16_t key,
                     const KeyPart &part, const QDB_CONTEXT &ctx) {
    // A whole key is asked like an ordinary query. Only an entry of a sequence needs the printer
    // session below, which is opened for this one question and closed before the text is returned.
    if (part.whole) return AnswerKey(AskLoaded(loaded, family, key, ctx));
    PrinterSession session = OpenPrinterSession(ctx);
    std::string text = AnswerKey(AskSequencePart(ImageOf(loaded), key, part, session.work));
    ClosePrinterSession(session);
    return text;
}

// Names a node and says that nothing reaches it, so it fits unreached nodes only; FindUnreached
// replaces the text for a reached one. The node's kind must be known, since pInfo is used without
// a check, and FindUnreached skips unknown kinds before it calls this.
std::string NodeWhat(const DB_IMAGE &image, uint32_t index) {
    const DB_NODE node = image.pNodes[index];
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(qdb::NodeKindOf(node));
    std::string text = Format("node %u ", index) + pInfo->pszName;
    if (pInfo->fLeaf)
        return text + " for key " + KeyText(qdb::NodeHi(node)) + ": no context reaches it";
    // The case value is stored unsigned and shown signed: data 0xFFFFFFFF prints as -1.
    if (qdb::NodeKindOf(node) == qdb::NODE_CASE_EQUAL)
        text += Format(" %d", static_cast<int32_t>(qdb::NodeData(node)));
    if (qdb::NodeKindOf(node) == qdb::NODE_WHEN) text += Format(" %u", qdb::NodeHi(node));
    return text + ": no context takes it";
}

// The source line a node was written on, when the database came as sources.
std::string PlaceOf(const LoadedImage &loaded, uint32_t index) {
    // The places run parallel to the nodes, so a node's index is also its place's index. The
    // result is empty for the built-in database, for an index past the end of the list and for a
    // line that is not positive.
    const std::vector<qdbc::SourcePlace> &places = loaded.compiled.places;
    if (loaded.builtin || index >= places.size() || places[index].line <= 0) return {};
    return places[index].file + ":" + std::to_string(places[index].line);
}

// The reason of the `unreached` annotation that covers each node: its own,
// or that of an unreached annotated node above it (a case's target, a
// subtree reached only through it).
std::vector<std::string> AnnotationReasons(const LoadedImage &loaded,
                                           const std::vector<bool> &reached) {
    const DB_IMAGE &image = ImageOf(loaded);
    // One entry for each node; an empty string means that no annotation covers it. The built-in
    // database returns them all empty.
    std::vector<std::string> reasons(image.cNodes);
    const std::vector<qdbc::SourcePlace> &places = loaded.compiled.places;
    if (loaded.builtin) return reasons;
    // Nodes whose reason still has to be handed to their successors.
    std::vector<uint32_t> todo;
    for (uint32_t i = 0; i < image.cNodes && i < places.size(); ++i) {
        if (places[i].unreached.empty()) continue;
        reasons[i] = places[i].unreached;
        // An annotated node that a context reaches keeps its reason but does not pass it on.
        // Otherwise nodes below it would be accepted as unreached on the strength of an annotation
        // that is itself contradicted.
        if (!reached[i]) todo.push_back(i);
    }
    while (!todo.empty()) {
        const uint32_t i = todo.back();
        todo.pop_back();
        const qdb::SuccessorRun run = qdb::NodeSuccessors(image, image.pNodes[i]);
        for (uint32_t k = 0; k < run.count; ++k) {
            uint32_t next = 0;
            // The spread stops at reached nodes and at nodes that already have a reason. As a node
            // gets its reason before it is queued, it is queued at most once, so the loop ends
            // even where subtrees are shared. A node's own annotation is never overwritten by an
            // inherited one.
            if (!qdb::SuccessorAt(image, run, k, &next) || reached[next] || !reasons[next].empty())
                continue;
            reasons[next] = reasons[i];
            todo.push_back(next);
        }
    }
    return reasons;
}

// Counts the leaves and cases of the image and sorts the notable ones into the lists of `out`.
// `reached` must have an element for each node and must be complete for all keys, because a node
// is judged here once and for all.
void FindUnreached(const LoadedImage &loaded, const std::vector<bool> &reached, Coverage &out) {
    const DB_IMAGE &image = ImageOf(loaded);
    const std::vector<std::string> reasons = AnnotationReasons(loaded, reached);
    const std::vector<qdbc::SourcePlace> &places = loaded.compiled.places;
    // Nodes that a string case points to through its data. They are left out of the counts and
    // lists below. They are collected in a pass of their own, so that the second loop knows them
    // whether the case stands before or after its descriptor.
    std::vector<bool> descriptor(image.cNodes, false);
    for (uint32_t i = 0; i < image.cNodes; ++i) {
        const DB_NODE node = image.pNodes[i];
        // The data is checked to be a node index before it is used as one; a value out of range
        // would write past the end of `descriptor`.
        if (qdb::NodeKindOf(node) == qdb::NODE_CASE_STRING &&
            qdb::IsNodeIndex(image, qdb::NodeData(node)))
            descriptor[qdb::NodeData(node)] = true;
    }
    for (uint32_t i = 0; i < image.cNodes; ++i) {
        const qdb::KindInfo *pInfo = qdb::FindKindInfo(qdb::NodeKindOf(image.pNodes[i]));
        const bool branch = pInfo != nullptr &&
                            (pInfo->fCase || qdb::NodeKindOf(image.pNodes[i]) == qdb::NODE_WHEN);
        // Only leaves, cases and `when` nodes are counted. A node of unknown kind drops out here,
        // which NodeWhat relies on.
        if (pInfo == nullptr || descriptor[i] || !(pInfo->fLeaf || branch)) continue;
        (pInfo->fLeaf ? out.leaves : out.cases)++;
        Unreached u{i, PlaceOf(loaded, i), NodeWhat(image, i), reasons[i]};
        // This looks at the node's own annotation, whereas reasons[i] may come from a node above
        // it.
        const bool annotated = !loaded.builtin && i < places.size() && !places[i].unreached.empty();
        if (reached[i] && annotated) {
            // NodeWhat has just said that no context reaches the node, which is false in this
            // branch, so the sentence is replaced.
            u.what = Format("node %u ", i) + pInfo->pszName +
                     " is annotated unreached, but a "
                     "context reaches it";
            out.misannotated.push_back(std::move(u));
        } else if (!reached[i]) {
            (u.reason.empty() ? out.unreached : out.accepted).push_back(std::move(u));
        }
    }
}

// Joins the names in the order of the set, so the same inputs give the same text on each run. A
// key whose walks read no input gets "nothing".
std::string InputList(const std::set<InputId> &inputs, const DB_IMAGE &image, uint16_t key) {
    if (inputs.empty()) return "nothing";
    std::string text;
    for (const InputId &id : inputs)
        text += (text.empty() ? "" : ", ") + InputName(id, image, key);
    return text;
}

// Builds the report in a fixed order: a line for each key, the three lists of nodes, the notes on
// limits of the walk, and the totals last.
std::string TextReport(const LoadedImage &loaded, const Coverage &c) {
    std::string out = "coverage of " + loaded.name + "\n";
    for (const KeyCoverage &k : c.keys) {
        out += Format("%s %s: ", InfoOf(k.family).pszTitle, KeyText(k.key).c_str());
        if (k.entries > 0) out += Format("%u entries, ", k.entries);
        // The nouns follow the numbers. A key walked whole may read "1 region, 1 distinct answer";
        // a sequence may read "3 entries, 5 regions, 4 distinct entry answers".
        out +=
            Format("%llu region%s, %zu distinct %s%s, reads ",
                   static_cast<unsigned long long>(k.regions), k.regions == 1 ? "" : "s", k.answers,
                   k.entries > 0 ? "entry answer" : "answer", k.answers == 1 ? "" : "s") +
            InputList(k.inputs, ImageOf(loaded), k.key) + "\n";
    }
    // The place is written as "file:line: " in front of the message, and nothing stands in for it
    // when it is unknown. The next two loops do the same.
    for (const Unreached &u : c.unreached)
        out += (u.place.empty() ? "" : u.place + ": ") + "unreached: " + u.what + "\n";
    for (const Unreached &u : c.accepted)
        out += (u.place.empty() ? "" : u.place + ": ") + "accepted unreached (" +
               QuoteText(u.reason) + "): " + u.what + "\n";
    for (const Unreached &u : c.misannotated)
        out += (u.place.empty() ? "" : u.place + ": ") + "error: " + u.what + "\n";
    // These keys and the truncated ones below were walked in part only, so a node listed as
    // unreached may still be reachable through a region that was left out.
    for (const uint16_t key : c.stats.inconclusiveKeys)
        out += Format("note: key %s has an input with more than %zu classes: not every region "
                      "was walked\n",
                      KeyText(key).c_str(), qdb_tools::kMaxValueClasses);
    for (const uint16_t key : c.stats.truncatedKeys)
        out += Format("note: key %s has more than %llu regions: only the first were walked\n",
                      KeyText(key).c_str(), static_cast<unsigned long long>(kMaxRegionsPerKey));
    if (c.stats.generatorPoints)
        out += "note: generated values were tried at representative points on both sides of "
               "their boundaries\n";
    // Misannotated nodes are not subtracted, because they were reached. With 10 leaves, 6 cases, 1
    // unreached and 2 accepted nodes, the line says "13 of 16".
    const size_t unreached = c.unreached.size() + c.accepted.size();
    out += Format("%zu keys, %llu regions; %zu of %zu leaves and cases reached", c.keys.size(),
                  static_cast<unsigned long long>(c.regions), c.leaves + c.cases - unreached,
                  c.leaves + c.cases);
    if (!c.accepted.empty()) out += Format(", %zu accepted as unreached", c.accepted.size());
    return out + "\n";
}

// Holds the same rows and node lists as the text report, but as data: counts are numbers, and keys
// and inputs are written by name.
std::string JsonReport(const LoadedImage &loaded, const Coverage &c) {
    JsonWriter w;
    JsonBeginObject(w);
    JsonField(w, "database", loaded.name);
    JsonField(w, "regions", static_cast<int64_t>(c.regions));
    JsonKey(w, "keys");
    JsonBeginArray(w);
    for (const KeyCoverage &k : c.keys) {
        JsonBeginObject(w);
        JsonField(w, "family", InfoOf(k.family).pszName);
        JsonField(w, "key", KeyText(k.key));
        JsonField(w, "regions", static_cast<int64_t>(k.regions));
        // The field's name tells how the key was walked, so that a count of entry answers is not
        // taken for a count of whole answers. The "entries" field appears only in that case.
        JsonField(w, k.entries > 0 ? "entry_answers" : "answers", static_cast<int64_t>(k.answers));
        if (k.entries > 0) JsonField(w, "entries", static_cast<int64_t>(k.entries));
        JsonKey(w, "reads");
        JsonBeginArray(w);
        for (const InputId &id : k.inputs)
            JsonString(w, InputName(id, ImageOf(loaded), k.key));
        JsonEndArray(w);
        JsonEndObject(w);
    }
    JsonEndArray(w);
    // The strings become the field names of the output. The lists are held by pointer, which
    // avoids copying them.
    const std::pair<const char *, const std::vector<Unreached> *> lists[] = {
        {"unreached", &c.unreached}, {"accepted", &c.accepted}, {"misannotated", &c.misannotated}};
    for (const auto &[name, pList] : lists) {
        JsonKey(w, name);
        JsonBeginArray(w);
        for (const Unreached &u : *pList) {
            JsonBeginObject(w);
            JsonField(w, "node", static_cast<int64_t>(u.node));
            // An unknown place and a missing reason are left out instead of being written as empty
            // strings.
            if (!u.place.empty()) JsonField(w, "source", u.place);
            JsonField(w, "what", u.what);
            if (!u.reason.empty()) JsonField(w, "reason", u.reason);
            JsonEndObject(w);
        }
        JsonEndArray(w);
    }
    JsonKey(w, "inconclusive");
    JsonBeginArray(w);
    for (const uint16_t key : c.stats.inconclusiveKeys)
        JsonString(w, KeyText(key));
    JsonEndArray(w);
    JsonField(w, "leaves_and_cases", static_cast<int64_t>(c.leaves + c.cases));
    JsonEndObject(w);
    w.out += '\n';
    return w.out;
}

} // namespace

// Walks the regions of each key, marks the nodes the walks reach, and then compares the marks with
// the image. The exit code checks unreached nodes first, so a run that also has misannotated or
// partly walked keys still returns kExitUnreached.
int RunCoverage(std::span<const std::string_view> args) {
    std::string_view path = kBuiltinName;
    bool json = false;
    bool pathGiven = false;
    for (const std::string_view arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg.starts_with("--") || pathGiven) {
            return ReportBadInput("coverage takes one database and --json, not '" +
                                  std::string(arg) + "'");
        } else {
            path = arg;
            pathGiven = true;
        }
    }
    LoadedImage loaded;
    std::string error;
    if (!LoadImageSource(path, loaded, error)) return ReportBadInput(error);
    const DB_IMAGE &image = ImageOf(loaded);
    Coverage c;
    PrinterStore printers;
    // One mark for each node, shared by all keys: a node counts as reached if any key's walk gets
    // to it. An image without nodes gets an empty vector, and FindUnreached is then skipped.
    std::vector<bool> reached(image.pNodes != nullptr ? image.cNodes : 0, false);
    const DB_IMAGE *images[] = {&image};
    for (const uint16_t key : CollectKeys(image)) {
        const FamilyInfo *pFamily = FindFamilyOfKey(key);
        // A key that belongs to no family is not walked and gets no row.
        if (pFamily == nullptr) continue;
        KeyCoverage k{pFamily->id, key, 0, 0, 0, {}};
        // Kept apart from the row because only the number of different texts is reported.
        std::set<std::string> answers;
        // A command sequence entry by entry: its entries' regions add.
        const std::optional<uint32_t> entries = ShapeOf(pFamily->id, key) == Shape::Sequence
                                                    ? SequenceEntryCount(image, key)
                                                    : std::nullopt;
        // Only a sequence of two or more entries is walked by entry. Five entries give k.entries
        // 5; a count of 0 or 1, like a key of another shape, gives 0 and one walk of the whole
        // key.
        k.entries = entries && *entries > 1 ? *entries : 0;
        bool ok = true;
        for (uint32_t e = 0; ok && e < std::max(k.entries, 1u); ++e) {
            // Five entries give the parts {false, 0, 0} to {false, 4, 4}, one for each pass. With
            // k.entries 0 the loop still runs once, because of the max with 1, and takes the whole
            // key.
            const KeyPart part = k.entries > 0 ? KeyPart{false, e, e} : kWholeKey;
            ok = EnumerateRegions(
                images, pFamily->id, key, part,
                [&](const Region &, const QDB_CONTEXT &ctx, const RegionContext &,
                    const RegionReach &reach) {
                    // Called for each region of the part. It gathers into the key's row and into
                    // the shared marks, so the totals of a sequence build up over its entries.
                    ++k.regions;
                    answers.insert(Format("%u:", e) +
                                   AnswerAt(loaded, pFamily->id, key, part, ctx));
                    k.inputs.insert(reach.inputs.begin(), reach.inputs.end());
                    for (const uint32_t i : reach.leaves)
                        if (i < reached.size()) reached[i] = true;
                    for (const uint32_t i : reach.cases)
                        if (i < reached.size()) reached[i] = true;
                    return true;
                },
                printers, c.stats, error);
        }
        // The printer store is removed on this early return as well as after the loop; a new exit
        // from the loop has to do the same. No report is written after a failed walk.
        if (!ok) {
            RemovePrinterStore(printers);
            return ReportBadInput(error);
        }
        k.answers = answers.size();
        c.regions += k.regions;
        c.keys.push_back(std::move(k));
    }
    RemovePrinterStore(printers);
    // This has to wait for the last key, as a node that one key leaves untouched may be reached by
    // a later one.
    if (image.pNodes != nullptr) FindUnreached(loaded, reached, c);
    const std::string out = json ? JsonReport(loaded, c) : TextReport(loaded, c);
    // The report is written before the gate decides, so a failing run still shows what failed.
    if (!WriteText(stdout, out)) return kExitWriteFailed;
    // The gate: anything unreached and not annotated fails it; then an
    // annotation that a context contradicts; then keys not walked whole.
    if (!c.unreached.empty()) return kExitUnreached;
    if (!c.misannotated.empty()) return kExitOtherCode;
    return c.stats.inconclusiveKeys.empty() && c.stats.truncatedKeys.empty() ? kExitOk
                                                                             : kExitInconclusive;
}

} // namespace qdbq
