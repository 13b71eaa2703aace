// verified_walk.h - the fast path of an image proved well formed while
// compiling (verified_image.h). builtin/builtin_image.cpp instantiates it on
// the built-in constexpr image alone: the proof is a static_assert of
// fast::Tables, and the walker below reads that image's arrays directly. It answers exactly as the
// checked walker does (evaluate_node_impl.h), without the per-read checks the proof covers:
//   - iterative, a frame per run of children on a stack of the proved depth
//     (the image's longest path);
//   - leaves tested in place, without a dispatch;
//   - value switches with ascending equality cases searched by halving;
//   - a NODE_IF_SETTING stops comparing when branches after its match (the
//     proof has their values distinct).
// The printer-data switch, rare and slow by nature (an allocation, a
// spooler call), is handed to the checked walker.
#ifndef QDB_ENGINE_VERIFIED_WALK_H
#define QDB_ENGINE_VERIFIED_WALK_H

#include "engine/context_access.h"
#include "engine/engine.h"
#include "engine/stored_value.h"
#include "engine/verified_image.h"

#include <cstring>

namespace qdb {

// The entry points of the built-in image's fast path (defined with the
// image, in builtin/builtin_image.cpp).
[[nodiscard]] QDB_RESULT BuiltinFindKeyNode(uint32_t key, uint32_t *pNodeIndex);
[[nodiscard]] QDB_RESULT BuiltinLookupKey(uint32_t key, const QDB_CONTEXT *ctx, DB_NODE *pLeaf);
[[nodiscard]] bool BuiltinLookupKeyPair(uint32_t key0, uint32_t key1, const QDB_CONTEXT *ctx,
                                        DB_NODE *pLeaves, QDB_RESULT *pResults);
[[nodiscard]] bool BuiltinLookupItemKeys(const uint32_t *pKeys, uint32_t cKeys,
                                         QDB_CONTEXT *pScratch, uint32_t setting, uint32_t count,
                                         const ItemVisitor &visit, QDB_RESULT *pResult);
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
    static constexpr std::array<uint8_t, (Image.cKeys + 7) / 8> kPure =
        PureKeys<kNodes, Image.cKeys>(Image);
    static constexpr uint32_t kBytes = static_cast<uint32_t>(
        sizeof kPure + sizeof kSpans + sizeof kSlots + sizeof kHalving +
        kWhenRowCount * sizeof(WhenIndexRow) + kWhenEntryCount * sizeof(WhenIndexEntry));
};

// The key-table entry of a key, or kNoEntry.
inline constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
template <const DB_IMAGE &Image> inline uint32_t FindKeyEntry(uint32_t key) {
    using T = Tables<Image>;
    const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
    const KeySpan &span = T::kSpans[key16 >> kKeyBlockShift];
    const uint32_t at = uint32_t{key16} - span.base; // wraps below the span
    if (at >= span.count) return kNoEntry;
    const uint8_t slot = T::kSlots[span.offset + at];
    return slot == 0 ? kNoEntry : uint32_t{slot} - 1;
}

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

// The leaf kinds as a bit mask: a leaf is told without a table read.
constexpr uint32_t LeafKindMask() {
    static_assert(KIND_COUNT <= 32);
    uint32_t mask = 0;
    for (uint32_t k = 0; k < KIND_COUNT; ++k)
        if (kKindInfo[k].fLeaf) mask |= 1u << k;
    return mask;
}
inline constexpr uint32_t kLeafKinds = LeafKindMask();

constexpr bool IsLeaf(const DB_NODE &node) {
    return ((kLeafKinds >> NodeKindOf(node)) & 1u) != 0;
}

// Is the node one the side tables search by halving?
template <const DB_IMAGE &Image> constexpr bool HalvingBit(uint32_t node) {
    return ((Tables<Image>::kHalving[node / 8] >> (node % 8)) & 1u) != 0;
}

// The target of the first case matching `value`, or kNoTarget.
inline constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

template <const DB_IMAGE &Image>
inline uint32_t ScanCases(uint32_t first, uint32_t count, int32_t value) {
    const DB_NODE *pCases = Image.pNodes + first;
    for (uint32_t i = 0; i < count; ++i) {
        const DB_NODE c = pCases[i];
        switch (NodeKindOf(c)) {
        case NODE_CASE_EQUAL:
            if (value == static_cast<int32_t>(NodeData(c))) return NodeArg(c);
            break;
        case NODE_CASE_RANGE: {
            const uint32_t r = NodeData(c);
            if (Image.pInts[r] <= value && value <= Image.pInts[r + 1]) return NodeArg(c);
            break;
        }
        default: return NodeArg(c); // the default case
        }
    }
    return kNoTarget;
}

