// families.h - the key families the tool knows, by name and by key range,
// and the one way it asks a question: the exported entry points for the
// built-in database, the engine's family query on any other image.
#ifndef QDBQ_FAMILIES_H
#define QDBQ_FAMILIES_H

#include "engine/db_image.h"
#include "qdbapi.h"

#include <cstdint>
#include <string_view>

namespace qdbq {

enum class FamilyId : uint8_t { Root, Drv, LM, Mnt, PA, SM, Internal };

struct FamilyInfo {
    FamilyId id;
    const char *pszName;  // as typed on the command line (lower case)
    const char *pszTitle; // as shown
    uint16_t first;       // key range, inclusive
    uint16_t last;
};

// ORDER: indexed by FamilyId.
inline constexpr FamilyInfo kFamilies[] = {
    {FamilyId::Root, "root", "Root", 0x0001, 0x0FFF},
    {FamilyId::Drv, "drv", "Drv", 0x1001, 0x1FFF},
    {FamilyId::LM, "lm", "LM", 0x2001, 0x2FFF},
    {FamilyId::Mnt, "mnt", "Mnt", 0x3001, 0x3FFF},
    {FamilyId::PA, "pa", "PA", 0x4001, 0x4FFF},
    {FamilyId::SM, "sm", "SM", 0x6001, 0x6FFF},
    {FamilyId::Internal, "internal", "internal", 0x5000, 0x5FFF},
};

const FamilyInfo &InfoOf(FamilyId id);
// Case-insensitive; null for an unknown name.
const FamilyInfo *FindFamilyByName(std::string_view name);
// The family whose range holds the key's low 16 bits, or null.
const FamilyInfo *FindFamilyOfKey(uint32_t key);
bool IsKeyOfFamily(FamilyId id, uint32_t key);

// Asks the built-in database: the family's exported entry point, or for
// internal keys the engine's lookup and fetch on the built-in image (no
// entry point accepts them).
[[nodiscard]] QDB_RESULT QueryBuiltin(FamilyId id, uint32_t key, const QDB_CONTEXT *ctx,
                                      uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

// The same question on any image, through the engine's family query.
[[nodiscard]] QDB_RESULT QueryImage(const DB_IMAGE &image, FamilyId id, uint32_t key,
                                    const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                    uint32_t *pcbNeeded);

} // namespace qdbq

#endif // QDBQ_FAMILIES_H
