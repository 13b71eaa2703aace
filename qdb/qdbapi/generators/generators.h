// generators.h - values computed at query time.
//
// Protocol of every generator: check the settings it reads (QDB_BAD_SETTING,
// size not reported), report the size, answer QDB_MORE_DATA for an absent or
// short buffer (buffer untouched), else build the value and answer QDB_OK.
#ifndef QDB_GENERATORS_GENERATORS_H
#define QDB_GENERATORS_GENERATORS_H

#include "qdbapi.h"

#include <cstdint>

namespace qdb {

// Generator subtypes, as stored in a LEAF_GENERATED node's lo.
enum GeneratorSubtype : uint16_t {
    GEN_PAGE_FORMAT = 1,          // ESC ( p from settings 29, 30, 52
    GEN_PRINTABLE_AREA_USER = 2,  // printable-area record from settings 29, 30, 52
    GEN_PRINTABLE_AREA_PAPER = 3, // printable-area record from settings 25, 26, 52
    GEN_PAGE_LENGTH = 4,          // printable length in 1/60 inch
    GEN_CLOCK_TEXT = 5,           // SetTime control text
    GEN_OPTION_COMMAND = 6,       // ESC ( $ from settings 79, 80
    GEN_QUIET_MODE = 7            // SetSilent control text from printer data
};

[[nodiscard]] QDB_RESULT GenerateValue(uint16_t subtype, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                       void *pBuf, uint32_t *pcbNeeded);

// The generators GenerateValue dispatches to. Each takes the same arguments
// and follows the protocol above; a subtype a generator does not build
// answers QDB_NOT_FOUND.
[[nodiscard]] QDB_RESULT MakePageFormatCommand(uint16_t subtype, const QDB_CONTEXT *ctx,
                                               uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakePrintableAreaRecord(uint16_t subtype, const QDB_CONTEXT *ctx,
                                                 uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakeClockText(const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                       uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakeOptionCommand(const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                           uint32_t *pcbNeeded);
[[nodiscard]] QDB_RESULT MakeQuietModeText(const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                           uint32_t *pcbNeeded);

} // namespace qdb

#endif // QDB_GENERATORS_GENERATORS_H
