// families.h - the key families by the names the tool shows and takes (the
// families and their key ranges are the library's), and the one way it asks
// a question: the exported entry points for the built-in database, the
// engine's family query on any other image.
#ifndef QDBQ_FAMILIES_H
#define QDBQ_FAMILIES_H

#include "engine/db_image.h"
#include "engine/key_families.h"
#include "qdbapi.h"

#include <cstdint>
#include <iterator>
#include <string_view>

namespace qdbq {

struct FamilyInfo {
    qdb::Family id;
    const char *pszName;  // as typed on the command line (lower case)
    const char *pszTitle; // as shown
};

// ORDER: indexed by qdb::Family.
inline constexpr FamilyInfo kFamilies[] = {
    {qdb::Family::Root, "root", "Root"},
    {qdb::Family::Drv, "drv", "Drv"},
    {qdb::Family::LM, "lm", "LM"},
    {qdb::Family::Mnt, "mnt", "Mnt"},
    {qdb::Family::PA, "pa", "PA"},
    {qdb::Family::SM, "sm", "SM"},
    {qdb::Family::Internal, "internal", "internal"},
};
static_assert(std::size(kFamilies) == std::size(qdb::kFamilyRanges));

const FamilyInfo &InfoOf(qdb::Family id);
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
