// evaluate_node_impl.h - the tree walker, written once as a template over a
// trace sink. The library instantiates it with NoTrace, whose empty inline
// members vanish; a tool may instantiate it with a recording sink to show
// the walk, without any callback in the library's own path.
#ifndef QDB_ENGINE_EVALUATE_NODE_IMPL_H
#define QDB_ENGINE_EVALUATE_NODE_IMPL_H

#include "engine/context_access.h"
#include "engine/db_image.h"
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"
#include "engine/walk_budget.h"

#include <cstring>

namespace qdb {

inline constexpr uint32_t kNoNodeIndex = 0xFFFFFFFFu;

// Walks deeper than any verified tree mean a cycle in a malformed image.
inline constexpr unsigned kMaxWalkDepth = kMaxPathNodes;

// The completion steps of a Drv list, in the order they run.
enum class ListStep : uint8_t { RawTree, RawMap, Names, Attributes, Membership, Default };

// What a walk, and a compound query made of walks, can report. Every member
// is optional for a sink that derives from NoTrace.
struct NoTrace {
    // One tree walk.
    void EnterNode(uint32_t /*index*/, const DB_NODE & /*node*/) {}
    void ReadSetting(uint32_t /*index*/, bool /*present*/, int32_t /*value*/) {}
    void ReadString(uint32_t /*index*/, bool /*present*/, const char * /*text*/) {}
    void ReadEnvironment(const char * /*what*/, int /*status*/, int64_t /*value*/) {}
    void TakeCase(uint32_t /*caseIndex*/, const DB_NODE & /*caseNode*/) {}
    void SkipWhen(uint32_t /*index*/, const DB_NODE & /*node*/) {}
    void LeaveNode(uint32_t /*index*/, QDB_RESULT /*result*/) {}
    // A key looked up from the key table under ctx (a scratch context for
    // the attributes): root is kNoNodeIndex when the key has no tree; the
    // leaf counts only with QDB_OK.
    void BeginLookup(uint32_t /*key*/, uint32_t /*root*/, const QDB_CONTEXT * /*ctx*/) {}
    void EndLookup(QDB_RESULT /*result*/, const DB_NODE & /*leaf*/) {}
    // A Drv list: each completion step, and the item the attribute step is
    // asking under.
    void BeginListStep(ListStep /*step*/) {}
    void ListItem(uint32_t /*item*/, int32_t /*value*/) {}
    void EndListStep(ListStep /*step*/, QDB_RESULT /*result*/) {}
    // A Drv command sequence: entry `entry` (from 0), node `node`, walked
    // for the fragment key; the leaf counts only with QDB_OK.
    void BeginSequenceEntry(uint32_t /*entry*/, uint32_t /*node*/) {}
    void EndSequenceEntry(uint32_t /*entry*/, QDB_RESULT /*result*/, const DB_NODE & /*leaf*/) {}
    // The print-mode record: the settings it is chosen by (each must be
    // there, then their values are compared), and selector `index`
    // compared with them.
    void ReadSelectorSettings(const uint32_t * /*pSettings*/, uint32_t /*count*/) {}
    void TrySelector(uint32_t /*index*/, bool /*match*/) {}
};

namespace detail {

template <typename Trace> struct Walk {
    const DB_IMAGE &image;
    uint32_t key16;
    const QDB_CONTEXT &ctx;
    DB_NODE *pLeaf;
    Trace &trace;
    uint64_t visits = 0; // nodes entered so far, held to kWalkBudget
};

// Counts a node entered; false past the budget, which no verified image
// reaches, so a walk of any image ends within the budget.
template <typename Trace> bool CountVisit(Walk<Trace> &w) {
    return ++w.visits <= kWalkBudget;
}

template <typename Trace>
QDB_RESULT EvaluateAt(Walk<Trace> &w, DB_NODE node, uint32_t index, unsigned depth);

constexpr bool IsLeafNode(const DB_NODE &node) {
    const KindInfo *pInfo = FindKindInfo(NodeKindOf(node));
    return pInfo != nullptr && pInfo->fLeaf;
}

// A leaf answers the walk's key or holds nothing for it.
template <typename Trace> QDB_RESULT EvaluateLeaf(Walk<Trace> &w, DB_NODE node, uint32_t index) {
    if (!CountVisit(w)) return ReportCorrupt();
    w.trace.EnterNode(index, node);
    const QDB_RESULT r = NodeHi(node) == w.key16 ? QDB_OK : QDB_NOT_FOUND;
    if (r == QDB_OK) *w.pLeaf = node;
    w.trace.LeaveNode(index, r);
    return r;
}

// EvaluateAt, with leaves answered in place: most nodes a walk passes are
// leaves of other keys, and only composite nodes need the call.
template <typename Trace>
QDB_RESULT EvaluateInPlace(Walk<Trace> &w, DB_NODE node, uint32_t index, unsigned depth) {
    if (depth <= kMaxWalkDepth && IsLeafNode(node)) return EvaluateLeaf(w, node, index);
    return EvaluateAt(w, node, index, depth);
}

// Evaluates node `index` of the table, checked against the node count.
template <typename Trace> QDB_RESULT EvaluateIndex(Walk<Trace> &w, uint32_t index, unsigned depth) {
    if (!IsNodeIndex(w.image, index)) return ReportCorrupt();
    return EvaluateInPlace(w, w.image.pNodes[index], index, depth);
}

// Children first .. first+count-1 in order; the first answer other than
// QDB_NOT_FOUND ends the run.
template <typename Trace>
QDB_RESULT EvaluateChildren(Walk<Trace> &w, uint32_t first, uint32_t count, unsigned depth) {
    for (uint32_t i = 0; i < count; ++i) {
        QDB_RESULT r = EvaluateIndex(w, first + i, depth);
        if (r != QDB_NOT_FOUND) return r;
    }
    return QDB_NOT_FOUND;
}

template <typename Trace>
QDB_RESULT ReadSettingValue(Walk<Trace> &w, uint32_t index, int32_t *pValue) {
    bool present = HasSetting(w.ctx, index);
    if (!present) {
        w.trace.ReadSetting(index, false, 0);
        return QDB_BAD_SETTING;
    }
    *pValue = SettingAt(w.ctx, index);
    w.trace.ReadSetting(index, true, *pValue);
    return QDB_OK;
}

template <typename Trace>
QDB_RESULT EvaluateIfSetting(Walk<Trace> &w, DB_NODE node, unsigned depth) {
    const SuccessorRun run = KindSuccessors<NODE_IF_SETTING>(w.image, node);
    const uint32_t first = run.first;
    const uint32_t count = run.count;
    // The context does not change during the walk: the setting is read at
    // the first NODE_WHEN child and reused (and traced) at the others.
    bool fRead = false;
    int32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t childIndex = first + i;
        if (!IsNodeIndex(w.image, childIndex)) return ReportCorrupt();
        const DB_NODE child = w.image.pNodes[childIndex];
        QDB_RESULT r;
        if (NodeKindOf(child) == NODE_WHEN) {
            if (!fRead) {
                r = ReadSettingValue(w, NodeHi(node), &value);
                if (r != QDB_OK) return r;
                fRead = true;
            } else {
                w.trace.ReadSetting(NodeHi(node), true, value);
            }
            if (value != static_cast<int32_t>(NodeHi(child))) {
                w.trace.SkipWhen(childIndex, child);
                continue;
            }
            if (!CountVisit(w)) return ReportCorrupt();
            w.trace.EnterNode(childIndex, child);
            const SuccessorRun whenRun = KindSuccessors<NODE_WHEN>(w.image, child);
            r = EvaluateChildren(w, whenRun.first, whenRun.count, depth + 1);
            w.trace.LeaveNode(childIndex, r);
        } else {
            r = EvaluateInPlace(w, child, childIndex, depth + 1);
        }
        if (r != QDB_NOT_FOUND) return r;
    }
    return QDB_NOT_FOUND;
}

// Does case `caseNode` of a value switch match `value`? Sets *pMatch.
inline QDB_RESULT MatchValueCase(const DB_IMAGE &image, DB_NODE caseNode, int32_t value,
                                 bool *pMatch) {
    switch (NodeKindOf(caseNode)) {
    case NODE_CASE_EQUAL:
        *pMatch = value == static_cast<int32_t>(NodeData(caseNode));
        return QDB_OK;
    case NODE_CASE_DEFAULT: *pMatch = true; return QDB_OK;
    case NODE_CASE_RANGE: {
        const uint32_t i = NodeData(caseNode);
        if (image.pInts == nullptr || i >= image.cInts || i + 1 >= image.cInts)
            return ReportCorrupt();
        *pMatch = image.pInts[i] <= value && value <= image.pInts[i + 1];
        return QDB_OK;
    }
    default: return ReportCorrupt();
    }
}

// Scans cases first .. first+count-1 against value; the first match decides.
// Equality cases, nearly every case of the database, are tested in the loop
// itself.
template <typename Trace>
QDB_RESULT ScanValueCases(Walk<Trace> &w, uint32_t first, uint32_t count, int32_t value,
                          unsigned depth) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t caseIndex = first + i;
        if (!IsNodeIndex(w.image, caseIndex)) return ReportCorrupt();
        const DB_NODE caseNode = w.image.pNodes[caseIndex];
        if (NodeKindOf(caseNode) == NODE_CASE_EQUAL) {
            if (value != static_cast<int32_t>(NodeData(caseNode))) continue;
        } else {
            bool match = false;
            QDB_RESULT r = MatchValueCase(w.image, caseNode, value, &match);
            if (r != QDB_OK) return r;
            if (!match) continue;
        }
        w.trace.TakeCase(caseIndex, caseNode);
        return EvaluateIndex(w, NodeArg(caseNode), depth + 1);
    }
    return QDB_NOT_FOUND;
}

