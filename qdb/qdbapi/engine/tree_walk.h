// tree_walk.h - the one walk of a decision tree. It runs over the kind
// table (node_successors.h) with two parameters:
//   - a check policy: CheckedImage for any image that was not proved (every
//     index, kind and pool bound checked, visits counted against
//     kWalkBudget, a fault answered through ReportCorrupt), or the proved
//     policy of the built-in image (verified_walk.h), where the checks
//     compile away and the proof's side tables (switches searched by
//     halving, indexed condition nodes, a frame stack of the longest path)
//     are used;
//   - a trace sink: NoTrace, whose members vanish, or a recorder.
// The walk is iterative: a frame per open run of children. A checked or a
// recorded walk also keeps a frame for every composite node it is inside
// (a switch's among them), so that each node is left with its answer.
#ifndef QDB_ENGINE_TREE_WALK_H
#define QDB_ENGINE_TREE_WALK_H

#include "engine/context_access.h"
#include "engine/db_image.h"
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"
#include "engine/trace_sink.h"
#include "engine/walk_budget.h"

#include <cstring>

namespace qdb {

inline constexpr uint32_t kNoNodeIndex = 0xFFFFFFFFu;

// Nodes deeper than any verified tree mean a cycle in a malformed image.
inline constexpr unsigned kMaxWalkDepth = kMaxPathNodes;

// No case matched, or no node to go on at.
inline constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

// The check policy of an image that was not proved.
struct CheckedImage {
    static constexpr bool kProved = false;
    // A frame belongs to a node on the path walked, at most one per depth
    // besides the when branch open inside a condition node, over nested
    // walks too (they go on deeper): no node deeper than kMaxWalkDepth is
    // entered.
    static constexpr uint32_t kFrames = 2 * (kMaxWalkDepth + 1);
    const DB_IMAGE &image;
    [[nodiscard]] constexpr const DB_IMAGE &Image() const { return image; }
    // No side tables: every switch is scanned.
    [[nodiscard]] static constexpr bool Halves(uint32_t /*node*/, uint32_t /*count*/) {
        return false;
    }
    [[nodiscard]] static constexpr bool IndexesWhens(uint32_t /*node*/) { return false; }
    [[nodiscard]] static constexpr uint32_t FindWhen(uint32_t /*node*/, int32_t /*value*/) {
        return kNoTarget;
    }
};

// How far a condition node's frame has come with its when branches.
enum class IfState : uint8_t { Unread, Read, Matched };

// A run of children being tried: a sequence's or a when branch's children,
// or a condition node's (then the setting is read at the first when branch).
struct WalkFrame {
    uint32_t next;
    uint32_t end;
    int32_t value;
    uint16_t setting;
    uint8_t fIf;
    IfState state;
};
static_assert(sizeof(WalkFrame) == 16);

// What a checked or recorded walk keeps beside a frame: the node it belongs
// to and the depth of its children.
struct FrameNote {
    uint32_t node;
    uint32_t depth;
};

template <typename Policy, typename Trace>
inline constexpr bool kKeepsNotes = !Policy::kProved || kRecords<Trace>;

// A walk without notes tells a leaf in the kind dispatch itself, as its
// default (a proved image holds no kind but those named).
template <typename Policy, typename Trace>
inline constexpr bool kLeavesInDispatch = !kKeepsNotes<Policy, Trace>;

template <typename Policy, typename Trace> struct WalkStack {
    // A recorded proved walk keeps a frame for every composite node too.
    static constexpr uint32_t kCapacity =
        Policy::kProved && kRecords<Trace> ? 2 * Policy::kFrames + 2 : Policy::kFrames;
    WalkFrame frames[kCapacity];
    FrameNote notes[kKeepsNotes<Policy, Trace> ? kCapacity : 1];
};

template <typename Policy, typename Trace> struct TreeWalk {
    const Policy &policy;
    const QDB_CONTEXT &ctx;
    // The context does not change during the walk: its settings are read
    // through these.
    const int32_t *pValues;
    uint32_t cValues;
    uint32_t key16;
    DB_NODE *pLeaf; // written only with QDB_OK
    Trace &trace;
    WalkStack<Policy, Trace> &stack;
    uint32_t sp;     // frames in use
    uint32_t base;   // frames below are an enclosing walk's
    uint64_t visits; // nodes entered so far (checked walks)
};

// A walk whose frames start at `base` of `stack`.
template <typename Policy, typename Trace>
TreeWalk<Policy, Trace> MakeWalk(const Policy &policy, const QDB_CONTEXT &ctx, uint32_t key16,
                                 DB_NODE *pLeaf, Trace &trace, WalkStack<Policy, Trace> &stack,
                                 uint32_t base) {
    return TreeWalk<Policy, Trace>{
        policy, ctx, ctx.pValues, SettingCount(ctx), key16, pLeaf, trace, stack, base, base, 0};
}

template <typename Policy> constexpr bool IsLeafKind(uint8_t kind) {
    static_assert(KIND_COUNT <= 32);
    constexpr uint32_t kLeafKinds = [] {
        uint32_t mask = 0;
        for (uint32_t k = 0; k < KIND_COUNT; ++k)
            if (kKindInfo[k].fLeaf) mask |= 1u << k;
        return mask;
    }();
    // A proved image holds no other kinds.
    if constexpr (!Policy::kProved) {
        if (kind >= KIND_COUNT) return false;
    }
    return ((kLeafKinds >> kind) & 1u) != 0;
}

// Counts a node entered by a checked walk; false past the budget, which no
// verified image reaches, so a walk of any image ends within the budget.
// (Each frame is opened by a counted node, and a node past kMaxWalkDepth is
// refused before it is counted.)
template <typename Policy, typename Trace>
[[nodiscard, gnu::always_inline]] inline bool EnterChecked(TreeWalk<Policy, Trace> &w,
                                                           unsigned depth) {
    if constexpr (Policy::kProved) {
        (void)w;
        (void)depth;
        return true;
    } else {
        return depth <= kMaxWalkDepth && ++w.visits <= kWalkBudget;
    }
}

// Ends the walk with r: every node still open is left with it.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT Finish(TreeWalk<Policy, Trace> &w, QDB_RESULT r) {
    if constexpr (kRecords<Trace>) {
        while (w.sp > w.base)
            w.trace.LeaveNode(w.stack.notes[--w.sp].node, r);
    }
    w.sp = w.base;
    return r;
}

