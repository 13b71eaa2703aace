// fetch_leaf_value.cpp - turns a leaf into the caller's bytes under the
// two-call convention: stored values converted as stored_value.h does,
// generated values built.
#include "engine/engine.h"
#include "engine/stored_value.h"

namespace qdb {

// A generated leaf. Without a buffer the generator only sizes the value
// (QDB_NOT_FOUND sizes it 0). With one it runs once, straight into the
// caller's buffer: by the generators' protocol a short buffer is left
// untouched and answered QDB_MORE_DATA with the size, as sizing first
// would have answered; a value that fits is built in that same call.
QDB_RESULT FetchGeneratedValue(const DB_IMAGE &image, uint16_t subtype, const QDB_CONTEXT *ctx,
                               uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    uint32_t cbValue = 0;
    if (pBuf == nullptr) {
        const QDB_RESULT r = GenerateValue(image, subtype, ctx, 0, nullptr, &cbValue);
        if (r == QDB_NOT_FOUND)
            cbValue = 0;
        else if (r != QDB_OK && r != QDB_MORE_DATA)
            return r;
        *pcbNeeded = cbValue;
        return QDB_MORE_DATA;
    }
    const QDB_RESULT r = GenerateValue(image, subtype, ctx, cbBuf, pBuf, &cbValue);
    if (r == QDB_OK || r == QDB_MORE_DATA) *pcbNeeded = cbValue;
    return r;
}

QDB_RESULT FetchLeafValue(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded, DB_NODE leaf) {
    if (pcbNeeded == nullptr) return QDB_ERROR;
    const uint8_t kind = NodeKindOf(leaf);
    const KindInfo *pInfo = FindKindInfo(kind);
    if (pInfo == nullptr || !pInfo->fLeaf) return QDB_ERROR;

    if (kind == LEAF_GENERATED)
        return FetchGeneratedValue(image, static_cast<uint16_t>(NodeLo(leaf)), ctx, cbBuf, pBuf,
                                   pcbNeeded);

    const uint32_t cbValue = NodeLo(leaf) * uint32_t{pInfo->cbAnswer};
    if (pBuf == nullptr || cbBuf < cbValue) {
        *pcbNeeded = cbValue;
        return QDB_MORE_DATA;
    }

    QDB_RESULT r = stored::CopyStoredValue(image, *pInfo, leaf, static_cast<uint8_t *>(pBuf));
    if (r != QDB_OK) return r;
    *pcbNeeded = cbValue;
    return QDB_OK;
}

} // namespace qdb
