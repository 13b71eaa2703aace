// family_entry_points.h - the exported query function of each family with
// an entry point, for the programs that call the library (the query tool,
// the benchmarks). Their names and key ranges are in the family table
// (key_families.h), which the compiler reads without linking the library.
#ifndef QDB_ENGINE_FAMILY_ENTRY_POINTS_H
#define QDB_ENGINE_FAMILY_ENTRY_POINTS_H

#include "engine/key_families.h"
#include "qdbapi.h"

#include <iterator>

namespace qdb {

// A family's exported query function.
using EntryPointFn = QDB_RESULT(QDBAPI_CALL *)(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                               QDB_SIZE_ARG cbBuf, void *pBuf,
                                               QDB_SIZE_ARG *pcbNeeded);

// ORDER: indexed by Family, as kFamilies names them.
inline constexpr EntryPointFn kEntryPoints[] = {
    QDB_AccessRootDataBase, QDB_AccessDrvDataBase, QDB_AccessLMDataBase,
    QDB_AccessMntDataBase,  QDB_AccessPADataBase,  QDB_AccessSMDataBase,
};
static_assert(std::size(kEntryPoints) == kEntryFamilyCount);

// The family's exported function, or null for the internal keys.
constexpr EntryPointFn EntryPointOf(Family family) {
    const auto f = static_cast<size_t>(family);
    return f < kEntryFamilyCount ? kEntryPoints[f] : nullptr;
}

} // namespace qdb

#endif // QDB_ENGINE_FAMILY_ENTRY_POINTS_H
