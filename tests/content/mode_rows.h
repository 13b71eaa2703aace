// mode_rows.h - the print-mode combinations the Drv content must know, as
// the content tests expect them, and small builders for the bytes that
// follow from them.
#ifndef QDB_TESTS_CONTENT_MODE_ROWS_H
#define QDB_TESTS_CONTENT_MODE_ROWS_H

#include "qdbapi_keys.h"
#include "query_helpers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qdb::test::content {

// The settings a mode query reads (4, 9, 5, 81, 8, 6) and the paper keys.
enum ModeSetting : size_t {
    kMode = 4,
    kMedia = 5,
    kModeItem = 6,
    kLevel = 8,
    kColour = 9,
    kPaper = 28,
    kLayout = 52,
    kBorderless = 81,
};
inline constexpr size_t kDrvSettings = QDB_DRV_SETTING_COUNT; // what the Drv trees read

enum class TBlock { None, T1, T2, T3, T4, T5 };

inline std::vector<uint8_t> TBlockBytes(TBlock t) {
    switch (t) {
    case TBlock::T1:
        return Hex("80 84 01 02 00 04 02 00 04 02 00 04 01 00 02" + std::string(30, '0'));
    case TBlock::T2:
        return Hex("80 80 01 02 00 04 02 00 04 02 00 04 01 00 02" + std::string(30, '0'));
    case TBlock::T3:
        return Hex("80 80 01 02 00 03 02 00 03 01 00 02 01 00 02" + std::string(30, '0'));
    case TBlock::T5:
        return Hex("80 80 01 04 00 07 04 00 07 04 00 07 01 00 02" + std::string(30, '0'));
    case TBlock::T4: return {0x01, 0x00, 0x01};
    case TBlock::None: break;
    }
    return {};
}

// One combination of media type, borderless setting and level.
struct ModeRow {
    int32_t media;
    int32_t borderless;
    int32_t level;
    bool wideItems;    // 0x1014 is 3, 2, 1 (else 3, 1)
    int32_t levelName; // 0x5006
    int32_t levelAttr; // 0x5007
    std::array<int32_t, 4> k1015;
    int32_t k1038;       // second value of 0x1038 (the first is 33)
    int32_t dpi;         // both values of 0x1008
    uint8_t mediaCode;   // ESC ( c media byte
    uint8_t colourByte1; // ESC ( c first byte with setting 9 = 1
    TBlock block0;       // ESC ( t, setting 6 = 1 or 3, setting 9 = 0
    TBlock block1;       // the same with setting 9 = 1
    TBlock block2;       // setting 6 = 2 (None: no such mode)
};

