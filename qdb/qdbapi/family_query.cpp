// family_query.cpp - what every entry point does: check the context and the
// key's family range, open the printer by name for this one query (on a
// copy of the context that carries the handle), run it, close what was opened.
#include "family_query.h"

#include "drv/drv_query.h"
#include "engine/answer_tables.h"
#include "engine/engine.h"
#include "engine/verified_walk.h"
#include "platform/platform.h"

namespace qdb {
namespace {

// A key the built-in image's tables answer is answered from them (a plain
// key's leaf, or a Drv list key's whole recorded answer); any other goes to
// its family's query.
[[gnu::always_inline]] inline QDB_RESULT RunQuery(const DB_IMAGE &image, Family family,
                                                  uint32_t key, const QDB_CONTEXT *ctx,
                                                  uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (IsVerifiedImage(image)) {
        const AnswerTables &tables = BuiltinAnswerTables();
        if (const TabledKey *pEntry = FindTabledKey(tables, key))
            return BuiltinAnswerFromTable(image, *pEntry, *ctx, cbBuf, pBuf, pcbNeeded);
        // What LookupAndFetch does on this image, called directly.
        if (family != Family::Drv) return BuiltinLookupAndFetch(key, ctx, cbBuf, pBuf, pcbNeeded);
    }
    return family == Family::Drv ? DrvQuery(image, key, ctx, cbBuf, pBuf, pcbNeeded)
                                 : LookupAndFetch(image, key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // namespace

QDB_RESULT RunFamilyQuery(const DB_IMAGE &image, Family family, uint32_t key,
                          const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    if (!IsKeyOfFamily(family, key)) return QDB_NOT_FOUND;
    // The needed size is required; without it nothing is touched.
    if (pcbNeeded == nullptr) return QDB_ERROR;

    // The caller's context serves as it is, unless a printer is to be
    // opened by name: then a copy carries the handle for this query.
    const bool openByName = ctx->hPrinter == nullptr && ctx->pPrinterName != nullptr;
    if (!openByName) return RunQuery(image, family, key, ctx, cbBuf, pBuf, pcbNeeded);

    QDB_CONTEXT work = *ctx;
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(ctx->pPrinterName), &h, nullptr)) h = nullptr;
    work.hPrinter = h;
    const QDB_RESULT r = RunQuery(image, family, key, &work, cbBuf, pBuf, pcbNeeded);
    if (work.hPrinter != nullptr) ClosePrinter(work.hPrinter);
    return r;
}

} // namespace qdb
