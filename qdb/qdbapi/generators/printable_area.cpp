// printable_area.cpp - the printable-area record (left margin, printable
// width, top margin, printable length) of the user-defined paper size
// (subtype 2, settings 29 and 30) and of the paper in settings 25 and 26
// (subtype 3).
#include "generators/generator_inputs.h"
#include "generators/generators.h"
#include "generators/paper_geometry.h"

#include <cstring>

namespace qdb {
namespace {

constexpr uint32_t kRecordSize = 16;
// Subtype 2 limits the width of papers wider than this to kMaxPrintableWidth.
constexpr int32_t kWidestUnlimitedPaper = kMaxPrintableWidth + kLeftMargin + kRightMargin;

} // namespace

QDB_RESULT MakePrintableAreaRecord(uint16_t subtype, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                   void *pBuf, uint32_t *pcbNeeded) {
    if (subtype != GEN_PRINTABLE_AREA_USER && subtype != GEN_PRINTABLE_AREA_PAPER)
        return QDB_NOT_FOUND;
    if (ctx == nullptr) return QDB_BAD_SETTING;
    if (pcbNeeded == nullptr) return QDB_ERROR;
    const bool fUser = subtype == GEN_PRINTABLE_AREA_USER;
    PaperGeometry g{};
    const QDB_RESULT rc = ReadPaperSettings(*ctx, fUser ? kUserWidthSetting : kAreaWidthSetting,
                                            fUser ? kUserLengthSetting : kAreaLengthSetting, &g);
    if (rc != QDB_OK) return rc;

    *pcbNeeded = kRecordSize;
    if (pBuf == nullptr || cbBuf < kRecordSize) return QDB_MORE_DATA;

    const int32_t printableWidth =
        fUser && g.width > kWidestUnlimitedPaper ? kMaxPrintableWidth : g.printableWidth;
    const int32_t record[4] = {kLeftMargin, printableWidth, g.topMargin, g.printableLength};
    static_assert(sizeof record == kRecordSize);
    std::memcpy(pBuf, record, sizeof record);
    return QDB_OK;
}

} // namespace qdb
