// entry_points.cpp - the six exported query functions, one per family, on
// the built-in image.
#include "family_query.h"
#include "qdbapi.h"

#include <cstdint>

namespace {

QDB_RESULT Query(qdb::Family family, QDB_KEY_ARG key, const QDB_CONTEXT *ctx, QDB_SIZE_ARG cbBuf,
                 void *pBuf, uint32_t *pcbNeeded) {
    return qdb::RunBuiltinFamilyQuery(family, key, ctx, cbBuf, pBuf, pcbNeeded);
}

#ifdef _WIN32
// The public size word is a DWORD here, a type distinct from the engine's
// uint32_t though of the same width. The needed size travels through a local
// word and reaches the caller only when the query wrote a new value, so a
// word that the query leaves alone stays untouched.
static_assert(sizeof(QDB_SIZE_ARG) == sizeof(uint32_t));
QDB_RESULT Query(qdb::Family family, QDB_KEY_ARG key, const QDB_CONTEXT *ctx, QDB_SIZE_ARG cbBuf,
                 void *pBuf, QDB_SIZE_ARG *pcbNeeded) {
    if (pcbNeeded == nullptr)
        return Query(family, key, ctx, cbBuf, pBuf, static_cast<uint32_t *>(nullptr));
    const uint32_t cbBefore = *pcbNeeded;
    uint32_t cbNeeded = cbBefore;
    const QDB_RESULT result = Query(family, key, ctx, cbBuf, pBuf, &cbNeeded);
    if (cbNeeded != cbBefore) *pcbNeeded = cbNeeded;
    return result;
}
#endif

} // namespace

extern "C" {

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessRootDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                            QDB_SIZE_ARG cbBuf, void *pBuf,
                                                            QDB_SIZE_ARG *pcbNeeded) {
    return Query(qdb::Family::Root, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessDrvDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                           QDB_SIZE_ARG cbBuf, void *pBuf,
                                                           QDB_SIZE_ARG *pcbNeeded) {
    return Query(qdb::Family::Drv, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessLMDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded) {
    return Query(qdb::Family::LM, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessMntDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                           QDB_SIZE_ARG cbBuf, void *pBuf,
                                                           QDB_SIZE_ARG *pcbNeeded) {
    return Query(qdb::Family::Mnt, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessPADataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded) {
    return Query(qdb::Family::PA, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessSMDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded) {
    return Query(qdb::Family::SM, key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // extern "C"

static_assert(sizeof(QDB_ITEM) == 20, "QDB_ITEM is five 32-bit fields");
static_assert(sizeof(QDB_PRINT_MODE) == 192, "QDB_PRINT_MODE is 192 bytes");
static_assert(sizeof(DB_NODE) == 8, "DB_NODE is two 32-bit words");
