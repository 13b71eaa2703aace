// families.h - the key families by the names the tool takes (the family
// table, names, titles, entry points and ranges, is the library's), and the
// one way it asks a question: the exported entry points for the built-in
// database, the engine's family query on any other image.
#ifndef QDBQ_FAMILIES_H
#define QDBQ_FAMILIES_H

#include "engine/db_image.h"
#include "engine/key_families.h"
#include "qdbapi.h"

#include <cstdint>
#include <string_view>

namespace qdbq {

using qdb::FamilyInfo;
using qdb::InfoOf;
using qdb::kFamilies;

// Case-insensitive; null for an unknown name.
const FamilyInfo *FindFamilyByName(std::string_view name);
// The family whose range holds the key's low 16 bits, or null.
const FamilyInfo *FindFamilyOfKey(uint32_t key);

// Asks the built-in database: the family's exported entry point, or for
// internal keys the engine's family query on the built-in image (no entry
// point accepts them).
[[nodiscard]] QDB_RESULT QueryBuiltin(qdb::Family id, uint32_t key, const QDB_CONTEXT *ctx,
                                      uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

// The same question on any image, through the engine's family query.
[[nodiscard]] QDB_RESULT QueryImage(const DB_IMAGE &image, qdb::Family id, uint32_t key,
                                    const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                    uint32_t *pcbNeeded);

} // namespace qdbq

#endif // QDBQ_FAMILIES_H
