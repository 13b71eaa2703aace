// run_whole_diff.cpp - qdbq diff A B over whole databases: every key, every
// region of the inputs its walks read in either database.
#include "answers.h"
#include "capability_diff.h"
#include "commands.h"
#include "json_writer.h"
#include "region_commands.h"
#include "regions.h"
#include "render_value.h"
#include "text_format.h"
#include "value_kind.h"

#include "key_walks.h"
#include "printer_session.h"
#include "region_classes.h"
#include "sequence_parts.h"

#include <set>
#include <vector>

namespace qdbq {
namespace {

// The first region of a key where the answers differ, with both answers.
struct KeyDifference {
    qdb::Family family;
    uint16_t key;
    uint64_t regions = 0;
    uint64_t differing = 0;
    std::string region;
    std::string options;
    Answer a;
    Answer b;
    ValueKind kindA;
    ValueKind kindB;
};

// A key the comparison could not cover, and why.
struct Inconclusive {
    qdb::Family family;
    uint16_t key;
    std::string reason;
};

struct WholeDiff {
    std::vector<KeyDifference> differences;
    std::vector<Inconclusive> inconclusive;
    size_t keys = 0;
    size_t sameTrees = 0;
    uint64_t regions = 0;
    EnumerationStats stats;
    PrinterStore printers;
};

ValueKind KindUnder(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                    const QDB_CONTEXT &ctx) {
    PrinterSession session = OpenPrinterSession(ctx);
    ValueKind kind = DetermineValueKind(image, family, key, session.work);
    ClosePrinterSession(session);
    return kind;
}

// The regions of one part of a key's answer, walked in both images. At
// each region `differs` compares the part; where it differs, the whole
// answers are asked: a difference of the whole is confirmed and reported,
// one of the part alone is a candidate left unconfirmed.
struct PartWalk {
    uint64_t regions = 0;
    uint64_t candidates = 0;  // regions where the part differs
    uint64_t unconfirmed = 0; // ... and the whole answers are equal
    bool truncated = false;   // more regions than kMaxRegionsPerKey
    bool classCap = false;    // an input with more classes than the class search takes
    bool wholeCapped = false; // unconfirmed candidates sent to a whole walk that reached a cap
};

template <typename Differs>
bool WalkPart(const LoadedImage &la, const LoadedImage &lb, qdb::Family family, uint16_t key,
              const KeyPart &part, bool stopAtCandidate, Differs differs, KeyDifference &found,
              PartWalk &walk, WholeDiff &diff, std::string &error) {
    const DB_IMAGE &a = ImageOf(la);
    const DB_IMAGE &b = ImageOf(lb);
    const DB_IMAGE *images[] = {&a, &b};
    const size_t truncated = diff.stats.truncatedKeys.size();
    const size_t classes = diff.stats.inconclusiveKeys.size();
    const bool ok = EnumerateRegions(
        images, family, key, part,
        [&](const Region &region, const QDB_CONTEXT &ctx, const RegionContext &rc,
            const RegionReach &) {
            ++walk.regions;
            if (!differs(ctx)) return true;
            ++walk.candidates;
            if (stopAtCandidate) return false;
            Answer answerA = AskLoaded(la, family, key, ctx);
            Answer answerB = AskLoaded(lb, family, key, ctx);
            if (SameAnswer(answerA, answerB)) {
                ++walk.unconfirmed;
                return true;
            }
            if (found.differing++ == 0) {
                // Settings are named by the schema of the built-in image
                // when one side is it.
                found.region = DescribeRegion(region, la.builtin ? a : b, key);
                found.options = RegionOptions(region, rc.printerNameUtf8);
                found.kindA = KindUnder(a, family, key, ctx);
                found.kindB = KindUnder(b, family, key, ctx);
                found.a = std::move(answerA);
                found.b = std::move(answerB);
            }
            return true;
        },
        diff.printers, diff.stats, error);
    walk.truncated = walk.truncated || diff.stats.truncatedKeys.size() != truncated;
    walk.classCap = walk.classCap || diff.stats.inconclusiveKeys.size() != classes;
    diff.regions += walk.regions;
    return ok;
}

// Answers asked whole at each region.
bool CompareWhole(const LoadedImage &la, const LoadedImage &lb, qdb::Family family, uint16_t key,
                  KeyDifference &found, PartWalk &walk, WholeDiff &diff, std::string &error) {
    return WalkPart(
        la, lb, family, key, kWholeKey, false,
        [&](const QDB_CONTEXT &ctx) {
            return !SameAnswer(AskLoaded(la, family, key, ctx), AskLoaded(lb, family, key, ctx));
        },
        found, walk, diff, error);
}

bool PartDiffers(const LoadedImage &la, const LoadedImage &lb, uint16_t key, const KeyPart &part,
                 const QDB_CONTEXT &ctx) {
    PrinterSession session = OpenPrinterSession(ctx);
    const bool differs = !SameAnswer(AskSequencePart(ImageOf(la), key, part, session.work),
                                     AskSequencePart(ImageOf(lb), key, part, session.work));
    ClosePrinterSession(session);
    return differs;
}

// A command sequence entry by entry, so that the regions of the entries
// add: the entries that differ somewhere are candidates; the run of
// entries from the first to the last candidate is then walked as one part
// (a byte moved from one fragment to the next changes nothing there), and
// where that run differs the whole answers confirm it.
bool CompareSequence(const LoadedImage &la, const LoadedImage &lb, uint16_t key, uint32_t count,
                     KeyDifference &found, PartWalk &walk, WholeDiff &diff, std::string &error) {
    std::optional<uint32_t> first;
    uint32_t last = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const KeyPart part{false, i, i};
        PartWalk entry;
        if (!WalkPart(
                la, lb, qdb::Family::Drv, key, part, true,
                [&](const QDB_CONTEXT &ctx) { return PartDiffers(la, lb, key, part, ctx); }, found,
                entry, diff, error))
            return false;
        walk.truncated = walk.truncated || entry.truncated;
        walk.classCap = walk.classCap || entry.classCap;
        if (entry.candidates == 0) continue;
        if (!first) first = i;
        last = i;
    }
    if (!first) return true;
    const KeyPart run{false, *first, last};
    PartWalk span;
    const bool ok = WalkPart(
        la, lb, qdb::Family::Drv, key, run, false,
        [&](const QDB_CONTEXT &ctx) { return PartDiffers(la, lb, key, run, ctx); }, found, span,
        diff, error);
    walk.regions = span.regions;
    walk.candidates = span.candidates;
    walk.unconfirmed = span.unconfirmed;
    walk.truncated = walk.truncated || span.truncated;
    walk.classCap = walk.classCap || span.classCap;
    if (!ok || span.unconfirmed == 0 || found.differing > 0) return ok;
    // The run differs where the whole answers are equal: an entry outside
    // the run failed at the run's witness (a string or setting the run does
    // not read is absent there), so the witness decides nothing. The whole
    // key's regions decide: a difference there is confirmed, none means
    // equal; only a cap of that walk leaves the candidates unconfirmed.
    PartWalk whole;
    if (!CompareWhole(la, lb, qdb::Family::Drv, key, found, whole, diff, error)) return false;
    walk.regions += whole.regions;
    walk.wholeCapped = whole.truncated || whole.classCap;
    walk.truncated = walk.truncated || whole.truncated;
    walk.classCap = walk.classCap || whole.classCap;
    if (!walk.wholeCapped) walk.unconfirmed = 0;
    return true;
}

bool CompareKey(const LoadedImage &la, const LoadedImage &lb, qdb::Family family, uint16_t key,
                WholeDiff &diff, std::string &error) {
    KeyDifference found{family, key, 0, 0, {}, {}, {}, {}, {}, {}};
    PartWalk walk;
    // A sequence with the same number of entries in both is compared entry
    // by entry.
    uint32_t entries = 0;
    if (ShapeOf(family, key) == Shape::Sequence) {
        const std::optional<uint32_t> countA = SequenceEntryCount(ImageOf(la), key);
        const std::optional<uint32_t> countB = SequenceEntryCount(ImageOf(lb), key);
        if (countA && countB && *countA == *countB) entries = *countA;
    }
    const bool ok = entries > 1 ? CompareSequence(la, lb, key, entries, found, walk, diff, error)
                                : CompareWhole(la, lb, family, key, found, walk, diff, error);
    found.regions = walk.regions;
    const bool differs = found.differing > 0;
    if (differs) diff.differences.push_back(std::move(found));
    // A cap reached is listed even beside a difference: other regions of
    // the key were not compared.
    std::string reason;
    if (walk.classCap) {
        reason = Format("an input has more than %zu classes: not every region was compared",
                        qdb_tools::kMaxValueClasses);
    } else if (walk.truncated) {
        reason = Format("more than %llu regions: only the first were compared",
                        static_cast<unsigned long long>(kMaxRegionsPerKey));
    }
    if (!differs && walk.unconfirmed > 0)
        reason = Format("entries answer differently at %llu contexts where the whole answers are "
                        "equal%s: the difference is not confirmed",
                        static_cast<unsigned long long>(walk.unconfirmed),
                        walk.wholeCapped ? ", and the whole key is beyond a cap" : "");
    if (!reason.empty()) diff.inconclusive.push_back({family, key, std::move(reason)});
    return ok;
}

std::vector<uint16_t> UnionKeys(const DB_IMAGE &a, const DB_IMAGE &b) {
    std::set<uint16_t> keys;
    for (const DB_IMAGE *pImage : {&a, &b})
        for (const uint16_t key : CollectKeys(*pImage))
            keys.insert(key);
    return {keys.begin(), keys.end()};
}

std::vector<std::string> Remarks(const WholeDiff &diff) {
    std::vector<std::string> remarks;
    if (diff.stats.generatorPoints)
        remarks.push_back("generated values were compared at representative points on both "
                          "sides of each boundary of the settings and stored data they read");
    if (diff.stats.readsClock)
        remarks.push_back("values that read the clock were compared at the time of the run, "
                          "clock digits not compared");
    if (diff.stats.readsCountry)
        remarks.push_back("the country is read from the system: compared at this machine's only");
    return remarks;
}

void AnswerText(const char *pszLabel, const Answer &answer, const ValueKind &kind,
                std::string &out) {
    out += Format("  %s: ", pszLabel) + ResultName(answer.result);
    out +=
        answer.needed ? Format(", needed %u", *answer.needed) : std::string(", needed not written");
    out += "\n";
    if (answer.result != QDB_OK) return;
    std::string value;
    RenderValueText(kind, answer.bytes, value);
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        out += "     " + value.substr(start, end - start) + "\n";
        start = end + 1;
    }
}

