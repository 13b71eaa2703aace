// fetch_into_local.cpp - a fetch into the compound queries' own small buffers.
#include "drv/drv_steps.h"
#include "engine/engine.h"
#include "engine/image_checks.h"

#include <cstring>

namespace qdb {

namespace {

// One stored integer, widened as the fetch answers it. Only for the verified
// image, whose proof puts every leaf's value inside its pool.
bool ReadOneInteger(const DB_IMAGE &image, DB_NODE leaf, int32_t *pValue) {
    const uint32_t at = NodeArg(leaf);
    switch (NodeKindOf(leaf)) {
    case LEAF_INT8:
        // Sign-extending a signed byte is the purpose of this conversion.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
        *pValue = static_cast<int8_t>(image.pBytes[at]);
        return true;
    case LEAF_UINT8: *pValue = image.pBytes[at]; return true;
    case LEAF_INT16: *pValue = static_cast<int16_t>(image.pShorts[at]); return true;
    case LEAF_UINT16: *pValue = image.pShorts[at]; return true;
    case LEAF_INT32: *pValue = image.pInts[at]; return true;
    default: return false;
    }
}

} // namespace

// Kept out of line: inlined into a caller with a 4-byte local, the general
// copy's branches for longer values (never taken there: the size is checked
// first) draw GCC's buffer-overflow warnings under link-time optimisation.
[[gnu::noinline]] QDB_RESULT FetchIntoLocal(const DB_IMAGE &image, const QDB_CONTEXT *ctx,
                                            DB_NODE leaf, void *pLocal, uint32_t cb,
                                            uint32_t *pcbValue) {
    // The attributes and most list facts are one integer: read directly.
    int32_t one = 0;
    if (NodeLo(leaf) == 1 && cb >= sizeof one && IsVerifiedImage(image) &&
        ReadOneInteger(image, leaf, &one)) {
        std::memcpy(pLocal, &one, sizeof one);
        *pcbValue = sizeof one;
        return QDB_OK;
    }
    uint32_t cbValue = 0;
    const QDB_RESULT r = FetchLeafValue(image, ctx, cb, pLocal, &cbValue, leaf);
    // The local has the size the value must have; a larger value is a fault
    // of the image, not a request for a bigger buffer.
    if (r == QDB_MORE_DATA) return ReportCorrupt();
    if (r != QDB_OK) return r;
    if (cbValue > cb) return ReportCorrupt();
    *pcbValue = cbValue;
    return QDB_OK;
}

} // namespace qdb