// Halving over proved ascending equality cases, then the trailing default.
template <const DB_IMAGE &Image>
inline uint32_t HalveCases(uint32_t first, uint32_t count, int32_t value) {
    const DB_NODE *pCases = Image.pNodes + first;
    const bool fDefault = NodeKindOf(pCases[count - 1]) == NODE_CASE_DEFAULT;
    uint32_t lo = 0;
    uint32_t n = fDefault ? count - 1 : count;
    while (n > 1) {
        const uint32_t half = n / 2;
        if (static_cast<int32_t>(NodeData(pCases[lo + half])) <= value) lo += half;
        n -= half;
    }
    if (static_cast<int32_t>(NodeData(pCases[lo])) == value) return NodeArg(pCases[lo]);
    return fDefault ? NodeArg(pCases[count - 1]) : kNoTarget;
}

template <const DB_IMAGE &Image>
inline uint32_t FindCase(uint32_t node, uint32_t first, uint32_t count, int32_t value) {
    if (count >= kHalvingMinCases && HalvingBit<Image>(node))
        return HalveCases<Image>(first, count, value);
    return ScanCases<Image>(first, count, value);
}

// The child of an indexed condition node whose when value equals `value`,
// or kNoTarget.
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

// The string switch: the first default, or the first string case equal to
// the context string (which must exist once a string case is reached).
template <const DB_IMAGE &Image>
inline QDB_RESULT FindStringCase(const QDB_CONTEXT &ctx, const DB_NODE &node, uint32_t *pTarget) {
    const DB_NODE *pCases = Image.pNodes + NodeArg(node);
    const uint32_t stringIndex = NodeHi(node);
    const char *pszText = nullptr;
    size_t cbText = 0;
    for (uint32_t i = 0; i < NodeLo(node); ++i) {
        const DB_NODE c = pCases[i];
        if (NodeKindOf(c) == NODE_CASE_DEFAULT) {
            *pTarget = NodeArg(c);
            return QDB_OK;
        }
        if (pszText == nullptr) {
            if (!HasString(ctx, stringIndex)) return QDB_BAD_STRING;
            pszText = StringAt(ctx, stringIndex);
            cbText = std::strlen(pszText);
        }
        const DB_NODE desc = Image.pNodes[NodeData(c)];
        if (cbText == NodeLo(desc) &&
            std::memcmp(pszText, Image.pStrings + NodeArg(desc), NodeLo(desc)) == 0) {
            *pTarget = NodeArg(c);
            return QDB_OK;
        }
    }
    *pTarget = kNoTarget;
    return QDB_OK;
}

// A run of children being tried: a sequence's or a when branch's children,
// or an if's children (then the setting is read at the first when branch,
// and after a match no other when branch can match).
struct Frame {
    uint32_t next;
    uint32_t end;
    int32_t value;
    uint16_t setting;
    uint8_t fIf;
    uint8_t state; // if: 0 setting not read, 1 read, 2 a branch matched
};

// What a walk looks for: one key, or two keys sharing a tree that reads
// nothing but the context. Each key gets what a walk for it alone gives:
// its first leaf, or the first other answer met before that leaf.
struct OneKey {
    uint32_t key16;
    DB_NODE *pLeaf; // written only with QDB_OK
};
struct TwoKeys {
    uint16_t keys[2];
    DB_NODE leaves[2];
    QDB_RESULT results[2];
    uint32_t pending; // a bit per key not yet answered
};

// A leaf met: true when nothing is left to look for.
inline bool TakeLeaf(OneKey &want, const DB_NODE &leaf) {
    if (NodeHi(leaf) != want.key16) return false;
    *want.pLeaf = leaf;
    return true;
}
inline bool TakeLeaf(TwoKeys &want, const DB_NODE &leaf) {
    for (uint32_t k = 0; k < 2; ++k) {
        if ((want.pending & (1u << k)) == 0 || NodeHi(leaf) != want.keys[k]) continue;
        want.leaves[k] = leaf;
        want.results[k] = QDB_OK;
        want.pending &= ~(1u << k);
    }
    return want.pending == 0;
}

