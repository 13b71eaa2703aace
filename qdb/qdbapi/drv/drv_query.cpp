// drv_query.cpp - the Drv family's dispatcher.
#include "drv/drv_query.h"

#include "drv/compound_keys.h"
#include "drv/drv_steps.h"
#include "engine/engine.h"

namespace qdb {
namespace {

// The path of every key without a compound answer.
QDB_RESULT LookupAndFetch(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                          uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKey(image, key, ctx, &leaf);
    if (r != QDB_OK) return r;
    return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
}

} // namespace

QDB_RESULT DrvQuery(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                    void *pBuf, uint32_t *pcbNeeded) {
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    const uint32_t k = key & 0xFFFFu;
    if (const ListKeyInfo *pInfo = FindListKey(k))
        return RunListQuery(image, *pInfo, key, ctx, cbBuf, pBuf, pcbNeeded);
    if (IsSequenceKey(k)) return AssembleCommandSequence(image, key, ctx, cbBuf, pBuf, pcbNeeded);
    if (k == kPrintModeKey) return GetPrintModeRecord(image, ctx, cbBuf, pBuf, pcbNeeded);
    return LookupAndFetch(image, key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // namespace qdb
