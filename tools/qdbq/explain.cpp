// explain.cpp - the explanation of one query: the library's own query run
// with a recording trace sink, and notes on what each compound step did.
// Nothing here walks a tree or scans a table on its own: every walk shown
// is one the library made.
#include "explain.h"

#include "drv/drv_query_impl.h"
#include "engine/answer_tables.h"
#include "engine/context_access.h"
#include "schema_names.h"
#include "text_format.h"
#include "walk_analysis.h"

#include <algorithm>
#include <span>

namespace qdbq {
namespace {

// Runs one query with a recording trace and turns what was recorded into titled walks and
// explanatory notes. ExplainQuery first adds the answer-table notes, then has RecordQuery run the
// query, and last picks the list, sequence, print-mode or plain lookup explanation by the kind of
// key. Notes and walks are kept in separate vectors; each note is stored with the number of walks
// present when it was added, which fixes its place among them. The order of AddNote and TakeWalks
// calls is therefore the order the reader sees. TakeWalks moves the walks out of the trace, so it
// can run only once for each recorded query.
void AddNote(Explanation &out, std::string note) {
    out.walksBeforeNote.push_back(out.walks.size());
    out.notes.push_back(std::move(note));
}

// The trace's events refer to its walks by index. After TakeWalks the walks are spent, but the
// result can still be read.
struct RecordedQuery {
    RecordingTrace trace;
    QDB_RESULT result = QDB_OK;
};

// The query as the entry point runs it on the working context: the Drv
// dispatcher, or a lookup and fetch.
RecordedQuery RecordQuery(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                          const QDB_CONTEXT &work, uint32_t cbBuf, bool withBuffer) {
    RecordedQuery q;
    q.trace.settingCount = qdb::SettingCount(work);
    q.trace.stringCount = qdb::StringCount(work);
    // At least one byte is allocated when a buffer is wanted, so that pBuf is not null for a cbBuf
    // of 0; the query is still told the real cbBuf. Without a buffer pBuf is null and cbBuf is
    // passed unchanged.
    std::vector<uint8_t> buffer(withBuffer ? std::max<uint32_t>(cbBuf, 1) : 0);
    void *pBuf = withBuffer ? buffer.data() : nullptr;
    // The needed size and the bytes in the buffer are dropped on return; the explanation uses only
    // the trace and the result.
    uint32_t needed = 0;
    if (family == qdb::Family::Drv) {
        q.result = qdb::DrvQueryTraced(image, key, &work, cbBuf, pBuf, &needed, q.trace);
        return q;
    }
    // Filled by the lookup, and so fetched from only when that succeeds. The fetch's result then
    // replaces the lookup's.
    DB_NODE leaf{};
    q.result = qdb::LookupKeyWith(image, key, &work, &leaf, q.trace);
    if (q.result == QDB_OK)
        q.result = qdb::FetchLeafValue(image, &work, cbBuf, pBuf, &needed, leaf);
    return q;
}

const char *StepName(qdb::ListStep step) {
    switch (step) {
    case qdb::ListStep::RawTree:
    case qdb::ListStep::RawMap: return "raw list";
    case qdb::ListStep::Names: return "names";
    case qdb::ListStep::Attributes: return "attributes";
    case qdb::ListStep::Membership: return "membership";
    case qdb::ListStep::Default: return "default";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// What a walk was for, from where it stands among the query's events.
std::string WalkTitle(const WalkRecord &walk, uint16_t key, const qdb::ListStep *pStep,
                      const QueryEvent *pItem) {
    const std::string k = KeyText(walk.key);
    // A sequence entry is tested first because its title needs no step. Entries are numbered from
    // 0 in the walk and shown from 1, so entry 0 reads "entry 1".
    if (walk.entry)
        return Format("sequence %s entry %u, fragment key %s", KeyText(key).c_str(),
                      *walk.entry + 1, k.c_str());
    // The walk was made outside any step, as in a plain lookup.
    if (pStep == nullptr) return "key " + k;
    switch (*pStep) {
    case qdb::ListStep::Attributes:
        // Items are also shown from 1: index 2 with value 9 reads "item 3 (value 9)". Without an
        // item event in this step the title falls back to the key alone.
        if (pItem != nullptr)
            return Format("item %u (value %d), attribute key %s", pItem->index + 1, pItem->value,
                          k.c_str());
        return "attribute key " + k;
    case qdb::ListStep::Membership: return "reference list, key " + k;
    case qdb::ListStep::Default: return "default pair, key " + k;
    default: return "key " + k;
    }
}

// Moves the recorded walks into the explanation, titled; `note` writes the
// notes that stand between them.
template <typename NoteFn>
void TakeWalks(RecordedQuery &q, uint16_t key, Explanation &out, NoteFn &&note) {
    // Both pointers point into q.trace.events, which must not grow or shrink during the loop.
    const qdb::ListStep *pStep = nullptr;
    const QueryEvent *pItem = nullptr;
    for (const QueryEvent &e : q.trace.events) {
        switch (e.type) {
        case QueryEventType::StepBegin:
            pStep = &e.step;
            // An item belongs to its step. Clearing it here keeps an item of the previous step out
            // of the titles of this one.
            pItem = nullptr;
            // Called before the step's walks are moved over, so that a note added here stands
            // above them.
            note(e, out);
            break;
        case QueryEventType::StepEnd:
            note(e, out);
            pStep = nullptr;
            break;
        // Stays current until the next item or step, so several attribute walks for one item all
        // carry that item in their titles.
        case QueryEventType::Item: pItem = &e; break;
        case QueryEventType::Walk: {
            WalkRecord &walk = q.trace.walks[e.index];
            // The title and the leaf event are set on the recorded walk before it is moved;
            // afterwards the trace's copy must not be used.
            walk.title = WalkTitle(walk, key, pStep, pItem);
            if (walk.leafFound) FindLeafEvent(walk);
            out.walks.push_back(std::move(walk));
            break;
        }
        }
    }
}

// Gives the attribute keys with the item field each one fills, as "key -> lAttr1", joined by
// commas.
std::string AttributeKeys(const qdb::ListKeyInfo &info) {
    // Indexed by AttributeFetch::field, so the order must follow those numbers and a field must be
    // below 5. Field 1 is lNameId.
    static constexpr const char *kFieldNames[] = {"lValue", "lNameId", "lAttr1", "lAttr2",
                                                  "lDefault"};
    std::string out;
    for (const qdb::AttributeFetch &attr : info.attrs.fetches) {
        // An entry without a key fetches nothing and is left out.
        if (attr.key == qdb::kNoKey) continue;
        out += (out.empty() ? "" : ", ") + KeyText(attr.key) + " -> " + kFieldNames[attr.field];
    }
    return out;
}

// The steps the library's list facts give the key, and those they do not.
std::string ListPlan(const qdb::ListKeyInfo &info) {
    std::string steps = info.source == qdb::ListSource::Map ? "raw list from the item-name map"
                                                            : "raw list from the key's leaf";
    std::string absent;
    // Appends the step to one of the two lists. `steps` already holds the raw-list text, so its
    // additions always start with a comma, while the first absent step does not.
    const auto add = [&](bool present, const std::string &what) {
        std::string &to = present ? steps : absent;
        to += (to.empty() ? "" : ", ") + what;
    };
    // A step is present when the setting or key it depends on is set: names and attributes are
    // marked by a setting, membership and default by a key.
    add(info.nameSetting != qdb::kNoSetting, "names");
    add(info.attrSetting != qdb::kNoSetting, "attributes");
    add(info.membershipKey != qdb::kNoKey, "membership");
    add(info.defaultKey != qdb::kNoKey, "default");
    std::string text =
        Format("item list %s, items are values of setting %u; steps: ", KeyText(info.key).c_str(),
               info.itemSetting) +
        steps;
    if (!absent.empty()) text += "; no step for " + absent + " (those fields stay 0)";
    return text;
}

std::string StepBeginNote(const DB_IMAGE &image, const qdb::ListKeyInfo &info, qdb::ListStep step) {
    switch (step) {
    case qdb::ListStep::RawTree:
        return Format("raw list: the leaf of %s (walk below)", KeyText(info.key).c_str());
    case qdb::ListStep::RawMap: {
        qdb::MapGroup group{};
        // The group is looked up only to show its entry count; if that fails, the note is written
        // without the count.
        const bool found = qdb::FindMapGroup(image, info.nameSetting, &group) == QDB_OK;
        return "raw list: every item-name map entry of " +
               SettingLabel(image, info.key, info.nameSetting) +
               (found ? Format(" (%u entr%s)", group.count, group.count == 1 ? "y" : "ies")
                      : std::string());
    }
    case qdb::ListStep::Names:
        return "names: lNameId from the item-name map group of " +
               SettingLabel(image, info.key, info.nameSetting);
    case qdb::ListStep::Attributes:
        return "attributes: each item in turn is " +
               SettingLabel(image, info.key, info.attrSetting) +
               Format(" of a scratch context, asked for %s (walks below)",
                      AttributeKeys(info).c_str());
    case qdb::ListStep::Membership:
        return Format("membership: lAttr2 is 1 for the items the list of %s leaves out "
                      "(walk below)",
                      KeyText(info.membershipKey).c_str());
    // What a missing pair leads to depends on the key: with fStrictDefault the whole list fails,
    // otherwise the items just stay unmarked.
    case qdb::ListStep::Default:
        return Format("default: the pair of %s gives the default item and its mark (walk "
                      "below); %s",
                      KeyText(info.defaultKey).c_str(),
                      info.fStrictDefault ? "without a pair the list fails"
                                          : "without a pair no item is marked");
    }
    return {};
}

void ExplainList(const DB_IMAGE &image, const qdb::ListKeyInfo &info, RecordedQuery &q,
                 Explanation &out) {
    // The plan is added before any walk is moved, so it heads the explanation of the list.
    AddNote(out, ListPlan(info));
    TakeWalks(q, info.key, out, [&](const QueryEvent &e, Explanation &ex) {
        // TakeWalks passes on only step beginnings and ends, so the other branch is a step's end.
        // A step that ended well adds no note; one that failed is named with its result, below its
        // walks.
        if (e.type == QueryEventType::StepBegin) {
            AddNote(ex, StepBeginNote(image, info, e.step));
        } else if (e.result != QDB_OK) {
            AddNote(ex, Format("%s: %s; the list ends here", StepName(e.step),
                               ResultName(e.result).c_str()));
        }
    });
    if (q.result == QDB_OK) AddNote(out, "every step answered QDB_OK");
}

void ExplainSequence(const DB_IMAGE &image, uint16_t key, RecordedQuery &q, Explanation &out) {
    qdb::SequenceRow row{};
    // The row is looked up here for its entry count. For a key outside the table this note is the
    // whole explanation, and no walks are taken.
    if (qdb::FindSequence(image, key, &row) != QDB_OK) {
        AddNote(out,
                Format("%s is not in the sequence table: QDB_NOT_FOUND", KeyText(key).c_str()));
        return;
    }
    AddNote(out, Format("command sequence: %u entries, each walked for fragment key %s; the "
                        "fragments found are joined in entry order",
                        row.count, KeyText(qdb::kFragmentKey).c_str()));
    // The callback writes nothing, as the titles already name each entry.
    TakeWalks(q, key, out, [](const QueryEvent &, Explanation &) {});
    // Counted after TakeWalks, when the walks are in `out`. These are all from this query, since
    // the answer-table notes add no walks.
    uint32_t found = 0;
    for (const WalkRecord &walk : out.walks)
        found += walk.leafFound ? 1 : 0;
    const size_t walked = out.walks.size();
    // QDB_NOT_FOUND only means that an entry has no fragment, so it does not count as the end of
    // the query. With 5 entries and another failure at the third walk, 3 is below 5 and the
    // epilogue is set; a failure at the fifth leaves nothing unwalked and sets none.
    if (!out.walks.empty() && out.walks.back().result != QDB_OK &&
        out.walks.back().result != QDB_NOT_FOUND && walked < row.count)
        out.walks.back().epilogue =
            Format("the sequence query ends here with %s; later entries are not walked",
                   ResultName(out.walks.back().result).c_str());
    if (walked > 0)
        AddNote(out, Format("%u of the %zu entries walked gave a fragment", found, walked));
}

// "setting 4 (mode) = 1, setting 9 (colour mode) missing" as key reads them.
std::string SettingValues(const DB_IMAGE &image, uint16_t key, const QDB_CONTEXT &ctx,
                          std::span<const uint32_t> indices) {
    std::string out;
    // HasSetting is asked before each SettingAt, so an index the context does not hold is shown as
    // missing and not read.
    for (const uint32_t index : indices) {
        if (!out.empty()) out += ", ";
        out += SettingLabel(image, key, index) + (qdb::HasSetting(ctx, index)
                                                      ? Format(" = %d", qdb::SettingAt(ctx, index))
                                                      : std::string(" missing"));
    }
    return out;
}

void ExplainPrintMode(const DB_IMAGE &image, const QDB_CONTEXT &work, const RecordedQuery &q,
                      Explanation &out) {
    std::string note = "print-mode record from the selector table, " +
                       SettingValues(image, qdb::kPrintModeKey, work, qdb::kSelectorSettings);
    const RecordingTrace &t = q.trace;
    // The trace is looked at before the result, because a matched selector is worth showing even
    // when the query failed later. The index is checked against the image's count before it is
    // used.
    if (t.selectorMatched && *t.selectorMatched < image.cModeSelectors) {
        const DB_MODE_SELECTOR &s = image.pModeSelectors[*t.selectorMatched];
        note += Format("; %u selector%s tried, selector %u matches: records A%u, B%u, C%u, D%u",
                       t.selectorsTried, t.selectorsTried == 1 ? "" : "s", *t.selectorMatched,
                       s.wRecordA, s.wRecordB, s.wRecordC, s.wRecordD);
    } else if (t.selectorsTried > 0 || q.result == QDB_NOT_FOUND) {
        // Also covers QDB_NOT_FOUND with no selector tried, which then reads "none of the 0
        // selectors".
        note += Format("; none of the %u selectors matches", t.selectorsTried);
    } else if (q.result == QDB_BAD_SETTING) {
        note +=
            Format("; it needs all six, the context holds %u settings", qdb::SettingCount(work));
    } else if (q.result == QDB_MORE_DATA) {
        note += "; the buffer is smaller than the record, so no selector is compared";
    }
    // A failing result is added at the end whichever text was chosen above.
    AddNote(out, q.result == QDB_OK ? note : note + ": " + ResultName(q.result));
}

// "setting 28 (paper code) = 9: class 3 of 5" for each input of a table.
std::string TableInputClasses(const DB_IMAGE &image, const qdb::AnswerTables &tables,
                              const qdb::TabledKey &entry, uint16_t key, const QDB_CONTEXT &ctx) {
    const qdb::TableSet &set = tables.pSets[entry.set];
    std::string out;
    // A set's inputs lie next to each other in pInputs: firstInput 10 with inputCount 3 means
    // entries 10, 11 and 12.
    for (uint32_t i = 0; i < set.inputCount; ++i) {
        const qdb::TableInput &in = tables.pInputs[set.firstInput + i];
        std::string what;
        // The kind decides what in.index refers to: the context's strings here, its settings for
        // the other kinds.
        if (in.kind == qdb::TableInputKind::String) {
            what = Format("string %u", in.index) +
                   (qdb::HasString(ctx, in.index)
                        ? " \"" + std::string(qdb::StringAt(ctx, in.index)) + "\""
                        : std::string(" missing"));
        } else {
            what = SettingLabel(image, key, in.index) +
                   (qdb::HasSetting(ctx, in.index) ? Format(" = %d", qdb::SettingAt(ctx, in.index))
                                                   : std::string(" missing"));
            // The value already printed is the setting as the context holds it; the mask is shown
            // beside it, not applied to it.
            if (in.kind == qdb::TableInputKind::Masked)
                what += Format(" (masked 0x%X)", qdb::InputMask(tables, in));
        }
        // The class is printed as ClassifyInput returns it, without the shift to counting from 1
        // that items and entries get.
        out +=
            (out.empty() ? "" : ", ") + what +
            Format(": class %u of %u", qdb::ClassifyInput(tables, image, in, ctx), in.classCount);
    }
    return out.empty() ? "no inputs" : out;
}

std::string TableAnswerText(const qdb::AnswerTables &tables, const qdb::TabledKey &entry,
                            uint16_t answer) {
    // A cell is a single number with several readings, so the order of the tests matters. Result
    // codes come first for every table; the print-mode table must then return before the fill
    // test, because its remaining cells are selector numbers. Whatever is left is a node number.
    if (qdb::IsResultCell(answer)) return ResultName(qdb::CellResult(answer));
    if (entry.compound == qdb::kPrintModeTable) return Format("print-mode selector %u", answer);
    if (qdb::IsFillCell(answer)) {
        // Fill cells count up from kCellFill, so kCellFill + 2 is recorded answer 2.
        const qdb::TableFill &fill = tables.pFills[answer - qdb::kCellFill];
        return Format("recorded answer %u (%s with %u bytes)", answer - qdb::kCellFill,
                      ResultName(fill.result).c_str(), fill.cbNeeded);
    }
    return Format("the leaf at node %u", answer);
}

// The table row a tabled key of the built-in image is answered from: the
// class of each input under the context and the answer of its cell. The
// walks below are those the table's cells were recorded from, proved equal
// to them by the tests.
void ExplainTableRow(const DB_IMAGE &image, uint16_t key, const QDB_CONTEXT &work,
                     Explanation &out) {
    // The tables describe the built-in image only; for another image they could contradict the
    // walks, so no note is written.
    if (!qdb::IsVerifiedImage(image)) return;
    const qdb::AnswerTables &tables = qdb::BuiltinAnswerTables();
    const qdb::TabledKey *pEntry = qdb::FindTabledKey(tables, key);
    // The key has no table, and the explanation starts with the query itself.
    if (pEntry == nullptr) return;
    const char *kWalks = pEntry->compound == qdb::kPrintModeTable
                             ? "; the selector search below finds the same (the table was "
                               "recorded from it and is proved equal to it)"
                             : "; the walks below give the same answer (the table was recorded "
                               "from them and is proved equal to them)";
    if (!qdb::IsSequenceTable(*pEntry)) {
        const uint16_t answer = qdb::TableAnswer(tables, image, *pEntry, work);
        AddNote(out, Format("answer table: %s; the cell answers %s",
                            TableInputClasses(image, tables, *pEntry, key, work).c_str(),
                            TableAnswerText(tables, *pEntry, answer).c_str()) +
                         kWalks);
        return;
    }
    // For a sequence, compound is the sequence's number counted from 1, so 1 selects
    // pSequences[0]. It may be used this way only after the IsSequenceTable test above.
    const qdb::TableSequence &seq = tables.pSequences[pEntry->compound - 1];
    AddNote(out, Format("answer table: each of the %u entries of %s from a table of its own",
                        seq.entryCount, KeyText(key).c_str()) +
                     kWalks);
    for (uint32_t i = 0; i < seq.entryCount; ++i) {
        // The entries of a sequence follow one another from firstEntry, each with its own inputs
        // and cell.
        const qdb::TabledKey &entry = tables.pEntries[seq.firstEntry + i];
        const uint16_t answer = qdb::TableAnswer(tables, image, entry, work);
        AddNote(out, Format("  entry %u: %s; the cell answers %s", i + 1,
                            TableInputClasses(image, tables, entry, key, work).c_str(),
                            TableAnswerText(tables, entry, answer).c_str()));
    }
}

} // namespace

Explanation ExplainQuery(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                         const QDB_CONTEXT &work, uint32_t cbBuf, bool withBuffer) {
    Explanation out;
    // Runs before any walk is taken, so these notes stand at the top.
    ExplainTableRow(image, key, work, out);
    RecordedQuery q = RecordQuery(image, family, key, work, cbBuf, withBuffer);
    // Only Drv keys have compound answers; a key of another family is explained as a lookup even
    // if its number equals that of a Drv list or sequence.
    const qdb::DrvAnswer answer =
        family == qdb::Family::Drv ? qdb::DrvAnswerOf(key) : qdb::DrvAnswer::Lookup;
    switch (answer) {
    // The pointer is used unchecked, so DrvAnswerOf must answer List only for keys that
    // FindListKey knows.
    case qdb::DrvAnswer::List: ExplainList(image, *qdb::FindListKey(key), q, out); break;
    case qdb::DrvAnswer::Sequence: ExplainSequence(image, key, q, out); break;
    case qdb::DrvAnswer::PrintMode: ExplainPrintMode(image, work, q, out); break;
    case qdb::DrvAnswer::Lookup:
        // A plain lookup has no step notes; its walks are titled with their key alone.
        TakeWalks(q, key, out, [](const QueryEvent &, Explanation &) {});
        break;
    }
    return out;
}

} // namespace qdbq