std::string SummaryText(const WholeDiff &diff) {
    return Format("%zu keys (%zu with the same trees, equal without walking), %llu regions "
                  "compared",
                  diff.keys, diff.sameTrees, static_cast<unsigned long long>(diff.regions));
}

std::string TextReport(const LoadedImage &la, const LoadedImage &lb, const WholeDiff &diff) {
    std::string out;
    if (diff.differences.empty() && diff.inconclusive.empty()) {
        out = "no answer differs: " + SummaryText(diff);
        for (const std::string &remark : Remarks(diff))
            out += "; " + remark;
        return out + "\n";
    }
    out = Format("a: %s\nb: %s\n", la.name.c_str(), lb.name.c_str());
    for (const KeyDifference &d : diff.differences) {
        out += Format("%s %s differs in %llu of %llu region%s\n", InfoOf(d.family).pszTitle,
                      KeyText(d.key).c_str(), static_cast<unsigned long long>(d.differing),
                      static_cast<unsigned long long>(d.regions), d.regions == 1 ? "" : "s");
        out += "  region:  " + d.region + "\n";
        out += "  context: " + d.options + "\n";
        AnswerText("a", d.a, d.kindA, out);
        AnswerText("b", d.b, d.kindB, out);
    }
    for (const Inconclusive &k : diff.inconclusive)
        out += Format("inconclusive: %s %s: ", InfoOf(k.family).pszTitle, KeyText(k.key).c_str()) +
               k.reason + "\n";
    for (const std::string &remark : Remarks(diff))
        out += "note: " + remark + "\n";
    out += SummaryText(diff) + Format(": %zu key%s differ%s", diff.differences.size(),
                                      diff.differences.size() == 1 ? "" : "s",
                                      diff.differences.size() == 1 ? "s" : "");
    if (!diff.inconclusive.empty())
        out += Format(", %zu key%s inconclusive", diff.inconclusive.size(),
                      diff.inconclusive.size() == 1 ? "" : "s");
    return out + "\n";
}

