// family_query.cpp - what every entry point does: check the context and the
// key's family range, work on a copy of the context, open the printer by
// name for this one query, run it, close what was opened.
#include "family_query.h"

#include "drv/drv_query.h"
#include "engine/engine.h"
#include "platform/platform.h"

namespace qdb {
namespace {

QDB_RESULT RunLookupAndFetch(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                             uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    DB_NODE leaf{};
    QDB_RESULT r = LookupKey(image, key, ctx, &leaf);
    if (r != QDB_OK) return r;
    return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
}

} // namespace

QDB_RESULT RunFamilyQuery(const DB_IMAGE &image, Family family, uint32_t key,
                          const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    if (!IsKeyOfFamily(family, key)) return QDB_NOT_FOUND;
    // The needed size is required; without it nothing is touched.
    if (pcbNeeded == nullptr) return QDB_ERROR;

    QDB_CONTEXT work = *ctx;
    const bool openByName = ctx->hPrinter == nullptr && ctx->pPrinterName != nullptr;
    if (openByName) {
        HANDLE h = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(ctx->pPrinterName), &h, nullptr)) h = nullptr;
        work.hPrinter = h;
    }

    const QDB_RESULT r = family == Family::Drv
                             ? DrvQuery(image, key, &work, cbBuf, pBuf, pcbNeeded)
                             : RunLookupAndFetch(image, key, &work, cbBuf, pBuf, pcbNeeded);

    if (openByName && work.hPrinter != nullptr) ClosePrinter(work.hPrinter);
    return r;
}

} // namespace qdb
