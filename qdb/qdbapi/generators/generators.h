// generators.h - values computed at query time.
//
// Protocol of every generator: check the settings it reads (QDB_BAD_SETTING,
// size not reported), report the size, answer QDB_MORE_DATA for an absent or
// short buffer (buffer untouched), else build the value and answer QDB_OK.
#ifndef QDB_GENERATORS_GENERATORS_H
#define QDB_GENERATORS_GENERATORS_H

#include "engine/db_image.h"
#include "qdbapi.h"

#include <cstdint>

namespace qdb {

// The generators GenerateValue (engine/engine.h) dispatches to, for the
// subtypes of engine/db_image.h. Each follows the protocol above; a subtype
// a generator does not build answers QDB_NOT_FOUND.
[[nodiscard]] QDB_RESULT MakePageFormatCommand(uint16_t subtype, const QDB_CONTEXT *ctx,
                                               uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakePrintableAreaRecord(uint16_t subtype, const QDB_CONTEXT *ctx,
                                                 uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakeClockText(const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                       uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakeOptionCommand(const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                           uint32_t *pcbNeeded);
// Reads the stored quiet period's value name (Root key 0x0008) from `image`.
[[nodiscard]] QDB_RESULT MakeQuietModeText(const DB_IMAGE &image, const QDB_CONTEXT *ctx,
                                           uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

} // namespace qdb

#endif // QDB_GENERATORS_GENERATORS_H