// Opens a frame for node `node` with the run first .. first+count-1, whose
// children lie at `depth`. False where no frame is left, which the bound
// of the frame stack rules out.
template <typename Policy, typename Trace>
[[nodiscard, gnu::always_inline]] inline bool
PushFrame(TreeWalk<Policy, Trace> &w, uint32_t first, uint32_t count, uint32_t node, unsigned depth,
          uint16_t setting = 0, uint8_t fIf = 0) {
    if constexpr (kKeepsNotes<Policy, Trace>) {
        if (w.sp == WalkStack<Policy, Trace>::kCapacity) return false;
        w.stack.notes[w.sp] = FrameNote{node, depth};
    } else {
        (void)node;
        (void)depth;
    }
    w.stack.frames[w.sp++] = WalkFrame{first, first + count, 0, setting, fIf, IfState::Unread};
    return true;
}

// Gives node `node`'s children to the walk: into the frame it opened on
// entry where the walk keeps one per node, into a frame of its own
// otherwise. QDB_NOT_FOUND: go on.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT OpenRun(TreeWalk<Policy, Trace> &w, uint32_t first,
                                                 uint32_t count, uint32_t node, unsigned depth,
                                                 uint16_t setting = 0, uint8_t fIf = 0) {
    if constexpr (kKeepsNotes<Policy, Trace>) {
        (void)node;
        (void)depth;
        w.stack.frames[w.sp - 1] =
            WalkFrame{first, first + count, 0, setting, fIf, IfState::Unread};
        return QDB_NOT_FOUND;
    } else {
        return PushFrame(w, first, count, node, depth, setting, fIf) ? QDB_NOT_FOUND
                                                                     : ReportCorrupt();
    }
}

template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT ReadSetting(TreeWalk<Policy, Trace> &w, uint32_t index,
                                                     int32_t *pValue) {
    if (index >= w.cValues) {
        w.trace.ReadSetting(index, false, 0);
        return QDB_BAD_SETTING;
    }
    *pValue = w.pValues[index];
    w.trace.ReadSetting(index, true, *pValue);
    return QDB_OK;
}

