// image_verifier.h - the one statement of what a well-formed image is. It
// serves the build-time proof of the built-in image (constexpr, in the
// image's own source), the compiler's check of what it writes and reads,
// the query tool before it answers from any image it did not build in, and
// the fuzzers' oracle.
//
// One pass from every root (key-table entries and the sequence node list)
// over the node graph, by the successor rule of the kind table
// (node_successors.h), the same rule the walkers follow. It checks:
//   - every table with elements is present, the node table within the
//     24-bit index, at least one key, every key in a family's range (the
//     first key of each range, 0x1000 or 0x2000, is in none) and strictly
//     ascending;
//   - every index (root, child, case, target, mask, descriptor, record)
//     names an entry of its table, and every leaf's value lies in its pool;
//   - each kind stands only in its position: case kinds only in case runs
//     of the switch kinds they belong to, NODE_WHEN only directly under a
//     NODE_IF_SETTING, NODE_MASK only where a masked switch names it,
//     string descriptors only under string cases; each node reached;
//   - the when values of a NODE_IF_SETTING distinct, a group's item ids
//     in the item-name map distinct;
//   - no cycle, no path longer than kMaxPathNodes, and no walk that may
//     visit more than kWalkBudget nodes (walk_budget.h): the work of a
//     node is memoised, so a subtree shared by many paths is counted once
//     per path and computed once.
// Every fault goes to the caller's report hook with the node (or table
// entry) concerned; the hook says whether to go on.
#ifndef QDB_ENGINE_IMAGE_VERIFIER_H
#define QDB_ENGINE_IMAGE_VERIFIER_H

#include "engine/db_image.h"
#include "engine/image_checks.h"
#include "engine/key_families.h"
#include "engine/node_successors.h"
#include "engine/walk_budget.h"

#include <cstdint>

