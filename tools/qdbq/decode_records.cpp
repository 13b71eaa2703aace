// decode_records.cpp - record decoding.
#include "decode_records.h"

#include "qdbapi_decode.h"

#include <cstring>

namespace qdbq {
namespace {

// Turns the raw bytes of record answers into numbers, text, items, print-mode parts and status
// groups. The decoders are independent of each other and differ in how strict they are. Numbers
// and text take as many whole elements as fit, DecodePrintMode gives nothing unless the size is
// exact, and DecodeStatusRecord, which works on numbers already decoded, fails unless its groups
// use up all of them. The print-mode fields come from the two WordSpec tables, which AddWords
// reads at the start of their part.
constexpr size_t kPrintModeSize = sizeof(QDB_PRINT_MODE);
// DecodePrintMode writes the part sizes as literals, and 48 + 40 + 36 + 48 + 20 is this 192.
static_assert(sizeof(QDB_ITEM) == 20 && kPrintModeSize == 192);

// Does no bounds check: at + 1 must lie inside the span. For the print-mode tables the size test
// in DecodePrintMode ensures it.
uint32_t ReadLe16(std::span<const uint8_t> b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8);
}
// The halves are joined unsigned and then cast, so FF FF FF FF gives -1 before widening to 64
// bits.
int64_t ReadLe32(std::span<const uint8_t> b, size_t at) {
    return static_cast<int32_t>(ReadLe16(b, at) | (ReadLe16(b, at + 2) << 16));
}

// Little-endian 16-bit field of part A or C.
struct WordSpec {
    // Counted from the start of the part; AddWords adds the part's own offset.
    uint8_t offset;
    uint8_t width; // 2 or 4
    const char *pszId;
    const char *pszLabel;
};

// These words fill bytes 0 to 27 of part A, and the table name takes bytes 28 to 47.
constexpr WordSpec kRecordAWords[] = {
    {0, 2, "head", "head"},
    {2, 2, "media_number", "media number"},
    {4, 4, "flag_bytes", "flag bytes (FF 00 00 01)"},
    {8, 4, "reserved_8", "reserved"},
    {12, 2, "reserved_12", "reserved"},
    {14, 2, "setting6_flag", "setting-6 flag (1 for 1, 0 for 2)"},
    {16, 2, "colour_mode", "colour mode (setting 9)"},
    {18, 2, "resolution_1", "resolution 1 (dpi)"},
    {20, 2, "resolution_2", "resolution 2 (dpi)"},
    {22, 2, "resolution_3", "resolution 3 (dpi)"},
    {24, 2, "resolution_4", "resolution 4 (dpi)"},
    {26, 2, "word_26", "word 26"},
};
constexpr uint32_t kRecordATableName = 28; // 20 bytes of text

// Covers the first 20 of the part's 36 bytes; the other 16 get no field.
constexpr WordSpec kRecordCWords[] = {
    {0, 2, "word_0", "word 0"},
    {2, 2, "word_2", "word 2"},
    {4, 2, "word_4", "word 4"},
    {6, 2, "level_step", "5 x (level - 1)"},
    {8, 4, "paper_width", "paper width (1/100 mm)"},
    {12, 4, "paper_length", "paper length (1/100 mm)"},
    {16, 2, "word_16", "word 16"},
    {18, 2, "borderless", "borderless (setting 81)"},
};

void AddWords(std::span<const uint8_t> bytes, uint32_t base, std::span<const WordSpec> layouts,
              RecordPart &part) {
    for (const WordSpec &w : layouts) {
        const size_t at = base + w.offset;
        int64_t v = 0;
        // Width is tested first, so the special case below takes just one field, the four bytes at
        // offset 4 of the part at base 0. FF 00 00 01 is kept as 0xFF000001, where a little-endian
        // read would give 0x010000FF.
        if (w.width == 2) {
            v = ReadLe16(bytes, at);
        } else if (w.offset == 4 && base == 0) {
            // The flag bytes read best in stored order.
            v = (int64_t{bytes[at]} << 24) | (int64_t{bytes[at + 1]} << 16) |
                (int64_t{bytes[at + 2]} << 8) | bytes[at + 3];
        } else {
            v = ReadLe32(bytes, at);
        }
        part.fields.push_back({static_cast<uint32_t>(at), w.pszId, w.pszLabel, v, {}, false});
    }
}

} // namespace