// A leaf answers the walk's key or holds nothing for it (QDB_NOT_FOUND).
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT WalkLeaf(TreeWalk<Policy, Trace> &w, DB_NODE leaf,
                                                  uint32_t at, unsigned depth) {
    if (!EnterChecked(w, depth)) return ReportCorrupt();
    w.trace.EnterNode(at, leaf);
    const QDB_RESULT r = NodeHi(leaf) == w.key16 ? QDB_OK : QDB_NOT_FOUND;
    if (r == QDB_OK) *w.pLeaf = leaf;
    w.trace.LeaveNode(at, r);
    return r;
}

// --- choosing a case ---------------------------------------------------

// The first of cases first .. first+count-1 matching `value` (*pCase, or
// kNoTarget). Equality cases, nearly every case of the database, are
// tested first.
template <typename Policy>
QDB_RESULT ScanCases(const Policy &policy, uint32_t first, uint32_t count, int32_t value,
                     uint32_t *pCase) {
    const DB_IMAGE &image = policy.Image();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = first + i;
        if constexpr (!Policy::kProved) {
            if (!IsNodeIndex(image, at)) return ReportCorrupt();
        }
        const DB_NODE c = image.pNodes[at];
        const uint8_t kind = NodeKindOf(c);
        if (kind == NODE_CASE_EQUAL) {
            if (value != static_cast<int32_t>(NodeData(c))) continue;
        } else if (kind == NODE_CASE_RANGE) {
            const uint32_t r = NodeData(c);
            if constexpr (!Policy::kProved) {
                if (image.pInts == nullptr || r >= image.cInts || r + 1 >= image.cInts)
                    return ReportCorrupt();
            }
            if (value < image.pInts[r] || image.pInts[r + 1] < value) continue;
        } else if (!Policy::kProved && kind != NODE_CASE_DEFAULT) {
            return ReportCorrupt();
        }
        *pCase = at;
        return QDB_OK;
    }
    *pCase = kNoTarget;
    return QDB_OK;
}

// Halving over proved ascending equality cases, then the trailing default:
// the first equal case is the only one.
inline uint32_t HalveCases(const DB_NODE *pNodes, uint32_t first, uint32_t count, int32_t value) {
    const DB_NODE *pCases = pNodes + first;
    const bool fDefault = NodeKindOf(pCases[count - 1]) == NODE_CASE_DEFAULT;
    uint32_t lo = 0;
    uint32_t n = fDefault ? count - 1 : count;
    while (n > 1) {
        const uint32_t half = n / 2;
        if (static_cast<int32_t>(NodeData(pCases[lo + half])) <= value) lo += half;
        n -= half;
    }
    if (static_cast<int32_t>(NodeData(pCases[lo])) == value) return first + lo;
    return fDefault ? first + count - 1 : kNoTarget;
}

template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT FindValueCase(TreeWalk<Policy, Trace> &w, uint32_t node,
                                                       uint32_t first, uint32_t count,
                                                       int32_t value, uint32_t *pCase) {
    if (w.policy.Halves(node, count)) {
        *pCase = HalveCases(w.policy.Image().pNodes, first, count, value);
        return QDB_OK;
    }
    return ScanCases(w.policy, first, count, value, pCase);
}

// Case `at` (or kNoTarget) chosen: the walk goes on at its target.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT TakeCase(TreeWalk<Policy, Trace> &w, uint32_t at,
                                                  uint32_t *pNext) {
    *pNext = kNoTarget;
    if (at == kNoTarget) return QDB_NOT_FOUND;
    const DB_IMAGE &image = w.policy.Image();
    const DB_NODE c = image.pNodes[at];
    w.trace.TakeCase(at, c);
    if constexpr (!Policy::kProved) {
        if (!IsNodeIndex(image, NodeArg(c))) return ReportCorrupt();
    }
    *pNext = NodeArg(c);
    return QDB_NOT_FOUND;
}

// The value a value switch compares its cases with, and where its cases
// start; result other than QDB_OK: the walk ends with it.
struct SwitchValue {
    QDB_RESULT result;
    int32_t value;
    uint32_t first;
};

