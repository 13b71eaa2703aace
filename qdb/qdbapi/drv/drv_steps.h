// drv_steps.h - the pieces the Drv compound queries are built from.
#ifndef QDB_DRV_DRV_STEPS_H
#define QDB_DRV_DRV_STEPS_H

#include "drv/list_keys.h"
#include "engine/db_image.h"
#include "qdbapi.h"

#include <cstdint>

namespace qdb {

// One group of the item-name map: its entries are start .. start + count - 1.
struct MapGroup {
    uint32_t start;
    uint32_t count;
};

// The first group of the setting. QDB_NOT_FOUND when the map's group arrays
// or item ids are absent or no group has the setting.
[[nodiscard]] QDB_RESULT FindMapGroup(const DB_IMAGE &image, uint32_t setting, MapGroup *pGroup);

// The library's instances of the list steps that walk (list_query_impl.h).
[[nodiscard]] QDB_RESULT RunListQuery(const DB_IMAGE &image, const ListKeyInfo &info, uint32_t key,
                                      const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                      uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT FetchItemAttributes(const DB_IMAGE &image, const ListKeyInfo &info,
                                             const QDB_CONTEXT *ctx, uint8_t *pItems,
                                             uint32_t count);
[[nodiscard]] QDB_RESULT MarkMembership(const DB_IMAGE &image, uint32_t referenceKey,
                                        const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count);
[[nodiscard]] QDB_RESULT MarkDefaultItem(const DB_IMAGE &image, uint32_t defaultKey, bool fStrict,
                                         const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count);

// The completion steps' own work that neither walks nor reports.
void SpreadRawList(uint8_t *pItems, uint32_t count);
[[nodiscard]] QDB_RESULT NameItems(const DB_IMAGE &image, uint32_t setting, uint8_t *pItems,
                                   uint32_t count);

// Fetches a leaf into a local of cb bytes. A value larger than the local is
// QDB_ERROR (never QDB_MORE_DATA: the caller's own size is not at stake);
// *pcbValue receives the size fetched.
[[nodiscard]] QDB_RESULT FetchIntoLocal(const DB_IMAGE &image, const QDB_CONTEXT *ctx, DB_NODE leaf,
                                        void *pLocal, uint32_t cb, uint32_t *pcbValue);

// Stores the needed size; a missing out-parameter is skipped.
inline void StoreNeededSize(uint32_t *pcbNeeded, uint32_t cb) {
    if (pcbNeeded != nullptr) *pcbNeeded = cb;
}

} // namespace qdb

#endif // QDB_DRV_DRV_STEPS_H
