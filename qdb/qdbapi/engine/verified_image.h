// verified_image.h - the proof, made while compiling, that a constant image
// is well formed, and the side tables of its fast path (key index, switches
// searched by halving). Only the built-in image is ever proved: its source
// instantiates VerifiedImage on its own constexpr directory (see
// verified_walk.h), so an image crafted, loaded or fuzzed at run time can
// never take the fast path.
//
// What the proof covers, so that the fast walker need not check it per read:
//   - the node table and every pool the nodes name are present;
//   - every key-table entry names a node, the keys strictly ascending;
//   - every node has a known kind; every leaf's value lies in its pool;
//   - runs of children, cases and when branches lie in the node table;
//   - case kinds stand only in case runs, NODE_WHEN only directly in a
//     NODE_IF_SETTING, NODE_MASK only where a masked switch names it, and
//     each case kind in the switch kind it belongs to; range cases and
//     string cases name their pool entries, and these lie in bounds;
//   - the when values of each NODE_IF_SETTING are distinct, so at most one
//     branch can match;
//   - the item-name map's groups lie in bounds, with unique item ids;
//   - there is no cycle, and no path from a root is longer than
//     kMaxVerifiedDepth nodes.
#ifndef QDB_ENGINE_VERIFIED_IMAGE_H
#define QDB_ENGINE_VERIFIED_IMAGE_H

#include "engine/db_image.h"
#include "engine/image_checks.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qdb {

// The longest path the fast walker's frame stack holds.
inline constexpr uint32_t kMaxVerifiedDepth = 64;
// Switches with at least this many ascending equality cases are searched by
// halving; below it the scan is as fast.
inline constexpr uint32_t kHalvingMinCases = 8;

