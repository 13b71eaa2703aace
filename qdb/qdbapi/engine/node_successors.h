// node_successors.h - what a node leads on to, read from the kind table: the
// one statement of a node's successors for the walker, the image checker,
// the dump, the statistics and the query tool.
#ifndef QDB_ENGINE_NODE_SUCCESSORS_H
#define QDB_ENGINE_NODE_SUCCESSORS_H

#include "engine/db_image.h"
#include "engine/image_checks.h"

namespace qdb {

// The run of nodes `first` .. `first + count - 1` that a node leads on to.
// For Children the run holds the successors themselves; for Cases and
// MaskedCases it holds case nodes, each leading on to its target (NodeArg).
// The run is not checked against the node table: a walk stops at the first
// answer and checks each index it reads.
struct SuccessorRun {
    Successors shape;
    uint32_t first;
    uint32_t count;
    uint32_t mask; // MaskedCases: index of the NODE_MASK; else kNoMask
    bool fValid;   // false: a masked switch whose arg is not a NODE_MASK
};

inline constexpr uint32_t kNoMask = 0xFFFFFFFFu;

// Indexed directly: GCC's sanitizers make a pointer comparison in a
// constant expression non-constant, and the proof runs this while compiling.
constexpr Successors SuccessorsOf(uint8_t kind) {
    return kind < KIND_COUNT ? kKindInfo[kind].successors : Successors::None;
}

// The run of a masked switch: its cases start where its NODE_MASK says.
constexpr SuccessorRun MaskedRun(const DB_IMAGE &image, const DB_NODE &node) {
    const uint32_t mask = NodeArg(node);
    const bool valid = IsNodeIndex(image, mask) && NodeKindOf(image.pNodes[mask]) == NODE_MASK;
    return SuccessorRun{Successors::MaskedCases, valid ? NodeArg(image.pNodes[mask]) : 0,
                        NodeLo(node), mask, valid};
}

// A node's successors, as the walk reads them. An unknown kind has none.
constexpr SuccessorRun NodeSuccessors(const DB_IMAGE &image, const DB_NODE &node) {
    const Successors shape = SuccessorsOf(NodeKindOf(node));
    switch (shape) {
    case Successors::Children:
    case Successors::Cases: return SuccessorRun{shape, NodeArg(node), NodeLo(node), kNoMask, true};
    case Successors::MaskedCases: return MaskedRun(image, node);
    case Successors::None: break;
    }
    return SuccessorRun{Successors::None, 0, 0, kNoMask, true};
}

// The same for a node whose kind the caller already knows: the table is
// read while compiling, and the walk pays nothing for asking it.
template <uint8_t Kind>
constexpr SuccessorRun KindSuccessors(const DB_IMAGE &image, const DB_NODE &node) {
    static_assert(Kind < KIND_COUNT);
    constexpr Successors kShape = kKindInfo[Kind].successors;
    if constexpr (kShape == Successors::MaskedCases) {
        return MaskedRun(image, node);
    } else if constexpr (kShape == Successors::None) {
        return SuccessorRun{Successors::None, 0, 0, kNoMask, true};
    } else {
        return SuccessorRun{kShape, NodeArg(node), NodeLo(node), kNoMask, true};
    }
}

// Does the whole run lie in the node table?
constexpr bool RunInNodes(const DB_IMAGE &image, const SuccessorRun &run) {
    return image.pNodes != nullptr && IsWithin(run.first, run.count, image.cNodes);
}

constexpr bool LeadsThroughCases(const SuccessorRun &run) {
    return run.shape == Successors::Cases || run.shape == Successors::MaskedCases;
}

// The node that step `i` of a run leads to: the child itself, or the case's
// target. False where the case itself lies outside the node table.
constexpr bool SuccessorAt(const DB_IMAGE &image, const SuccessorRun &run, uint32_t i,
                           uint32_t *pIndex) {
    const uint32_t at = run.first + i;
    if (!LeadsThroughCases(run)) {
        *pIndex = at;
        return true;
    }
    if (!IsNodeIndex(image, at)) return false;
    *pIndex = NodeArg(image.pNodes[at]);
    return true;
}

} // namespace qdb

#endif // QDB_ENGINE_NODE_SUCCESSORS_H
