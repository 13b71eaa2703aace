// same_trees.cpp - are the trees and tables of a key's answer the same in
// two images, node for node and value for value? Then its answers are
// equal without walking.
#include "key_walks.h"
#include "region_plan.h"
#include "regions.h"
#include "value_kind.h"

#include "drv/list_keys.h"
#include "engine/evaluate_node_impl.h"
#include "engine/image_checks.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace qdbq {
namespace {

// State of one SameKeyTrees call. done holds the pairs of node indexes (in a, in b) already
// entered; it is shared by every root the key needs, so a subtree reached from several of them is
// compared once. The images are held by reference and must outlive it.
struct TreeCompare {
    const DB_IMAGE &a;
    const DB_IMAGE &b;
    std::set<std::pair<uint32_t, uint32_t>> done;
};

// Each side has its own pool pointer, pool size and start, so equal values at different positions
// match. An empty range is equal even when the pool pointer is null.
template <typename T>
bool SameElements(const T *pa, uint32_t ca, uint32_t ia, const T *pb, uint32_t cb, uint32_t ib,
                  uint32_t n) {
    if (n == 0) return true;
    if (pa == nullptr || pb == nullptr) return false;
    // The sum is taken in 64 bits: with ia = 0xFFFFFFFF and n = 2 a 32-bit sum would wrap to 1 and
    // pass the bound.
    if (uint64_t{ia} + n > ca || uint64_t{ib} + n > cb) return false;
    return std::equal(pa + ia, pa + ia + n, pb + ib);
}

// Call only after the kinds were found equal and known, as SameNode does: pInfo is not checked,
// and the element count is read from na alone.
bool SameLeafValue(const DB_IMAGE &a, const DB_NODE &na, const DB_IMAGE &b, const DB_NODE &nb) {
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(qdb::NodeKindOf(na));
    const uint32_t n = qdb::NodeLo(na);
    const uint32_t ia = qdb::NodeArg(na);
    const uint32_t ib = qdb::NodeArg(nb);
    switch (pInfo->pool) {
    case qdb::Pool::Bytes:
        // The byte pool is counted in bytes, so the element count is scaled: n = 3 with cbElement
        // = 8 compares 24 bytes. The other pools count whole elements.
        return SameElements(a.pBytes, a.cBytes, ia, b.pBytes, b.cBytes, ib, n * pInfo->cbElement);
    case qdb::Pool::Shorts:
        return SameElements(a.pShorts, a.cShorts, ia, b.pShorts, b.cShorts, ib, n);
    case qdb::Pool::Ints: return SameElements(a.pInts, a.cInts, ia, b.pInts, b.cInts, ib, n);
    case qdb::Pool::None: return true;
    }
    return false;
}

bool SameNode(TreeCompare &t, uint32_t ia, uint32_t ib, unsigned depth);

// Children are adjacent nodes paired by position, so the same cases stored in another order count
// as different.
bool SameRuns(TreeCompare &t, uint32_t fa, uint32_t fb, uint32_t n, unsigned depth) {
    for (uint32_t i = 0; i < n; ++i)
        if (!SameNode(t, fa + i, fb + i, depth + 1)) return false;
    return true;
}

// True has to be exact, because CompareAll then skips the key. False only means that equality was
// not shown, and costs a walk; that is why bad indexes, unknown kinds and excessive depth all
// return it.
bool SameNode(TreeCompare &t, uint32_t ia, uint32_t ib, unsigned depth) {
    if (depth > qdb::kMaxWalkDepth) return false;
    if (!qdb::IsNodeIndex(t.a, ia) || !qdb::IsNodeIndex(t.b, ib)) return false;
    // A pair seen before can count as equal, even while its own comparison is still running: any
    // mismatch returns false through every caller, so no later result can hide it. This also ends
    // cycles.
    if (!t.done.insert({ia, ib}).second) return true;
    const DB_NODE na = t.a.pNodes[ia];
    const DB_NODE nb = t.b.pNodes[ib];
    const uint8_t kind = qdb::NodeKindOf(na);
    if (kind != qdb::NodeKindOf(nb)) return false;
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    if (pInfo == nullptr) return false;
    if (pInfo->fLeaf)
        return qdb::NodeData(na) == qdb::NodeData(nb) && SameLeafValue(t.a, na, t.b, nb);
    const uint32_t fa = qdb::NodeArg(na);
    const uint32_t fb = qdb::NodeArg(nb);
    switch (kind) {
    case qdb::NODE_CASE_EQUAL:
    case qdb::NODE_CASE_DEFAULT:
    case qdb::NODE_MASK:
        // The arg of a mask node is not followed here, since the number of its cases is known only
        // to the masked switch above it.
        return qdb::NodeData(na) == qdb::NodeData(nb) &&
               (kind == qdb::NODE_MASK ? true : SameNode(t, fa, fb, depth + 1));
    case qdb::NODE_CASE_RANGE:
        // The data of a range case is a position in the Ints pool, so the two values there are
        // compared and the positions may differ.
        return SameElements(t.a.pInts, t.a.cInts, qdb::NodeData(na), t.b.pInts, t.b.cInts,
                            qdb::NodeData(nb), 2) &&
               SameNode(t, fa, fb, depth + 1);
    case qdb::NODE_CASE_STRING:
        return StringCaseText(t.a, na) == StringCaseText(t.b, nb) && SameNode(t, fa, fb, depth + 1);
    case qdb::NODE_SWITCH_MASKED: {
        if (qdb::NodeData(na) != qdb::NodeData(nb) || !SameNode(t, fa, fb, depth + 1)) return false;
        // Reading these nodes is in bounds only because the SameNode call above has checked both
        // indexes; keep that order.
        const DB_NODE ma = t.a.pNodes[fa];
        const DB_NODE mb = t.b.pNodes[fb];
        return SameRuns(t, qdb::NodeArg(ma), qdb::NodeArg(mb), qdb::NodeLo(na), depth);
    }
    default:
        return qdb::NodeData(na) == qdb::NodeData(nb) &&
               SameRuns(t, fa, fb, qdb::NodeLo(na), depth);
    }
}

// A key without a root in both images is the same; a root on one side only is a difference.
bool SameRoot(TreeCompare &t, uint32_t key) {
    const std::optional<uint32_t> ra = KeyRoot(t.a, key);
    const std::optional<uint32_t> rb = KeyRoot(t.b, key);
    if (!ra || !rb) return !ra && !rb;
    return SameNode(t, *ra, *rb, 0);
}

// Groups may sit at different places in the two images, but the item ids and name ids must agree
// in number, value and order.
bool SameMapGroup(const DB_IMAGE &a, const DB_IMAGE &b, uint16_t setting) {
    const std::optional<uint32_t> ga = FindMapGroup(a, setting);
    const std::optional<uint32_t> gb = FindMapGroup(b, setting);
    if (!ga || !gb) return !ga && !gb;
    const uint32_t n = a.pMapCounts[*ga];
    return n == b.pMapCounts[*gb] &&
           SameElements(a.pMapItemIds, a.cMapItems, a.pMapStarts[*ga], b.pMapItemIds, b.cMapItems,
                        b.pMapStarts[*gb], n) &&
           SameElements(a.pMapNameIds, a.cMapItems, a.pMapStarts[*ga], b.pMapNameIds, b.cMapItems,
                        b.pMapStarts[*gb], n);
}

bool SamePrintModeTables(const DB_IMAGE &a, const DB_IMAGE &b) {
    // Counts are compared first, so one size fits both memcmp arguments, and empty tables never
    // pass a null pointer to it.
    auto same = [](const auto *pa, uint32_t ca, const auto *pb, uint32_t cb) {
        return ca == cb && (ca == 0 || (pa != nullptr && pb != nullptr &&
                                        std::memcmp(pa, pb, ca * sizeof(*pa)) == 0));
    };
    return same(a.pModeSelectors, a.cModeSelectors, b.pModeSelectors, b.cModeSelectors) &&
           same(a.pModeRecordsA, a.cModeRecordsA, b.pModeRecordsA, b.cModeRecordsA) &&
           same(a.pModeRecordsB, a.cModeRecordsB, b.pModeRecordsB, b.cModeRecordsB) &&
           same(a.pModeRecordsC, a.cModeRecordsC, b.pModeRecordsC, b.cModeRecordsC) &&
           same(a.pModeRecordsD, a.cModeRecordsD, b.pModeRecordsD, b.cModeRecordsD);
}

} // namespace

