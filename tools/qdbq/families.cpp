// families.cpp - family names, ranges and the query paths.
#include "families.h"

#include "engine/engine.h"
#include "family_query.h"
#include "printer_session.h"

#include <cctype>

namespace qdbq {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

qdb::Family EngineFamily(FamilyId id) {
    switch (id) {
    case FamilyId::Root: return qdb::Family::Root;
    case FamilyId::Drv: return qdb::Family::Drv;
    case FamilyId::LM: return qdb::Family::LM;
    case FamilyId::Mnt: return qdb::Family::Mnt;
    case FamilyId::PA: return qdb::Family::PA;
    case FamilyId::SM: return qdb::Family::SM;
    case FamilyId::Internal: break;
    }
    return qdb::Family::Root;
}

// Internal keys have no entry point: the engine's lookup and fetch, on a
// working context with the printer opened by name as an entry point would.
QDB_RESULT QueryInternal(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                         uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    if (!IsKeyOfFamily(FamilyId::Internal, key)) return QDB_NOT_FOUND;
    PrinterSession session = OpenPrinterSession(*ctx);
    DB_NODE leaf{};
    QDB_RESULT r = qdb::LookupKey(image, key, &session.work, &leaf);
    if (r == QDB_OK) r = qdb::FetchLeafValue(image, &session.work, cbBuf, pBuf, pcbNeeded, leaf);
    ClosePrinterSession(session);
    return r;
}

} // namespace

const FamilyInfo &InfoOf(FamilyId id) {
    return kFamilies[static_cast<size_t>(id)];
}

const FamilyInfo *FindFamilyByName(std::string_view name) {
    for (const FamilyInfo &info : kFamilies) {
        if (EqualsIgnoringCase(name, info.pszName)) return &info;
    }
    return nullptr;
}

const FamilyInfo *FindFamilyOfKey(uint32_t key) {
    for (const FamilyInfo &info : kFamilies) {
        if (IsKeyOfFamily(info.id, key)) return &info;
    }
    return nullptr;
}

bool IsKeyOfFamily(FamilyId id, uint32_t key) {
    const FamilyInfo &info = InfoOf(id);
    const uint32_t key16 = key & 0xFFFFu;
    return info.first <= key16 && key16 <= info.last;
}

QDB_RESULT QueryBuiltin(FamilyId id, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                        void *pBuf, uint32_t *pcbNeeded) {
    switch (id) {
    case FamilyId::Root: return QDB_AccessRootDataBase(key, ctx, cbBuf, pBuf, pcbNeeded);
    case FamilyId::Drv: return QDB_AccessDrvDataBase(key, ctx, cbBuf, pBuf, pcbNeeded);
    case FamilyId::LM: return QDB_AccessLMDataBase(key, ctx, cbBuf, pBuf, pcbNeeded);
    case FamilyId::Mnt: return QDB_AccessMntDataBase(key, ctx, cbBuf, pBuf, pcbNeeded);
    case FamilyId::PA: return QDB_AccessPADataBase(key, ctx, cbBuf, pBuf, pcbNeeded);
    case FamilyId::SM: return QDB_AccessSMDataBase(key, ctx, cbBuf, pBuf, pcbNeeded);
    case FamilyId::Internal:
        return QueryInternal(qdb::BuiltinImage(), key, ctx, cbBuf, pBuf, pcbNeeded);
    }
    return QDB_ERROR;
}

QDB_RESULT QueryImage(const DB_IMAGE &image, FamilyId id, uint32_t key, const QDB_CONTEXT *ctx,
                      uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (id == FamilyId::Internal) return QueryInternal(image, key, ctx, cbBuf, pBuf, pcbNeeded);
    return qdb::RunFamilyQuery(image, EngineFamily(id), key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // namespace qdbq
