// generate_value.cpp - hands a generated leaf's subtype to its generator.
#include "engine/engine.h"
#include "generators/generators.h"

namespace qdb {

// Routes a generated value's subtype to the function that builds it and passes that function's
// result back unchanged, so the size report and the buffer checks happen there. An unlisted
// subtype gives QDB_NOT_FOUND and leaves *pcbNeeded as it was.
QDB_RESULT GenerateValue(const DB_IMAGE &image, uint16_t subtype, const QDB_CONTEXT *ctx,
                         uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    switch (subtype) {
    case GEN_PAGE_FORMAT:
    case GEN_PAGE_LENGTH: return MakePageFormatCommand(subtype, ctx, cbBuf, pBuf, pcbNeeded);
    case GEN_PRINTABLE_AREA_USER:
    case GEN_PRINTABLE_AREA_PAPER:
        return MakePrintableAreaRecord(subtype, ctx, cbBuf, pBuf, pcbNeeded);
    case GEN_CLOCK_TEXT: return MakeClockText(ctx, cbBuf, pBuf, pcbNeeded);
    case GEN_OPTION_COMMAND: return MakeOptionCommand(ctx, cbBuf, pBuf, pcbNeeded);
    case GEN_QUIET_MODE: return MakeQuietModeText(image, ctx, cbBuf, pBuf, pcbNeeded);
    default: return QDB_NOT_FOUND;
    }
}

} // namespace qdb
