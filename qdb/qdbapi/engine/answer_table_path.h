// answer_table_path.h - the table path of the built-in image's tabled keys,
// instantiated per key on the constexpr tables (the source qdbc writes
// ends with one instance per key): each input's setting or string index,
// window and class map are constants, so a key's answer is a few loads,
// compares and one multiply-add per input. Any value outside a direct
// window is classified by the general code of answer_tables.cpp.
//
// The instances also take the built-in image as a constant: a key whose
// leaf answers are all stored leaves of one kind (the common case: a key
// answers one type) sizes and copies its leaf with that kind's conversion
// known, the element count too where every leaf has the same one. The
// image is read only while compiling; at run time the pools are those of
// the image passed in.
#ifndef QDB_ENGINE_ANSWER_TABLE_PATH_H
#define QDB_ENGINE_ANSWER_TABLE_PATH_H

#include "drv/command_sequence_impl.h"
#include "drv/compound_keys.h"
#include "engine/answer_tables.h"
#include "engine/context_access.h"
#include "engine/fixed_masked_index.h"
#include "engine/fixed_string_index.h"
#include "engine/stored_value.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace qdb {

// The halving steps of FixedIntervalRaw over N cuts from `at`: the count
// lies in [at, at + N]; each step halves N. One step per template instance,
// so that every step's offset is a constant and no loop is left.
template <const AnswerTables &T, uint32_t First, uint32_t N>
[[gnu::always_inline]] inline uint32_t FixedHalving(uint32_t at, int32_t v) {
    if constexpr (N <= 1) {
        return at;
    } else {
        constexpr uint32_t kHalf = N / 2;
        at = T.pValues[First + at + kHalf] <= v ? at + kHalf : at;
        return FixedHalving<T, First, N - kHalf>(at, v);
    }
}

// 1 + the number of the Count ascending cuts of T from First at or below
// v, by halving over constants without a branch per step.
template <const AnswerTables &T, uint32_t First, uint32_t Count>
[[gnu::always_inline]] inline uint32_t FixedIntervalRaw(int32_t v) {
    if constexpr (Count == 0) {
        return 1;
    } else {
        const uint32_t at = FixedHalving<T, First, Count>(0, v);
        return at + (T.pValues[First + at] <= v ? 2u : 1u);
    }
}

// The class of input I of the constexpr tables T of the image Image.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t I>
[[gnu::always_inline]] inline uint32_t ClassifyFixedInput(const DB_IMAGE &image,
                                                          const QDB_CONTEXT &ctx) {
    static constexpr TableInput kIn = T.pInputs[I];
    // An absent input has the class of raw class 0.
    constexpr uint8_t kAbsent = T.pClassMap[kIn.firstClass];
    if constexpr (kIn.kind == TableInputKind::String) {
        if (!HasString(ctx, kIn.index)) return kAbsent;
        using Index = FixedStringIndex<T, Image, kIn.firstValue, kIn.valueCount>;
        if constexpr (Index::kPacked)
            return T.pClassMap[kIn.firstClass + Index::RawClass(StringAt(ctx, kIn.index))];
    } else {
        if (!HasSetting(ctx, kIn.index)) return kAbsent;
        if constexpr (kIn.kind == TableInputKind::Masked) {
            using Index = FixedMaskedIndex<T, kIn.firstValue, kIn.valueCount>;
            if constexpr (Index::kFixed)
                return T.pClassMap[kIn.firstClass + Index::RawClass(SettingAt(ctx, kIn.index))];
        }
    }
    if constexpr (kIn.kind == TableInputKind::Interval) {
        const int32_t v = SettingAt(ctx, kIn.index);
        if constexpr (kIn.directCount > 0) {
            constexpr int64_t kLo = DirectLo(T, kIn);
            constexpr uint8_t kAbove = T.pClassMap[kIn.firstClass + kIn.valueCount + 1u];
            constexpr uint8_t kBelow = T.pClassMap[kIn.firstClass + 1u];
            const int64_t at = int64_t{v} - kLo;
            if (at >= kIn.directCount) return kAbove;
            if (at >= 0) return T.pClassMap[kIn.firstClass + T.pClassMap[kIn.firstDirect + at]];
            if constexpr (kIn.directCut == 0) return kBelow;
        }
        // Below the window only the cuts before it can lie at or below v.
        constexpr uint32_t kCuts = kIn.directCount > 0 ? kIn.directCut : kIn.valueCount;
        return T.pClassMap[kIn.firstClass + FixedIntervalRaw<T, kIn.firstValue, kCuts>(v)];
    } else {
        return ClassifyInput(T, image, kIn, ctx);
    }
}

