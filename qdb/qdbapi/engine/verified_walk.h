// verified_walk.h - the proved policy of the tree walk (tree_walk.h) and
// the built-in image's lookup on it. builtin/builtin_image.cpp instantiates
// it on the built-in constexpr image alone: the proof is a static_assert of
// fast::Tables, and the walk then reads that image's arrays without the
// per-read checks the proof covers, with the proof's side tables:
//   - a frame stack of the proved depth (the image's longest path);
//   - value switches with ascending equality cases searched by halving;
//   - condition nodes of when branches alone found through a sorted index,
//     and in any condition node no when branch compared after a match (the
//     proof has their values distinct).
#ifndef QDB_ENGINE_VERIFIED_WALK_H
#define QDB_ENGINE_VERIFIED_WALK_H

#include "engine/context_access.h"
#include "engine/engine.h"
#include "engine/stored_value.h"
#include "engine/tree_walk.h"
#include "engine/verified_image.h"

#include <cstring>

namespace qdb {

// The entry points of the built-in image's fast path (defined with the
// image, in builtin/builtin_image.cpp).
[[nodiscard]] QDB_RESULT BuiltinFindKeyNode(uint32_t key, uint32_t *pNodeIndex);
[[nodiscard]] QDB_RESULT BuiltinLookupKey(uint32_t key, const QDB_CONTEXT *ctx, DB_NODE *pLeaf);
[[nodiscard]] QDB_RESULT BuiltinEvaluateAt(uint32_t key, const QDB_CONTEXT *ctx, uint32_t index,
                                           DB_NODE *pLeaf);
[[nodiscard]] QDB_RESULT BuiltinLookupAndFetch(uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                               void *pBuf, uint32_t *pcbNeeded);
// Bytes of the side tables the fast path adds to the image.
[[nodiscard]] uint32_t BuiltinFastPathBytes();

namespace fast {

template <const DB_IMAGE &Image> struct Tables {
    static constexpr uint32_t kNodes = Image.cNodes;
    static constexpr ImageVerdict kVerdict = VerdictOf<kNodes>(Image);
    static_assert(FastPathShape(Image) && kVerdict.fOk && kVerdict.longestPath <= kMaxVerifiedDepth,
                  "the built-in image is not well formed: the fast path cannot be proved");
    static_assert(Image.cKeys < 255, "the key index holds a key-table entry in a byte");
    // A printer-data switch asks the value-names tree for the item's name
    // by a walk of its own: that tree must not ask again.
    static_assert(!KeyTreeReaches<kNodes>(Image, kValueNamesKey, NODE_SWITCH_PRINTER_DATA),
                  "the value-names tree holds a printer-data switch");
    // The frame stack holds the longest path the proof found, no more.
    static constexpr uint32_t kDepth = kVerdict.longestPath;
    static constexpr std::array<KeySpan, kKeyBlocks> kSpans = KeySpans(Image);
    static constexpr uint32_t kSlotCount = KeySlotCount(Image);
    static constexpr std::array<uint8_t, kSlotCount> kSlots = KeySlots<kSlotCount>(Image);
    static constexpr std::array<uint8_t, (kNodes + 7) / 8> kHalving = HalvingBits<kNodes>(Image);
    static constexpr uint32_t kWhenRowCount = WhenIndexedCount(Image);
    static constexpr uint32_t kWhenEntryCount = WhenEntryCount(Image);
    static constexpr std::array<WhenIndexRow, kWhenRowCount> kWhenRows =
        WhenIndexRows<kWhenRowCount>(Image);
    static constexpr std::array<WhenIndexEntry, kWhenEntryCount> kWhenEntries =
        WhenIndexEntries<kWhenEntryCount>(Image);
    static constexpr uint32_t kBytes = static_cast<uint32_t>(
        sizeof kSpans + sizeof kSlots + sizeof kHalving + kWhenRowCount * sizeof(WhenIndexRow) +
        kWhenEntryCount * sizeof(WhenIndexEntry));
};

template <const DB_IMAGE &Image> inline QDB_RESULT FindKey(uint32_t key, uint32_t *pNodeIndex) {
    using T = Tables<Image>;
    const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
    const KeySpan &span = T::kSpans[key16 >> kKeyBlockShift];
    const uint32_t at = uint32_t{key16} - span.base; // wraps below the span
    if (at >= span.count) return QDB_NO_KEY;
    const uint8_t slot = T::kSlots[span.offset + at];
    if (slot == 0) return QDB_NO_KEY;
    *pNodeIndex = Image.pKeyNodes[slot - 1];
    return QDB_OK;
}

// Is the node one the side tables search by halving?
template <const DB_IMAGE &Image> constexpr bool HalvingBit(uint32_t node) {
    return ((Tables<Image>::kHalving[node / 8] >> (node % 8)) & 1u) != 0;
}

// The when branch of an indexed condition node whose value equals
// `value`, or kNoTarget.
template <const DB_IMAGE &Image> inline uint32_t FindWhen(uint32_t node, int32_t value) {
    using T = Tables<Image>;
    const WhenIndexRow *pRow = T::kWhenRows.data();
    while (pRow->node != node)
        ++pRow; // the bit says the row exists
    if (value < 0 || value > 0xFFFF) return kNoTarget;
    const WhenIndexEntry *pEntries = T::kWhenEntries.data() + pRow->first;
    uint32_t lo = 0;
    uint32_t n = pRow->count;
    while (n > 1) {
        const uint32_t half = n / 2;
        if (pEntries[lo + half].value <= value) lo += half;
        n -= half;
    }
    if (pEntries[lo].value != value) return kNoTarget;
    return NodeArg(Image.pNodes[node]) + pEntries[lo].child;
}

// The check policy of the proved built-in image.
template <const DB_IMAGE &I> struct ProvedImage {
    static constexpr bool kProved = true;
    // The frame stack holds the longest path the proof found, no more.
    static constexpr uint32_t kFrames = Tables<I>::kDepth;
    [[nodiscard]] static constexpr const DB_IMAGE &Image() { return I; }
    [[nodiscard]] static bool Halves(uint32_t node, uint32_t count) {
        return count >= kHalvingMinCases && HalvingBit<I>(node);
    }
    [[nodiscard]] static bool IndexesWhens(uint32_t node) { return HalvingBit<I>(node); }
    [[nodiscard]] static uint32_t FindWhen(uint32_t node, int32_t value) {
        return fast::FindWhen<I>(node, value);
    }
};

// Walks the tree at `root` for `key16`; *pLeaf is written only with QDB_OK.
template <const DB_IMAGE &Image>
[[gnu::always_inline]] inline QDB_RESULT Walk(uint32_t key16, const QDB_CONTEXT &ctx, uint32_t root,
                                              DB_NODE *pLeaf) {
    NoTrace trace;
    return WalkTree(ProvedImage<Image>{}, key16, ctx, Image.pNodes[root], root, pLeaf, trace);
}

// Inlined into each caller: the entry points' fetch among them, where a
// call here would cost a frame on every query.
template <const DB_IMAGE &Image>
[[gnu::always_inline]] inline QDB_RESULT LookupKey(uint32_t key, const QDB_CONTEXT *ctx,
                                                   DB_NODE *pLeaf) {
    if (pLeaf == nullptr) return QDB_ERROR;
    uint32_t root = 0;
    const QDB_RESULT r = FindKey<Image>(key, &root);
    if (r != QDB_OK) return r;
    if (ctx == nullptr) return QDB_ERROR;
    // Many keys are a single leaf: answered without a walk.
    const DB_NODE top = Image.pNodes[root];
    if (IsLeafKind<ProvedImage<Image>>(NodeKindOf(top))) {
        if (NodeHi(top) != (key & 0xFFFFu)) return QDB_NOT_FOUND;
        *pLeaf = top;
        return QDB_OK;
    }
    // A leaf of its own: the caller's stays in registers on the path above.
    DB_NODE leaf{};
    const QDB_RESULT w = Walk<Image>(key & 0xFFFFu, *ctx, root, &leaf);
    if (w == QDB_OK) *pLeaf = leaf;
    return w;
}

// LookupKey and FetchLeafValue in one call: a stored leaf is sized and
// copied here, from the constant image (its pools at known addresses);
// a generated one goes to FetchLeafValue.
template <const DB_IMAGE &Image>
QDB_RESULT LookupAndFetch(uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKey<Image>(key, ctx, &leaf);
    if (r != QDB_OK) return r;
    const uint8_t kind = NodeKindOf(leaf);
    const KindInfo *pInfo = FindKindInfo(kind);
    if (pcbNeeded == nullptr || pInfo == nullptr || !pInfo->fLeaf || kind == LEAF_GENERATED)
        return FetchLeafValue(Image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
    return FetchStoredLeaf(Image, *pInfo, leaf, cbBuf, pBuf, pcbNeeded);
}

// A walk from any node index: the fast walker where the node is one a walk
// may start at, the checked one otherwise (a case or a mask, which only a
// caller's own index could name).
template <const DB_IMAGE &Image>
QDB_RESULT EvaluateAt(uint32_t key, const QDB_CONTEXT *ctx, uint32_t index, DB_NODE *pLeaf) {
    if (index >= Image.cNodes) return QDB_ERROR;
    if (!IsEvaluableKind(NodeKindOf(Image.pNodes[index])))
        return EvaluateNode(Image, key, ctx, Image.pNodes[index], pLeaf);
    if (pLeaf == nullptr || ctx == nullptr) return QDB_ERROR;
    return Walk<Image>(key & 0xFFFFu, *ctx, index, pLeaf);
}

} // namespace fast
} // namespace qdb

#endif // QDB_ENGINE_VERIFIED_WALK_H
