// command_fields.h - the parameter fields of the raster commands the
// generators build: where each field lies, how wide it is and what it
// means. The generators write by these offsets and the query tool decodes
// by the same table.
#ifndef QDB_GENERATORS_COMMAND_FIELDS_H
#define QDB_GENERATORS_COMMAND_FIELDS_H

#include "generators/framing.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace qdb {

// Numbers inside raster parameters are big-endian.
enum class ParamType : uint8_t { U8, U16, S16, S32 };

constexpr uint8_t ParamWidth(ParamType type) {
    switch (type) {
    case ParamType::U8: return 1;
    case ParamType::U16:
    case ParamType::S16: return 2;
    case ParamType::S32: return 4;
    }
    return 0;
}

// One field of a parameter block; offset counts from the first parameter
// byte, behind the frame.
struct ParamField {
    uint8_t offset;
    ParamType type;
    const char *pszId;    // a name without spaces, for machine-readable output
    const char *pszLabel; // as shown
    const char *pszUnit;  // "1/60 in", "1/600 in", "dpi" or ""
};

// Do the fields follow each other without gap and fill cbParams bytes?
constexpr bool FieldsTile(std::span<const ParamField> fields, size_t cbParams) {
    size_t at = 0;
    for (const ParamField &f : fields) {
        if (f.offset != at) return false;
        at += ParamWidth(f.type);
    }
    return at == cbParams;
}

// ESC ( p, the page format.
enum PageFormatField : uint8_t {
    PF_PRINTABLE_LENGTH_60,
    PF_RESERVED_2,
    PF_PRINTABLE_WIDTH_60,
    PF_LEFT_SHIFT_60,
    PF_RESERVED_8,
    PF_UNITS_PER_INCH,
    PF_LEFT_OFFSET_600,
    PF_TOP_OFFSET_600,
    PF_PRINTABLE_WIDTH_600,
    PF_PRINTABLE_LENGTH_600,
    PF_RESERVED_30,
    PF_RESERVED_34,
    PF_PAPER_WIDTH_600,
    PF_PAPER_LENGTH_600,
    PF_COUNT
};

inline constexpr char kPageFormatLetter = 'p';
inline constexpr uint16_t kPageFormatParams = 46;

// ORDER: indexed by PageFormatField.
inline constexpr ParamField kPageFormatFields[] = {
    {0, ParamType::U16, "printable_length_60", "printable length", "1/60 in"},
    {2, ParamType::U16, "reserved_2", "reserved", ""},
    {4, ParamType::U16, "printable_width_60", "printable width", "1/60 in"},
    {6, ParamType::S16, "left_shift_60", "left shift", "1/60 in"},
    {8, ParamType::S32, "reserved_8", "reserved", ""},
    {12, ParamType::U16, "units_per_inch", "units per inch", ""},
    {14, ParamType::S32, "left_offset_600", "left offset", "1/600 in"},
    {18, ParamType::S32, "top_offset_600", "top offset", "1/600 in"},
    {22, ParamType::S32, "printable_width_600", "printable width", "1/600 in"},
    {26, ParamType::S32, "printable_length_600", "printable length", "1/600 in"},
    {30, ParamType::S32, "reserved_30", "reserved", ""},
    {34, ParamType::S32, "reserved_34", "reserved", ""},
    {38, ParamType::S32, "paper_width_600", "paper width", "1/600 in"},
    {42, ParamType::S32, "paper_length_600", "paper length", "1/600 in"},
};
static_assert(std::size(kPageFormatFields) == PF_COUNT);
static_assert(FieldsTile(kPageFormatFields, kPageFormatParams));

// Where a page-format field starts in the whole command.
constexpr size_t PageFormatAt(PageFormatField field) {
    return kRasterFrameSize + kPageFormatFields[field].offset;
}

// ESC ( $, the option command.
enum OptionField : uint8_t {
    OPT_HEAD_0,
    OPT_HEAD_1,
    OPT_BIT23,
    OPT_VALUE,
    OPT_RESERVED_5,
    OPT_FLAGS,
    OPT_COUNT
};

inline constexpr char kOptionLetter = '$';
inline constexpr uint16_t kOptionParams = 7;

// ORDER: indexed by OptionField.
inline constexpr ParamField kOptionFields[] = {
    {0, ParamType::U8, "head_0", "head", ""},
    {1, ParamType::U8, "head_1", "head", ""},
    {2, ParamType::U8, "bit23", "setting 79 bit 23", ""},
    {3, ParamType::U16, "option_value", "option value (setting 80)", ""},
    {5, ParamType::U8, "reserved_5", "reserved", ""},
    {6, ParamType::U8, "flags", "flags from setting 79", ""},
};
static_assert(std::size(kOptionFields) == OPT_COUNT);
static_assert(FieldsTile(kOptionFields, kOptionParams));

constexpr size_t OptionAt(OptionField field) {
    return kRasterFrameSize + kOptionFields[field].offset;
}

} // namespace qdb

#endif // QDB_GENERATORS_COMMAND_FIELDS_H