// The mixed-radix row of the classes of inputs First, First+1, ... of T.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t First, uint32_t... I>
[[gnu::always_inline]] inline uint32_t FixedRow(const DB_IMAGE &image, const QDB_CONTEXT &ctx,
                                                std::integer_sequence<uint32_t, I...> /*inputs*/) {
    uint32_t r = 0;
    ((r = r * T.pInputs[First + I].classCount +
          ClassifyFixedInput<T, Image, First + I>(image, ctx)),
     ...);
    return r;
}

// The number of rows of inputs First .. First+Count-1 of T.
template <const AnswerTables &T, uint32_t First, uint32_t Count> constexpr uint32_t FixedRows() {
    uint32_t n = 1;
    for (uint32_t i = 0; i < Count; ++i)
        n *= T.pInputs[First + i].classCount;
    return n;
}

// The answer of the table E (a key of T, or an entry of a sequence).
template <const AnswerTables &T, const DB_IMAGE &Image, TabledKey E>
[[gnu::always_inline]] inline uint16_t FixedAnswer(const DB_IMAGE &image, const QDB_CONTEXT &ctx) {
    static constexpr TableSet kSet = T.pSets[E.set];
    constexpr uint32_t kFirst = kSet.firstInput;
    constexpr uint32_t kSplit = E.splitAt;
    const uint8_t *pCells = T.pCells + E.firstCell;
    uint8_t cell = 0;
    if constexpr (kSplit == 0) {
        cell = pCells[FixedRow<T, Image, kFirst>(
            image, ctx, std::make_integer_sequence<uint32_t, kSet.inputCount>{})];
    } else {
        constexpr uint32_t kSuffixInputs = kSet.inputCount - kSplit;
        const uint32_t prefix =
            FixedRow<T, Image, kFirst>(image, ctx, std::make_integer_sequence<uint32_t, kSplit>{});
        const uint32_t suffix = FixedRow<T, Image, kFirst + kSplit>(
            image, ctx, std::make_integer_sequence<uint32_t, kSuffixInputs>{});
        cell = pCells[FixedRows<T, kFirst, kSplit>() +
                      pCells[prefix] * FixedRows<T, kFirst + kSplit, kSuffixInputs>() + suffix];
    }
    return T.pAnswers[E.firstAnswer + cell];
}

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