template <typename Policy, typename Trace>
[[gnu::always_inline]] inline SwitchValue SettingSwitchValue(TreeWalk<Policy, Trace> &w,
                                                             DB_NODE node) {
    SwitchValue v{QDB_OK, 0, NodeArg(node)};
    v.result = ReadSetting(w, NodeHi(node), &v.value);
    return v;
}

// The masked setting: its cases start where the switch's NODE_MASK says.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline SwitchValue MaskedSwitchValue(TreeWalk<Policy, Trace> &w,
                                                            DB_NODE node) {
    const DB_IMAGE &image = w.policy.Image();
    if constexpr (!Policy::kProved) {
        if (!IsNodeIndex(image, NodeArg(node)) ||
            NodeKindOf(image.pNodes[NodeArg(node)]) != NODE_MASK)
            return SwitchValue{ReportCorrupt(), 0, 0};
    }
    const DB_NODE mask = image.pNodes[NodeArg(node)];
    SwitchValue v{QDB_OK, 0, NodeArg(mask)};
    v.result = ReadSetting(w, NodeHi(node), &v.value);
    v.value = static_cast<int32_t>(static_cast<uint32_t>(v.value) & NodeData(mask));
    return v;
}

// The user's country code. Out of line: rare, and a call anyway.
template <typename Trace>
[[gnu::noinline]] SwitchValue CountrySwitchValue(Trace &trace, DB_NODE node) {
    int32_t value = 0;
    const int status = GetLocaleCountryCode(NodeHi(node), &value);
    trace.ReadEnvironment("country", status, value);
    return SwitchValue{status == 0 ? QDB_OK : QDB_ERROR, value, NodeArg(node)};
}

// A value switch's case for its value.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT ChooseValueCase(TreeWalk<Policy, Trace> &w, DB_NODE node,
                                                         uint32_t at, const SwitchValue &v,
                                                         uint32_t *pNext) {
    if (v.result != QDB_OK) return v.result;
    uint32_t chosen = kNoTarget;
    const QDB_RESULT r = FindValueCase(w, at, v.first, NodeLo(node), v.value, &chosen);
    if (r != QDB_OK) return r;
    return TakeCase(w, chosen, pNext);
}

// Exact comparison of a context string with a string-pool text.
inline bool StringEquals(const char *pszText, size_t cbText, const char *pPool, uint32_t cb) {
    return cbText == cb && std::memcmp(pszText, pPool, cb) == 0;
}

// The first default, or the first string case equal to the context string
// (which must exist once a string case is reached).
template <typename Policy, typename Trace>
QDB_RESULT ChooseStringCase(const Policy &policy, const QDB_CONTEXT &ctx, Trace &trace,
                            DB_NODE node, uint32_t *pCase) {
    const DB_IMAGE &image = policy.Image();
    const SuccessorRun run = KindSuccessors<NODE_SWITCH_STRING>(image, node);
    const uint32_t stringIndex = NodeHi(node);
    const char *pszText = nullptr;
    size_t cbText = 0;
    for (uint32_t i = 0; i < run.count; ++i) {
        const uint32_t at = run.first + i;
        if constexpr (!Policy::kProved) {
            if (!IsNodeIndex(image, at)) return ReportCorrupt();
        }
        const DB_NODE c = image.pNodes[at];
        if (NodeKindOf(c) == NODE_CASE_DEFAULT) {
            *pCase = at;
            return QDB_OK;
        }
        if constexpr (!Policy::kProved) {
            if (NodeKindOf(c) != NODE_CASE_STRING || !IsNodeIndex(image, NodeData(c)) ||
                NodeKindOf(image.pNodes[NodeData(c)]) != LEAF_BYTES)
                return ReportCorrupt();
        }
        const DB_NODE desc = image.pNodes[NodeData(c)];
        if (pszText == nullptr) {
            if (!HasString(ctx, stringIndex)) {
                trace.ReadString(stringIndex, false, nullptr);
                return QDB_BAD_STRING;
            }
            pszText = StringAt(ctx, stringIndex);
            cbText = std::strlen(pszText);
        }
        trace.ReadString(stringIndex, true, pszText);
        if constexpr (!Policy::kProved) {
            if (image.pStrings == nullptr ||
                uint64_t{NodeArg(desc)} + NodeLo(desc) > image.cbStrings)
                return ReportCorrupt();
        }
        if (StringEquals(pszText, cbText, image.pStrings + NodeArg(desc), NodeLo(desc))) {
            *pCase = at;
            return QDB_OK;
        }
    }
    *pCase = kNoTarget;
    return QDB_OK;
}

