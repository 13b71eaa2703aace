// page_format.cpp - the page-format command ESC ( p of the user-defined
// paper size (subtype 1) and its printable length in 1/60 inch (subtype 4).
#include "generators/command_fields.h"
#include "generators/generators.h"
#include "generators/paper_geometry.h"

#include <algorithm>
#include <cstring>

namespace qdb {
namespace {

constexpr uint32_t kUserWidthSetting = 29;
constexpr uint32_t kUserLengthSetting = 30;

constexpr uint32_t kPageFormatSize = kRasterFrameSize + kPageFormatParams; // 51
constexpr uint32_t kPageLengthSize = 4;
constexpr uint16_t kUnitsPerInch = 600;
constexpr int32_t kLeftOffset600 = 80;
constexpr int32_t kTopOffset600 = 70;

// DescribePaper bounds every value below to its field, so the narrowing
// casts keep the whole value.
uint16_t PrintableLength60(const PaperGeometry &g) {
    return static_cast<uint16_t>(ToInch60(g.printableLength));
}

void PutInch600(uint8_t *p, int64_t value) {
    WriteBe32(p, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

void WritePageFormat(const PaperGeometry &g, uint8_t *p) {
    std::memset(p, 0, kPageFormatSize);
    WriteRasterFrame(p, kPageFormatLetter, kPageFormatParams);
    WriteBe16(p + PageFormatAt(PF_PRINTABLE_LENGTH_60), PrintableLength60(g));
    const int64_t width60 = std::min<int64_t>(ToInch60(g.printableWidth), kMaxPrintableWidth60);
    WriteBe16(p + PageFormatAt(PF_PRINTABLE_WIDTH_60), static_cast<uint16_t>(width60));
    WriteBe16(p + PageFormatAt(PF_LEFT_SHIFT_60), 0);
    WriteBe16(p + PageFormatAt(PF_UNITS_PER_INCH), kUnitsPerInch);
    PutInch600(p + PageFormatAt(PF_LEFT_OFFSET_600), kLeftOffset600);
    PutInch600(p + PageFormatAt(PF_TOP_OFFSET_600), kTopOffset600);
    PutInch600(p + PageFormatAt(PF_PRINTABLE_WIDTH_600),
               ToInch600(std::min(g.printableWidth, kMaxPrintableWidth)));
    PutInch600(p + PageFormatAt(PF_PRINTABLE_LENGTH_600), ToInch600(g.printableLength));
    PutInch600(p + PageFormatAt(PF_PAPER_WIDTH_600), ToInch600(g.width));
    PutInch600(p + PageFormatAt(PF_PAPER_LENGTH_600), ToInch600(g.length));
}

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
        const uint32_t length60 = PrintableLength60(g);
        std::memcpy(pBuf, &length60, sizeof length60);
    } else {
        WritePageFormat(g, static_cast<uint8_t *>(pBuf));
    }
    return QDB_OK;
}

} // namespace qdb