namespace verify {

constexpr bool IsCaseKind(uint8_t kind) {
    return kind == NODE_CASE_EQUAL || kind == NODE_CASE_STRING || kind == NODE_CASE_DEFAULT ||
           kind == NODE_CASE_RANGE;
}

constexpr bool IsLeafKind(uint8_t kind) {
    // Indexed directly: GCC's sanitizers make a pointer comparison in a
    // constant expression non-constant.
    return kind < KIND_COUNT && kKindInfo[kind].fLeaf;
}

// A node that may stand where a walk evaluates a node: as a child, a case
// target or a key's root.
constexpr bool IsEvaluable(uint8_t kind) {
    return kind != KIND_INVALID && kind < KIND_COUNT && !IsCaseKind(kind) && kind != NODE_MASK &&
           kind != NODE_WHEN;
}

constexpr uint32_t PoolCount(const DB_IMAGE &image, Pool pool, bool *pPresent) {
    switch (pool) {
    case Pool::Bytes: *pPresent = image.pBytes != nullptr; return image.cBytes;
    case Pool::Shorts: *pPresent = image.pShorts != nullptr; return image.cShorts;
    case Pool::Ints: *pPresent = image.pInts != nullptr; return image.cInts;
    case Pool::None: break;
    }
    *pPresent = true;
    return 0;
}

constexpr bool LeafWellFormed(const DB_IMAGE &image, const DB_NODE &node) {
    const KindInfo &info = kKindInfo[NodeKindOf(node)];
    if (info.pool == Pool::None) return true;
    bool present = false;
    const uint32_t count = PoolCount(image, info.pool, &present);
    return present && IsWithin(NodeArg(node), NodeLo(node), count);
}

// One case of a value switch (setting, masked, country, printer data).
constexpr bool ValueCaseWellFormed(const DB_IMAGE &image, const DB_NODE &c) {
    const uint8_t kind = NodeKindOf(c);
    if (kind == NODE_CASE_RANGE) {
        const uint32_t i = NodeData(c);
        if (image.pInts == nullptr || i + 1 >= image.cInts || i >= image.cInts) return false;
    } else if (kind != NODE_CASE_EQUAL && kind != NODE_CASE_DEFAULT) {
        return false;
    }
    return IsNodeIndex(image, NodeArg(c)) && IsEvaluable(NodeKindOf(image.pNodes[NodeArg(c)]));
}

constexpr bool StringCaseWellFormed(const DB_IMAGE &image, const DB_NODE &c) {
    const uint8_t kind = NodeKindOf(c);
    if (kind == NODE_CASE_STRING) {
        const uint32_t d = NodeData(c);
        if (!IsNodeIndex(image, d)) return false;
        const DB_NODE desc = image.pNodes[d];
        if (NodeKindOf(desc) != LEAF_BYTES || image.pStrings == nullptr ||
            !IsWithin(NodeArg(desc), NodeLo(desc), image.cbStrings))
            return false;
    } else if (kind != NODE_CASE_DEFAULT) {
        return false;
    }
    return IsNodeIndex(image, NodeArg(c)) && IsEvaluable(NodeKindOf(image.pNodes[NodeArg(c)]));
}

constexpr bool CasesWellFormed(const DB_IMAGE &image, uint32_t first, uint32_t count,
                               bool strings) {
    if (!IsWithin(first, count, image.cNodes)) return false;
    for (uint32_t i = first; i < first + count; ++i) {
        const DB_NODE c = image.pNodes[i];
        if (strings ? !StringCaseWellFormed(image, c) : !ValueCaseWellFormed(image, c))
            return false;
    }
    return true;
}

constexpr bool ChildrenWellFormed(const DB_IMAGE &image, uint32_t first, uint32_t count) {
    if (!IsWithin(first, count, image.cNodes)) return false;
    for (uint32_t i = first; i < first + count; ++i)
        if (!IsEvaluable(NodeKindOf(image.pNodes[i]))) return false;
    return true;
}

// The children of a NODE_IF_SETTING: when branches (with distinct values
// and evaluable children of their own) or plain nodes.
constexpr bool IfWellFormed(const DB_IMAGE &image, const DB_NODE &node) {
    const uint32_t first = NodeArg(node);
    const uint32_t count = NodeLo(node);
    if (!IsWithin(first, count, image.cNodes)) return false;
    for (uint32_t i = first; i < first + count; ++i) {
        const DB_NODE child = image.pNodes[i];
        if (NodeKindOf(child) != NODE_WHEN) {
            if (!IsEvaluable(NodeKindOf(child))) return false;
            continue;
        }
        if (!ChildrenWellFormed(image, NodeArg(child), NodeLo(child))) return false;
        for (uint32_t j = first; j < i; ++j) {
            const DB_NODE other = image.pNodes[j];
            if (NodeKindOf(other) == NODE_WHEN && NodeHi(other) == NodeHi(child)) return false;
        }
    }
    return true;
}

// Every node as it stands; what may reach it is checked by the callers
// (IsEvaluable at every position that evaluates a node).
constexpr bool NodeWellFormed(const DB_IMAGE &image, const DB_NODE &node) {
    const uint8_t kind = NodeKindOf(node);
    if (kind == KIND_INVALID || kind >= KIND_COUNT) return false;
    if (IsLeafKind(kind)) return LeafWellFormed(image, node);
    switch (kind) {
    case NODE_SEQUENCE: return ChildrenWellFormed(image, NodeArg(node), NodeLo(node));
    case NODE_IF_SETTING: return IfWellFormed(image, node);
    case NODE_SWITCH_SETTING:
    case NODE_SWITCH_COUNTRY:
    case NODE_SWITCH_PRINTER_DATA:
        return CasesWellFormed(image, NodeArg(node), NodeLo(node), false);
    case NODE_SWITCH_MASKED: {
        if (!IsNodeIndex(image, NodeArg(node))) return false;
        const DB_NODE mask = image.pNodes[NodeArg(node)];
        return NodeKindOf(mask) == NODE_MASK &&
               CasesWellFormed(image, NodeArg(mask), NodeLo(node), false);
    }
    case NODE_SWITCH_STRING: return CasesWellFormed(image, NodeArg(node), NodeLo(node), true);
    default: return true; // cases, masks, when branches: checked where they stand
    }
}

// The nodes a node leads on to when evaluated, one at a time.
template <typename Visit>
constexpr bool ForEachSuccessor(const DB_IMAGE &image, uint32_t index, Visit visit) {
    const DB_NODE node = image.pNodes[index];
    switch (NodeKindOf(node)) {
    case NODE_SEQUENCE:
    case NODE_WHEN:
        for (uint32_t i = 0; i < NodeLo(node); ++i)
            if (!visit(NodeArg(node) + i)) return false;
        return true;
    case NODE_IF_SETTING:
        for (uint32_t i = 0; i < NodeLo(node); ++i)
            if (!visit(NodeArg(node) + i)) return false;
        return true;
    case NODE_SWITCH_MASKED: {
        const DB_NODE mask = image.pNodes[NodeArg(node)];
        for (uint32_t i = 0; i < NodeLo(node); ++i)
            if (!visit(NodeArg(image.pNodes[NodeArg(mask) + i]))) return false;
        return true;
    }
    case NODE_SWITCH_SETTING:
    case NODE_SWITCH_COUNTRY:
    case NODE_SWITCH_PRINTER_DATA:
    case NODE_SWITCH_STRING:
        for (uint32_t i = 0; i < NodeLo(node); ++i)
            if (!visit(NodeArg(image.pNodes[NodeArg(node) + i]))) return false;
        return true;
    default: return true;
    }
}

// The longest path from any node, in nodes, found by a depth-first walk with
// an explicit stack (no recursion, so the proof's own cost is linear). 0 on
// a cycle or a path longer than the limit.
template <uint32_t N> constexpr uint32_t LongestPath(const DB_IMAGE &image) {
    // 0 unvisited, 1 on the stack, 2 done.
    std::array<uint8_t, N> state{};
    std::array<uint32_t, N> longest{};
    uint32_t most = 0;
    std::array<uint32_t, N> stack{};
    for (uint32_t root = 0; root < N; ++root) {
        if (state[root] != 0) continue;
        uint32_t sp = 0;
        stack[sp++] = root;
        state[root] = 1;
        while (sp > 0) {
            const uint32_t at = stack[sp - 1];
            // Push the first successor not yet done; on a grey one, a cycle.
            bool pushed = false;
            bool cycle = false;
            ForEachSuccessor(image, at, [&](uint32_t next) {
                if (state[next] == 2) return true;
                if (state[next] == 1) {
                    cycle = true;
                    return false;
                }
                state[next] = 1;
                stack[sp++] = next;
                pushed = true;
                return false;
            });
            if (cycle) return 0;
            if (pushed) continue;
            uint32_t deepest = 0;
            ForEachSuccessor(image, at, [&](uint32_t next) {
                if (longest[next] > deepest) deepest = longest[next];
                return true;
            });
            longest[at] = deepest + 1;
            if (longest[at] > kMaxVerifiedDepth) return 0;
            if (longest[at] > most) most = longest[at];
            state[at] = 2;
            --sp;
        }
    }
    return most;
}

template <uint32_t N> constexpr bool PathsBounded(const DB_IMAGE &image) {
    return LongestPath<N>(image) != 0;
}

} // namespace verify