// Fragment J of tabled sequence S of T, its entry's answer known, fetched
// as FetchLeafValue fetches the leaf: a stored leaf with the kinds and count
// of the entry's leaves known while compiling (FetchFixedLeaf), a generated
// one generated; an entry without a fragment (QDB_NOT_FOUND) as zero bytes.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t S, uint32_t J>
[[gnu::always_inline]] inline QDB_RESULT
FetchFixedFragment(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint16_t answer, uint32_t cbBuf,
                   void *pBuf, uint32_t *pcbNeeded) {
    static constexpr TabledKey kEntry = T.pEntries[T.pSequences[S].firstEntry + J];
    static constexpr LeafShape kShape = LeafShapeOf<T, Image, kEntry>();
    if (IsResultCell(answer)) {
        *pcbNeeded = 0;
        return QDB_OK;
    }
    if constexpr (kShape.kinds != 0) {
        static_assert(kShape.fInPools, "a tabled fragment reaches past its pool");
        return FetchFixedLeaf<kShape>(image, image.pNodes[answer], cbBuf, pBuf, pcbNeeded);
    } else {
        return FetchLeafValue(image, &ctx, cbBuf, pBuf, pcbNeeded, image.pNodes[answer]);
    }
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

// Can entry E of a tabled sequence answer a generated fragment? And is
// every generator it can use one that reads neither the clock nor printer
// data? Such a generator fails, if at all, before it writes and as its
// size call fails (the table build leaves the others' keys to the walker).
struct EntryGenerators {
    bool fAny;
    bool fPure;
};
template <const AnswerTables &T, const DB_IMAGE &Image, TabledKey E>
constexpr EntryGenerators EntryGeneratorsOf() {
    EntryGenerators g{false, true};
    for (uint32_t a = 0; a < E.answerCount; ++a) {
        const uint16_t answer = T.pAnswers[E.firstAnswer + a];
        if (IsResultCell(answer) || NodeKindOf(Image.pNodes[answer]) != LEAF_GENERATED) continue;
        g.fAny = true;
        g.fPure = g.fPure && IsContextGenerator(Image.pNodes[answer]);
    }
    return g;
}

// The only entry of tabled sequence S of T that can generate its fragment,
// with pure generators only; else kNoGeneratingEntry.
inline constexpr uint32_t kNoGeneratingEntry = 0xFFFFFFFFu;
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t S, uint32_t... J>
constexpr uint32_t OnlyGeneratingEntry(std::integer_sequence<uint32_t, J...> /*entries*/) {
    constexpr EntryGenerators kEntries[] = {
        EntryGeneratorsOf<T, Image, T.pEntries[T.pSequences[S].firstEntry + J]>()...};
    uint32_t only = kNoGeneratingEntry;
    for (uint32_t j = 0; j < sizeof...(J); ++j) {
        if (!kEntries[j].fAny) continue;
        if (only != kNoGeneratingEntry || !kEntries[j].fPure) return kNoGeneratingEntry;
        only = j;
    }
    return only;
}

// The filling call of tabled sequence S whose only generating entry G
// answers a generated fragment: the other fragments are sized, the
// generated one is generated once straight into its place, in the room the
// others leave, and the others are copied around it. The effects are those
// of JoinFragmentsWith, which sizes and then fetches the generated value
// three times. Returns false, with nothing written, where that join must
// answer instead (no fragment generated, a fragment that does not size,
// the others alone too long, the generator finding nothing).
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t S, uint32_t G, uint32_t... J>
bool FillAroundGenerated(const DB_IMAGE &image, const QDB_CONTEXT &ctx, const uint16_t *pAnswers,
                         uint32_t cbBuf, uint8_t *pOut, uint32_t *pcbNeeded, QDB_RESULT *pResult,
                         std::integer_sequence<uint32_t, J...> /*entries*/) {
    if (IsResultCell(pAnswers[G])) return false;
    const DB_NODE leaf = image.pNodes[pAnswers[G]];
    if (NodeKindOf(leaf) != LEAF_GENERATED) return false;
    uint32_t sizes[sizeof...(J)] = {};
    uint64_t before = 0, after = 0;
    bool fSized = true;
    const auto size = [&]<uint32_t K>(std::integral_constant<uint32_t, K> /*entry*/) {
        if constexpr (K != G) {
            const QDB_RESULT r =
                FetchFixedFragment<T, Image, S, K>(image, ctx, pAnswers[K], 0, nullptr, &sizes[K]);
            fSized = fSized && (r == QDB_MORE_DATA || r == QDB_OK);
            (K < G ? before : after) += sizes[K];
        }
    };
    (size(std::integral_constant<uint32_t, J>{}), ...);
    if (!fSized || before + after > cbBuf) return false;

    const auto cbRoom = static_cast<uint32_t>(cbBuf - before - after);
    uint32_t cbGenerated = 0;
    const QDB_RESULT r = GenerateValue(image, static_cast<uint16_t>(NodeLo(leaf)), &ctx, cbRoom,
                                       pOut + before, &cbGenerated);
    if (r == QDB_MORE_DATA && cbGenerated > cbRoom) {
        const uint64_t total = before + cbGenerated + after;
        *pResult = total > UINT32_MAX ? ReportCorrupt() : QDB_MORE_DATA;
        if (total <= UINT32_MAX) StoreNeededSize(pcbNeeded, static_cast<uint32_t>(total));
        return true;
    }
    if (r == QDB_NOT_FOUND || r == QDB_MORE_DATA) return false;
    if (r != QDB_OK || cbGenerated > cbRoom) {
        *pResult = r != QDB_OK ? r : ReportCorrupt();
        return true;
    }

    // The stored fragments around it, each known to fit.
    uint8_t *p = pOut;
    QDB_RESULT rCopy = QDB_OK;
    const auto place = [&]<uint32_t K>(std::integral_constant<uint32_t, K> /*entry*/) {
        uint32_t cb = cbGenerated;
        if constexpr (K != G) {
            if (rCopy != QDB_OK) return;
            rCopy = FetchFixedFragment<T, Image, S, K>(image, ctx, pAnswers[K], sizes[K], p, &cb);
        }
        p += cb;
    };
    (place(std::integral_constant<uint32_t, J>{}), ...);
    *pResult = rCopy;
    if (rCopy == QDB_OK) StoreNeededSize(pcbNeeded, static_cast<uint32_t>(p - pOut));
    return true;
}

// The exchange of tabled sequence S of T: every entry's answer from its
// table; the first result other than QDB_NOT_FOUND ends it (as a failed
// walk ends the walking query), else the fragments are joined.
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t S, uint32_t... J>
QDB_RESULT AnswerFixedSequence(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf,
                               void *pBuf, uint32_t *pcbNeeded,
                               std::integer_sequence<uint32_t, J...> entries) {
    static constexpr TableSequence kSeq = T.pSequences[S];
    const uint16_t answers[] = {
        FixedAnswer<T, Image, T.pEntries[kSeq.firstEntry + J]>(image, ctx)...};
    for (const uint16_t answer : answers)
        if (IsResultCell(answer) && CellResult(answer) != QDB_NOT_FOUND) return CellResult(answer);
    constexpr uint32_t kGenerating = OnlyGeneratingEntry<T, Image, S>(entries);
    if constexpr (kGenerating != kNoGeneratingEntry) {
        QDB_RESULT r = QDB_OK;
        if (pBuf != nullptr &&
            FillAroundGenerated<T, Image, S, kGenerating>(
                image, ctx, answers, cbBuf, static_cast<uint8_t *>(pBuf), pcbNeeded, &r, entries))
            return r;
    }
    return JoinFragmentsWith(
        sizeof...(J), cbBuf, pBuf, pcbNeeded,
        [&](uint32_t i, uint32_t cb, void *p, uint32_t *pcb) {
            QDB_RESULT r = QDB_OK;
            ((i == J ? (r = FetchFixedFragment<T, Image, S, J>(image, ctx, answers[J], cb, p, pcb))
                     : 0),
             ...);
            return r;
        },
        [&](uint32_t i, uint8_t *pEmpty, uint32_t *pcb) -> QDB_RESULT {
            if (IsResultCell(answers[i])) {
                *pcb = 0;
                return QDB_OK;
            }
            return FetchLeafValue(image, &ctx, 0, pEmpty, pcb, image.pNodes[answers[i]]);
        });
}

// The exchange of tabled key K of the constexpr tables T, of the image
// Image (at run time the built-in image, whose pools it reads).
template <const AnswerTables &T, const DB_IMAGE &Image, uint32_t K>
QDB_RESULT AnswerFixedKey(uint32_t /*key*/, const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded) {
    const DB_IMAGE &image = BuiltinImage();
    static constexpr TabledKey kEntry = T.pKeys[K];
    if constexpr (kEntry.compound == kPrintModeTable) {
        return TableModeRecord(image, ctx, FixedAnswer<T, Image, kEntry>(image, ctx), cbBuf, pBuf,
                               pcbNeeded);
    } else if constexpr (IsSequenceTable(kEntry)) {
        constexpr uint32_t kSeq = kEntry.compound - 1u;
        return AnswerFixedSequence<T, Image, kSeq>(
            image, ctx, cbBuf, pBuf, pcbNeeded,
            std::make_integer_sequence<uint32_t, T.pSequences[kSeq].entryCount>{});
    } else {
        static constexpr LeafShape kShape = LeafShapeOf<T, Image, kEntry>();
        const uint16_t answer = FixedAnswer<T, Image, kEntry>(image, ctx);
        if constexpr (kShape.kinds != 0) {
            static_assert(kShape.fInPools, "a tabled leaf reaches past its pool");
            if constexpr (kShape.fResults)
                if (IsResultCell(answer)) return CellResult(answer);
            if constexpr (kShape.fFills)
                if (IsFillCell(answer)) return ApplyFill(T, answer, cbBuf, pBuf, pcbNeeded);
            return FetchFixedLeaf<kShape>(image, image.pNodes[answer], cbBuf, pBuf, pcbNeeded);
        } else {
            if (IsFillCell(answer)) return ApplyFill(T, answer, cbBuf, pBuf, pcbNeeded);
            // Generated leaves of one generator, beside stored leaves of one
            // shape or none: the generator called as the fetch of any of
            // those leaves calls it, a stored leaf fetched by its shape.
            static constexpr uint16_t kGenerator = SoleGeneratorOf<T, Image, kEntry>();
            static constexpr LeafShape kStored = LeafShapeOf<T, Image, kEntry, true>();
            if constexpr (kGenerator != 0) {
                if (IsResultCell(answer)) return CellResult(answer);
                const DB_NODE leaf = image.pNodes[answer];
                if (NodeKindOf(leaf) == LEAF_GENERATED)
                    return FetchGeneratedValue(image, kGenerator, &ctx, cbBuf, pBuf, pcbNeeded);
                if constexpr (kStored.kinds != 0) {
                    static_assert(kStored.fInPools, "a tabled leaf reaches past its pool");
                    return FetchFixedLeaf<kStored>(image, leaf, cbBuf, pBuf, pcbNeeded);
                }
            }
            return FetchTableAnswer(image, answer, ctx, cbBuf, pBuf, pcbNeeded);
        }
    }
}

// A key of the image whose tree is one leaf for that key and that no table
// answers: its answer is that leaf, whatever the context. A stored leaf is
// sized and copied with everything about it known while compiling; a
// generated one is generated from the context, without the walk.
template <const DB_IMAGE &Image, uint32_t Node>
QDB_RESULT AnswerConstantKey(uint32_t /*key*/, const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                             uint32_t *pcbNeeded) {
    const DB_IMAGE &image = BuiltinImage();
    static constexpr DB_NODE kLeaf = Image.pNodes[Node];
    static constexpr uint8_t kKind = NodeKindOf(kLeaf);
    if constexpr (kKind == LEAF_GENERATED) {
        return FetchGeneratedValue(image, static_cast<uint16_t>(NodeLo(kLeaf)), &ctx, cbBuf, pBuf,
                                   pcbNeeded);
    } else {
        (void)ctx; // a stored leaf's answer reads no context
        static constexpr LeafShape kShape{
            1u << kKind, kKindInfo[kKind].cbAnswer, NodeLo(kLeaf), false, false, true};
        return FetchFixedLeaf<kShape>(image, kLeaf, cbBuf, pBuf, pcbNeeded);
    }
}

// Is key-table entry i of the image a constant key (AnswerConstantKey) of
// the tables T? The lookup's own test of a single-leaf tree, made while
// compiling: a leaf for this key, stored inside its pool or generated from
// the context alone (a plain lookup key of its family).
constexpr bool IsConstantKeyEntry(const AnswerTables &t, const DB_IMAGE &image, uint32_t i) {
    const auto key16 = static_cast<uint16_t>(image.pKeys[i]);
    if (!image.fKeysAscending || TabledKeySlot(t, key16) != 0 || image.pKeyNodes[i] >= image.cNodes)
        return false;
    const DB_NODE top = image.pNodes[image.pKeyNodes[i]];
    const uint8_t kind = NodeKindOf(top);
    if (kind >= KIND_COUNT) return false;
    if (NodeHi(top) != key16) return false;
    if (kind == LEAF_GENERATED)
        return IsContextGenerator(top) && DrvAnswerOf(key16) == DrvAnswer::Lookup;
    const KindInfo &info = kKindInfo[kind];
    return info.fLeaf && info.pool != Pool::None &&
           IsWithin(NodeArg(top), NodeLo(top), PoolCount(image, info.pool));
}

// The keys the table path answers, tabled and constant, and the instance
// of each: fns holds T's tabled keys in the order of T.pKeys, then the
// constant keys ascending; the index finds a key's instance as
// TableKeySpan does (slots hold 1 + the instance).
template <const AnswerTables &T, const DB_IMAGE &Image> struct FixedTablePath {
    static constexpr uint32_t CountConstants() {
        uint32_t n = 0;
        for (uint32_t i = 0; i < Image.cKeys; ++i)
            n += IsConstantKeyEntry(T, Image, i) ? 1u : 0u;
        return n;
    }
    static constexpr uint32_t kConstants = CountConstants();
    static constexpr uint32_t kFnCount = T.cKeys + kConstants;
    static_assert(kFnCount < 256, "a slot holds an instance in a byte");

    // The root node of each constant key, and its key, ascending.
    struct Constants {
        std::array<uint32_t, kConstants> nodes;
        std::array<uint16_t, kConstants> keys;
    };
    static constexpr Constants ListConstants() {
        Constants c{};
        uint32_t n = 0;
        for (uint32_t i = 0; i < Image.cKeys; ++i)
            if (IsConstantKeyEntry(T, Image, i)) {
                c.nodes[n] = Image.pKeyNodes[i];
                c.keys[n++] = static_cast<uint16_t>(Image.pKeys[i]);
            }
        return c;
    }
    static constexpr Constants kConstantList = ListConstants();

    static constexpr uint16_t KeyOf(uint32_t fn) {
        return fn < T.cKeys ? T.pKeys[fn].key : kConstantList.keys[fn - T.cKeys];
    }
    static constexpr std::array<TableKeySpan, kTableKeySpans> Spans() {
        std::array<TableKeySpan, kTableKeySpans> spans{};
        std::array<uint32_t, kTableKeySpans> last{};
        for (uint32_t fn = 0; fn < kFnCount; ++fn) {
            const uint16_t key = KeyOf(fn);
            TableKeySpan &span = spans[key >> kTableKeySpanShift];
            uint32_t &end = last[key >> kTableKeySpanShift];
            if (span.count == 0) {
                span.base = key;
                end = key;
            }
            span.base = key < span.base ? key : span.base;
            end = key > end ? key : end;
            span.count = static_cast<uint16_t>(end - span.base + 1u);
        }
        uint32_t offset = 0;
        for (TableKeySpan &span : spans) {
            span.offset = static_cast<uint16_t>(offset);
            offset += span.count;
        }
        return spans;
    }
    static constexpr std::array<TableKeySpan, kTableKeySpans> kSpans = Spans();
    static constexpr uint32_t kSlotCount =
        uint32_t{kSpans[kTableKeySpans - 1].offset} + kSpans[kTableKeySpans - 1].count;
    static constexpr std::array<uint8_t, kSlotCount> Slots() {
        std::array<uint8_t, kSlotCount> slots{};
        for (uint32_t fn = 0; fn < kFnCount; ++fn) {
            const uint16_t key = KeyOf(fn);
            const TableKeySpan &span = kSpans[key >> kTableKeySpanShift];
            slots[span.offset + key - span.base] = static_cast<uint8_t>(fn + 1u);
        }
        return slots;
    }
    static constexpr std::array<uint8_t, kSlotCount> kSlots = Slots();

    template <uint32_t... K, uint32_t... C>
    static constexpr std::array<TableAnswerFn, kFnCount>
    Fns(std::integer_sequence<uint32_t, K...> /*tabled*/,
        std::integer_sequence<uint32_t, C...> /*constant*/) {
        return {&AnswerFixedKey<T, Image, K>...,
                &AnswerConstantKey<Image, kConstantList.nodes[C]>...};
    }
    static constexpr std::array<TableAnswerFn, kFnCount> kFns =
        Fns(std::make_integer_sequence<uint32_t, T.cKeys>{},
            std::make_integer_sequence<uint32_t, kConstants>{});

    // The instance that answers a key, or null.
    [[gnu::always_inline]] static TableAnswerFn Find(uint32_t key) {
        const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
        const TableKeySpan &span = kSpans[key16 >> kTableKeySpanShift];
        const uint32_t at = uint32_t{key16} - span.base; // wraps below the span
        if (at >= span.count) return nullptr;
        const uint8_t slot = kSlots[span.offset + at];
        return slot == 0 ? nullptr : kFns[slot - 1u];
    }

    // The bytes of the index, for the size reports. The instances'
    // addresses (kFns) are the dispatch's, as a jump table is code's.
    static constexpr uint32_t kBytes = static_cast<uint32_t>(sizeof kSpans + sizeof kSlots);
};

} // namespace qdb

#endif // QDB_ENGINE_ANSWER_TABLE_PATH_H
