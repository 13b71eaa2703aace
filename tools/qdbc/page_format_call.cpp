// page_format_call.cpp - building and finding page-format calls.
#include "page_format_call.h"

#include <cstring>
#include <vector>

namespace qdbc {
namespace {

// Borderless printing covers the enlarged rectangle that key 0x1050
// reports: 200 beyond the left and top edges, 300 beyond the right and 500
// beyond the bottom edge. The command then gives that rectangle as the
// printable area, its corner as both offsets, and no 1/60-inch area.
constexpr int32_t kBorderlessBeyondLeft = 200;
constexpr int32_t kBorderlessBeyondTop = 200;
constexpr int32_t kBorderlessBeyondRight = 300;
constexpr int32_t kBorderlessBeyondBottom = 500;

void OverwriteBorderless(const qdb::PaperGeometry &g, uint8_t *p) {
    qdb::WriteBe16(p + qdb::PageFormatAt(qdb::PF_PRINTABLE_LENGTH_60), 0);
    qdb::WriteBe16(p + qdb::PageFormatAt(qdb::PF_PRINTABLE_WIDTH_60), 0);
    qdb::PutInch600(p + qdb::PageFormatAt(qdb::PF_LEFT_OFFSET_600),
                    qdb::OffsetInch600(-kBorderlessBeyondLeft));
    qdb::PutInch600(p + qdb::PageFormatAt(qdb::PF_TOP_OFFSET_600),
                    qdb::OffsetInch600(-kBorderlessBeyondTop));
    qdb::PutInch600(
        p + qdb::PageFormatAt(qdb::PF_PRINTABLE_WIDTH_600),
        qdb::ToInch600(int64_t{g.width} + kBorderlessBeyondLeft + kBorderlessBeyondRight));
    qdb::PutInch600(
        p + qdb::PageFormatAt(qdb::PF_PRINTABLE_LENGTH_600),
        qdb::ToInch600(int64_t{g.length} + kBorderlessBeyondTop + kBorderlessBeyondBottom));
}

int32_t Be32At(const uint8_t *p, qdb::PageFormatField f) {
    const uint8_t *q = p + qdb::PageFormatAt(f);
    return static_cast<int32_t>(uint32_t{q[0]} << 24 | uint32_t{q[1]} << 16 | uint32_t{q[2]} << 8 |
                                q[3]);
}

// The sizes whose rounded-up 1/600-inch value is v600 lie within about four
// hundredths of a millimetre of v600 * 2540 / 600; likewise the margins whose
// rounded-down offset is v600. 17 candidates cover both.
constexpr int64_t kCandidates = 17;
int64_t FirstCandidate(int64_t v600) {
    return v600 * 2540 / 600 - 8;
}

// How round a value is: a fixed paper is written in whole millimetres, or
// tenths, where it can be. The printer's own margin, left unnamed, is
// rounder than any.
int Roundness(int64_t v) {
    return v % 100 == 0 ? 3 : v % 10 == 0 ? 2 : 1;
}
int Score(const PageFormatCall &c) {
    const qdb::PaperMargins own;
    return Roundness(c.width) + Roundness(c.length) +
           (c.margins.left == own.left ? 4 : Roundness(c.margins.left)) +
           (c.margins.bottom == own.bottom ? 4 : Roundness(c.margins.bottom));
}

std::vector<int32_t> SizesOf(int64_t v600) {
    std::vector<int32_t> out;
    for (int64_t x = FirstCandidate(v600); x < FirstCandidate(v600) + kCandidates; ++x)
        if (x >= 1 && x <= INT32_MAX && qdb::ToInch600(x) == v600)
            out.push_back(static_cast<int32_t>(x));
    return out;
}

// The printer's margin first, then the wider ones that give the stored
// offset (left) or printable length (bottom).
std::vector<int32_t> LeftMarginsOf(int64_t offset600) {
    std::vector<int32_t> out{qdb::kLeftMargin};
    for (int64_t m = FirstCandidate(offset600); m < FirstCandidate(offset600) + kCandidates; ++m)
        if (m > qdb::kLeftMargin && m <= INT32_MAX && qdb::OffsetInch600(m) == offset600)
            out.push_back(static_cast<int32_t>(m));
    return out;
}
std::vector<int32_t> BottomMarginsOf(int32_t length, int64_t printable600) {
    std::vector<int32_t> out{qdb::kBottomMargin};
    for (int32_t printable : SizesOf(printable600)) {
        const int64_t m = int64_t{length} - qdb::kTopMargin - printable;
        if (m > qdb::kBottomMargin && m <= INT32_MAX) out.push_back(static_cast<int32_t>(m));
    }
    return out;
}

} // namespace

bool BuildPageFormat(const PageFormatCall &call, uint8_t out[qdb::kPageFormatSize]) {
    qdb::PaperGeometry g{};
    if (!qdb::DescribePaper(call.width, call.length, call.layout, &g, call.margins)) return false;
    qdb::WritePageFormatCommand(g, out);
    if (call.fBorderless) OverwriteBorderless(g, out);
    return true;
}

std::string PageFormatCallText(const PageFormatCall &call) {
    const qdb::PaperMargins own;
    std::string text = call.fBorderless ? "page_format_borderless(" : "page_format(";
    text += std::to_string(call.width) + ", " + std::to_string(call.length);
    if (call.layout != 0) text += ", " + std::to_string(call.layout);
    if (call.margins.left != own.left)
        text += ", left_margin = " + std::to_string(call.margins.left);
    if (call.margins.bottom != own.bottom)
        text += ", bottom_margin = " + std::to_string(call.margins.bottom);
    return text + ")";
}

bool FindPageFormatCall(const uint8_t *p, size_t n, PageFormatCall &call) {
    if (n < qdb::kPageFormatSize || p[0] != qdb::kEsc || p[1] != qdb::kRasterIntroducer ||
        p[2] != static_cast<uint8_t>(qdb::kPageFormatLetter) ||
        (p[3] | (p[4] << 8)) != qdb::kPageFormatParams)
        return false;
    const std::vector<int32_t> widths = SizesOf(Be32At(p, qdb::PF_PAPER_WIDTH_600));
    const std::vector<int32_t> lengths = SizesOf(Be32At(p, qdb::PF_PAPER_LENGTH_600));
    const std::vector<int32_t> lefts = LeftMarginsOf(Be32At(p, qdb::PF_LEFT_OFFSET_600));
    const int64_t printable600 = Be32At(p, qdb::PF_PRINTABLE_LENGTH_600);
    int best = 0;
    auto consider = [&](const PageFormatCall &c) {
        uint8_t command[qdb::kPageFormatSize];
        if (!BuildPageFormat(c, command) || std::memcmp(command, p, sizeof command) != 0) return;
        if (Score(c) <= best) return;
        best = Score(c);
        call = c;
    };
    for (int32_t w : widths) {
        for (int32_t l : lengths) {
            consider({w, l, 0, {}, true});
            consider({w, l, qdb::kFullLengthLayout, {}, false});
            for (int32_t left : lefts)
                for (int32_t bottom : BottomMarginsOf(l, printable600))
                    consider({w, l, 0, {left, bottom}, false});
        }
    }
    return best > 0;
}

} // namespace qdbc
