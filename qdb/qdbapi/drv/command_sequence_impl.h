// command_sequence_impl.h - command sequences joined from fragment leaves,
// over a trace sink that sees each entry's walk.
//
// A sequence names subtrees; each is searched for a leaf of the fragment
// key. Every fragment is sized before any byte is copied, so the caller
// learns the exact total in one call. An entry that finds nothing is
// skipped; any other failure ends the whole sequence.
#ifndef QDB_DRV_COMMAND_SEQUENCE_IMPL_H
#define QDB_DRV_COMMAND_SEQUENCE_IMPL_H

#include "drv/compound_keys.h"
#include "drv/drv_steps.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"
#include "engine/image_checks.h"
#include "engine/stored_value.h"
#include "platform/platform.h"

#include <algorithm>

namespace qdb {

struct SequenceRow {
    int32_t start; // first entry in the sequence node list
    uint32_t count;
};

inline QDB_RESULT FindSequence(const DB_IMAGE &image, uint32_t key, SequenceRow *pRow) {
    if (image.pSeqKeys == nullptr || image.pSeqCounts == nullptr || image.pSeqStarts == nullptr ||
        image.pSeqNodes == nullptr || image.pNodes == nullptr)
        return QDB_NOT_FOUND;
    for (uint32_t s = 0; s < image.cSeqs; ++s) {
        if (image.pSeqKeys[s] != (key & 0xFFFFu)) continue;
        *pRow = SequenceRow{image.pSeqStarts[s], image.pSeqCounts[s]};
        return QDB_OK;
    }
    return QDB_NOT_FOUND;
}

constexpr bool SlotHoldsLeaf(const DB_NODE &slot) {
    return NodeKindOf(slot) != KIND_INVALID;
}

// Evaluation pass: slot i receives entry i's fragment leaf, or stays empty.
template <typename Trace>
QDB_RESULT FindFragments(const DB_IMAGE &image, const QDB_CONTEXT *ctx, const SequenceRow &row,
                         DB_NODE *pSlots, Trace &trace) {
    for (uint32_t i = 0; i < row.count; ++i) {
        const int64_t entry = static_cast<int64_t>(row.start) + i;
        if (entry < 0 || entry >= image.cSeqNodes) return ReportCorrupt();
        const uint32_t node = image.pSeqNodes[entry];
        if (node >= image.cNodes) return ReportCorrupt();
        pSlots[i] = DB_NODE{0, 0};
        trace.BeginSequenceEntry(i, node);
        const QDB_RESULT r = EvaluateNodeWith(image, kFragmentKey, ctx, node, &pSlots[i], trace);
        trace.EndSequenceEntry(i, r, pSlots[i]);
        if (r != QDB_OK && r != QDB_NOT_FOUND) return r;
    }
    return QDB_OK;
}

// One fragment's leaf fetched as FetchLeafValue fetches it, a stored value
// sized and copied in line (the sizing and copy passes fetch every leaf).
inline QDB_RESULT FetchFragment(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                void *pBuf, uint32_t *pcbNeeded, DB_NODE leaf) {
    const uint8_t kind = NodeKindOf(leaf);
    const KindInfo *pInfo = FindKindInfo(kind);
    if (pInfo == nullptr || !pInfo->fLeaf || kind == LEAF_GENERATED)
        return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
    return FetchStoredLeaf(image, *pInfo, leaf, cbBuf, pBuf, pcbNeeded);
}

// The passes over `count` fragments. fetch(i, cbBuf, pBuf, &cb) fetches
// fragment i as FetchLeafValue fetches a leaf; fetchEmpty(i, pEmpty, &cb)
// fetches it into the empty buffer pEmpty. An entry without a fragment is
// fetched as zero bytes with QDB_OK.
//
// Sizing pass: fetches without a buffer; generated fragments report their
// sizes here without being built.
template <typename Fetch>
QDB_RESULT SizeFragmentsWith(uint32_t count, Fetch &fetch, uint32_t *pTotal) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t cb = 0;
        const QDB_RESULT r = fetch(i, 0, nullptr, &cb);
        if (r != QDB_MORE_DATA && r != QDB_OK) return r;
        total += cb;
    }
    if (total > UINT32_MAX) return ReportCorrupt();
    *pTotal = static_cast<uint32_t>(total);
    return QDB_OK;
}

