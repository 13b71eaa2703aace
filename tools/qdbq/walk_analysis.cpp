// walk_analysis.cpp - where a recorded walk found its leaf or stopped.
#include "walk_analysis.h"

#include "node_text.h"
#include "schema_names.h"
#include "text_format.h"

namespace qdbq {
namespace {

using qdb::NodeHi;
using qdb::NodeKindOf;

// What a walk frame has seen so far.
struct Frame {
    uint32_t index;
    DB_NODE node;
    // Stays empty until the node reads a setting, string or environment value; NotFoundNote then
    // leaves it out.
    std::string input; // "setting 9 = 2", "context string 1 = \"XX\"" ...
    // Tells "no case matched" apart from "a case matched but its subtree held nothing".
    bool caseTaken = false;
    DB_NODE caseNode{};
    uint32_t caseIndex = 0;
    bool whenTaken = false;
    // Counts the WHEN children passed over; together with whenTaken false it shows that none of
    // them matched.
    unsigned whenSkipped = 0;
    // If the stop count is still the same on leaving, nothing below this frame has explained the
    // dead end.
    size_t stopsBefore = 0; // stops recorded when the frame was entered
};

std::string FrameName(const DB_IMAGE &image, const Frame &f) {
    return Format("node %u ", f.index) + DescribeNode(image, f.node);
}

// Picks the most specific reason the frame supports: first the case outcome, then unmatched WHEN
// children, and last the plain statement that no child holds a leaf.
std::string NotFoundNote(const DB_IMAGE &image, const WalkRecord &walk, const Frame &f) {
    const uint8_t kind = NodeKindOf(f.node);
    const std::string input = f.input.empty() ? std::string() : " " + f.input;
    if (LeadsThroughCases(image, f.node)) {
        if (!f.caseTaken) return "no case matches" + input + "; cases: " + ListCases(image, f.node);
        return DescribeCase(image, f.caseNode, MaskOf(image, f.node).has_value()) +
               Format(" was taken (case node %u) and its subtree holds no leaf for key %s; later "
                      "cases are not tried",
                      f.caseIndex, KeyText(walk.key).c_str());
    }
    if (kind == qdb::NODE_IF_SETTING && !f.whenTaken && f.whenSkipped > 0)
        return "no NODE_WHEN child matches" + input + "; when: " + ListWhenValues(image, f.node);
    return Format("no child holds a leaf for key %s", KeyText(walk.key).c_str());
}

} // namespace

// Replays the recorded events on a stack that mirrors the walk's nesting: Enter pushes a frame,
// the events between fill in the top one, and Leave turns it into a note. leaveNotes runs parallel
// to walk.events, with an empty string where there is nothing to say. A walk that ended in QDB_OK
// loses its stops but keeps its notes.
WalkAnalysis AnalyzeWalk(const DB_IMAGE &image, const WalkRecord &walk) {
    WalkAnalysis a;
    a.leaveNotes.resize(walk.events.size());
    std::vector<Frame> stack;
    // Once one hard failure has been named, later ones, including the same result seen again on
    // leaving the enclosing nodes, add no further stop.
    bool failureNamed = false;
    for (size_t i = 0; i < walk.events.size(); ++i) {
        const TraceEvent &e = walk.events[i];
        Frame *pTop = stack.empty() ? nullptr : &stack.back();
        switch (e.type) {
        case TraceEventType::Enter:
            // Must run before the push, while pTop is still the parent; the push may also move the
            // frames and leave pTop dangling.
            if (pTop != nullptr && NodeKindOf(e.node) == qdb::NODE_WHEN &&
                NodeKindOf(pTop->node) == qdb::NODE_IF_SETTING)
                pTop->whenTaken = true;
            stack.push_back({e.index, e.node, {}, false, {}, 0, false, 0, a.stops.size()});
            break;
        case TraceEventType::Setting:
            if (pTop == nullptr) break;
            if (e.present) {
                pTop->input = SettingLabel(image, walk.key, e.index) + " = " + ValueText(e.value) +
                              PaperNote(image, walk.key, e.index, e.value);
                // The label keeps the full value and adds the part the cases are compared with:
                // 0x1234 under mask 0xFF adds "(masked 0x34)".
                if (const auto mask = MaskOf(image, pTop->node))
                    pTop->input += Format(" (masked 0x%X)", static_cast<uint32_t>(e.value) & *mask);
            } else if (!failureNamed) {
                a.stops.push_back(FrameName(image, *pTop) +
                                  Format(": needs setting %u; the context holds %u settings",
                                         e.index, walk.settingCount));
                failureNamed = true;
            }
            break;
        case TraceEventType::String:
            if (pTop == nullptr) break;
            if (e.present) {
                pTop->input = Format("context string %u = ", e.index) + QuoteText(e.text);
            } else if (!failureNamed) {
                a.stops.push_back(FrameName(image, *pTop) +
                                  Format(": needs context string %u; the context holds %u strings",
                                         e.index, walk.stringCount));
                failureNamed = true;
            }
            break;
        case TraceEventType::Environment:
            if (pTop == nullptr) break;
            pTop->input = e.result == 0
                              ? Format("%s = %lld", e.text.c_str(), static_cast<long long>(e.value))
                              : e.text + " not readable";
            break;
        case TraceEventType::Case:
            if (pTop == nullptr) break;
            pTop->caseTaken = true;
            pTop->caseNode = e.node;
            pTop->caseIndex = e.index;
            break;
        case TraceEventType::SkipWhen:
            if (pTop != nullptr) ++pTop->whenSkipped;
            break;
        case TraceEventType::Leave: {
            if (stack.empty()) break;
            // Copied, because pop_back destroys the frame that the notes below still need.
            const Frame f = stack.back();
            stack.pop_back();
            // A leaf gets no note of its own; the node above it explains the dead end.
            if (IsLeafKind(NodeKindOf(f.node))) break;
            if (e.result == QDB_NOT_FOUND) {
                a.leaveNotes[i] = NotFoundNote(image, walk, f);
                // Only the deepest dead end becomes a stop. If a parent is entered with 0 stops
                // and its child adds one, the count is 1 when the parent leaves, so the parent
                // gets just its leave note.
                if (a.stops.size() == f.stopsBefore)
                    a.stops.push_back(FrameName(image, f) + ": " + a.leaveNotes[i]);
            } else if (e.result == QDB_NO_CONTEXT && !failureNamed) {
                a.leaveNotes[i] = "no printer handle: the context names no printer, or it could "
                                  "not be opened (on Linux: the store QDB_SPOOL_DIR has no "
                                  "folder of that name)";
                a.stops.push_back(FrameName(image, f) + ": " + a.leaveNotes[i]);
                failureNamed = true;
            } else if (e.result == QDB_ERROR && !failureNamed) {
                a.leaveNotes[i] = "the image is malformed here, or an allocation or an "
                                  "environment read failed";
                a.stops.push_back(FrameName(image, f) + ": " + a.leaveNotes[i]);
                failureNamed = true;
            }
            break;
        }
        }
    }
    // NOT_FOUND dead ends only matter when the walk found nothing.
    if (walk.result == QDB_OK) a.stops.clear();
    return a;
}

// A walk without a root has no nodes to replay, so its reason comes from the result code alone;
// the others go through AnalyzeWalk.
std::vector<std::string> StopReasons(const DB_IMAGE &image, const WalkRecord &walk) {
    if (walk.result == QDB_OK) return {};
    if (walk.root == qdb::kNoNodeIndex) {
        if (walk.result == QDB_NO_KEY)
            return {Format("key %s is not in the key table", KeyText(walk.key).c_str())};
        return {"the walk could not start: the key table or the node index is malformed"};
    }
    return AnalyzeWalk(image, walk).stops;
}

// Sets leafIndex to the node whose Enter is directly followed by a successful Leave and whose key
// and both data words equal the walk's leaf. The last match wins, and without one leafIndex is
// left as it was.
void FindLeafEvent(WalkRecord &walk) {
    // Written as i + 1 < size because size - 1 would wrap around for an empty record.
    for (size_t i = 0; i + 1 < walk.events.size(); ++i) {
        const TraceEvent &e = walk.events[i];
        const TraceEvent &next = walk.events[i + 1];
        if (e.type == TraceEventType::Enter && IsLeafKind(NodeKindOf(e.node)) &&
            NodeHi(e.node) == walk.key && next.type == TraceEventType::Leave &&
            next.result == QDB_OK && e.node.dwHead == walk.leaf.dwHead &&
            e.node.dwData == walk.leaf.dwData)
            walk.leafIndex = e.index;
    }
}

} // namespace qdbq
