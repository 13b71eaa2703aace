// fetch_leaf_value.cpp - turns a leaf into the caller's bytes under the
// two-call convention: stored values as stored_value.h converts them,
// generated values built.
#include "engine/engine.h"
#include "engine/stored_value.h"

namespace qdb {

QDB_RESULT FetchLeafValue(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded, DB_NODE leaf) {
    if (pcbNeeded == nullptr) return QDB_ERROR;
    const uint8_t kind = NodeKindOf(leaf);
    const KindInfo *pInfo = FindKindInfo(kind);
    if (pInfo == nullptr || !pInfo->fLeaf) return QDB_ERROR;
    if (kind != LEAF_GENERATED) return FetchStoredLeaf(image, *pInfo, leaf, cbBuf, pBuf, pcbNeeded);

    const auto subtype = static_cast<uint16_t>(NodeLo(leaf));
    uint32_t cbValue = 0;
    QDB_RESULT r = GenerateValue(image, subtype, ctx, 0, nullptr, &cbValue);
    if (r == QDB_NOT_FOUND)
        cbValue = 0;
    else if (r != QDB_OK && r != QDB_MORE_DATA)
        return r;

    if (pBuf == nullptr || cbBuf < cbValue) {
        *pcbNeeded = cbValue;
        return QDB_MORE_DATA;
    }

    uint32_t cbWritten = 0;
    r = GenerateValue(image, subtype, ctx, cbBuf, pBuf, &cbWritten);
    if (r != QDB_OK) return r;
    *pcbNeeded = cbWritten;
    return QDB_OK;
}

} // namespace qdb