// An answer other than a leaf ends the walk for every key still looked for.
inline QDB_RESULT Settle(OneKey & /*want*/, QDB_RESULT r) {
    return r;
}
inline QDB_RESULT Settle(TwoKeys &want, QDB_RESULT r) {
    for (uint32_t k = 0; k < 2; ++k)
        if ((want.pending & (1u << k)) != 0) want.results[k] = r;
    want.pending = 0;
    return r;
}

// The printer-data switch, on the checked walker; true when the walk ends.
template <const DB_IMAGE &Image>
bool PrinterDataSwitch(OneKey &want, const QDB_CONTEXT &ctx, const DB_NODE &node,
                       QDB_RESULT *pResult) {
    *pResult = EvaluateNode(Image, want.key16, &ctx, node, want.pLeaf);
    return *pResult != QDB_NOT_FOUND;
}
template <const DB_IMAGE &Image>
bool PrinterDataSwitch(TwoKeys &want, const QDB_CONTEXT &ctx, const DB_NODE &node,
                       QDB_RESULT *pResult) {
    for (uint32_t k = 0; k < 2; ++k) {
        if ((want.pending & (1u << k)) == 0) continue;
        DB_NODE leaf{};
        const QDB_RESULT r = EvaluateNode(Image, want.keys[k], &ctx, node, &leaf);
        if (r == QDB_NOT_FOUND) continue;
        want.results[k] = r;
        if (r == QDB_OK) want.leaves[k] = leaf;
        want.pending &= ~(1u << k);
    }
    *pResult = QDB_OK;
    return want.pending == 0;
}

// Where a walk stood just before it first read one setting: everything a
// walk of the same tree under a context that differs in that setting alone
// does up to there is the same, so such a walk may start here.
template <uint32_t Depth> struct WalkPoint {
    Frame frames[Depth];
    TwoKeys want;
    uint32_t sp;
    uint32_t at;
    uint32_t setting; // the setting watched
    bool fInRun;      // start in the run loop rather than at node `at`
    bool fTaken;      // the walk did read the setting (the point is set)
};

// How a walk starts and what it keeps: from the root, or from the root
// keeping the point before the first read of the watched setting, or from
// such a point.
enum class WalkMode : uint8_t { Plain, Watch, Resume };

