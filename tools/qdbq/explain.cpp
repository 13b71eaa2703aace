// explain.cpp - recording the walks of a query and finding where they
// stopped.
#include "explain.h"

#include "decode_records.h"
#include "engine/context_access.h"
#include "engine/image_checks.h"
#include "qdbapi.hpp"
#include "schema_names.h"
#include "text_format.h"
#include "value_kind.h"

#include <optional>

namespace qdbq {
namespace {

using qdb::NodeArg;
using qdb::NodeData;
using qdb::NodeHi;
using qdb::NodeKindOf;
using qdb::NodeLo;

constexpr size_t kMaxCasesListed = 12;
constexpr size_t kPreviewNumbers = 8;
constexpr size_t kPreviewBytes = 12;
// Settings the print-mode record compares, in the order it reads them.
constexpr uint32_t kModeSettings[] = {4, 9, 5, 8, 6, 81};

std::string CaseCount(const DB_NODE &node) {
    return Format("%u case%s", NodeLo(node), NodeLo(node) == 1 ? "" : "s");
}

// A setting's value; large ones also in hex (flag words).
std::string ValueText(int64_t value) {
    if (value > -0x10000 && value < 0x10000) return std::to_string(value);
    return Format("%lld (0x%llX)", static_cast<long long>(value),
                  static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
}

// The mask of a masked switch, if readable.
std::optional<uint32_t> MaskOf(const DB_IMAGE &image, const DB_NODE &node) {
    if (NodeKindOf(node) != qdb::NODE_SWITCH_MASKED || !qdb::IsNodeIndex(image, NodeArg(node)))
        return std::nullopt;
    const DB_NODE mask = image.pNodes[NodeArg(node)];
    if (NodeKindOf(mask) != qdb::NODE_MASK) return std::nullopt;
    return NodeData(mask);
}

bool IsLeafKind(uint8_t kind) {
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    return pInfo != nullptr && pInfo->fLeaf;
}

std::string KindName(uint8_t kind) {
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    return pInfo != nullptr ? pInfo->pszName : Format("kind %u (invalid)", kind);
}

bool IsSwitchKind(uint8_t kind) {
    return kind == qdb::NODE_SWITCH_SETTING || kind == qdb::NODE_SWITCH_MASKED ||
           kind == qdb::NODE_SWITCH_STRING || kind == qdb::NODE_SWITCH_PRINTER_DATA ||
           kind == qdb::NODE_SWITCH_COUNTRY;
}

// First case of a switch: its arg, or for a masked switch its mask's arg.
std::optional<uint32_t> FirstCaseOf(const DB_IMAGE &image, const DB_NODE &node) {
    if (NodeKindOf(node) != qdb::NODE_SWITCH_MASKED) return NodeArg(node);
    if (!qdb::IsNodeIndex(image, NodeArg(node))) return std::nullopt;
    const DB_NODE mask = image.pNodes[NodeArg(node)];
    if (NodeKindOf(mask) != qdb::NODE_MASK) return std::nullopt;
    return NodeArg(mask);
}

std::string ListCases(const DB_IMAGE &image, const DB_NODE &node) {
    const std::optional<uint32_t> first = FirstCaseOf(image, node);
    if (!first) return "cases unreadable";
    std::string out;
    for (uint32_t i = 0; i < NodeLo(node); ++i) {
        if (i == kMaxCasesListed) {
            out += Format(", ... (%u in all)", NodeLo(node));
            break;
        }
        if (i > 0) out += ", ";
        const uint32_t index = *first + i;
        const bool hex = NodeKindOf(node) == qdb::NODE_SWITCH_MASKED;
        std::string text = qdb::IsNodeIndex(image, index)
                               ? DescribeCase(image, image.pNodes[index], hex)
                               : "invalid index";
        if (text.rfind("case ", 0) == 0) text.erase(0, 5);
        out += text;
    }
    return out.empty() ? "no cases" : out;
}

// What a walk frame has seen so far.
struct Frame {
    uint32_t index;
    DB_NODE node;
    std::string input; // "setting 9 = 2", "context string 1 = \"XX\"" ...
    bool caseTaken = false;
    DB_NODE caseNode{};
    uint32_t caseIndex = 0;
    bool whenTaken = false;
    unsigned whenSkipped = 0;
    size_t stopsBefore = 0; // stops recorded when the frame was entered
};

struct WalkAnalysis {
    std::vector<std::string> stops;
    std::vector<std::string> leaveNotes; // per event; for Leave events
};

std::string FrameName(const DB_IMAGE &image, const Frame &f) {
    return Format("node %u ", f.index) + DescribeNode(image, f.node);
}

// The values of the NODE_WHEN children of a condition node.
std::string ListWhenValues(const DB_IMAGE &image, const DB_NODE &node) {
    std::string out;
    for (uint32_t i = 0; i < NodeLo(node); ++i) {
        const uint32_t index = NodeArg(node) + i;
        if (!qdb::IsNodeIndex(image, index)) break;
        const DB_NODE child = image.pNodes[index];
        if (NodeKindOf(child) != qdb::NODE_WHEN) continue;
        out += (out.empty() ? "" : ", ") + std::to_string(NodeHi(child));
    }
    return out;
}

std::string NotFoundNote(const DB_IMAGE &image, const WalkRecord &walk, const Frame &f) {
    const uint8_t kind = NodeKindOf(f.node);
    const std::string input = f.input.empty() ? std::string() : " " + f.input;
    if (IsSwitchKind(kind)) {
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

WalkAnalysis AnalyzeWalk(const DB_IMAGE &image, const WalkRecord &walk) {
    WalkAnalysis a;
    a.leaveNotes.resize(walk.events.size());
    std::vector<Frame> stack;
    bool failureNamed = false;
    for (size_t i = 0; i < walk.events.size(); ++i) {
        const TraceEvent &e = walk.events[i];
        Frame *pTop = stack.empty() ? nullptr : &stack.back();
        switch (e.type) {
        case TraceEventType::Enter:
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
            const Frame f = stack.back();
            stack.pop_back();
            if (IsLeafKind(NodeKindOf(f.node))) break;
            if (e.result == QDB_NOT_FOUND) {
                a.leaveNotes[i] = NotFoundNote(image, walk, f);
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

std::string SettingValues(const QDB_CONTEXT &ctx, std::span<const uint32_t> indices) {
    std::string out;
    for (const uint32_t index : indices) {
        if (!out.empty()) out += ", ";
        out += qdb::HasSetting(ctx, index) ? Format("%u = %d", index, qdb::SettingAt(ctx, index))
                                           : Format("%u missing", index);
    }
    return out;
}

// The print-mode record has no tree: it scans the selector table. The scan
// here is for the explanation only; the answer comes from the library.
std::string ExplainPrintMode(const DB_IMAGE &image, const QDB_CONTEXT &ctx) {
    std::string note =
        "print-mode record from the selector table, settings " + SettingValues(ctx, kModeSettings);
    for (const uint32_t index : kModeSettings) {
        if (!qdb::HasSetting(ctx, index))
            return note + Format("; it needs 82 settings, the context holds %u: QDB_BAD_SETTING",
                                 qdb::SettingCount(ctx));
    }
    if (image.pModeSelectors == nullptr) return note + "; the image has no selector table";
    for (uint32_t i = 0; i < image.cModeSelectors; ++i) {
        const DB_MODE_SELECTOR &s = image.pModeSelectors[i];
        const int16_t wanted[] = {s.nSetting4, s.nSetting9, s.nSetting5,
                                  s.nSetting8, s.nSetting6, s.nSetting81};
        bool match = true;
        for (size_t k = 0; k < std::size(kModeSettings); ++k)
            match = match && qdb::SettingAt(ctx, kModeSettings[k]) == wanted[k];
        if (match)
            return note + Format("; selector %u matches: records A%u, B%u, C%u, D%u", i, s.wRecordA,
                                 s.wRecordB, s.wRecordC, s.wRecordD);
    }
    return note + Format("; none of the %u selectors matches: QDB_NOT_FOUND", image.cModeSelectors);
}

void ExplainSequence(const DB_IMAGE &image, uint16_t key, const QDB_CONTEXT &ctx,
                     Explanation &out) {
    if (image.pSeqKeys == nullptr || image.pSeqCounts == nullptr || image.pSeqStarts == nullptr ||
        image.pSeqNodes == nullptr) {
        out.notes.push_back("the image has no sequence table: QDB_NOT_FOUND");
        return;
    }
    for (uint32_t row = 0; row < image.cSeqs; ++row) {
        if (image.pSeqKeys[row] != key) continue;
        const uint32_t count = image.pSeqCounts[row];
        out.notes.push_back(Format("command sequence: row %u of the sequence table, %u entries, "
                                   "each walked for fragment key %s; the fragments found are "
                                   "joined in entry order",
                                   row, count, KeyText(qdb::kFragmentKey).c_str()));
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t entry = int64_t{image.pSeqStarts[row]} + i;
            WalkRecord walk;
            walk.title = Format("sequence %s entry %u, fragment key %s", KeyText(key).c_str(),
                                i + 1, KeyText(qdb::kFragmentKey).c_str());
            walk.key = qdb::kFragmentKey;
            walk.settingCount = qdb::SettingCount(ctx);
            walk.stringCount = qdb::StringCount(ctx);
            if (entry < 0 || entry >= image.cSeqNodes ||
                !qdb::IsNodeIndex(image, image.pSeqNodes[entry])) {
                walk.result = QDB_ERROR;
                out.walks.push_back(std::move(walk));
                continue;
            }
            walk.root = image.pSeqNodes[entry];
            RecordingTrace trace;
            DB_NODE leaf{};
            walk.result = qdb::EvaluateNodeTraced(image, qdb::kFragmentKey, &ctx,
                                                  image.pNodes[walk.root], walk.root, &leaf, trace);
            walk.events = std::move(trace.events);
            if (walk.result == QDB_OK) {
                walk.leafFound = true;
                walk.leaf = leaf;
            }
            const QDB_RESULT r = walk.result;
            out.walks.push_back(std::move(walk));
            // The query ends at the first entry that fails.
            if (r != QDB_OK && r != QDB_NOT_FOUND) {
                if (i + 1 < count)
                    out.walks.back().epilogue =
                        Format("the sequence query ends here with %s; later entries are not walked",
                               ResultName(r).c_str());
                return;
            }
        }
        return;
    }
    out.notes.push_back(
        Format("%s is not in the sequence table: QDB_NOT_FOUND", KeyText(key).c_str()));
}

void ExplainList(const DB_IMAGE &image, const qdb::ListKeyInfo &list, const QDB_CONTEXT &ctx,
                 Explanation &out) {
    if (list.source == qdb::ListSource::Map) {
        out.notes.push_back(Format("item list: the raw list is every item-name map entry of "
                                   "setting %u",
                                   list.nameSetting));
    } else {
        out.notes.push_back(Format("item list: the raw list is the leaf of %s (walk below)",
                                   KeyText(list.key).c_str()));
        out.walks.push_back(WalkKey(image, list.key, ctx, "key " + KeyText(list.key)));
    }
    if (list.nameSetting != qdb::kNoSetting)
        out.notes.push_back(
            Format("names come from the item-name map group of setting %u", list.nameSetting));
    if (list.attrSetting != qdb::kNoSetting)
        out.notes.push_back(Format("attributes come from internal keys on a scratch context "
                                   "with setting %u replaced by the item",
                                   list.attrSetting));
    if (list.membershipKey != qdb::kNoKey)
        out.notes.push_back(Format("lAttr2 marks the items missing from the list of %s",
                                   KeyText(list.membershipKey).c_str()));
    if (list.defaultKey != qdb::kNoKey) {
        out.notes.push_back(Format("the default item comes from the pair of %s (walk below)",
                                   KeyText(list.defaultKey).c_str()));
        out.walks.push_back(
            WalkKey(image, list.defaultKey, ctx, "default pair, key " + KeyText(list.defaultKey)));
    }
}

void FindLeafEvent(WalkRecord &walk) {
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

} // namespace

// A short view of a stored leaf's value, fetched by the library.
std::string PreviewLeafValue(const DB_IMAGE &image, const DB_NODE &leaf) {
    const uint8_t kind = NodeKindOf(leaf);
    if (kind == qdb::LEAF_GENERATED) return Format("generated, subtype %u", NodeLo(leaf));
    const QDB_CONTEXT none{};
    const qdbapi::Answer answer =
        qdbapi::Exchange([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return qdb::FetchLeafValue(image, &none, cbBuf, pBuf, pcbNeeded, leaf);
        });
    if (answer.log.calls[0].result != QDB_MORE_DATA) return "value unreadable";
    if (answer.result != QDB_OK) return "value outside its pool";
    const std::vector<uint8_t> &value = answer.bytes;
    if (kind == qdb::LEAF_WIDE_TEXT || kind == qdb::LEAF_WIDE_TEXT16)
        return QuoteText(ToUtf8(DecodeText(value).text));
    if (kind == qdb::LEAF_BYTES) {
        std::string text = HexBytes(std::span(value).first(std::min(value.size(), kPreviewBytes)));
        if (value.size() > kPreviewBytes) text += Format(" ... (%zu bytes)", value.size());
        return "[" + text + "]";
    }
    const std::vector<int32_t> numbers = DecodeNumbers(value);
    std::string text = "[";
    for (size_t i = 0; i < std::min(numbers.size(), kPreviewNumbers); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > kPreviewNumbers) text += Format(", ... (%zu)", numbers.size());
    return text + "]";
}

std::string DescribeNode(const DB_IMAGE &image, const DB_NODE &node) {
    const uint8_t kind = NodeKindOf(node);
    std::string name = KindName(kind);
    switch (kind) {
    case qdb::LEAF_BYTES:
        return name + Format(" for key %s, %u byte%s", KeyText(NodeHi(node)).c_str(), NodeLo(node),
                             NodeLo(node) == 1 ? "" : "s");
    case qdb::LEAF_WIDE_TEXT:
    case qdb::LEAF_WIDE_TEXT16:
        return name + Format(" for key %s, %u UTF-16 units with the NUL",
                             KeyText(NodeHi(node)).c_str(), NodeLo(node));
    case qdb::LEAF_INT32:
    case qdb::LEAF_INT8:
    case qdb::LEAF_INT16:
    case qdb::LEAF_UINT8:
    case qdb::LEAF_UINT16:
        return name + Format(" for key %s, %u element%s", KeyText(NodeHi(node)).c_str(),
                             NodeLo(node), NodeLo(node) == 1 ? "" : "s");
    case qdb::LEAF_GENERATED:
        return name +
               Format(" for key %s, subtype %u", KeyText(NodeHi(node)).c_str(), NodeLo(node));
    case qdb::NODE_SEQUENCE:
    case qdb::NODE_WHEN:
    case qdb::NODE_CASE_EQUAL:
    case qdb::NODE_CASE_DEFAULT: {
        std::string head = name;
        if (kind == qdb::NODE_WHEN) head += Format(" %u", NodeHi(node));
        return head + Format(", %u child%s", NodeLo(node), NodeLo(node) == 1 ? "" : "ren");
    }
    case qdb::NODE_IF_SETTING:
        return name + Format(" on setting %u, %u child%s", NodeHi(node), NodeLo(node),
                             NodeLo(node) == 1 ? "" : "ren");
    case qdb::NODE_SWITCH_SETTING:
        return name + Format(" on setting %u, %s", NodeHi(node), CaseCount(node).c_str());
    case qdb::NODE_SWITCH_MASKED: {
        std::string mask = "?";
        if (qdb::IsNodeIndex(image, NodeArg(node)))
            mask = Format("0x%X", NodeData(image.pNodes[NodeArg(node)]));
        return name + Format(" on setting %u & %s, %s", NodeHi(node), mask.c_str(),
                             CaseCount(node).c_str());
    }
    case qdb::NODE_SWITCH_STRING:
        return name + Format(" on context string %u, %s", NodeHi(node), CaseCount(node).c_str());
    case qdb::NODE_SWITCH_PRINTER_DATA:
        return name + Format(" on printer-data item %u (named by Root key %s), %s", NodeHi(node),
                             KeyText(qdb::kValueNamesKey).c_str(), CaseCount(node).c_str());
    case qdb::NODE_SWITCH_COUNTRY:
        return name + Format(" on the locale's country code, %s", CaseCount(node).c_str());
    default: return name;
    }
}

std::string DescribeCase(const DB_IMAGE &image, const DB_NODE &caseNode, bool hexValues) {
    switch (NodeKindOf(caseNode)) {
    case qdb::NODE_CASE_EQUAL:
        return hexValues ? Format("case 0x%X", NodeData(caseNode))
                         : Format("case %d", static_cast<int32_t>(NodeData(caseNode)));
    case qdb::NODE_CASE_DEFAULT: return "default";
    case qdb::NODE_CASE_RANGE: {
        const uint32_t i = NodeData(caseNode);
        if (image.pInts == nullptr || uint64_t{i} + 1 >= image.cInts) return "case (bad range)";
        return Format("case %d..%d", image.pInts[i], image.pInts[i + 1]);
    }
    case qdb::NODE_CASE_STRING: {
        const uint32_t d = NodeData(caseNode);
        if (!qdb::IsNodeIndex(image, d)) return "case (bad string)";
        const DB_NODE desc = image.pNodes[d];
        if (NodeKindOf(desc) != qdb::LEAF_BYTES || image.pStrings == nullptr ||
            uint64_t{NodeArg(desc)} + NodeLo(desc) > image.cbStrings)
            return "case (bad string)";
        return "case " + QuoteText(std::string_view(image.pStrings + NodeArg(desc), NodeLo(desc)));
    }
    default: return KindName(NodeKindOf(caseNode)) + " in a case position";
    }
}

WalkRecord WalkKey(const DB_IMAGE &image, uint16_t key, const QDB_CONTEXT &ctx, std::string title) {
    WalkRecord walk;
    walk.title = std::move(title);
    walk.key = key;
    walk.settingCount = qdb::SettingCount(ctx);
    walk.stringCount = qdb::StringCount(ctx);
    uint32_t root = 0;
    walk.result = qdb::FindKeyNode(image, key, &root);
    if (walk.result != QDB_OK) return walk;
    walk.root = root;
    RecordingTrace trace;
    DB_NODE leaf{};
    walk.result = qdb::EvaluateNodeTraced(image, key, &ctx, image.pNodes[root], root, &leaf, trace);
    walk.events = std::move(trace.events);
    if (walk.result == QDB_OK) {
        walk.leafFound = true;
        walk.leaf = leaf;
        FindLeafEvent(walk);
    }
    return walk;
}

std::vector<std::string> StopReasons(const DB_IMAGE &image, const WalkRecord &walk) {
    if (walk.result == QDB_OK) return {};
    if (walk.root == qdb::kNoNodeIndex) {
        if (walk.result == QDB_NO_KEY)
            return {Format("key %s is not in the key table", KeyText(walk.key).c_str())};
        return {"the walk could not start: the key table or the node index is malformed"};
    }
    return AnalyzeWalk(image, walk).stops;
}

Explanation ExplainQuery(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                         const QDB_CONTEXT &work) {
    Explanation out;
    const Compound compound = CompoundOf(family, key);
    switch (compound) {
    case Compound::TreeList:
    case Compound::MapList:
    case Compound::LevelList: ExplainList(image, *qdb::FindListKey(key), work, out); break;
    case Compound::Sequence: ExplainSequence(image, key, work, out); break;
    case Compound::PrintMode: out.notes.push_back(ExplainPrintMode(image, work)); break;
    case Compound::None:
        out.walks.push_back(WalkKey(image, key, work, "key " + KeyText(key)));
        break;
    }
    for (WalkRecord &walk : out.walks) {
        if (walk.leafFound && walk.leafIndex == qdb::kNoNodeIndex) FindLeafEvent(walk);
    }
    return out;
}

// Rendering -------------------------------------------------------------

namespace {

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
    case qdb::LEAF_GENERATED: where = Format("generated, subtype %u", NodeLo(leaf)); break;
    default: where = "no pool";
    }
    std::string node =
        walk.leafIndex != qdb::kNoNodeIndex ? Format("node %u ", walk.leafIndex) : std::string();
    std::string count =
        kind == qdb::LEAF_GENERATED ? std::string() : Format(", count %u", NodeLo(leaf));
    return node + KindName(kind) + " for key " + KeyText(NodeHi(leaf)) + ", " + where + count;
}

// A composite node being walked, as the rendering sees it.
struct RenderFrame {
    DB_NODE node;
    bool nameShown = false; // printer-data switch: the name lookup was announced
};

void RenderEventsText(const DB_IMAGE &image, const WalkRecord &walk, std::string &out) {
    const WalkAnalysis analysis = AnalyzeWalk(image, walk);
    std::vector<RenderFrame> frames;
    const TraceEvent *pLastRead = nullptr; // the previous setting or string read shown
    for (size_t i = 0; i < walk.events.size(); ++i) {
        const TraceEvent &e = walk.events[i];
        const std::string indent(4 + 2 * e.depth, ' ');
        RenderFrame *pTop = frames.empty() ? nullptr : &frames.back();
        switch (e.type) {
        case TraceEventType::Enter: {
            pLastRead = nullptr;
            const uint8_t kind = NodeKindOf(e.node);
            if (pTop != nullptr && NodeKindOf(pTop->node) == qdb::NODE_SWITCH_PRINTER_DATA &&
                !pTop->nameShown) {
                out += indent + Format("value name of item %u: Root key %s on a scratch "
                                       "context whose setting 0 is the item\n",
                                       NodeHi(pTop->node), KeyText(qdb::kValueNamesKey).c_str());
                pTop->nameShown = true;
            }
            std::string line = indent + Format("node %u ", e.index) + DescribeNode(image, e.node);
            if (IsLeafKind(kind) && i + 1 < walk.events.size() &&
                walk.events[i + 1].type == TraceEventType::Leave) {
                const QDB_RESULT r = walk.events[i + 1].result;
                line +=
                    r == QDB_OK ? ": found " + PreviewLeafValue(image, e.node) : ": another key";
                ++i;
            } else {
                if (kind == qdb::NODE_WHEN) line += ": taken";
                frames.push_back({e.node});
            }
            out += line + "\n";
            break;
        }
        case TraceEventType::Leave:
            pLastRead = nullptr;
            if (!frames.empty()) frames.pop_back();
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

void RenderExplanationText(const DB_IMAGE &image, const Explanation &explanation,
                           std::string &out) {
    out += "explain:\n";
    for (const std::string &note : explanation.notes)
        out += "  " + note + "\n";
    for (const WalkRecord &walk : explanation.walks) {
        out += "  walk: " + walk.title;
        if (walk.root != qdb::kNoNodeIndex) out += Format(", from node %u", walk.root);
        out += "\n";
        RenderEventsText(image, walk, out);
        if (walk.leafFound) out += "    leaf: " + LeafDetail(walk) + "\n";
        out += "    result: " + ResultName(walk.result) + "\n";
        for (const std::string &stop : StopReasons(image, walk))
            out += "    stopped: " + stop + "\n";
        if (!walk.epilogue.empty()) out += "  " + walk.epilogue + "\n";
    }
}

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
