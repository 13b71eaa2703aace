// family_query.h - the entry points' work, on any image.
#ifndef QDB_FAMILY_QUERY_H
#define QDB_FAMILY_QUERY_H

#include "engine/db_image.h"
#include "engine/key_families.h"
#include "qdbapi.h"

namespace qdb {

// Context check, key range, working copy, open by name, query, close.
// Internal keys, which no entry point takes, are looked up and fetched.
[[nodiscard]] QDB_RESULT RunFamilyQuery(const DB_IMAGE &image, Family family, uint32_t key,
                                        const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                        uint32_t *pcbNeeded);

// RunFamilyQuery on the built-in image, a tabled key answered from its
// table without passing through the general dispatch.
[[nodiscard]] QDB_RESULT RunBuiltinFamilyQuery(Family family, uint32_t key, const QDB_CONTEXT *ctx,
                                               uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

} // namespace qdb

#endif // QDB_FAMILY_QUERY_H