bool SameKeyTrees(const DB_IMAGE &a, const DB_IMAGE &b, qdb::Family family, uint16_t key) {
    TreeCompare t{a, b, {}};
    bool readsPrinterData = false;
    {
        // Planning from a alone is enough: if the trees match, b reads the same inputs, and if
        // they don't, the result is false anyway.
        const DB_IMAGE *images[] = {&a};
        const Plan plan = MakePlan(images, family, key);
        readsPrinterData = plan.tests.contains({InputKind::Printer, 0});
    }
    // Printer-data switches name their values through Root key 0x0008.
    if (readsPrinterData && !SameRoot(t, qdb::kValueNamesKey)) return false;
    switch (ShapeOf(family, key)) {
    case Shape::Plain: return SameRoot(t, key);
    case Shape::List: {
        // Relies on ShapeOf giving List only for keys that FindListKey knows, as the pointer is
        // not checked.
        const qdb::ListKeyInfo &info = *qdb::FindListKey(key);
        if (info.source == qdb::ListSource::Tree && !SameRoot(t, key)) return false;
        if (info.nameSetting != qdb::kNoSetting && !SameMapGroup(a, b, info.nameSetting))
            return false;
        for (const uint16_t k : ListStepKeys(info))
            if (!SameRoot(t, k)) return false;
        return true;
    }
    case Shape::Sequence: {
        const std::optional<SequenceEntries> ea = FindSequenceEntries(a, key);
        const std::optional<SequenceEntries> eb = FindSequenceEntries(b, key);
        if (!ea || !eb) return !ea && !eb;
        // Entries are paired by position from each image's own start, so only their number and
        // content must agree.
        if (ea->count != eb->count) return false;
        for (uint32_t i = 0; i < ea->count; ++i)
            if (!SameNode(t, a.pSeqNodes[ea->start + i], b.pSeqNodes[eb->start + i], 0))
                return false;
        return true;
    }
    case Shape::PrintMode: return SamePrintModeTables(a, b);
    }
    return false;
}

} // namespace qdbq