// The name leaf of a printer-data item: Root key 0x0008 on a scratch context
// whose setting 0 is the item number.
template <typename Trace>
QDB_RESULT LookupValueName(Walk<Trace> &w, uint32_t item, unsigned depth, DB_NODE *pName) {
    uint32_t rootIndex = 0;
    QDB_RESULT r = FindKeyNode(w.image, kValueNamesKey, &rootIndex);
    if (r != QDB_OK) return r;
    QDB_CONTEXT *pScratch = AllocScratchContext(Family::Root, nullptr);
    if (pScratch == nullptr) return QDB_ERROR;
    ScratchSettings(pScratch)[0] = static_cast<int32_t>(item);
    Walk<Trace> inner{w.image, kValueNamesKey, *pScratch, pName, w.trace};
    r = EvaluateAt(inner, w.image.pNodes[rootIndex], rootIndex, depth + 1);
    FreeScratchContext(pScratch);
    return r == QDB_OK ? QDB_OK : QDB_ERROR;
}

template <typename Trace>
QDB_RESULT EvaluatePrinterDataSwitch(Walk<Trace> &w, DB_NODE node, unsigned depth) {
    DB_NODE name{};
    QDB_RESULT r = LookupValueName(w, NodeHi(node), depth, &name);
    if (r != QDB_OK) return r;
    if (w.ctx.hPrinter == nullptr) return QDB_NO_CONTEXT;
    uint32_t value = 0;
    const int status = ReadPrinterDataDword(w.image, w.ctx.hPrinter, name, &value);
    w.trace.ReadEnvironment("printer data", status, value);
    if (status < 0) return QDB_ERROR;
    const SuccessorRun run = KindSuccessors<NODE_SWITCH_PRINTER_DATA>(w.image, node);
    const uint32_t first = run.first;
    const uint32_t count = run.count;
    if (status == 0) return ScanValueCases(w, first, count, static_cast<int32_t>(value), depth);
    // A failed read takes a trailing default case and nothing else.
    if (count == 0) return QDB_NOT_FOUND;
    const uint32_t lastIndex = first + count - 1;
    if (!IsNodeIndex(w.image, lastIndex)) return ReportCorrupt();
    const DB_NODE last = w.image.pNodes[lastIndex];
    if (NodeKindOf(last) != NODE_CASE_DEFAULT) return QDB_NOT_FOUND;
    w.trace.TakeCase(lastIndex, last);
    return EvaluateIndex(w, NodeArg(last), depth + 1);
}