// The item-name map: every group's entries in bounds, and the item ids of
// a group unique, so that any search order finds the first equal entry.
constexpr bool MapWellFormed(const DB_IMAGE &image) {
    if (image.cMapGroups == 0) return true;
    if (image.pMapSettingIds == nullptr || image.pMapCounts == nullptr ||
        image.pMapStarts == nullptr || image.pMapItemIds == nullptr || image.pMapNameIds == nullptr)
        return false;
    for (uint32_t g = 0; g < image.cMapGroups; ++g) {
        const uint32_t start = image.pMapStarts[g];
        const uint32_t count = image.pMapCounts[g];
        if (!IsWithin(start, count, image.cMapItems)) return false;
        for (uint32_t i = start; i < start + count; ++i)
            for (uint32_t j = start; j < i; ++j)
                if (image.pMapItemIds[i] == image.pMapItemIds[j]) return false;
    }
    return true;
}

// The whole proof.
template <uint32_t N> constexpr bool ImageWellFormed(const DB_IMAGE &image) {
    if (image.pNodes == nullptr || image.cNodes != N || N == 0) return false;
    if (image.pKeys == nullptr || image.pKeyNodes == nullptr || image.cKeys == 0) return false;
    if (!image.fKeysAscending || !KeysStrictlyAscending(image.pKeys, image.cKeys)) return false;
    for (uint32_t i = 0; i < image.cKeys; ++i)
        if (!IsNodeIndex(image, image.pKeyNodes[i]) ||
            !verify::IsEvaluable(NodeKindOf(image.pNodes[image.pKeyNodes[i]])))
            return false;
    for (uint32_t i = 0; i < N; ++i)
        if (!verify::NodeWellFormed(image, image.pNodes[i])) return false;
    return MapWellFormed(image) && verify::PathsBounded<N>(image);
}