// Walks the tree at `root` for what `want` looks for.
template <const DB_IMAGE &Image, typename Want, WalkMode Mode = WalkMode::Plain>
QDB_RESULT WalkFor(Want &want, const QDB_CONTEXT &ctx, uint32_t root,
                   WalkPoint<Tables<Image>::kDepth> *pPoint = nullptr) {
    const DB_NODE *const pNodes = Image.pNodes;
    // The context does not change during the walk: its settings are read
    // through locals.
    const int32_t *const pValues = ctx.pValues;
    const uint32_t cValues = SettingCount(ctx);
    Frame frames[Tables<Image>::kDepth];
    uint32_t sp = 0;
    uint32_t at = root;
    bool fInRun = false;
    if constexpr (Mode == WalkMode::Resume) {
        sp = pPoint->sp;
        std::memcpy(frames, pPoint->frames, sp * sizeof(Frame));
        at = pPoint->at;
        fInRun = pPoint->fInRun;
    }
    // Keeps the point before the first read of the watched setting.
    const auto watch = [&](uint32_t setting, bool fRun) {
        if constexpr (Mode == WalkMode::Watch) {
            if (pPoint->fTaken || setting != pPoint->setting) return;
            std::memcpy(pPoint->frames, frames, sp * sizeof(Frame));
            pPoint->want = want;
            pPoint->sp = sp;
            pPoint->at = at;
            pPoint->fInRun = fRun;
            pPoint->fTaken = true;
        } else {
            (void)setting;
            (void)fRun;
        }
    };
    for (;;) {
        // Evaluate node `at`; switches continue at their target.
        const DB_NODE node = pNodes[at];
        // A walk resumed in the run loop starts there.
        if (Mode != WalkMode::Resume || !fInRun) switch (NodeKindOf(node)) {
            case NODE_SEQUENCE:
                frames[sp++] = Frame{NodeArg(node), NodeArg(node) + NodeLo(node), 0, 0, 0, 0};
                break;
            case NODE_IF_SETTING:
                if (HalvingBit<Image>(at)) {
                    // Every child a when branch: the setting is read at the first.
                    watch(NodeHi(node), false);
                    if (NodeHi(node) >= cValues) return Settle(want, QDB_BAD_SETTING);
                    const uint32_t branch = FindWhen<Image>(at, pValues[NodeHi(node)]);
                    if (branch == kNoTarget) break;
                    const DB_NODE when = pNodes[branch];
                    frames[sp++] = Frame{NodeArg(when), NodeArg(when) + NodeLo(when), 0, 0, 0, 0};
                    break;
                }
                frames[sp++] = Frame{NodeArg(node),
                                     NodeArg(node) + NodeLo(node),
                                     0,
                                     static_cast<uint16_t>(NodeHi(node)),
                                     1,
                                     0};
                break;
            case NODE_SWITCH_SETTING: {
                watch(NodeHi(node), false);
                if (NodeHi(node) >= cValues) return Settle(want, QDB_BAD_SETTING);
                const uint32_t target =
                    FindCase<Image>(at, NodeArg(node), NodeLo(node), pValues[NodeHi(node)]);
                if (target == kNoTarget) break;
                at = target;
                continue;
            }
            case NODE_SWITCH_MASKED: {
                const DB_NODE mask = pNodes[NodeArg(node)];
                watch(NodeHi(node), false);
                if (NodeHi(node) >= cValues) return Settle(want, QDB_BAD_SETTING);
                const auto value = static_cast<int32_t>(
                    static_cast<uint32_t>(pValues[NodeHi(node)]) & NodeData(mask));
                const uint32_t target = FindCase<Image>(at, NodeArg(mask), NodeLo(node), value);
                if (target == kNoTarget) break;
                at = target;
                continue;
            }
            case NODE_SWITCH_COUNTRY: {
                int32_t value = 0;
                if (GetLocaleCountryCode(NodeHi(node), &value) != 0) return Settle(want, QDB_ERROR);
                const uint32_t target = FindCase<Image>(at, NodeArg(node), NodeLo(node), value);
                if (target == kNoTarget) break;
                at = target;
                continue;
            }
            case NODE_SWITCH_STRING: {
                uint32_t target = kNoTarget;
                const QDB_RESULT r = FindStringCase<Image>(ctx, node, &target);
                if (r != QDB_OK) return Settle(want, r);
                if (target == kNoTarget) break;
                at = target;
                continue;
            }
            case NODE_SWITCH_PRINTER_DATA: {
                QDB_RESULT r = QDB_OK;
                if (PrinterDataSwitch<Image>(want, ctx, node, &r)) return r;
                break;
            }
            default: // a leaf: the proof leaves no other kind here
                if (TakeLeaf(want, node)) return QDB_OK;
                break;
            }

        // The node held nothing for the key: go on with the innermost run
        // that has children left, testing leaves in place.
        fInRun = false;
        for (;;) {
            if (sp == 0) return Settle(want, QDB_NOT_FOUND);
            Frame &f = frames[sp - 1];
            if (f.next == f.end) {
                --sp;
                continue;
            }
            const uint32_t i = f.next;
            const DB_NODE child = pNodes[i];
            if (f.fIf != 0 && NodeKindOf(child) == NODE_WHEN && f.state == 0)
                watch(f.setting, true);
            f.next = i + 1;
            if (f.fIf != 0 && NodeKindOf(child) == NODE_WHEN) {
                if (f.state == 2) continue;
                if (f.state == 0) {
                    if (f.setting >= cValues) return Settle(want, QDB_BAD_SETTING);
                    f.value = pValues[f.setting];
                    f.state = 1;
                }
                if (f.value != static_cast<int32_t>(NodeHi(child))) continue;
                f.state = 2;
                frames[sp++] = Frame{NodeArg(child), NodeArg(child) + NodeLo(child), 0, 0, 0, 0};
                continue;
            }
            if (IsLeaf(child)) {
                if (TakeLeaf(want, child)) return QDB_OK;
                continue;
            }
            at = i;
            break;
        }
    }
}

// Walks the tree at `root` for `key16`; *pLeaf is written only with QDB_OK.
template <const DB_IMAGE &Image>
QDB_RESULT Walk(uint32_t key16, const QDB_CONTEXT &ctx, uint32_t root, DB_NODE *pLeaf) {
    OneKey want{key16, pLeaf};
    return WalkFor<Image>(want, ctx, root);
}