template <typename Trace>
QDB_RESULT EvaluateValueSwitch(Walk<Trace> &w, DB_NODE node, unsigned depth) {
    uint32_t first = NodeArg(node);
    int32_t value = 0;
    QDB_RESULT r = QDB_OK;
    switch (NodeKindOf(node)) {
    case NODE_SWITCH_SETTING: r = ReadSettingValue(w, NodeHi(node), &value); break;
    case NODE_SWITCH_MASKED: {
        if (!IsNodeIndex(w.image, first)) return ReportCorrupt();
        const DB_NODE mask = w.image.pNodes[first];
        if (NodeKindOf(mask) != NODE_MASK) return ReportCorrupt();
        first = NodeArg(mask);
        r = ReadSettingValue(w, NodeHi(node), &value);
        value = static_cast<int32_t>(static_cast<uint32_t>(value) & NodeData(mask));
        break;
    }
    case NODE_SWITCH_COUNTRY: {
        const int status = GetLocaleCountryCode(NodeHi(node), &value);
        w.trace.ReadEnvironment("country", status, value);
        if (status != 0) return QDB_ERROR;
        break;
    }
    default: return ReportCorrupt();
    }
    if (r != QDB_OK) return r;
    return ScanValueCases(w, first, NodeLo(node), value, depth);
}