// Nodes whose walk reads more than the context: a printer-data or country
// switch, or a node leading to one (found by passes until nothing changes;
// as many as the deepest such chain).
template <uint32_t N> constexpr std::array<uint8_t, N> ReadsEnvironment(const DB_IMAGE &image) {
    std::array<uint8_t, N> env{};
    for (uint32_t i = 0; i < N; ++i) {
        const uint8_t kind = NodeKindOf(image.pNodes[i]);
        env[i] = kind == NODE_SWITCH_PRINTER_DATA || kind == NODE_SWITCH_COUNTRY ? 1 : 0;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < N; ++i) {
            if (env[i] != 0) continue;
            bool reaches = false;
            verify::ForEachSuccessor(image, i, [&](uint32_t next) {
                reaches = env[next] != 0;
                return !reaches;
            });
            if (reaches) {
                env[i] = 1;
                changed = true;
            }
        }
    }
    return env;
}

// --- side tables of the fast path --------------------------------------

// The key index: for each block of 4096 keys (the high four bits), the span
// of keys from the lowest to the highest entered one, and a byte per key of
// the span giving the key-table entry plus one (0: not entered). A dense
// table of every key would take 64 KiB; the spans take a few hundred bytes.
struct KeySpan {
    uint16_t base;   // lowest key of the block's span
    uint16_t count;  // keys in the span
    uint16_t offset; // the span's first byte in the slot table
};
inline constexpr uint32_t kKeyBlocks = 16;
inline constexpr uint32_t kKeyBlockShift = 12;

constexpr std::array<KeySpan, kKeyBlocks> KeySpans(const DB_IMAGE &image) {
    std::array<KeySpan, kKeyBlocks> spans{};
    uint32_t offset = 0;
    for (uint32_t b = 0; b < kKeyBlocks; ++b) {
        uint32_t low = 0x10000;
        uint32_t high = 0;
        for (uint32_t i = 0; i < image.cKeys; ++i) {
            const auto key = static_cast<uint16_t>(image.pKeys[i]);
            if ((key >> kKeyBlockShift) != b) continue;
            if (key < low) low = key;
            if (key > high) high = key;
        }
        if (low > high) {
            spans[b] = KeySpan{0, 0, static_cast<uint16_t>(offset)};
            continue;
        }
        spans[b] = KeySpan{static_cast<uint16_t>(low), static_cast<uint16_t>(high - low + 1),
                           static_cast<uint16_t>(offset)};
        offset += high - low + 1;
    }
    return spans;
}

constexpr uint32_t KeySlotCount(const DB_IMAGE &image) {
    const std::array<KeySpan, kKeyBlocks> spans = KeySpans(image);
    return uint32_t{spans[kKeyBlocks - 1].offset} + spans[kKeyBlocks - 1].count;
}

template <uint32_t S> constexpr std::array<uint8_t, S> KeySlots(const DB_IMAGE &image) {
    const std::array<KeySpan, kKeyBlocks> spans = KeySpans(image);
    std::array<uint8_t, S> slots{};
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        const auto key = static_cast<uint16_t>(image.pKeys[i]);
        const KeySpan &span = spans[key >> kKeyBlockShift];
        slots[span.offset + (key - span.base)] = static_cast<uint8_t>(i + 1);
    }
    return slots;
}

// Keys whose tree reads nothing but the context: a bit per key-table entry.
// Two such keys sharing a tree may be found by one walk, in any order.
template <uint32_t N, uint32_t K>
constexpr std::array<uint8_t, (K + 7) / 8> PureKeys(const DB_IMAGE &image) {
    const std::array<uint8_t, N> env = ReadsEnvironment<N>(image);
    std::array<uint8_t, (K + 7) / 8> bits{};
    for (uint32_t i = 0; i < K; ++i)
        if (env[image.pKeyNodes[i]] == 0)
            bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | (1u << (i % 8)));
    return bits;
}

// Nodes searched by halving: a bit per node, set for a value switch whose
// cases are kHalvingMinCases or more equality cases with strictly ascending
// values, optionally followed by one default case. The first equal case is
// then the only one, and halving finds it.
constexpr bool CasesAscending(const DB_IMAGE &image, uint32_t first, uint32_t count) {
    uint32_t equal = count;
    if (count > 0 && NodeKindOf(image.pNodes[first + count - 1]) == NODE_CASE_DEFAULT) --equal;
    if (equal < kHalvingMinCases) return false;
    for (uint32_t i = 0; i < equal; ++i) {
        const DB_NODE c = image.pNodes[first + i];
        if (NodeKindOf(c) != NODE_CASE_EQUAL) return false;
        if (i > 0 && static_cast<int32_t>(NodeData(image.pNodes[first + i - 1])) >=
                         static_cast<int32_t>(NodeData(c)))
            return false;
    }
    return true;
}