void AnswerJson(const Answer &answer, const ValueKind &kind, JsonWriter &w) {
    JsonBeginObject(w);
    JsonField(w, "result", ResultName(answer.result));
    JsonKey(w, "needed");
    if (answer.needed) {
        JsonInt(w, *answer.needed);
    } else {
        JsonNull(w);
    }
    if (answer.result == QDB_OK) {
        JsonField(w, "hex", HexCompact(answer.bytes));
        JsonKey(w, "value");
        RenderValueJson(kind, answer.bytes, w);
    }
    JsonEndObject(w);
}

std::string JsonReport(const LoadedImage &la, const LoadedImage &lb, const WholeDiff &diff) {
    JsonWriter w;
    JsonBeginObject(w);
    JsonField(w, "a", la.name);
    JsonField(w, "b", lb.name);
    JsonField(w, "keys", static_cast<int64_t>(diff.keys));
    JsonField(w, "same_trees", static_cast<int64_t>(diff.sameTrees));
    JsonField(w, "regions", static_cast<int64_t>(diff.regions));
    JsonKey(w, "remarks");
    JsonBeginArray(w);
    for (const std::string &remark : Remarks(diff))
        JsonString(w, remark);
    JsonEndArray(w);
    JsonKey(w, "inconclusive");
    JsonBeginArray(w);
    for (const Inconclusive &k : diff.inconclusive) {
        JsonBeginObject(w);
        JsonField(w, "family", InfoOf(k.family).pszName);
        JsonField(w, "key", KeyText(k.key));
        JsonField(w, "reason", k.reason);
        JsonEndObject(w);
    }
    JsonEndArray(w);
    JsonKey(w, "differences");
    JsonBeginArray(w);
    for (const KeyDifference &d : diff.differences) {
        JsonBeginObject(w);
        JsonField(w, "family", InfoOf(d.family).pszName);
        JsonField(w, "key", KeyText(d.key));
        JsonField(w, "regions", static_cast<int64_t>(d.regions));
        JsonField(w, "regions_differing", static_cast<int64_t>(d.differing));
        JsonField(w, "region", d.region);
        JsonField(w, "context", d.options);
        JsonKey(w, "a");
        AnswerJson(d.a, d.kindA, w);
        JsonKey(w, "b");
        AnswerJson(d.b, d.kindB, w);
        JsonEndObject(w);
    }
    JsonEndArray(w);
    JsonEndObject(w);
    w.out += '\n';
    return w.out;
}