// clang-format off
inline const std::vector<ModeRow> kModeRows = {
    {1,   0, 2, false, 1, -4, {0, 2, 0, 0}, 161, 600, 0x00, 0x31, TBlock::T1, TBlock::T2, TBlock::None},
    {1,   0, 3, false, 0, -4, {0, 3, 0, 0}, 161, 600, 0x00, 0x31, TBlock::T3, TBlock::T3, TBlock::None},
    {1,   0, 4, true,  2, -3, {4, 4, 2, 33685504}, 177, 600, 0x00, 0x31, TBlock::T3, TBlock::T3, TBlock::T4},
    {1,   0, 5, true,  3, -2, {5, 5, 0, 0}, 177, 300, 0x00, 0x31, TBlock::T4, TBlock::T4, TBlock::T4},
    {1,   1, 4, false, 2, -3, {0, 4, 0, 0}, 161, 600, 0x00, 0x30, TBlock::T3, TBlock::T3, TBlock::None},
    {271, 0, 2, false, 1, -4, {0, 2, 0, 0}, 161, 600, 0x07, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {271, 0, 3, false, 2, -3, {0, 3, 0, 0}, 161, 600, 0x07, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {271, 0, 4, false, 0, -3, {0, 4, 0, 0}, 161, 600, 0x07, 0x30, TBlock::T3, TBlock::T3, TBlock::None},
    {281, 0, 1, false, 1, -4, {0, 1, 0, 0}, 161, 600, 0x09, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {281, 0, 2, false, 2, -3, {0, 2, 0, 0}, 161, 600, 0x09, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {281, 1, 1, false, 1, -4, {0, 1, 0, 0}, 161, 600, 0x09, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {281, 1, 2, false, 2, -3, {0, 2, 0, 0}, 161, 600, 0x09, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {277, 0, 1, false, 0, -4, {0, 1, 0, 0}, 161, 600, 0x05, 0x30, TBlock::T5, TBlock::T5, TBlock::None},
    {277, 0, 2, false, 1, -4, {0, 2, 0, 0}, 161, 600, 0x05, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {277, 0, 3, false, 2, -3, {0, 3, 0, 0}, 161, 600, 0x05, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {277, 1, 1, false, 0, -4, {0, 1, 0, 0}, 161, 600, 0x05, 0x30, TBlock::T5, TBlock::T5, TBlock::None},
    {277, 1, 2, false, 1, -4, {0, 2, 0, 0}, 161, 600, 0x05, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {277, 1, 3, false, 2, -3, {0, 3, 0, 0}, 161, 600, 0x05, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {276, 0, 1, false, 1, -4, {0, 1, 0, 0}, 161, 600, 0x06, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {276, 0, 2, false, 2, -3, {0, 2, 0, 0}, 161, 600, 0x06, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {273, 0, 3, false, 1, -4, {0, 3, 0, 0}, 161, 600, 0x03, 0x30, TBlock::T2, TBlock::T2, TBlock::None},
    {2,   0, 2, false, 1, -4, {0, 2, 0, 0}, 161, 600, 0x02, 0x30, TBlock::T1, TBlock::T1, TBlock::None},
    {2,   0, 3, false, 2, -3, {0, 3, 0, 0}, 161, 600, 0x02, 0x30, TBlock::T1, TBlock::T1, TBlock::None},
    {263, 0, 3, false, 1, -4, {0, 3, 0, 0}, 161, 600, 0x08, 0x31, TBlock::T1, TBlock::T2, TBlock::None},
    {263, 0, 4, false, 2, -3, {0, 4, 0, 0}, 161, 600, 0x08, 0x31, TBlock::T3, TBlock::T3, TBlock::None},
};
// clang-format on

// The media types in the order of 0x100E, and the default level (0x5005)
// per media type; it does not depend on setting 81.
struct MediaInfo {
    int32_t media;
    int32_t defaultLevel;
    uint8_t pageByte; // the media byte of ESC ( l outside layout 5
};
inline const std::vector<MediaInfo> kMediaTypes = {
    {1, 4, 0x00},   {271, 3, 0x07}, {281, 2, 0x0D}, {277, 3, 0x05},
    {276, 2, 0x06}, {273, 3, 0x03}, {2, 3, 0x02},   {263, 4, 0x08},
};

// A Drv context for one mode; paper A3 (no page-format fragment), layout 0.
inline Ctx ModeCtx(int32_t colour, int32_t media, int32_t borderless, int32_t level, int32_t item) {
    Ctx c(kDrvSettings);
    c.Set(kMode, 1).Set(kColour, colour).Set(kMedia, media).Set(kBorderless, borderless);
    c.Set(kLevel, level).Set(kModeItem, item).Set(kPaper, 8).Set(kLayout, 0);
    return c;
}

// A raster command: ESC ( letter, 16-bit little-endian length, parameters.
inline std::vector<uint8_t> RasterCommand(char letter, const std::vector<uint8_t> &params) {
    std::vector<uint8_t> out(5 + params.size());
    out[0] = 0x1B;
    out[1] = 0x28;
    out[2] = static_cast<uint8_t>(letter);
    out[3] = static_cast<uint8_t>(params.size() & 0xFF);
    out[4] = static_cast<uint8_t>(params.size() >> 8);
    std::copy(params.begin(), params.end(), out.begin() + 5);
    return out;
}

inline void Append(std::vector<uint8_t> &out, const std::vector<uint8_t> &more) {
    const size_t at = out.size();
    out.resize(at + more.size());
    std::copy(more.begin(), more.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The print-mode fragment: ESC ( c, ESC ( d, ESC ( t.
inline std::vector<uint8_t> ModeFragment(uint8_t colourByte, uint8_t mediaCode, int32_t level,
                                         int32_t dpi, TBlock block) {
    const auto hi = static_cast<uint8_t>(dpi >> 8), lo = static_cast<uint8_t>(dpi & 0xFF);
    std::vector<uint8_t> out =
        RasterCommand('c', {colourByte, mediaCode, static_cast<uint8_t>(5 - level)});
    Append(out, RasterCommand('d', {hi, lo, hi, lo}));
    Append(out, RasterCommand('t', TBlockBytes(block)));
    return out;
}

// The records of a list answer.
inline std::vector<QDB_ITEM> ItemsOf(const Answer &a) {
    std::vector<QDB_ITEM> items(a.bytes.size() / sizeof(QDB_ITEM));
    if (!items.empty()) std::memcpy(items.data(), a.bytes.data(), items.size() * sizeof(QDB_ITEM));
    return items;
}

// Records of the print-mode record tables, built from their fields.
inline void PutLe16(std::vector<uint8_t> &out, size_t at, int32_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void PutLe32(std::vector<uint8_t> &out, size_t at, int32_t v) {
    PutLe16(out, at, v & 0xFFFF);
    PutLe16(out, at + 2, (v >> 16) & 0xFFFF);
}
inline std::vector<uint8_t> RecordA(int32_t mediaNumber, int32_t item1, int32_t colour,
                                    int32_t dpi) {
    std::vector<uint8_t> r(48, 0);
    PutLe16(r, 0, 130);
    PutLe16(r, 2, mediaNumber);
    r[4] = 0xFF;
    r[7] = 0x01;
    PutLe16(r, 14, item1);
    PutLe16(r, 16, colour);
    for (size_t at = 18; at < 26; at += 2)
        PutLe16(r, at, dpi);
    PutLe16(r, 26, 2);
    const char name[] = "vqt_4700.tbl";
    for (size_t i = 0; i + 1 < sizeof name; ++i)
        r[28 + i] = static_cast<uint8_t>(name[i]);
    return r;
}
inline std::vector<uint8_t> RecordC(int32_t levelStep, int32_t borderless) {
    std::vector<uint8_t> r(36, 0);
    PutLe16(r, 0, 13);
    PutLe16(r, 2, 7);
    PutLe16(r, 6, levelStep);
    PutLe32(r, 8, 21590);
    PutLe32(r, 12, 27940);
    PutLe16(r, 16, 1);
    PutLe16(r, 18, borderless);
    return r;
}
// The 172 written bytes of a print-mode answer: A, B (zero), C, D (zero).
inline std::vector<uint8_t> PrintModeBytes(const std::vector<uint8_t> &a,
                                           const std::vector<uint8_t> &c) {
    std::vector<uint8_t> out = a;
    out.resize(88, 0);
    Append(out, c);
    out.resize(172, 0);
    return out;
}

} // namespace qdb::test::content

#endif // QDB_TESTS_CONTENT_MODE_ROWS_H
