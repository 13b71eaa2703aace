// fetch_leaf_value.cpp - turns a leaf into the caller's bytes under the
// two-call convention: stored values converted as stored_value.h does,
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

    uint32_t cbValue = 0;
    if (kind == LEAF_GENERATED) {
        const auto subtype = static_cast<uint16_t>(NodeLo(leaf));
        QDB_RESULT r = GenerateValue(image, subtype, ctx, 0, nullptr, &cbValue);
        if (r == QDB_NOT_FOUND)
            cbValue = 0;
        else if (r != QDB_OK && r != QDB_MORE_DATA)
            return r;
    } else {
        cbValue = NodeLo(leaf) * uint32_t{pInfo->cbAnswer};
    }

    if (pBuf == nullptr || cbBuf < cbValue) {
        *pcbNeeded = cbValue;
        return QDB_MORE_DATA;
    }

    if (kind == LEAF_GENERATED) {
        uint32_t cbWritten = 0;
        QDB_RESULT r =
            GenerateValue(image, static_cast<uint16_t>(NodeLo(leaf)), ctx, cbBuf, pBuf, &cbWritten);
        if (r != QDB_OK) return r;
        *pcbNeeded = cbWritten;
        return QDB_OK;
    }

    QDB_RESULT r = stored::CopyStoredValue(image, *pInfo, leaf, static_cast<uint8_t *>(pBuf));
    if (r != QDB_OK) return r;
    *pcbNeeded = cbValue;
    return QDB_OK;
}

} // namespace qdb
