// item_membership.cpp - marks which items of a list also stand in a
// reference list.
//
// The reference list is an ordered subsequence of the items ending with the
// last item, so one cursor walks both: lAttr2 is 0 for an item the cursor
// meets and 1 for an item the reference list leaves out.
#include "drv/drv_steps.h"
#include "drv/item_buffer.h"
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "platform/platform.h"

#include <algorithm>

namespace qdb {
namespace {

QDB_RESULT WalkReferenceList(const DB_IMAGE &image, const QDB_CONTEXT *ctx, DB_NODE leaf,
                             uint32_t n, uint8_t *pList, uint8_t *pItems, uint32_t count) {
    const uint32_t cbList = n * static_cast<uint32_t>(sizeof(int32_t)); // n < 65536
    uint32_t cbFetched = 0;
    const QDB_RESULT r = FetchIntoLocal(image, ctx, leaf, pList, cbList, &cbFetched);
    if (r != QDB_OK) return r;
    if (cbFetched != cbList) return ReportCorrupt();
    uint32_t c = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (c == n) return ReportCorrupt();
        const bool fMember = ReadField(pItems, i, FIELD_VALUE) == ReadSlot(pList, c);
        WriteField(pItems, i, FIELD_ATTR2, fMember ? 0 : 1);
        if (fMember) ++c;
    }
    return QDB_OK;
}

} // namespace

QDB_RESULT MarkMembership(const DB_IMAGE &image, uint32_t referenceKey, const QDB_CONTEXT *ctx,
                          uint8_t *pItems, uint32_t count) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKey(image, referenceKey, ctx, &leaf);
    if (r != QDB_OK) return r;
    const uint32_t n = NodeLo(leaf);
    // A zero-byte request may fairly be refused; ask for at least one slot.
    HGLOBAL hList = GlobalAlloc(GMEM_FIXED, std::max<size_t>(n, 1) * sizeof(int32_t));
    if (hList == nullptr) return QDB_ERROR;
    const QDB_RESULT rWalk =
        WalkReferenceList(image, ctx, leaf, n, static_cast<uint8_t *>(hList), pItems, count);
    GlobalFree(hList);
    return rWalk;
}

} // namespace qdb