template <typename Policy, typename Trace>
QDB_RESULT WalkFrom(TreeWalk<Policy, Trace> &w, DB_NODE node, uint32_t at, unsigned depth);
template <typename Policy, typename Trace>
QDB_RESULT WalkTree(const Policy &policy, uint32_t key, const QDB_CONTEXT &ctx, DB_NODE node,
                    uint32_t index, DB_NODE *pLeaf, Trace &trace);

// The name leaf of a printer-data item: Root key 0x0008 on a scratch
// context whose setting 0 is the item number. A checked walk walks it on
// its own frame stack above frame `sp`, as the stack's bound holds over
// nested walks; a proved image has no printer-data switch in that tree, and
// the walk has a stack of its own.
template <typename Policy, typename Trace>
QDB_RESULT LookupValueName(const Policy &policy, WalkStack<Policy, Trace> &stack, uint32_t sp,
                           Trace &trace, uint32_t item, unsigned depth, DB_NODE *pName) {
    const DB_IMAGE &image = policy.Image();
    uint32_t root = 0;
    QDB_RESULT r = FindKeyNode(image, kValueNamesKey, &root);
    if (r != QDB_OK) return r;
    QDB_CONTEXT *pScratch = AllocScratchContext(Family::Root, nullptr);
    if (pScratch == nullptr) return QDB_ERROR;
    ScratchSettings(pScratch)[0] = static_cast<int32_t>(item);
    if constexpr (Policy::kProved) {
        (void)stack;
        (void)sp;
        r = WalkTree(policy, kValueNamesKey, *pScratch, image.pNodes[root], root, pName, trace);
    } else {
        TreeWalk<Policy, Trace> inner =
            MakeWalk(policy, *pScratch, uint32_t{kValueNamesKey}, pName, trace, stack, sp);
        r = WalkFrom(inner, image.pNodes[root], root, depth + 1);
    }
    FreeScratchContext(pScratch);
    return r == QDB_OK ? QDB_OK : QDB_ERROR;
}

// The printer-data switch: the item's name, the spooler's word for it,
// then its cases; a failed read takes a trailing default case and nothing
// else. Out of line: rare and slow by nature (an allocation, a spooler
// call).
template <typename Policy, typename Trace>
[[gnu::noinline]] QDB_RESULT ChoosePrinterDataCase(const Policy &policy,
                                                   WalkStack<Policy, Trace> &stack, uint32_t sp,
                                                   const QDB_CONTEXT &ctx, Trace &trace,
                                                   DB_NODE node, unsigned depth, uint32_t *pCase) {
    const DB_IMAGE &image = policy.Image();
    *pCase = kNoTarget;
    DB_NODE name{};
    QDB_RESULT r = LookupValueName(policy, stack, sp, trace, NodeHi(node), depth, &name);
    if (r != QDB_OK) return r;
    if (ctx.hPrinter == nullptr) return QDB_NO_CONTEXT;
    uint32_t value = 0;
    const int status = ReadPrinterDataDword(image, ctx.hPrinter, name, &value);
    trace.ReadEnvironment("printer data", status, value);
    if (status < 0) return QDB_ERROR;
    const SuccessorRun run = KindSuccessors<NODE_SWITCH_PRINTER_DATA>(image, node);
    if (status == 0)
        return ScanCases(policy, run.first, run.count, static_cast<int32_t>(value), pCase);
    if (run.count == 0) return QDB_OK;
    const uint32_t last = run.first + run.count - 1;
    if constexpr (!Policy::kProved) {
        if (!IsNodeIndex(image, last)) return ReportCorrupt();
    }
    if (NodeKindOf(image.pNodes[last]) == NODE_CASE_DEFAULT) *pCase = last;
    return QDB_OK;
}