// Copy pass: each fragment is fetched behind the previous one, offered the
// space that remains.
template <typename Fetch, typename FetchEmpty>
QDB_RESULT CopyFragmentsWith(uint32_t count, Fetch &fetch, FetchEmpty &fetchEmpty, uint32_t cbBuf,
                             void *pBuf, uint32_t *pcbWritten) {
    // Without a buffer the total is zero: the fragments are fetched as into
    // an empty buffer, so zero-byte fragments succeed.
    uint8_t empty = 0;
    auto *pOut = static_cast<uint8_t *>(pBuf);
    const uint32_t cbOut = pBuf != nullptr ? cbBuf : 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t cbLeft = cbOut - written;
        uint32_t cb = 0;
        const QDB_RESULT r =
            pBuf != nullptr ? fetch(i, cbLeft, pOut + written, &cb) : fetchEmpty(i, &empty, &cb);
        if (r != QDB_OK) return r;
        if (cb > cbLeft) return ReportCorrupt();
        written += cb;
    }
    *pcbWritten = written;
    return QDB_OK;
}

// The sequence from its fragments: sized, then copied. The walking query
// and the tabled one share it.
template <typename Fetch, typename FetchEmpty>
QDB_RESULT JoinFragmentsWith(uint32_t count, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded,
                             Fetch &&fetch, FetchEmpty &&fetchEmpty) {
    uint32_t total = 0;
    QDB_RESULT r = SizeFragmentsWith(count, fetch, &total);
    if (r != QDB_OK) return r;
    if (total > cbBuf || (total > 0 && pBuf == nullptr)) {
        StoreNeededSize(pcbNeeded, total);
        return QDB_MORE_DATA;
    }
    uint32_t written = 0;
    r = CopyFragmentsWith(count, fetch, fetchEmpty, cbBuf, pBuf, &written);
    if (r != QDB_OK) return r;
    StoreNeededSize(pcbNeeded, written);
    return QDB_OK;
}

// The fetchers of a slot array: each slot's leaf, a slot without one as
// zero bytes.
inline auto SlotFetch(const DB_IMAGE &image, const QDB_CONTEXT *ctx, const DB_NODE *pSlots) {
    return [&image, ctx, pSlots](uint32_t i, uint32_t cb, void *p, uint32_t *pcb) -> QDB_RESULT {
        if (SlotHoldsLeaf(pSlots[i])) return FetchFragment(image, ctx, cb, p, pcb, pSlots[i]);
        *pcb = 0;
        return QDB_OK;
    };
}
inline auto SlotFetchEmpty(const DB_IMAGE &image, const QDB_CONTEXT *ctx, const DB_NODE *pSlots) {
    return [&image, ctx, pSlots](uint32_t i, uint8_t *pEmpty, uint32_t *pcb) -> QDB_RESULT {
        if (SlotHoldsLeaf(pSlots[i])) return FetchLeafValue(image, ctx, 0, pEmpty, pcb, pSlots[i]);
        *pcb = 0;
        return QDB_OK;
    };
}

// The passes over a slot array.
inline QDB_RESULT SizeFragments(const DB_IMAGE &image, const QDB_CONTEXT *ctx,
                                const DB_NODE *pSlots, uint32_t count, uint32_t *pTotal) {
    auto fetch = SlotFetch(image, ctx, pSlots);
    return SizeFragmentsWith(count, fetch, pTotal);
}
inline QDB_RESULT CopyFragments(const DB_IMAGE &image, const QDB_CONTEXT *ctx,
                                const DB_NODE *pSlots, uint32_t count, uint32_t cbBuf, void *pBuf,
                                uint32_t *pcbWritten) {
    auto fetch = SlotFetch(image, ctx, pSlots);
    auto fetchEmpty = SlotFetchEmpty(image, ctx, pSlots);
    return CopyFragmentsWith(count, fetch, fetchEmpty, cbBuf, pBuf, pcbWritten);
}

template <typename Trace>
QDB_RESULT JoinFragments(const DB_IMAGE &image, const QDB_CONTEXT *ctx, const SequenceRow &row,
                         DB_NODE *pSlots, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded,
                         Trace &trace) {
    const QDB_RESULT r = FindFragments(image, ctx, row, pSlots, trace);
    if (r != QDB_OK) return r;
    return JoinFragmentsWith(row.count, cbBuf, pBuf, pcbNeeded, SlotFetch(image, ctx, pSlots),
                             SlotFetchEmpty(image, ctx, pSlots));
}

template <typename Trace>
QDB_RESULT AssembleCommandSequence(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded, Trace &trace) {
    SequenceRow row{};
    const QDB_RESULT r = FindSequence(image, key, &row);
    if (r != QDB_OK) return r;
    // One leaf slot per entry; a zero-byte request may fairly be refused.
    HGLOBAL hSlots = GlobalAlloc(GMEM_FIXED, std::max<size_t>(row.count, 1) * sizeof(DB_NODE));
    if (hSlots == nullptr) return QDB_ERROR;
    const QDB_RESULT rJoin = JoinFragments(image, ctx, row, static_cast<DB_NODE *>(hSlots), cbBuf,
                                           pBuf, pcbNeeded, trace);
    GlobalFree(hSlots);
    return rJoin;
}

} // namespace qdb

#endif // QDB_DRV_COMMAND_SEQUENCE_IMPL_H