// Two keys by one walk, where both have one tree and it reads nothing but
// the context; false (nothing done) otherwise.
template <const DB_IMAGE &Image>
bool LookupKeyPair(uint32_t key0, uint32_t key1, const QDB_CONTEXT *ctx, DB_NODE *pLeaves,
                   QDB_RESULT *pResults) {
    using T = Tables<Image>;
    const uint32_t e0 = FindKeyEntry<Image>(key0);
    const uint32_t e1 = FindKeyEntry<Image>(key1);
    if (ctx == nullptr || pLeaves == nullptr || pResults == nullptr || e0 == kNoEntry ||
        e1 == kNoEntry)
        return false;
    const uint32_t root = Image.pKeyNodes[e0];
    if (Image.pKeyNodes[e1] != root || ((T::kPure[e0 / 8] >> (e0 % 8)) & 1u) == 0) return false;
    TwoKeys want{{static_cast<uint16_t>(key0 & 0xFFFFu), static_cast<uint16_t>(key1 & 0xFFFFu)},
                 {},
                 {QDB_NOT_FOUND, QDB_NOT_FOUND},
                 3};
    (void)WalkFor<Image>(want, *ctx, root);
    for (uint32_t k = 0; k < 2; ++k) {
        pResults[k] = want.results[k];
        if (want.results[k] == QDB_OK) pLeaves[k] = want.leaves[k];
    }
    return true;
}

// The keys of every item of a list, one item after the other, where the
// keys (one or two) have one tree that reads nothing but the context: each
// item's walk starts where the first one first read the item's setting (the
// walk up to there is the same for every item); false (nothing done)
// otherwise.
template <const DB_IMAGE &Image>
bool LookupItemKeys(const uint32_t *pKeys, uint32_t cKeys, QDB_CONTEXT *pScratch, uint32_t setting,
                    uint32_t count, const ItemVisitor &visit, QDB_RESULT *pResult) {
    using T = Tables<Image>;
    if (pScratch == nullptr || pResult == nullptr || cKeys == 0 || cKeys > 2 ||
        setting >= SettingCount(*pScratch))
        return false;
    const uint32_t e0 = FindKeyEntry<Image>(pKeys[0]);
    if (e0 == kNoEntry || ((T::kPure[e0 / 8] >> (e0 % 8)) & 1u) == 0) return false;
    const uint32_t root = Image.pKeyNodes[e0];
    if (cKeys == 2) {
        const uint32_t e1 = FindKeyEntry<Image>(pKeys[1]);
        if (e1 == kNoEntry || Image.pKeyNodes[e1] != root) return false;
    }
    int32_t *pSettings = ScratchSettings(pScratch);
    const TwoKeys start{{static_cast<uint16_t>(pKeys[0] & 0xFFFFu),
                         static_cast<uint16_t>(pKeys[cKeys - 1] & 0xFFFFu)},
                        {},
                        {QDB_NOT_FOUND, QDB_NOT_FOUND},
                        cKeys == 2 ? 3u : 1u};
    WalkPoint<T::kDepth> point{};
    point.setting = setting;
    for (uint32_t i = 0; i < count; ++i) {
        pSettings[setting] = visit.valueOf(visit.pUser, i);
        TwoKeys want = start;
        if (point.fTaken) {
            want = point.want;
            (void)WalkFor<Image, TwoKeys, WalkMode::Resume>(want, *pScratch, root, &point);
        } else {
            (void)WalkFor<Image, TwoKeys, WalkMode::Watch>(want, *pScratch, root, &point);
        }
        const QDB_RESULT r = visit.take(visit.pUser, i, want.leaves, want.results);
        if (r != QDB_OK) {
            *pResult = r;
            return true;
        }
    }
    *pResult = QDB_OK;
    return true;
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
    if (IsLeaf(top)) {
        if (NodeHi(top) != (key & 0xFFFFu)) return QDB_NOT_FOUND;
        *pLeaf = top;
        return QDB_OK;
    }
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
    DB_NODE leaf{};
    const QDB_RESULT r = Walk<Image>(key & 0xFFFFu, *ctx, index, &leaf);
    if (r == QDB_OK) *pLeaf = leaf;
    return r;
}

} // namespace fast
} // namespace qdb

#endif // QDB_ENGINE_VERIFIED_WALK_H
