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

// The checks every query makes first, in this order; QDB_OK when it may
// run. Without the needed size nothing is touched.
[[gnu::always_inline]] inline QDB_RESULT
CheckQuery(Family family, uint32_t key, const QDB_CONTEXT *ctx, const uint32_t *pcbNeeded) {
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    if (!IsKeyOfFamily(family, key)) return QDB_NOT_FOUND;
    if (pcbNeeded == nullptr) return QDB_ERROR;
    return QDB_OK;
}

// A printer named but not opened is opened for the query.
[[gnu::always_inline]] inline bool OpensByName(const QDB_CONTEXT &ctx) {
    return ctx.hPrinter == nullptr && ctx.pPrinterName != nullptr;
}

// A key the built-in image's tables answer is answered from them (a plain
// key's leaf, or a Drv list key's whole recorded answer); any other goes to
// its family's query.
[[gnu::always_inline]] inline QDB_RESULT RunQuery(const DB_IMAGE &image, Family family,
                                                  uint32_t key, const QDB_CONTEXT *ctx,
                                                  uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (IsVerifiedImage(image)) {
        if (const TableAnswerFn answer = BuiltinTableAnswer(key))
            return answer(key, *ctx, cbBuf, pBuf, pcbNeeded);
        // What LookupAndFetch does on this image, called directly.
        if (family != Family::Drv) return BuiltinLookupAndFetch(key, ctx, cbBuf, pBuf, pcbNeeded);
    }
    return family == Family::Drv ? DrvQuery(image, key, ctx, cbBuf, pBuf, pcbNeeded)
                                 : LookupAndFetch(image, key, ctx, cbBuf, pBuf, pcbNeeded);
}

// The query on the caller's context, or on a copy that carries the handle
// of the printer opened by name. Out of line, so that the table path of
// RunBuiltinFamilyQuery keeps no frame.
[[gnu::noinline]] QDB_RESULT RunOnContext(const DB_IMAGE &image, Family family, uint32_t key,
                                          const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                          uint32_t *pcbNeeded) {
    if (!OpensByName(*ctx)) return RunQuery(image, family, key, ctx, cbBuf, pBuf, pcbNeeded);

    QDB_CONTEXT work = *ctx;
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(ctx->pPrinterName), &h, nullptr)) h = nullptr;
    work.hPrinter = h;
    const QDB_RESULT r = RunQuery(image, family, key, &work, cbBuf, pBuf, pcbNeeded);
    if (work.hPrinter != nullptr) ClosePrinter(work.hPrinter);
    return r;
}

// A key of the built-in image that no table answers, on the caller's own
// context: what RunQuery does for it, without looking at the tables again.
[[gnu::noinline]] QDB_RESULT RunBuiltinUntabled(Family family, uint32_t key, const QDB_CONTEXT *ctx,
                                                uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (family != Family::Drv) return BuiltinLookupAndFetch(key, ctx, cbBuf, pBuf, pcbNeeded);
    return DrvQuery(BuiltinImage(), key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // namespace

QDB_RESULT RunFamilyQuery(const DB_IMAGE &image, Family family, uint32_t key,
                          const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    const QDB_RESULT r = CheckQuery(family, key, ctx, pcbNeeded);
    if (r != QDB_OK) return r;
    return RunOnContext(image, family, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDB_RESULT RunBuiltinFamilyQuery(Family family, uint32_t key, const QDB_CONTEXT *ctx,
                                 uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    const QDB_RESULT r = CheckQuery(family, key, ctx, pcbNeeded);
    if (r != QDB_OK) return r;
    // On the caller's own context a tabled key goes straight to its table.
    if (OpensByName(*ctx))
        return RunOnContext(BuiltinImage(), family, key, ctx, cbBuf, pBuf, pcbNeeded);
    if (const TableAnswerFn answer = BuiltinTableAnswer(key))
        return answer(key, *ctx, cbBuf, pBuf, pcbNeeded);
    return RunBuiltinUntabled(family, key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // namespace qdb
