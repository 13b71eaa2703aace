// walk_state.h - what one tree walk keeps (tree_walk.h): the checked
// policy, the frames of the runs it has open and, for a checked or recorded
// walk, the node each frame belongs to; and the steps every node kind
// shares: entering a node, opening and closing frames, reading a setting,
// answering at a leaf.
#ifndef QDB_ENGINE_WALK_STATE_H
#define QDB_ENGINE_WALK_STATE_H

#include "engine/context_access.h"
#include "engine/db_image.h"
#include "engine/image_checks.h"
#include "engine/trace_sink.h"
#include "engine/walk_budget.h"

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

} // namespace qdb

#endif // QDB_ENGINE_WALK_STATE_H