// Exact comparison of a context string with a string-pool text.
inline bool StringEquals(const char *pszText, const char *pPool, uint32_t cb) {
    return std::strlen(pszText) == cb && std::memcmp(pszText, pPool, cb) == 0;
}

template <typename Trace>
QDB_RESULT EvaluateStringSwitch(Walk<Trace> &w, DB_NODE node, unsigned depth) {
    const SuccessorRun run = KindSuccessors<NODE_SWITCH_STRING>(w.image, node);
    const uint32_t first = run.first;
    const uint32_t count = run.count;
    const uint32_t stringIndex = NodeHi(node);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t caseIndex = first + i;
        if (!IsNodeIndex(w.image, caseIndex)) return ReportCorrupt();
        const DB_NODE caseNode = w.image.pNodes[caseIndex];
        const uint8_t kind = NodeKindOf(caseNode);
        if (kind == NODE_CASE_DEFAULT) {
            w.trace.TakeCase(caseIndex, caseNode);
            return EvaluateIndex(w, NodeArg(caseNode), depth + 1);
        }
        if (kind != NODE_CASE_STRING) return ReportCorrupt();
        const uint32_t descIndex = NodeData(caseNode);
        if (!IsNodeIndex(w.image, descIndex)) return ReportCorrupt();
        const DB_NODE desc = w.image.pNodes[descIndex];
        if (NodeKindOf(desc) != LEAF_BYTES) return ReportCorrupt();
        if (!HasString(w.ctx, stringIndex)) {
            w.trace.ReadString(stringIndex, false, nullptr);
            return QDB_BAD_STRING;
        }
        const char *pszText = StringAt(w.ctx, stringIndex);
        w.trace.ReadString(stringIndex, true, pszText);
        const uint64_t end = uint64_t{NodeArg(desc)} + NodeLo(desc);
        if (w.image.pStrings == nullptr || end > w.image.cbStrings) return ReportCorrupt();
        if (StringEquals(pszText, w.image.pStrings + NodeArg(desc), NodeLo(desc))) {
            w.trace.TakeCase(caseIndex, caseNode);
            return EvaluateIndex(w, NodeArg(caseNode), depth + 1);
        }
    }
    return QDB_NOT_FOUND;
}

// The kinds the walk below runs as children, or chooses a case of. They
// must be the kinds whose table entry says so: checked while compiling.
constexpr bool WalkedAsChildren(uint8_t kind) {
    return kind == NODE_SEQUENCE || kind == NODE_WHEN || kind == NODE_CASE_EQUAL ||
           kind == NODE_CASE_DEFAULT || kind == NODE_IF_SETTING;
}
constexpr bool WalkedThroughCases(uint8_t kind) {
    return kind == NODE_SWITCH_SETTING || kind == NODE_SWITCH_MASKED ||
           kind == NODE_SWITCH_COUNTRY || kind == NODE_SWITCH_PRINTER_DATA ||
           kind == NODE_SWITCH_STRING;
}
constexpr bool WalkFollowsKindTable() {
    for (uint8_t k = 0; k < KIND_COUNT; ++k) {
        const Successors shape = kKindInfo[k].successors;
        if (WalkedAsChildren(k) != (shape == Successors::Children)) return false;
        if (WalkedThroughCases(k) !=
            (shape == Successors::Cases || shape == Successors::MaskedCases))
            return false;
    }
    return true;
}
static_assert(WalkFollowsKindTable());