std::vector<int32_t> DecodeNumbers(std::span<const uint8_t> bytes) {
    std::vector<int32_t> out(bytes.size() / sizeof(int32_t));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qdbapi::decode::NumberAt(bytes.data(), i);
    return out;
}

DecodedText DecodeText(std::span<const uint8_t> bytes) {
    DecodedText out;
    for (size_t i = 0; i < bytes.size() / sizeof(char16_t); ++i)
        out.text.push_back(qdbapi::decode::Utf16UnitAt(bytes.data(), i));
    // Only one NUL is removed; earlier ones stay in the text.
    if (!out.text.empty() && out.text.back() == u'\0') {
        out.terminated = true;
        out.text.pop_back();
    }
    return out;
}

std::string ToUtf8(const std::u16string &text) {
    std::string out;
    (void)qdbapi::decode::Utf16ToUtf8(text, out, qdbapi::decode::Unpaired::Replace);
    return out;
}

std::vector<QDB_ITEM> DecodeItems(std::span<const uint8_t> bytes) {
    std::vector<QDB_ITEM> out(qdbapi::decode::ItemCount(bytes.size()));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qdbapi::decode::ItemAt(bytes.data(), i);
    return out;
}

std::vector<RecordPart> DecodePrintMode(std::span<const uint8_t> bytes) {
    std::vector<RecordPart> parts;
    if (bytes.size() != kPrintModeSize) return parts;
    RecordPart a{"A", offsetof(QDB_PRINT_MODE, abRecordA), 48, {}};
    AddWords(bytes, a.offset, kRecordAWords, a);
    std::string name;
    // Stops at the first zero byte or after 20 characters, so a name filling the whole field needs
    // no terminator.
    for (uint32_t i = 0; i < 20 && bytes[kRecordATableName + i] != 0; ++i)
        name += static_cast<char>(bytes[kRecordATableName + i]);
    a.fields.push_back({kRecordATableName, "table_file", "table file", 0, name, true});
    parts.push_back(a);
    parts.push_back({"B", offsetof(QDB_PRINT_MODE, abRecordB), 40, {}});
    RecordPart c{"C", offsetof(QDB_PRINT_MODE, abRecordC), 36, {}};
    AddWords(bytes, c.offset, kRecordCWords, c);
    parts.push_back(c);
    parts.push_back({"D", offsetof(QDB_PRINT_MODE, abRecordD), 48, {}});
    parts.push_back({"unused", offsetof(QDB_PRINT_MODE, abUnused), 20, {}});
    return parts;
}

std::optional<StatusRecord> DecodeStatusRecord(std::span<const int32_t> numbers) {
    if (numbers.size() < 3) return std::nullopt;
    StatusRecord record;
    record.element1 = numbers[0];
    record.element2 = numbers[1];
    record.identifier = numbers[2];
    // Three numbers alone are a complete record without groups.
    if (numbers.size() == 3) return record;
    const int32_t groupCount = numbers[3];
    size_t at = 4;
    // The numbers 1, 2, 3, 2, 1, 7, 2, 8, 9 announce two groups, {7} and {8, 9}, and leave `at` at
    // 9, the size. A group count that is too large fails as soon as the numbers run out.
    for (int32_t g = 0; g < groupCount; ++g) {
        if (at >= numbers.size()) return std::nullopt;
        const int32_t n = numbers[at++];
        // The sign is tested before the cast, which would turn -1 into a huge size. Comparing with
        // what is left avoids adding n to `at`, which could overflow.
        if (n < 0 || static_cast<size_t>(n) > numbers.size() - at) return std::nullopt;
        record.groups.emplace_back(numbers.begin() + static_cast<ptrdiff_t>(at),
                                   numbers.begin() + static_cast<ptrdiff_t>(at) + n);
        at += static_cast<size_t>(n);
    }
    // A negative group count skips the loop, and 1, 2, 3, -1 would then pass the size test with
    // `at` at 4, so it is refused here.
    if (groupCount < 0 || at != numbers.size()) return std::nullopt;
    return record;
}

} // namespace qdbq