// A condition node: its children in order, the setting read at the first
// when branch; on a proved image one whose children are all when branches
// goes straight to the branch its index gives.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT OpenCondition(TreeWalk<Policy, Trace> &w, DB_NODE node,
                                                       uint32_t at, unsigned depth) {
    const SuccessorRun run = KindSuccessors<NODE_IF_SETTING>(w.policy.Image(), node);
    const auto setting = static_cast<uint16_t>(NodeHi(node));
    if (w.policy.IndexesWhens(at)) {
        int32_t value = 0;
        const QDB_RESULT r = ReadSetting(w, setting, &value);
        if (r != QDB_OK) return r;
        const uint32_t branch = w.policy.FindWhen(at, value);
        if (branch == kNoTarget) return QDB_NOT_FOUND;
        const DB_NODE when = w.policy.Image().pNodes[branch];
        w.trace.EnterNode(branch, when);
        return PushFrame(w, NodeArg(when), NodeLo(when), branch, depth + 1) ? QDB_NOT_FOUND
                                                                            : ReportCorrupt();
    }
    return OpenRun(w, run.first, run.count, at, depth + 1, setting, 1);
}

// A when branch met in a condition node's run: skipped, or its frame
// opened. QDB_NOT_FOUND: go on.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT TryWhen(TreeWalk<Policy, Trace> &w, WalkFrame &f,
                                                 uint32_t at, DB_NODE when, unsigned depth) {
    // The proof has the branches' values distinct: after a match no other
    // can match.
    if (f.state == IfState::Matched) return QDB_NOT_FOUND;
    if (f.state == IfState::Unread) {
        const QDB_RESULT r = ReadSetting(w, f.setting, &f.value);
        if (r != QDB_OK) return r;
        f.state = IfState::Read;
    } else {
        w.trace.ReadSetting(f.setting, true, f.value);
    }
    if (f.value != static_cast<int32_t>(NodeHi(when))) {
        w.trace.SkipWhen(at, when);
        return QDB_NOT_FOUND;
    }
    if constexpr (Policy::kProved) f.state = IfState::Matched;
    // A when branch is counted; its depth is its condition node's.
    if (!EnterChecked(w, 0)) return ReportCorrupt();
    w.trace.EnterNode(at, when);
    const SuccessorRun run = KindSuccessors<NODE_WHEN>(w.policy.Image(), when);
    return PushFrame(w, run.first, run.count, at, depth) ? QDB_NOT_FOUND : ReportCorrupt();
}

// The kinds the walk runs as children, or chooses a case of. They must be
// the kinds whose table entry says so.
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

// A composite node entered (or any node, where leaves are told here): its
// children opened, or the case it chooses in *pNext. QDB_NOT_FOUND: go on
// (at *pNext, or in the innermost open run).
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT WalkComposite(TreeWalk<Policy, Trace> &w, DB_NODE node,
                                                       uint32_t at, unsigned depth,
                                                       uint32_t *pNext) {
    *pNext = kNoTarget;
    const DB_IMAGE &image = w.policy.Image();
    const uint8_t kind = NodeKindOf(node);
    if constexpr (!kLeavesInDispatch<Policy, Trace>) {
        if (!EnterChecked(w, depth)) return ReportCorrupt();
        w.trace.EnterNode(at, node);
    }
    if constexpr (kKeepsNotes<Policy, Trace>) {
        if (!PushFrame(w, 0, 0, at, depth + 1)) return ReportCorrupt();
    }
    if constexpr (!Policy::kProved) {
        if (image.pNodes == nullptr) return ReportCorrupt();
    }
    // Every kind of a plain run of children has the same run. A when
    // branch or a case stands in a node's place only in a malformed image
    // or at a caller's own index, which the proved walk is never given.
    if constexpr (!Policy::kProved) {
        if (kind == NODE_WHEN || kind == NODE_CASE_EQUAL || kind == NODE_CASE_DEFAULT) {
            const SuccessorRun run = KindSuccessors<NODE_SEQUENCE>(image, node);
            return OpenRun(w, run.first, run.count, at, depth + 1);
        }
    }
    SwitchValue v{};
    switch (kind) {
    case NODE_SEQUENCE: {
        const SuccessorRun run = KindSuccessors<NODE_SEQUENCE>(image, node);
        return OpenRun(w, run.first, run.count, at, depth + 1);
    }
    case NODE_IF_SETTING: return OpenCondition(w, node, at, depth);
    case NODE_SWITCH_SETTING: v = SettingSwitchValue(w, node); break;
    case NODE_SWITCH_MASKED: v = MaskedSwitchValue(w, node); break;
    case NODE_SWITCH_COUNTRY: v = CountrySwitchValue(w.trace, node); break;
    case NODE_SWITCH_PRINTER_DATA:
    case NODE_SWITCH_STRING: {
        uint32_t chosen = kNoTarget;
        const QDB_RESULT r = kind == NODE_SWITCH_STRING
                                 ? ChooseStringCase(w.policy, w.ctx, w.trace, node, &chosen)
                                 : ChoosePrinterDataCase(w.policy, w.stack, w.sp, w.ctx, w.trace,
                                                         node, depth, &chosen);
        if (r != QDB_OK) return r;
        return TakeCase(w, chosen, pNext);
    }
    default:
        if constexpr (kLeavesInDispatch<Policy, Trace>) return WalkLeaf(w, node, at, depth);
        return ReportCorrupt();
    }
    return ChooseValueCase(w, node, at, v, pNext);
}