// What follows a node comes from the kind table (node_successors.h); the
// kind says how the walk chooses among its successors. Every kind of a
// plain run of children has the same run (KindSuccessors of any of them).
template <typename Trace>
QDB_RESULT EvaluateComposite(Walk<Trace> &w, DB_NODE node, unsigned depth) {
    if (w.image.pNodes == nullptr) return ReportCorrupt();
    switch (NodeKindOf(node)) {
    case NODE_SEQUENCE:
    case NODE_WHEN:
    case NODE_CASE_EQUAL:
    case NODE_CASE_DEFAULT: {
        const SuccessorRun run = KindSuccessors<NODE_SEQUENCE>(w.image, node);
        return EvaluateChildren(w, run.first, run.count, depth + 1);
    }
    case NODE_IF_SETTING: return EvaluateIfSetting(w, node, depth);
    case NODE_SWITCH_SETTING:
    case NODE_SWITCH_MASKED:
    case NODE_SWITCH_COUNTRY: return EvaluateValueSwitch(w, node, depth);
    case NODE_SWITCH_PRINTER_DATA: return EvaluatePrinterDataSwitch(w, node, depth);
    case NODE_SWITCH_STRING: return EvaluateStringSwitch(w, node, depth);
    default: return ReportCorrupt();
    }
}

template <typename Trace>
QDB_RESULT EvaluateAt(Walk<Trace> &w, DB_NODE node, uint32_t index, unsigned depth) {
    if (depth > kMaxWalkDepth) return ReportCorrupt();
    if (IsLeafNode(node)) return EvaluateLeaf(w, node, index);
    if (!CountVisit(w)) return ReportCorrupt();
    w.trace.EnterNode(index, node);
    const QDB_RESULT r = EvaluateComposite(w, node, depth);
    w.trace.LeaveNode(index, r);
    return r;
}

} // namespace detail

// EvaluateNode with a trace sink; `index` is the node's table index when
// known (for the trace only).
template <typename Trace>
QDB_RESULT EvaluateNodeTraced(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                              DB_NODE node, uint32_t index, DB_NODE *pLeaf, Trace &trace) {
    if (pLeaf == nullptr || ctx == nullptr) return QDB_ERROR;
    DB_NODE leaf{};
    detail::Walk<Trace> w{image, key & 0xFFFFu, *ctx, &leaf, trace};
    QDB_RESULT r = detail::EvaluateAt(w, node, index, 0);
    if (r == QDB_OK) *pLeaf = leaf;
    return r;
}

// The walks of a compound query. With NoTrace they are the library's own
// LookupKey and EvaluateNodeAt, so the exported path runs exactly those; a
// recording sink gets the traced walk.
template <typename Trace>
QDB_RESULT LookupKeyWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                         DB_NODE *pLeaf, Trace &trace) {
    if (pLeaf == nullptr) return QDB_ERROR;
    uint32_t root = 0;
    QDB_RESULT r = FindKeyNode(image, key, &root);
    trace.BeginLookup(key & 0xFFFFu, r == QDB_OK ? root : kNoNodeIndex, ctx);
    if (r == QDB_OK)
        r = EvaluateNodeTraced(image, key, ctx, image.pNodes[root], root, pLeaf, trace);
    trace.EndLookup(r, r == QDB_OK ? *pLeaf : DB_NODE{});
    return r;
}

inline QDB_RESULT LookupKeyWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                DB_NODE *pLeaf, NoTrace & /*trace*/) {
    return LookupKey(image, key, ctx, pLeaf);
}

template <typename Trace>
QDB_RESULT EvaluateNodeWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                            uint32_t index, DB_NODE *pLeaf, Trace &trace) {
    return EvaluateNodeTraced(image, key, ctx, image.pNodes[index], index, pLeaf, trace);
}

inline QDB_RESULT EvaluateNodeWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   uint32_t index, DB_NODE *pLeaf, NoTrace & /*trace*/) {
    return EvaluateNodeAt(image, key, ctx, index, pLeaf);
}

} // namespace qdb

#endif // QDB_ENGINE_EVALUATE_NODE_IMPL_H
