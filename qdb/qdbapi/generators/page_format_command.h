// page_format_command.h - the 51 bytes of the page-format command ESC ( p for
// a described paper: what the generator builds from the user-defined size
// and what the compiler's page_format(width, length[, layout]) stores for a
// fixed paper, from one statement of the geometry.
#ifndef QDB_GENERATORS_PAGE_FORMAT_COMMAND_H
#define QDB_GENERATORS_PAGE_FORMAT_COMMAND_H

#include "generators/command_fields.h"
#include "generators/framing.h"
#include "generators/paper_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qdb {

inline constexpr uint32_t kPageFormatSize = kRasterFrameSize + kPageFormatParams; // 51
inline constexpr uint16_t kPageFormatUnitsPerInch = 600;
// The top offset is the normal layout's top margin in every layout.
inline constexpr int64_t kPageFormatTopOffset600 = OffsetInch600(kTopMargin);
static_assert(OffsetInch600(kLeftMargin) == 80 && kPageFormatTopOffset600 == 70);

// How far a wider left margin moves the printable area right, in 1/60 inch
// rounded down: 0 for the printer's own margin.
constexpr int64_t LeftShift60(int32_t leftMargin) {
    return (int64_t{leftMargin} - kLeftMargin) * 6 / 254;
}

// DescribePaper bounds every value below to its field, so the narrowing
// casts keep the whole value.
inline uint16_t PrintableLength60(const PaperGeometry &g) {
    return static_cast<uint16_t>(ToInch60(g.printableLength));
}

inline void PutInch600(uint8_t *p, int64_t value) {
    WriteBe32(p, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

// Writes the command for paper `g` (from DescribePaper) at p[0..51).
inline void WritePageFormatCommand(const PaperGeometry &g, uint8_t *p) {
    std::memset(p, 0, kPageFormatSize);
    WriteRasterFrame(p, kPageFormatLetter, kPageFormatParams);
    WriteBe16(p + PageFormatAt(PF_PRINTABLE_LENGTH_60), PrintableLength60(g));
    const int64_t width60 = std::min<int64_t>(ToInch60(g.printableWidth), kMaxPrintableWidth60);
    WriteBe16(p + PageFormatAt(PF_PRINTABLE_WIDTH_60), static_cast<uint16_t>(width60));
    WriteBe16(p + PageFormatAt(PF_LEFT_SHIFT_60),
              static_cast<uint16_t>(static_cast<int16_t>(LeftShift60(g.leftMargin))));
    WriteBe16(p + PageFormatAt(PF_UNITS_PER_INCH), kPageFormatUnitsPerInch);
    PutInch600(p + PageFormatAt(PF_LEFT_OFFSET_600), OffsetInch600(g.leftMargin));
    PutInch600(p + PageFormatAt(PF_TOP_OFFSET_600), kPageFormatTopOffset600);
    PutInch600(p + PageFormatAt(PF_PRINTABLE_WIDTH_600),
               ToInch600(std::min(g.printableWidth, kMaxPrintableWidth)));
    PutInch600(p + PageFormatAt(PF_PRINTABLE_LENGTH_600), ToInch600(g.printableLength));
    PutInch600(p + PageFormatAt(PF_PAPER_WIDTH_600), ToInch600(g.width));
    PutInch600(p + PageFormatAt(PF_PAPER_LENGTH_600), ToInch600(g.length));
}

} // namespace qdb

#endif // QDB_GENERATORS_PAGE_FORMAT_COMMAND_H