constexpr bool SwitchHalvable(const DB_IMAGE &image, const DB_NODE &node) {
    switch (NodeKindOf(node)) {
    case NODE_SWITCH_SETTING:
    case NODE_SWITCH_COUNTRY: return CasesAscending(image, NodeArg(node), NodeLo(node));
    case NODE_SWITCH_MASKED:
        return CasesAscending(image, NodeArg(image.pNodes[NodeArg(node)]), NodeLo(node));
    default: return false;
    }
}

// A condition node whose children are all when branches, kHalvingMinCases
// or more: its branches are found by halving over a sorted index of their
// values (distinct, by the proof), and once one has matched nothing else
// can.
constexpr bool WhenIndexed(const DB_NODE &node, const DB_IMAGE &image) {
    if (NodeKindOf(node) != NODE_IF_SETTING || NodeLo(node) < kHalvingMinCases) return false;
    for (uint32_t i = 0; i < NodeLo(node); ++i)
        if (NodeKindOf(image.pNodes[NodeArg(node) + i]) != NODE_WHEN) return false;
    return true;
}

// One indexed condition node: its branches' entries in the when index.
struct WhenIndexRow {
    uint32_t node;
    uint16_t first; // first entry in the when index
    uint16_t count;
};
// One branch: its value and its position among the node's children.
struct WhenIndexEntry {
    uint16_t value;
    uint16_t child;
};

constexpr uint32_t WhenIndexedCount(const DB_IMAGE &image) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < image.cNodes; ++i)
        n += WhenIndexed(image.pNodes[i], image) ? 1 : 0;
    return n;
}

constexpr uint32_t WhenEntryCount(const DB_IMAGE &image) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < image.cNodes; ++i)
        if (WhenIndexed(image.pNodes[i], image)) n += NodeLo(image.pNodes[i]);
    return n;
}

template <uint32_t M> constexpr std::array<WhenIndexRow, M> WhenIndexRows(const DB_IMAGE &image) {
    std::array<WhenIndexRow, M> rows{};
    uint32_t r = 0;
    uint32_t first = 0;
    for (uint32_t i = 0; i < image.cNodes; ++i) {
        const DB_NODE node = image.pNodes[i];
        if (!WhenIndexed(node, image)) continue;
        rows[r++] =
            WhenIndexRow{i, static_cast<uint16_t>(first), static_cast<uint16_t>(NodeLo(node))};
        first += NodeLo(node);
    }
    return rows;
}

// Each row's entries sorted by value (insertion sort: a few dozen entries).
template <uint32_t E>
constexpr std::array<WhenIndexEntry, E> WhenIndexEntries(const DB_IMAGE &image) {
    std::array<WhenIndexEntry, E> entries{};
    uint32_t at = 0;
    for (uint32_t i = 0; i < image.cNodes; ++i) {
        const DB_NODE node = image.pNodes[i];
        if (!WhenIndexed(node, image)) continue;
        const uint32_t first = at;
        for (uint32_t c = 0; c < NodeLo(node); ++c) {
            const WhenIndexEntry e{static_cast<uint16_t>(NodeHi(image.pNodes[NodeArg(node) + c])),
                                   static_cast<uint16_t>(c)};
            uint32_t j = at++;
            while (j > first && entries[j - 1].value > e.value) {
                entries[j] = entries[j - 1];
                --j;
            }
            entries[j] = e;
        }
    }
    return entries;
}

template <uint32_t N>
constexpr std::array<uint8_t, (N + 7) / 8> HalvingBits(const DB_IMAGE &image) {
    std::array<uint8_t, (N + 7) / 8> bits{};
    for (uint32_t i = 0; i < N; ++i)
        if (SwitchHalvable(image, image.pNodes[i]) || WhenIndexed(image.pNodes[i], image))
            bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | (1u << (i % 8)));
    return bits;
}

} // namespace qdb

#endif // QDB_ENGINE_VERIFIED_IMAGE_H
