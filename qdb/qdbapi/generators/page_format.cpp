// page_format.cpp - the page-format command ESC ( p of the user-defined
// paper size (subtype 1) and its printable length in 1/60 inch (subtype 4).
#include "generators/generator_inputs.h"
#include "generators/generators.h"
#include "generators/page_format_command.h"

#include <cstring>

namespace qdb {
namespace {

// Answers two subtypes from one paper geometry: a whole printer command, or a bare 4-byte number.
// The settings are read before the size is reported, so a failed read returns its own code and
// leaves *pcbNeeded alone, even when the caller only asks for the size.
constexpr uint32_t kPageLengthSize = 4;

} // namespace

QDB_RESULT MakePageFormatCommand(uint16_t subtype, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                 void *pBuf, uint32_t *pcbNeeded) {
    if (subtype != GEN_PAGE_FORMAT && subtype != GEN_PAGE_LENGTH) return QDB_NOT_FOUND;
    if (ctx == nullptr || pcbNeeded == nullptr) return QDB_ERROR;
    PaperGeometry g{};
    const QDB_RESULT rc = ReadPaperSettings(*ctx, kUserWidthSetting, kUserLengthSetting, &g);
    if (rc != QDB_OK) return rc;

    const uint32_t cb = subtype == GEN_PAGE_LENGTH ? kPageLengthSize : kPageFormatSize;
    *pcbNeeded = cb;
    if (pBuf == nullptr || cbBuf < cb) return QDB_MORE_DATA;

    if (subtype == GEN_PAGE_LENGTH) {
        // Copied bytewise, so pBuf needs no alignment; the number keeps the host's byte order.
        const uint32_t length60 = PrintableLength60(g);
        std::memcpy(pBuf, &length60, sizeof length60);
    } else {
        WritePageFormatCommand(g, static_cast<uint8_t *>(pBuf));
    }
    return QDB_OK;
}

} // namespace qdb