namespace qdb {

enum class ImageFault : uint8_t {
    TableAbsent,
    NodeTableTooLarge,
    NoKeys,
    KeyOutOfRange,
    KeysNotAscending,
    KeyRootBeyond,
    SequenceKeyRepeated,
    SequencePastList,
    SequenceNodeBeyond,
    MapGroupPastItems,
    MapItemRepeated,
    SelectorRecordBeyond,
    InvalidKind,
    CaseAsNode,
    MaskAsNode,
    WhenOutsideIf,
    UnknownGenerator,
    PoolAbsent,
    LeafPastPool,
    CountrySelector,
    NotEvaluable,
    MaskBeyond,
    NotAMask,
    CasesPastTable,
    ChildrenPastTable,
    NotValueCase,
    NotStringCase,
    TargetBeyond,
    DescriptorBeyond,
    RangePastInts,
    DescriptorNotBytes,
    DescriptorPastPool,
    RepeatedWhen,
    Unreachable,
    DescriptorAsNode,
    CaseAlsoNode,
    Cycle,
    PathTooLong,
    OverBudget,
    Count
};

// The message of each fault: %a and %b stand for the finding's two
// numbers, %s for its name. ORDER: indexed by ImageFault.
inline constexpr const char *kImageFaultText[] = {
    "the %s table is absent (%a elements)",
    "node table beyond the 24-bit node index",
    "the key table is empty: every lookup fails",
    "key %a belongs to no family (no entry point and no internal range holds it)",
    "key table not sorted and unique at entry %a",
    "key entry %a names a node beyond the table",
    "sequence key repeated at entry %a",
    "sequence entry %a runs past the sequence node list",
    "sequence node list entry %a beyond the node table",
    "item-name map group %a runs past the entries",
    "item-name map group %a repeats an item id",
    "print-mode selector %a names a record beyond its table",
    "invalid kind %a",
    "case kind outside a case position",
    "NODE_MASK outside a masked switch",
    "NODE_WHEN outside a NODE_IF_SETTING",
    "unknown generator subtype %a",
    "the %s pool is absent",
    "value runs past the %s pool (%a > %b)",
    "country switch without the country selector",
    "kind cannot be evaluated",
    "mask %a beyond the %b nodes",
    "a masked switch must point at a NODE_MASK",
    "cases run past the node table",
    "children run past the node table",
    "not an equal, range or default case in a value switch",
    "not a string or default case in a string switch",
    "case target %a beyond the %b nodes",
    "descriptor %a beyond the %b nodes",
    "range bounds beyond the int pool",
    "a string descriptor must be a LEAF_BYTES with key 0",
    "text runs past the string pool",
    "repeated when value %a",
    "not reachable from a key or from the sequence node list",
    "string descriptor also reached as a node or case",
    "case also reached as a node",
    "a cycle: a walk from here comes back to this node",
    "a path from here passes %a nodes, more than %b",
    "a walk of this subtree may visit %a nodes, more than the budget of %b",
};
static_assert(sizeof kImageFaultText / sizeof kImageFaultText[0] ==
              static_cast<size_t>(ImageFault::Count));

inline constexpr uint32_t kNoFaultNode = 0xFFFFFFFFu;

// One fault: the node concerned (kNoFaultNode for a table entry) and the
// numbers and name its message shows.
struct ImageFinding {
    ImageFault fault;
    uint32_t node;
    uint64_t a;
    uint64_t b;
    const char *pszName;
};

// What the pass learnt of a well-formed image.
struct ImageVerdict {
    bool fOk;
    uint32_t cFaults;
    uint32_t longestPath; // evaluated nodes on the longest path from a root
    uint64_t worstWalk;   // node visits of the costliest walk from a root
};

// Per-node working state; the caller provides one per node (a std::array
// at compile time, a vector at run time).
struct VerifyNode {
    uint64_t work;   // node visits of the costliest walk from here
    uint32_t next;   // on the stack: the next successor to go to
    uint16_t depth;  // longest path from here, in nodes (capped)
    uint8_t roles;   // the positions it was reached in
    uint8_t state;   // 0 new, 1 on the stack, 2 done
    uint32_t parent; // on the stack: the node below it
};

// May a node of this kind stand where a walk evaluates a node (a key's
// root, a child, a case target)? In a verified image every such node does.
constexpr bool IsEvaluableKind(uint8_t kind) {
    return kind != KIND_INVALID && kind < KIND_COUNT && !kKindInfo[kind].fCase &&
           kind != NODE_MASK && kind != NODE_WHEN;
}

namespace verifier {

// Where a node is reached from; a node may be reached in several roles.
enum Role : uint8_t {
    kRoleNode = 1,       // key root, child, case target, sequence entry
    kRoleWhen = 2,       // child of a NODE_IF_SETTING
    kRoleCase = 4,       // case of a value switch
    kRoleStringCase = 8, // case of a string switch
    kRoleDescriptor = 16,
    kRoleMask = 32,
    kRoleRunFollowed = 64, // not a role: its successors lie in the table
};

// Work counts stop growing here, far above any budget.
inline constexpr uint64_t kWorkCap = uint64_t{1} << 62;

constexpr uint64_t AddWork(uint64_t a, uint64_t b) {
    return a + b >= kWorkCap ? kWorkCap : a + b;
}

template <typename Report> struct Pass {
    const DB_IMAGE &im;
    VerifyNode *pNodes;
    Report &report;
    uint32_t cFaults = 0;
    bool fStop = false;

    constexpr void Fault(ImageFault fault, uint32_t node, uint64_t a = 0, uint64_t b = 0,
                         const char *pszName = nullptr) {
        ++cFaults;
        if (!fStop && !report(ImageFinding{fault, node, a, b, pszName})) fStop = true;
    }
};

constexpr const char *PoolName(Pool pool) {
    switch (pool) {
    case Pool::Bytes: return "byte";
    case Pool::Shorts: return "short";
    case Pool::Ints: return "int";
    case Pool::None: break;
    }
    return "";
}

template <typename P> constexpr void CheckPoolLeaf(P &p, uint32_t index, const DB_NODE &n) {
    const Pool pool = kKindInfo[NodeKindOf(n)].pool;
    uint32_t count = 0;
    bool present = false;
    switch (pool) {
    case Pool::Bytes: count = p.im.cBytes, present = p.im.pBytes != nullptr; break;
    case Pool::Shorts: count = p.im.cShorts, present = p.im.pShorts != nullptr; break;
    case Pool::Ints: count = p.im.cInts, present = p.im.pInts != nullptr; break;
    case Pool::None: return;
    }
    const uint64_t end = uint64_t{NodeArg(n)} + NodeLo(n);
    if (!present)
        p.Fault(ImageFault::PoolAbsent, index, 0, 0, PoolName(pool));
    else if (end > count)
        p.Fault(ImageFault::LeafPastPool, index, end, count, PoolName(pool));
}

// The node as it stands where a walk evaluates it (role Node or When).
template <typename P> constexpr void CheckAsNode(P &p, uint32_t index, uint8_t role) {
    const DB_NODE n = p.im.pNodes[index];
    const uint8_t kind = NodeKindOf(n);
    if (kind == KIND_INVALID || kind >= KIND_COUNT) {
        p.Fault(ImageFault::InvalidKind, index, kind);
        return;
    }
    const KindInfo &info = kKindInfo[kind];
    // The compiler never writes a case as a node; a walk would run it as a
    // run of children, and that is checked all the same.
    if (info.fCase) p.Fault(ImageFault::CaseAsNode, index);
    if (kind == NODE_MASK) {
        p.Fault(ImageFault::MaskAsNode, index);
        return;
    }
    if (kind == NODE_WHEN && role != kRoleWhen) p.Fault(ImageFault::WhenOutsideIf, index);
    if (info.fLeaf) {
        if (kind != LEAF_GENERATED)
            CheckPoolLeaf(p, index, n);
        else if (!IsGeneratorSubtype(NodeLo(n)))
            p.Fault(ImageFault::UnknownGenerator, index, NodeLo(n));
        return;
    }
    if (kind == NODE_SWITCH_COUNTRY && NodeHi(n) != kCountrySelector)
        p.Fault(ImageFault::CountrySelector, index);
    if (info.successors == Successors::None && !info.fCase)
        p.Fault(ImageFault::NotEvaluable, index);
}

// The run of a node's successors, checked: false (reported) where the walk
// could not read it.
template <typename P>
constexpr bool CheckedRun(P &p, uint32_t index, const DB_NODE &n, SuccessorRun *pRun) {
    const SuccessorRun run = NodeSuccessors(p.im, n);
    if (run.shape == Successors::MaskedCases) {
        if (!IsNodeIndex(p.im, run.mask)) {
            p.Fault(ImageFault::MaskBeyond, index, run.mask, p.im.cNodes);
            return false;
        }
        p.pNodes[run.mask].roles |= kRoleMask;
        if (!run.fValid) {
            p.Fault(ImageFault::NotAMask, run.mask);
            return false;
        }
    }
    if (run.count > 0 && !RunInNodes(p.im, run)) {
        p.Fault(LeadsThroughCases(run) ? ImageFault::CasesPastTable : ImageFault::ChildrenPastTable,
                run.shape == Successors::MaskedCases ? run.mask : index);
        return false;
    }
    *pRun = run;
    return true;
}

template <typename P> constexpr void CheckAsDescriptor(P &p, uint32_t index) {
    const DB_NODE n = p.im.pNodes[index];
    if (NodeKindOf(n) != LEAF_BYTES || NodeHi(n) != 0) {
        p.Fault(ImageFault::DescriptorNotBytes, index);
        return;
    }
    if (p.im.pStrings == nullptr)
        p.Fault(ImageFault::PoolAbsent, index, 0, 0, "string");
    else if (!IsWithin(NodeArg(n), NodeLo(n), p.im.cbStrings))
        p.Fault(ImageFault::DescriptorPastPool, index);
}

// A case of a switch; true when its target can be followed.
template <typename P> constexpr bool CheckAsCase(P &p, uint32_t index, bool stringSwitch) {
    const DB_NODE n = p.im.pNodes[index];
    const uint8_t kind = NodeKindOf(n);
    const bool ok = stringSwitch ? (kind == NODE_CASE_STRING || kind == NODE_CASE_DEFAULT)
                                 : (kind == NODE_CASE_EQUAL || kind == NODE_CASE_DEFAULT ||
                                    kind == NODE_CASE_RANGE);
    if (!ok) {
        p.Fault(stringSwitch ? ImageFault::NotStringCase : ImageFault::NotValueCase, index);
        return false;
    }
    if (kind == NODE_CASE_STRING) {
        const uint32_t d = NodeData(n);
        if (!IsNodeIndex(p.im, d)) {
            p.Fault(ImageFault::DescriptorBeyond, index, d, p.im.cNodes);
        } else if ((p.pNodes[d].roles & kRoleDescriptor) == 0) {
            p.pNodes[d].roles |= kRoleDescriptor;
            CheckAsDescriptor(p, d);
        }
    }
    if (kind == NODE_CASE_RANGE) {
        const uint64_t i = NodeData(n);
        if (p.im.pInts == nullptr || i + 1 >= p.im.cInts) p.Fault(ImageFault::RangePastInts, index);
    }
    if (!IsNodeIndex(p.im, NodeArg(n))) {
        p.Fault(ImageFault::TargetBeyond, index, NodeArg(n), p.im.cNodes);
        return false;
    }
    return true;
}

template <typename P>
constexpr void CheckWhenValues(P &p, uint32_t index, const SuccessorRun &run) {
    for (uint32_t i = run.first; i < run.first + run.count; ++i) {
        const DB_NODE child = p.im.pNodes[i];
        if (NodeKindOf(child) != NODE_WHEN) continue;
        for (uint32_t j = run.first; j < i; ++j) {
            const DB_NODE other = p.im.pNodes[j];
            if (NodeKindOf(other) == NODE_WHEN && NodeHi(other) == NodeHi(child)) {
                p.Fault(ImageFault::RepeatedWhen, index, NodeHi(child));
                break;
            }
        }
    }
}

// Can the walk follow this case of a (string) switch to its target?
constexpr bool CaseFollowable(const DB_IMAGE &im, const DB_NODE &c, bool stringSwitch) {
    const uint8_t kind = NodeKindOf(c);
    const bool ok = stringSwitch ? (kind == NODE_CASE_STRING || kind == NODE_CASE_DEFAULT)
                                 : (kind == NODE_CASE_EQUAL || kind == NODE_CASE_DEFAULT ||
                                    kind == NODE_CASE_RANGE);
    return ok && IsNodeIndex(im, NodeArg(c));
}

// Step `i` of a checked run: the node the walk goes to and the role it
// stands in there; false where it cannot be followed (reported).
template <typename P>
constexpr bool Step(P &p, const DB_NODE &n, const SuccessorRun &run, uint32_t i, uint32_t *pNext,
                    uint8_t *pRole) {
    const uint32_t at = run.first + i;
    if (!LeadsThroughCases(run)) {
        *pNext = at;
        *pRole = NodeKindOf(n) == NODE_IF_SETTING ? kRoleWhen : kRoleNode;
        return true;
    }
    const bool strings = NodeKindOf(n) == NODE_SWITCH_STRING;
    const uint8_t caseRole = strings ? kRoleStringCase : kRoleCase;
    VerifyNode &c = p.pNodes[at];
    if ((c.roles & caseRole) == 0) {
        c.roles |= caseRole;
        (void)CheckAsCase(p, at, strings);
    }
    if (!CaseFollowable(p.im, p.im.pNodes[at], strings)) return false;
    *pNext = NodeArg(p.im.pNodes[at]);
    *pRole = kRoleNode;
    return true;
}

// The node is done: its longest path and its worst walk from its
// successors'. A run of children is walked in full when none answers; of
// the cases one target is walked; of the when branches of a condition
// node at most one (their values are distinct).
template <typename P> constexpr void Finish(P &p, uint32_t index) {
    const DB_NODE n = p.im.pNodes[index];
    VerifyNode &v = p.pNodes[index];
    const bool followed = (v.roles & kRoleRunFollowed) != 0;
    const SuccessorRun run = followed ? NodeSuccessors(p.im, n) : SuccessorRun{};
    const bool oneOf = LeadsThroughCases(run);
    const bool branches = NodeKindOf(n) == NODE_IF_SETTING;
    uint64_t sum = 0;
    uint64_t most = 0;
    uint32_t deepest = 0;
    bool overChild = false;
    for (uint32_t i = 0; followed && i < run.count; ++i) {
        uint32_t next = 0;
        if (!SuccessorAt(p.im, run, i, &next) || !IsNodeIndex(p.im, next)) continue;
        const VerifyNode &s = p.pNodes[next];
        if (s.state != 2) continue; // not followed: a fault already reported
        overChild = overChild || s.work > kWalkBudget;
        if (s.depth > deepest) deepest = s.depth;
        if (oneOf || (branches && NodeKindOf(p.im.pNodes[next]) == NODE_WHEN)) {
            if (s.work > most) most = s.work;
        } else {
            sum = AddWork(sum, s.work);
        }
    }
    v.work = AddWork(1, AddWork(sum, most));
    v.depth = static_cast<uint16_t>(deepest >= kMaxPathNodes ? kMaxPathNodes + 1 : deepest + 1);
    v.state = 2;
    if (v.depth > kMaxPathNodes && deepest <= kMaxPathNodes)
        p.Fault(ImageFault::PathTooLong, index, v.depth, kMaxPathNodes);
    // Named where the budget is first passed: the smallest such subtree.
    if (v.work > kWalkBudget && !overChild)
        p.Fault(ImageFault::OverBudget, index, v.work, kWalkBudget);
}

// Enters a node reached in `role` from `parent` (kNoFaultNode for a root).
template <typename P>
constexpr void Reach(P &p, uint32_t node, uint8_t role, uint32_t parent, uint32_t *pTop) {
    VerifyNode &v = p.pNodes[node];
    if ((v.roles & role) == 0) {
        v.roles |= role;
        CheckAsNode(p, node, role);
    }
    if (v.state == 1) {
        p.Fault(ImageFault::Cycle, node);
        return;
    }
    if (v.state == 2) return;
    v.state = 1;
    v.next = 0;
    v.parent = parent;
    SuccessorRun run{};
    const DB_NODE n = p.im.pNodes[node];
    if (SuccessorsOf(NodeKindOf(n)) != Successors::None && CheckedRun(p, node, n, &run)) {
        v.roles |= kRoleRunFollowed;
        if (NodeKindOf(n) == NODE_IF_SETTING) CheckWhenValues(p, node, run);
    }
    *pTop = node;
}

// The depth-first pass from one root, with the stack threaded through the
// nodes' parent links: no recursion, so its cost is linear in the graph.
template <typename P> constexpr void WalkFrom(P &p, uint32_t root) {
    uint32_t top = kNoFaultNode;
    Reach(p, root, kRoleNode, kNoFaultNode, &top);
    while (top != kNoFaultNode && !p.fStop) {
        const uint32_t at = top;
        VerifyNode &v = p.pNodes[at];
        const DB_NODE n = p.im.pNodes[at];
        const bool followed = (v.roles & kRoleRunFollowed) != 0;
        const SuccessorRun run = followed ? NodeSuccessors(p.im, n) : SuccessorRun{};
        while (followed && v.next < run.count && top == at) {
            uint32_t next = 0;
            uint8_t role = 0;
            if (Step(p, n, run, v.next++, &next, &role)) Reach(p, next, role, at, &top);
            if (p.fStop) return;
        }
        if (top != at) continue;
        Finish(p, at);
        top = v.parent;
    }
}

template <typename P> constexpr void CheckTablesPresent(P &p) {
    ForEachImageTable([&](auto table) {
        if (p.im.*table.count == 0 || p.im.*table.pointer != nullptr) return;
        p.Fault(ImageFault::TableAbsent, kNoFaultNode, p.im.*table.count, 0, table.pszLabel);
    });
}

// Are the tables that share `count` all there (or empty)?
constexpr bool GroupPresent(const DB_IMAGE &im, uint32_t DB_IMAGE::*count) {
    bool present = true;
    ForEachImageTable([&](auto table) {
        if (table.count == count && im.*count > 0 && im.*table.pointer == nullptr) present = false;
    });
    return present;
}

template <typename P> constexpr void CheckKeys(P &p) {
    const DB_IMAGE &im = p.im;
    // The lookup answers QDB_ERROR for any key of an image without keys.
    if (im.cKeys == 0) p.Fault(ImageFault::NoKeys, kNoFaultNode);
    if (im.cKeys == 0 || !GroupPresent(im, &DB_IMAGE::cKeys)) return;
    for (uint32_t i = 0; i < im.cKeys && !p.fStop; ++i) {
        const int32_t key = im.pKeys[i];
        Family family{};
        if (key < 0 || !FindFamilyOfKey(static_cast<uint32_t>(key), &family))
            p.Fault(ImageFault::KeyOutOfRange, kNoFaultNode, static_cast<uint64_t>(key));
        if (i > 0 && im.pKeys[i - 1] >= key) p.Fault(ImageFault::KeysNotAscending, kNoFaultNode, i);
        if (!IsNodeIndex(im, im.pKeyNodes[i]))
            p.Fault(ImageFault::KeyRootBeyond, kNoFaultNode, i);
        else
            WalkFrom(p, im.pKeyNodes[i]);
    }
}

template <typename P> constexpr void CheckSequences(P &p) {
    const DB_IMAGE &im = p.im;
    if (!GroupPresent(im, &DB_IMAGE::cSeqs) || !GroupPresent(im, &DB_IMAGE::cSeqNodes)) return;
    for (uint32_t i = 0; i < im.cSeqs; ++i) {
        for (uint32_t j = 0; j < i; ++j)
            if (im.pSeqKeys[j] == im.pSeqKeys[i])
                p.Fault(ImageFault::SequenceKeyRepeated, kNoFaultNode, i);
        const int64_t start = im.pSeqStarts[i];
        if (start < 0 || start + im.pSeqCounts[i] > im.cSeqNodes)
            p.Fault(ImageFault::SequencePastList, kNoFaultNode, i);
    }
    for (uint32_t i = 0; i < im.cSeqNodes && !p.fStop; ++i) {
        if (!IsNodeIndex(im, im.pSeqNodes[i]))
            p.Fault(ImageFault::SequenceNodeBeyond, kNoFaultNode, i);
        else
            WalkFrom(p, im.pSeqNodes[i]);
    }
}

template <typename P> constexpr void CheckItemMap(P &p) {
    const DB_IMAGE &im = p.im;
    if (im.cMapGroups == 0 || !GroupPresent(im, &DB_IMAGE::cMapGroups) ||
        !GroupPresent(im, &DB_IMAGE::cMapItems))
        return;
    for (uint32_t g = 0; g < im.cMapGroups; ++g) {
        const uint32_t start = im.pMapStarts[g];
        const uint32_t count = im.pMapCounts[g];
        if (!IsWithin(start, count, im.cMapItems)) {
            p.Fault(ImageFault::MapGroupPastItems, kNoFaultNode, g);
            continue;
        }
        bool repeated = false;
        for (uint32_t i = start; i < start + count && !repeated; ++i)
            for (uint32_t j = start; j < i && !repeated; ++j)
                repeated = im.pMapItemIds[i] == im.pMapItemIds[j];
        if (repeated) p.Fault(ImageFault::MapItemRepeated, kNoFaultNode, g);
    }
}

template <typename P> constexpr void CheckSelectors(P &p) {
    const DB_IMAGE &im = p.im;
    if (!GroupPresent(im, &DB_IMAGE::cModeSelectors)) return;
    for (uint32_t i = 0; i < im.cModeSelectors; ++i) {
        const DB_MODE_SELECTOR &s = im.pModeSelectors[i];
        if (s.wRecordA >= im.cModeRecordsA || s.wRecordB >= im.cModeRecordsB ||
            s.wRecordC >= im.cModeRecordsC || s.wRecordD >= im.cModeRecordsD)
            p.Fault(ImageFault::SelectorRecordBeyond, kNoFaultNode, i);
    }
}

// Every node reached, and each in one kind of position only.
template <typename P> constexpr void CheckPositions(P &p) {
    for (uint32_t i = 0; i < p.im.cNodes && !p.fStop; ++i) {
        const uint8_t r = p.pNodes[i].roles & ~kRoleRunFollowed;
        if (r == 0)
            p.Fault(ImageFault::Unreachable, i);
        else if ((r & kRoleDescriptor) && (r & ~kRoleDescriptor))
            p.Fault(ImageFault::DescriptorAsNode, i);
        else if ((r & (kRoleCase | kRoleStringCase)) && (r & ~(kRoleCase | kRoleStringCase)))
            p.Fault(ImageFault::CaseAlsoNode, i);
    }
}

} // namespace verifier

// Checks the whole image; `pNodes` holds image.cNodes entries (any
// content). report(const ImageFinding &) returns false to stop the pass.
template <typename Report>
constexpr ImageVerdict VerifyImage(const DB_IMAGE &image, VerifyNode *pNodes, Report &&report) {
    verifier::Pass<Report> p{image, pNodes, report};
    verifier::CheckTablesPresent(p);
    uint32_t longest = 0;
    uint64_t worst = 0;
    if (image.pNodes != nullptr || image.cNodes == 0) {
        if (image.cNodes > kMaxArg + 1u) p.Fault(ImageFault::NodeTableTooLarge, kNoFaultNode);
        for (uint32_t i = 0; i < image.cNodes; ++i)
            pNodes[i] = VerifyNode{0, 0, 0, 0, 0, kNoFaultNode};
        verifier::CheckKeys(p);
        verifier::CheckSequences(p);
        verifier::CheckPositions(p);
        for (uint32_t i = 0; i < image.cNodes; ++i) {
            if (pNodes[i].depth > longest) longest = pNodes[i].depth;
            if (pNodes[i].work > worst) worst = pNodes[i].work;
        }
    }
    verifier::CheckItemMap(p);
    verifier::CheckSelectors(p);
    return ImageVerdict{p.cFaults == 0, p.cFaults, longest, worst};
}

} // namespace qdb

#endif // QDB_ENGINE_IMAGE_VERIFIER_H
