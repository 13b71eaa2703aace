// paper_geometry.h - the printer's fixed margins, the unit conversions of the
// page-format command, and the one rule that decides whether a paper size
// from the settings can be described at all.
//
// Lengths are in hundredths of a millimetre. The page-format command carries
// 16-bit fields in 1/60 inch and 32-bit fields in 1/600 inch, both rounded up.
#ifndef QDB_GENERATORS_PAPER_GEOMETRY_H
#define QDB_GENERATORS_PAPER_GEOMETRY_H

#include "engine/context_access.h"
#include "generators/generator_inputs.h"
#include "qdbapi.h"

#include <cstdint>
#include <limits>

namespace qdb {

inline constexpr int32_t kLeftMargin = 340;
inline constexpr int32_t kRightMargin = 340;
inline constexpr int32_t kTopMargin = 300;
inline constexpr int32_t kBottomMargin = 500;
inline constexpr int32_t kFullLengthLayout = 5; // setting 52: no top and bottom margins
inline constexpr int32_t kMaxPrintableWidth = 20320;
inline constexpr int32_t kMaxPrintableWidth60 = 480;

// Rounded up to 1/600 inch. Computed in 64 bits: x * 600 leaves 32 bits for
// x above 3579139.
constexpr int64_t ToInch600(int64_t x) {
    return (x * 600 + 2539) / 2540;
}

// Rounded up to 1/60 inch, for x >= 0.
constexpr int64_t ToInch60(int64_t x) {
    return (x * 6 + 253) / 254;
}

// A position (a margin, an offset from the paper's edge) in 1/600 inch,
// rounded toward zero so that it never reaches past the edge it is
// measured from.
constexpr int64_t OffsetInch600(int64_t x) {
    return x * 600 / 2540;
}

// The longest printable length whose 1/60-inch value still fits the
// command's 16-bit field (no clamp exists for it, unlike the width).
inline constexpr int32_t kMaxPrintableLength = 2774315;
static_assert(ToInch60(kMaxPrintableLength) == 0xFFFF &&
              ToInch60(kMaxPrintableLength + int64_t{1}) > 0xFFFF);
// Every 1/600-inch field of a described paper fits signed 32 bits.
static_assert(ToInch600(std::numeric_limits<int32_t>::max()) <=
              std::numeric_limits<int32_t>::max());

struct PaperGeometry {
    int32_t width;           // paper width
    int32_t length;          // paper length
    int32_t printableWidth;  // width - left - right margin (680), not yet limited
    int32_t printableLength; // length - 800, or length in the full-length layout
    int32_t topMargin;       // 300, or 0 in the full-length layout
    int32_t leftMargin;      // 340
};

// The margins a paper may widen: the printer's own (every generated paper)
// or, for a fixed paper, a wider left or bottom margin of its own.
struct PaperMargins {
    int32_t left = kLeftMargin;
    int32_t bottom = kBottomMargin; // not in the full-length layout
};

// The one rule for every generator that reads a paper size: the printable
// width (width - 680) and the printable length (length - 800, or the length
// in layout 5) must both be at least 1, and the printable length at most
// kMaxPrintableLength. A wide paper is never rejected: its printable width is
// limited to 480/60 and 20320 where the command or record says so. False
// means the settings describe no paper; *pGeometry is then not written.
// The generators use the printer's margins; the compiler passes a fixed
// paper's own.
constexpr bool DescribePaper(int32_t width, int32_t length, int32_t layout,
                             PaperGeometry *pGeometry, PaperMargins margins = {}) {
    const bool fFullLength = layout == kFullLengthLayout;
    const int64_t printableWidth = int64_t{width} - margins.left - kRightMargin;
    const int64_t printableLength =
        fFullLength ? int64_t{length} : int64_t{length} - kTopMargin - margins.bottom;
    if (printableWidth < 1 || printableLength < 1 || printableLength > kMaxPrintableLength)
        return false;
    *pGeometry = PaperGeometry{width,
                               length,
                               static_cast<int32_t>(printableWidth),
                               static_cast<int32_t>(printableLength),
                               fFullLength ? 0 : kTopMargin,
                               margins.left};
    return true;
}

// Settings every paper generator needs: up to the layout, the highest read.
inline constexpr uint32_t kPaperSettingCount = kLayoutSetting + 1;
static_assert(kUserWidthSetting < kLayoutSetting && kUserLengthSetting < kLayoutSetting &&
              kAreaWidthSetting < kLayoutSetting && kAreaLengthSetting < kLayoutSetting);

// Step 1 of the paper generators: at least 53 settings, and the paper of the
// given width and length settings (with the layout of setting 52) passes
// DescribePaper. QDB_BAD_SETTING otherwise, before any size is reported.
[[nodiscard]] constexpr QDB_RESULT ReadPaperSettings(const QDB_CONTEXT &ctx, uint32_t widthSetting,
                                                     uint32_t lengthSetting,
                                                     PaperGeometry *pGeometry) {
    if (SettingCount(ctx) < kPaperSettingCount) return QDB_BAD_SETTING;
    if (!DescribePaper(SettingAt(ctx, widthSetting), SettingAt(ctx, lengthSetting),
                       SettingAt(ctx, kLayoutSetting), pGeometry))
        return QDB_BAD_SETTING;
    return QDB_OK;
}

} // namespace qdb

#endif // QDB_GENERATORS_PAPER_GEOMETRY_H
