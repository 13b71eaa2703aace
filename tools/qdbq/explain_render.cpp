// explain_render.cpp - an explanation as text and as JSON.
#include "explain.h"

#include "node_text.h"
#include "schema_names.h"
#include "text_format.h"
#include "walk_analysis.h"

namespace qdbq {

using qdb::NodeArg;
using qdb::NodeHi;
using qdb::NodeKindOf;
using qdb::NodeLo;

namespace {

// Describes the leaf that ended a walk. The node kind decides what the node's arg means: an offset
// into the byte pool, or an index into the short or int pool. A leaf with arg 40 and lo 3 in the
// byte pool ends in "byte pool offset 40, count 3". A generated leaf has no pool position; its lo
// selects the generator.
std::string LeafDetail(const WalkRecord &walk) {
    const DB_NODE &leaf = walk.leaf;
    const uint8_t kind = NodeKindOf(leaf);
    std::string where;
    switch (kind) {
    case qdb::LEAF_BYTES:
    case qdb::LEAF_INT8:
    case qdb::LEAF_UINT8:
    case qdb::LEAF_WIDE_TEXT: where = Format("byte pool offset %u", NodeArg(leaf)); break;
    case qdb::LEAF_INT16:
    case qdb::LEAF_UINT16:
    case qdb::LEAF_WIDE_TEXT16: where = Format("short pool index %u", NodeArg(leaf)); break;
    case qdb::LEAF_INT32: where = Format("int pool index %u", NodeArg(leaf)); break;
    case qdb::LEAF_GENERATED: where = "generated, " + GeneratorText(NodeLo(leaf)); break;
    default: where = "no pool";
    }
    // A leaf without a node index, marked by kNoNodeIndex, is described without the node prefix.
    std::string node =
        walk.leafIndex != qdb::kNoNodeIndex ? Format("node %u ", walk.leafIndex) : std::string();
    // For a generated leaf lo is already used as the generator number, so it must not be printed
    // again as a count.
    std::string count =
        kind == qdb::LEAF_GENERATED ? std::string() : Format(", count %u", NodeLo(leaf));
    return node + KindName(kind) + " for key " + KeyText(NodeHi(leaf)) + ", " + where + count;
}

// A composite node being walked, as the rendering sees it.
struct RenderFrame {
    // The node as its Enter event gave it; later events look up its kind and mask here.
    DB_NODE node;
    bool nameShown = false; // printer-data switch: the name lookup was announced
};

// Replays the recorded events in order. Enter pushes the node and Leave pops it, so the top of the
// stack is the composite node that the settings and cases now being shown belong to. A leaf whose
// Leave follows directly becomes one line and is never pushed, which keeps pushes and pops in
// step.
void RenderEventsText(const DB_IMAGE &image, const WalkRecord &walk, std::string &out) {
    // The leave notes are looked up by event index, so i must stay the position in walk.events
    // even where events are skipped.
    const WalkAnalysis analysis = AnalyzeWalk(image, walk);
    std::vector<RenderFrame> frames;
    // Points into walk.events, which does not change during the loop. Enter and Leave clear it, so
    // a repeated read is hidden only until the walk moves into or out of a shown node; skipped
    // NODE_WHEN children do not clear it.
    const TraceEvent *pLastRead = nullptr; // the previous setting or string read shown
    for (size_t i = 0; i < walk.events.size(); ++i) {
        const TraceEvent &e = walk.events[i];
        // Four spaces plus two for each level: depth 3 gives ten. The parentheses matter, since
        // braces would select the character-list constructor.
        const std::string indent(4 + 2 * e.depth, ' ');
        // Fetched again for every event, because pushing a frame may move the stack's storage.
        RenderFrame *pTop = frames.empty() ? nullptr : &frames.back();
        switch (e.type) {
        case TraceEventType::Enter: {
            pLastRead = nullptr;
            const uint8_t kind = NodeKindOf(e.node);
            // The first node entered below a printer-data switch begins the lookup of the value's
            // name under another key, so it gets a heading line. The flag lives in the frame, so
            // each such switch is announced once and a nested one has its own flag.
            if (pTop != nullptr && NodeKindOf(pTop->node) == qdb::NODE_SWITCH_PRINTER_DATA &&
                !pTop->nameShown) {
                out += indent + Format("value name of item %u: Root key %s on a scratch "
                                       "context whose setting 0 is the item\n",
                                       NodeHi(pTop->node), KeyText(qdb::kValueNamesKey).c_str());
                pTop->nameShown = true;
            }
            std::string line = indent + Format("node %u ", e.index) + DescribeNode(image, e.node);
            // Folding needs the Leave to be the very next event. A leaf with other events in
            // between is pushed like a composite node and its own Leave pops it.
            if (IsLeafKind(kind) && i + 1 < walk.events.size() &&
                walk.events[i + 1].type == TraceEventType::Leave) {
                // Any result but QDB_OK on a folded leaf is shown as a key mismatch.
                const QDB_RESULT r = walk.events[i + 1].result;
                line +=
                    r == QDB_OK ? ": found " + PreviewLeafValue(image, e.node) : ": another key";
                // Consumes the leaf's Leave. If it were processed by itself, it would pop the
                // parent's frame, as the leaf was never pushed.
                ++i;
            } else {
                // A NODE_WHEN that is entered has matched; the others arrive as SkipWhen events.
                if (kind == qdb::NODE_WHEN) line += ": taken";
                frames.push_back({e.node});
            }
            out += line + "\n";
            break;
        }
        case TraceEventType::Leave:
            pLastRead = nullptr;
            if (!frames.empty()) frames.pop_back();
            // A successful Leave prints nothing; a failed one names its result, with the analysis
            // note for this event if there is one.
            if (e.result != QDB_OK) {
                out += indent + Format("node %u: %s", e.index, ResultName(e.result).c_str());
                if (!analysis.leaveNotes[i].empty()) out += " (" + analysis.leaveNotes[i] + ")";
                out += "\n";
            }
            break;
        case TraceEventType::Setting: {
            // A condition node reads its setting again for every NODE_WHEN child.
            if (pLastRead != nullptr && pLastRead->type == e.type && pLastRead->index == e.index &&
                pLastRead->present == e.present && pLastRead->value == e.value)
                break;
            pLastRead = &e;
            if (!e.present) {
                out += indent + Format("setting %u missing: the context holds %u\n", e.index,
                                       walk.settingCount);
                break;
            }
            std::string line = indent + SettingLabel(image, walk.key, e.index) + " = " +
                               ValueText(e.value) + PaperNote(image, walk.key, e.index, e.value);
            if (pTop != nullptr) {
                // The mask comes from the enclosing node. A value of 0x13 under mask 0xF adds
                // "masked 0x3". The cast makes the operation work on the bit pattern, so -1 under
                // mask 0xFF shows 0xFF.
                if (const auto mask = MaskOf(image, pTop->node))
                    line += Format(", masked 0x%X", static_cast<uint32_t>(e.value) & *mask);
            }
            out += line + "\n";
            break;
        }
        case TraceEventType::String:
            // A string switch reads its string again at every case.
            if (pLastRead != nullptr && pLastRead->type == e.type && pLastRead->index == e.index &&
                pLastRead->present == e.present && pLastRead->text == e.text)
                break;
            pLastRead = &e;
            out += indent +
                   (e.present ? Format("context string %u = ", e.index) + QuoteText(e.text)
                              : Format("context string %u missing: the context holds %u", e.index,
                                       walk.stringCount)) +
                   "\n";
            break;
        case TraceEventType::Environment:
            // Status 0 carries a value, 1 means there is none, and anything else is a failed read.
            // The JSON form passes the same number on as "status".
            if (e.result == 0) {
                out += indent + e.text + " read: " + ValueText(e.value) + "\n";
            } else if (e.result == 1) {
                out += indent + e.text +
                       ": no value (not stored, or the spooler could not deliver it); only a "
                       "trailing default case applies\n";
            } else {
                out += indent + e.text + ": read failed\n";
            }
            break;
        case TraceEventType::Case: {
            // Case values are shown in hex when the enclosing switch masks its setting, to match
            // the masked value printed for the read.
            const bool hex = pTop != nullptr && MaskOf(image, pTop->node).has_value();
            out += indent + DescribeCase(image, e.node, hex) +
                   Format(" (case node %u): taken -> node %u\n", e.index, NodeArg(e.node));
            break;
        }
        case TraceEventType::SkipWhen:
            out += indent + Format("node %u NODE_WHEN %u: skipped\n", e.index, NodeHi(e.node));
            break;
        }
    }
}

// Gives the event names used in the JSON output. The switch has no default, so a compiler can warn
// when an enumerator is added without a name; the final return serves only values outside the
// enum.
const char *EventName(TraceEventType type) {
    switch (type) {
    case TraceEventType::Enter: return "enter";
    case TraceEventType::Leave: return "leave";
    case TraceEventType::Setting: return "setting";
    case TraceEventType::String: return "string";
    case TraceEventType::Environment: return "environment";
    case TraceEventType::Case: return "case";
    case TraceEventType::SkipWhen: return "skip_when";
    }
    return "?";
}

// Writes one event as one object. Unlike the text form it folds and hides nothing: repeated reads
// and successful leaves all appear. Which fields follow "event" and "depth" depends on the event
// type.
void RenderEventJson(const DB_IMAGE &image, const TraceEvent &e, JsonWriter &w) {
    JsonBeginObject(w);
    JsonField(w, "event", EventName(e.type));
    JsonField(w, "depth", int64_t{e.depth});
    switch (e.type) {
    case TraceEventType::Enter:
    case TraceEventType::SkipWhen:
        JsonField(w, "node", int64_t{e.index});
        JsonField(w, "kind", KindName(NodeKindOf(e.node)));
        JsonField(w, "arg", int64_t{NodeArg(e.node)});
        JsonField(w, "hi", int64_t{NodeHi(e.node)});
        JsonField(w, "lo", int64_t{NodeLo(e.node)});
        JsonField(w, "text", DescribeNode(image, e.node));
        break;
    case TraceEventType::Leave:
        JsonField(w, "node", int64_t{e.index});
        JsonField(w, "result", ResultName(e.result));
        break;
    case TraceEventType::Setting:
        JsonField(w, "index", int64_t{e.index});
        JsonFieldBool(w, "present", e.present);
        // The value is left out when the setting is absent, so a reader must look at "present"
        // first.
        if (e.present) JsonField(w, "value", e.value);
        break;
    case TraceEventType::String:
        JsonField(w, "index", int64_t{e.index});
        JsonFieldBool(w, "present", e.present);
        if (e.present) JsonField(w, "value", e.text);
        break;
    case TraceEventType::Environment:
        JsonField(w, "what", e.text);
        JsonField(w, "status", int64_t{e.result});
        // Only status 0 has a value to write.
        if (e.result == 0) JsonField(w, "value", e.value);
        break;
    case TraceEventType::Case:
        JsonField(w, "case_node", int64_t{e.index});
        JsonField(w, "case", DescribeCase(image, e.node));
        JsonField(w, "target", int64_t{NodeArg(e.node)});
        break;
    }
    JsonEndObject(w);
}

} // namespace

// Merges two lists into one sequence: the walks in the order they were made, and the notes placed
// between them by walksBeforeNote. That vector must have an entry for every note, and no entry may
// exceed the number of walks, because both are indexed directly.
void RenderExplanationText(const DB_IMAGE &image, const Explanation &explanation,
                           std::string &out) {
    out += "explain:\n";
    // Prints one walk from heading to epilogue. The leaf line appears only when a leaf was found,
    // and there may be several stop reasons or none.
    const auto renderWalk = [&](const WalkRecord &walk) {
        out += "  walk: " + walk.title;
        if (walk.root != qdb::kNoNodeIndex) out += Format(", from node %u", walk.root);
        out += "\n";
        RenderEventsText(image, walk, out);
        if (walk.leafFound) out += "    leaf: " + LeafDetail(walk) + "\n";
        out += "    result: " + ResultName(walk.result) + "\n";
        for (const std::string &stop : StopReasons(image, walk))
            out += "    stopped: " + stop + "\n";
        if (!walk.epilogue.empty()) out += "  " + walk.epilogue + "\n";
    };
    // Each note stands after the walks made before it.
    size_t shown = 0;
    // With four walks and walksBeforeNote {1, 3} the order is walk 0, note 0, walks 1 and 2, note
    // 1, and walk 3 from the loop after this one. Two notes with the same count stand next to each
    // other.
    for (size_t n = 0; n < explanation.notes.size(); ++n) {
        for (; shown < explanation.walksBeforeNote[n]; ++shown)
            renderWalk(explanation.walks[shown]);
        out += "  " + explanation.notes[n] + "\n";
    }
    // Prints the walks made after the last note, or all of them when there are no notes.
    for (; shown < explanation.walks.size(); ++shown)
        renderWalk(explanation.walks[shown]);
}

// Writes the notes and the walks as two separate arrays, each in its own order, without the
// interleaving of the text form. The array keys are written even when the arrays are empty.
void RenderExplanationJson(const DB_IMAGE &image, const Explanation &explanation, JsonWriter &w) {
    JsonBeginObject(w);
    JsonKey(w, "notes");
    JsonBeginArray(w);
    for (const std::string &note : explanation.notes)
        JsonString(w, note);
    JsonEndArray(w);
    JsonKey(w, "walks");
    JsonBeginArray(w);
    for (const WalkRecord &walk : explanation.walks) {
        JsonBeginObject(w);
        JsonField(w, "title", walk.title);
        JsonField(w, "key", KeyText(walk.key));
        if (walk.root != qdb::kNoNodeIndex) {
            JsonField(w, "root", int64_t{walk.root});
        } else {
            // The root key is written in both cases, with null for a walk that has no root node;
            // "leaf" and "epilogue" are left out when they do not apply.
            JsonKey(w, "root");
            JsonNull(w);
        }
        JsonField(w, "result", ResultName(walk.result));
        if (walk.leafFound) {
            JsonKey(w, "leaf");
            JsonBeginObject(w);
            if (walk.leafIndex != qdb::kNoNodeIndex) JsonField(w, "node", int64_t{walk.leafIndex});
            JsonField(w, "kind", KindName(NodeKindOf(walk.leaf)));
            JsonField(w, "arg", int64_t{NodeArg(walk.leaf)});
            JsonField(w, "lo", int64_t{NodeLo(walk.leaf)});
            JsonEndObject(w);
        }
        JsonKey(w, "events");
        JsonBeginArray(w);
        for (const TraceEvent &e : walk.events)
            RenderEventJson(image, e, w);
        JsonEndArray(w);
        JsonKey(w, "stopped");
        JsonBeginArray(w);
        // Uses the same StopReasons call as the text form, so both give the same reasons.
        for (const std::string &stop : StopReasons(image, walk))
            JsonString(w, stop);
        JsonEndArray(w);
        if (!walk.epilogue.empty()) JsonField(w, "epilogue", walk.epilogue);
        JsonEndObject(w);
    }
    JsonEndArray(w);
    JsonEndObject(w);
}

} // namespace qdbq
