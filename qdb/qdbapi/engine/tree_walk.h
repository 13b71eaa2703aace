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
// What a walk keeps is in walk_state.h, how a switch chooses its case in
// walk_cases.h; here the printer-data switch, condition nodes, the kind
// dispatch and the walk itself.
#ifndef QDB_ENGINE_TREE_WALK_H
#define QDB_ENGINE_TREE_WALK_H

#include "engine/engine.h"
#include "engine/node_successors.h"
#include "engine/walk_cases.h"
#include "engine/walk_state.h"

namespace qdb {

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
