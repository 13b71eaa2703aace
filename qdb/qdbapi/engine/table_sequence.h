// table_sequence.h - a command sequence answered from one table per
// entry: each entry's fragment leaf from its table, then the fragments
// joined by the passes the walking query uses (command_sequence_impl.h),
// with no allocation.
#ifndef QDB_ENGINE_TABLE_SEQUENCE_H
#define QDB_ENGINE_TABLE_SEQUENCE_H

#include "drv/command_sequence_impl.h"
#include "engine/answer_tables.h"
#include "engine/table_classify.h"
#include "engine/table_leaf_fetch.h"

#include <cstdint>
#include <utility>

namespace qdb {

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

} // namespace qdb

#endif // QDB_ENGINE_TABLE_SEQUENCE_H