// Walks node `node` (index `at`, kNoNodeIndex when it is not known) at
// `depth`, then the open runs down to the walk's base, until an answer
// other than QDB_NOT_FOUND.
template <typename Policy, typename Trace>
QDB_RESULT WalkFrom(TreeWalk<Policy, Trace> &w, DB_NODE node, uint32_t at, unsigned depth) {
    const DB_IMAGE &image = w.policy.Image();
    WalkStack<Policy, Trace> &s = w.stack;
    for (;;) {
        if (!kLeavesInDispatch<Policy, Trace> && IsLeafKind<Policy>(NodeKindOf(node))) {
            const QDB_RESULT r = WalkLeaf(w, node, at, depth);
            if (r != QDB_NOT_FOUND) return Finish(w, r);
        } else {
            uint32_t next = kNoTarget;
            const QDB_RESULT r = WalkComposite(w, node, at, depth, &next);
            if (r != QDB_NOT_FOUND) return Finish(w, r);
            if (next != kNoTarget) {
                at = next;
                node = image.pNodes[next];
                ++depth;
                continue;
            }
        }
        // Go on with the innermost run that has children left, testing
        // leaves in place.
        for (;;) {
            if (w.sp == w.base) return QDB_NOT_FOUND;
            WalkFrame &f = s.frames[w.sp - 1];
            if (f.next == f.end) {
                --w.sp;
                if constexpr (kRecords<Trace>) w.trace.LeaveNode(s.notes[w.sp].node, QDB_NOT_FOUND);
                continue;
            }
            const uint32_t i = f.next++;
            if constexpr (!Policy::kProved) {
                if (!IsNodeIndex(image, i)) return Finish(w, ReportCorrupt());
            }
            const DB_NODE child = image.pNodes[i];
            unsigned childDepth = 0;
            if constexpr (kKeepsNotes<Policy, Trace>) childDepth = s.notes[w.sp - 1].depth;
            QDB_RESULT r = QDB_NOT_FOUND;
            if (f.fIf != 0 && NodeKindOf(child) == NODE_WHEN) {
                r = TryWhen(w, f, i, child, childDepth);
            } else if (IsLeafKind<Policy>(NodeKindOf(child))) {
                r = WalkLeaf(w, child, i, childDepth);
            } else {
                node = child;
                at = i;
                depth = childDepth;
                break;
            }
            if (r != QDB_NOT_FOUND) return Finish(w, r);
        }
    }
}

// The walk of one tree for `key` under ctx from node `node` (index
// `index`, for the trace only); *pLeaf is written only with QDB_OK.
template <typename Policy, typename Trace>
QDB_RESULT WalkTree(const Policy &policy, uint32_t key, const QDB_CONTEXT &ctx, DB_NODE node,
                    uint32_t index, DB_NODE *pLeaf, Trace &trace) {
    WalkStack<Policy, Trace> stack; // NOLINT(cppcoreguidelines-pro-type-member-init)
    DB_NODE leaf{};
    TreeWalk<Policy, Trace> w = MakeWalk(policy, ctx, key & 0xFFFFu, &leaf, trace, stack, 0);
    const QDB_RESULT r = WalkFrom(w, node, index, 0);
    if (r == QDB_OK) *pLeaf = leaf;
    return r;
}

} // namespace qdb

#endif // QDB_ENGINE_TREE_WALK_H
