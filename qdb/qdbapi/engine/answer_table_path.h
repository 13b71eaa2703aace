// answer_table_path.h - the table path of the built-in image's tabled keys,
// instantiated per key on the constexpr tables (the source qdbc writes
// ends with one instance per key): a plain key classifies its inputs
// (table_classify.h) and fetches its leaf with its shape known
// (table_leaf_fetch.h), a sequence joins its entries' fragments
// (table_sequence.h), the print-mode record copies its selector's records;
// a key whose tree is one leaf is answered as a constant. FixedTablePath
// indexes every instance by key.
#ifndef QDB_ENGINE_ANSWER_TABLE_PATH_H
#define QDB_ENGINE_ANSWER_TABLE_PATH_H

#include "drv/compound_keys.h"
#include "engine/answer_tables.h"
#include "engine/table_classify.h"
#include "engine/table_leaf_fetch.h"
#include "engine/table_sequence.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qdb {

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
