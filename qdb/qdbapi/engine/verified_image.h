// verified_image.h - the proof, made while compiling, that a constant image
// is well formed, and the side tables of its fast path (key index, switches
// searched by halving). Only the built-in image is ever proved: its source
// instantiates the fast path on its own constexpr directory (see
// verified_walk.h), so an image crafted, loaded or fuzzed at run time can
// never take it.
//
// The proof is the image verifier's pass (image_verifier.h) run in a
// constant expression: everything it checks, the proved walk need not
// check per read. The fast path further relies on the key table being
// flagged ascending, and its frame stack holds the longest path found, at
// most kMaxVerifiedDepth.
#ifndef QDB_ENGINE_VERIFIED_IMAGE_H
#define QDB_ENGINE_VERIFIED_IMAGE_H

#include "engine/db_image.h"
#include "engine/image_checks.h"
#include "engine/image_verifier.h"
#include "engine/node_successors.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qdb {

// The longest path the fast walker's frame stack holds.
inline constexpr uint32_t kMaxVerifiedDepth = 64;
// Switches with at least this many ascending equality cases are searched by
// halving; below it the scan is as fast.
inline constexpr uint32_t kHalvingMinCases = 8;

// The verifier's verdict on an image of N nodes, reached while compiling.
template <uint32_t N> constexpr ImageVerdict VerdictOf(const DB_IMAGE &image) {
    if (image.cNodes != N) return ImageVerdict{false, 1, 0, 0};
    std::array<VerifyNode, N> nodes{};
    return VerifyImage(image, nodes.data(), [](const ImageFinding &) { return false; });
}

// What the fast path relies on beyond the verifier: a node table, keys,
// the key table flagged as ascending, so that the lookup halves it, and no
// path longer than its frame stack.
constexpr bool FastPathShape(const DB_IMAGE &image) {
    return image.pNodes != nullptr && image.cNodes > 0 && image.pKeys != nullptr &&
           image.pKeyNodes != nullptr && image.cKeys > 0 && image.fKeysAscending &&
           KeysStrictlyAscending(image.pKeys, image.cKeys);
}

// The whole proof.
template <uint32_t N> constexpr bool ImageWellFormed(const DB_IMAGE &image) {
    if (!FastPathShape(image)) return false;
    const ImageVerdict verdict = VerdictOf<N>(image);
    return verdict.fOk && verdict.longestPath <= kMaxVerifiedDepth;
}

// Does the tree of `key` reach a node of kind `kind`? A key absent from the
// key table reaches nothing.
template <uint32_t N>
constexpr bool KeyTreeReaches(const DB_IMAGE &image, uint16_t key, uint8_t kind) {
    std::array<uint8_t, N> seen{};
    std::array<uint32_t, N> todo{};
    uint32_t n = 0;
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        const uint32_t root = image.pKeyNodes[i];
        if (static_cast<uint16_t>(image.pKeys[i]) != key || root >= N || seen[root] != 0) continue;
        seen[root] = 1;
        todo[n++] = root;
    }
    while (n > 0) {
        const DB_NODE node = image.pNodes[todo[--n]];
        if (NodeKindOf(node) == kind) return true;
        const SuccessorRun run = NodeSuccessors(image, node);
        for (uint32_t s = 0; s < run.count; ++s) {
            uint32_t next = 0;
            if (!SuccessorAt(image, run, s, &next) || next >= N || seen[next] != 0) continue;
            seen[next] = 1;
            todo[n++] = next;
        }
    }
    return false;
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