// Every key of either image: equal trees counted, the others walked.
bool CompareAll(const LoadedImage &la, const LoadedImage &lb, bool walkAll, WholeDiff &diff,
                std::string &error) {
    const DB_IMAGE &a = ImageOf(la);
    const DB_IMAGE &b = ImageOf(lb);
    const std::vector<uint16_t> keys = UnionKeys(a, b);
    diff.keys = keys.size();
    bool ok = true;
    for (const uint16_t key : keys) {
        const FamilyInfo *pFamily = FindFamilyOfKey(key);
        if (pFamily == nullptr) continue;
        if (!walkAll && SameKeyTrees(a, b, pFamily->id, key)) {
            ++diff.sameTrees;
            continue;
        }
        if (!CompareKey(la, lb, pFamily->id, key, diff, error)) {
            ok = false;
            break;
        }
    }
    RemovePrinterStore(diff.printers);
    return ok;
}

} // namespace

int RunWholeDiff(const LoadedImage &la, const LoadedImage &lb, bool json, bool walkAll) {
    WholeDiff diff;
    std::string error;
    if (!CompareAll(la, lb, walkAll, diff, error)) return ReportBadInput(error);
    std::string note;
    const std::vector<std::string> changes = CapabilityChanges(la, lb, note);
    std::string out = json ? JsonReport(la, lb, diff) : TextReport(la, lb, diff);
    AddCapabilityChanges(json, changes, note, out);
    if (!WriteText(stdout, out)) return kExitWriteFailed;
    // Equal only when every region was compared.
    if (!diff.differences.empty() || !changes.empty()) return kExitOtherCode;
    return diff.inconclusive.empty() ? kExitOk : kExitInconclusive;
}

bool CountWholeDiff(const LoadedImage &a, const LoadedImage &b, bool walkAll, WholeDiffCounts &out,
                    std::string &error) {
    WholeDiff diff;
    if (!CompareAll(a, b, walkAll, diff, error)) return false;
    out = WholeDiffCounts{diff.keys, diff.sameTrees, diff.regions, diff.differences.size()};
    return true;
}

} // namespace qdbq
