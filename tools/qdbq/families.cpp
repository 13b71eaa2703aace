// families.cpp - family names and the query paths.
#include "families.h"

#include "engine/family_entry_points.h"
#include "family_query.h"

#include <cctype>

namespace qdbq {
namespace {

// Lengths are compared first, so a prefix such as "dr" does not match "drv".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::tolower is undefined for negative values other than EOF,
        // and plain char may be signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

const FamilyInfo *FindFamilyByName(std::string_view name) {
    for (const FamilyInfo &info : kFamilies) {
        if (EqualsIgnoringCase(name, info.pszName)) return &info;
    }
    return nullptr;
}

const FamilyInfo *FindFamilyOfKey(uint32_t key) {
    qdb::Family family{};
    // `family` is read only after a successful lookup, so its zero-initialised value never selects
    // an entry.
    return qdb::FindFamilyOfKey(key, &family) ? &InfoOf(family) : nullptr;
}

QDB_RESULT QueryBuiltin(qdb::Family id, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                        void *pBuf, uint32_t *pcbNeeded) {
    const qdb::EntryPointFn pfnQuery = qdb::EntryPointOf(id);
    // A null entry point selects the engine route below. The key is not checked against `id` here,
    // and either route's result is returned unchanged.
    if (pfnQuery != nullptr) return pfnQuery(key, ctx, cbBuf, pBuf, pcbNeeded);
    return qdb::RunFamilyQuery(qdb::BuiltinImage(), id, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDB_RESULT QueryImage(const DB_IMAGE &image, qdb::Family id, uint32_t key, const QDB_CONTEXT *ctx,
                      uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    return qdb::RunFamilyQuery(image, id, key, ctx, cbBuf, pBuf, pcbNeeded);
}

} // namespace qdbq
