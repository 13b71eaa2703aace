// table_leaf_fetch.h - the leaf answers of a table, fetched with what they
// have in common known while compiling: a key whose leaves are stored
// leaves of one kind (the common case: a key answers one type) sizes and
// copies its leaf with that kind's conversion known, the element count too
// where every leaf has the same one. The image is read only while
// compiling; at run time the pools are those of the image passed in.
#ifndef QDB_ENGINE_TABLE_LEAF_FETCH_H
#define QDB_ENGINE_TABLE_LEAF_FETCH_H

#include "engine/answer_tables.h"
#include "engine/stored_value.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qdb {

// What the leaf answers of a table E have in common, known while
// compiling: the stored kinds (a bit per kind; 0 where a leaf is generated
// or the kinds answer elements of different sizes), the answer's bytes per
// element, one element count (kMixedCount for none), whether any answer is
// a result code or a recorded answer, and every leaf inside its pool.
struct LeafShape {
    uint32_t kinds;
    uint32_t cbAnswer;
    uint32_t count;
    bool fResults;
    bool fFills;
    bool fInPools;
};
inline constexpr uint32_t kMixedCount = 0xFFFFFFFFu;

constexpr uint32_t PoolCount(const DB_IMAGE &image, Pool pool) {
    switch (pool) {
    case Pool::Bytes: return image.cBytes;
    case Pool::Shorts: return image.cShorts;
    case Pool::Ints: return image.cInts;
    case Pool::None: break;
    }
    return 0;
}

// SkipGenerated: the shape of the stored leaves only, generated ones aside.
template <const AnswerTables &T, const DB_IMAGE &Image, TabledKey E, bool SkipGenerated = false>
constexpr LeafShape LeafShapeOf() {
    static_assert(KIND_COUNT <= 32);
    LeafShape shape{0, 0, kMixedCount, false, false, true};
    bool fFirst = true;
    for (uint32_t a = 0; a < E.answerCount; ++a) {
        const uint16_t answer = T.pAnswers[E.firstAnswer + a];
        shape.fResults = shape.fResults || IsResultCell(answer);
        shape.fFills = shape.fFills || IsFillCell(answer);
        if (IsResultCell(answer) || IsFillCell(answer)) continue;
        const DB_NODE leaf = Image.pNodes[answer];
        const uint8_t kind = NodeKindOf(leaf);
        if (SkipGenerated && kind == LEAF_GENERATED) continue;
        const KindInfo &info = kKindInfo[kind];
        const bool fStored = info.fLeaf && kind != LEAF_GENERATED && info.pool != Pool::None;
        if (!fStored || (!fFirst && info.cbAnswer != shape.cbAnswer)) {
            shape.kinds = 0;
            return shape;
        }
        if (fFirst || NodeLo(leaf) != shape.count)
            shape.count = fFirst ? NodeLo(leaf) : kMixedCount;
        fFirst = false;
        shape.kinds |= 1u << kind;
        shape.cbAnswer = info.cbAnswer;
        if (!IsWithin(NodeArg(leaf), NodeLo(leaf), PoolCount(Image, info.pool)))
            shape.fInPools = false;
    }
    return shape;
}

// The one generator subtype of the generated leaves among the answers of a
// table E; 0 where there is none or more than one.
template <const AnswerTables &T, const DB_IMAGE &Image, TabledKey E>
constexpr uint16_t SoleGeneratorOf() {
    uint16_t subtype = 0;
    for (uint32_t a = 0; a < E.answerCount; ++a) {
        const uint16_t answer = T.pAnswers[E.firstAnswer + a];
        if (IsResultCell(answer) || IsFillCell(answer)) continue;
        const DB_NODE leaf = Image.pNodes[answer];
        if (NodeKindOf(leaf) != LEAF_GENERATED) continue;
        const auto leafSubtype = static_cast<uint16_t>(NodeLo(leaf));
        if (leafSubtype == 0 || (subtype != 0 && leafSubtype != subtype)) return 0;
        subtype = leafSubtype;
    }
    return subtype;
}

// The value of a stored leaf of one of the kinds Kinds (a bit per kind)
// into pOut, with that kind's conversion; the leaf lies inside its pool.
template <uint32_t Kinds>
[[gnu::always_inline]] inline void CopyLeafOfKinds(const DB_IMAGE &image, DB_NODE leaf,
                                                   uint32_t count, uint8_t *pOut) {
    constexpr auto kKind = static_cast<uint8_t>(std::countr_zero(Kinds));
    constexpr uint32_t kOthers = Kinds & (Kinds - 1u);
    if constexpr (kOthers != 0) {
        if (NodeKindOf(leaf) != kKind) return CopyLeafOfKinds<kOthers>(image, leaf, count, pOut);
    }
    static constexpr KindInfo kInfo = kKindInfo[kKind];
    static_assert(kInfo.cbAnswer == kInfo.cbElement || kInfo.cbAnswer == 2 || kInfo.cbElement <= 2);
    const uint8_t *pElements =
        stored::PoolOf(image, kInfo.pool).pData + size_t{NodeArg(leaf)} * kInfo.cbElement;
    (void)stored::CopyElements(kInfo, pElements, count, pOut);
}

// A stored leaf of a key of shape `Shape` under the two-call convention,
// as FetchStoredLeaf does it: the size from the constant bytes per element
// (and count, where every leaf has the same), the copy by the leaf's kind.
template <LeafShape Shape>
[[gnu::always_inline]] inline QDB_RESULT FetchFixedLeaf(const DB_IMAGE &image, DB_NODE leaf,
                                                        uint32_t cbBuf, void *pBuf,
                                                        uint32_t *pcbNeeded) {
    const uint32_t count = Shape.count != kMixedCount ? Shape.count : NodeLo(leaf);
    const uint32_t cbValue = count * Shape.cbAnswer;
    *pcbNeeded = cbValue;
    if (pBuf == nullptr || cbBuf < cbValue) return QDB_MORE_DATA;
    CopyLeafOfKinds<Shape.kinds>(image, leaf, count, static_cast<uint8_t *>(pBuf));
    return QDB_OK;
}

// Is a generated leaf's value a function of the context alone (it reads
// neither the clock nor printer data), so that any walk of a key whose
// tree is that leaf answers as generating it directly does?
// (Indexed rather than through FindGeneratorInfo: GCC's sanitizers make a
// pointer's comparison with null no constant expression.)
constexpr bool IsContextGenerator(DB_NODE leaf) {
    if (!IsGeneratorSubtype(NodeLo(leaf))) return false;
    const GeneratorInfo &info = kGeneratorInfo[NodeLo(leaf)];
    return !info.fClock && info.printerDataItem == kNoPrinterDataItem;
}

} // namespace qdb

#endif // QDB_ENGINE_TABLE_LEAF_FETCH_H
