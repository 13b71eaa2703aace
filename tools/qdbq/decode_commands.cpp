// decode_commands.cpp - printer command decoding.
#include "decode_commands.h"

#include "text_format.h"

#include <cstring>
#include <string_view>

namespace qdbq {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFormFeed = 0x0C;
constexpr size_t kFrameSize = 5; // ESC, introducer, letter, 16-bit length
constexpr std::string_view kControlStart = "KXLSTART\n";
constexpr std::string_view kControlEnd = "KXLEND\n";

uint32_t ReadBe16(const uint8_t *p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
int32_t ReadBe32(const uint8_t *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                (uint32_t{p[2]} << 8) | p[3]);
}

// Field layout of a parameter block: offset into the parameters, width.
enum class FieldType : uint8_t { U8, U16, S16, S32 };
struct FieldSpec {
    uint8_t offset;
    FieldType type;
    const char *pszId;
    const char *pszLabel;
    const char *pszUnit;
};

// ESC ( p, the page format: 46 parameter bytes.
constexpr FieldSpec kPageFormatFields[] = {
    {0, FieldType::U16, "printable_length_60", "printable length", "1/60 in"},
    {2, FieldType::U16, "reserved_2", "reserved", ""},
    {4, FieldType::U16, "printable_width_60", "printable width", "1/60 in"},
    {6, FieldType::S16, "left_shift_60", "left shift", "1/60 in"},
    {8, FieldType::S32, "reserved_8", "reserved", ""},
    {12, FieldType::U16, "units_per_inch", "units per inch", ""},
    {14, FieldType::S32, "left_offset_600", "left offset", "1/600 in"},
    {18, FieldType::S32, "top_offset_600", "top offset", "1/600 in"},
    {22, FieldType::S32, "printable_width_600", "printable width", "1/600 in"},
    {26, FieldType::S32, "printable_length_600", "printable length", "1/600 in"},
    {30, FieldType::S32, "reserved_30", "reserved", ""},
    {34, FieldType::S32, "reserved_34", "reserved", ""},
    {38, FieldType::S32, "paper_width_600", "paper width", "1/600 in"},
    {42, FieldType::S32, "paper_length_600", "paper length", "1/600 in"},
};

// ESC ( $, the option command: 7 parameter bytes.
constexpr FieldSpec kOptionFields[] = {
    {0, FieldType::U8, "head_0", "head", ""},
    {1, FieldType::U8, "head_1", "head", ""},
    {2, FieldType::U8, "bit23", "setting 79 bit 23", ""},
    {3, FieldType::U16, "option_value", "option value (setting 80)", ""},
    {5, FieldType::U8, "reserved_5", "reserved", ""},
    {6, FieldType::U8, "flags", "flags from setting 79", ""},
};

// ESC ( c, part of the print-mode fragment: 3 parameter bytes.
constexpr FieldSpec kModeFields[] = {
    {0, FieldType::U8, "mode_byte", "mode byte", ""},
    {1, FieldType::U8, "media_code", "media code", ""},
    {2, FieldType::U8, "five_minus_level", "5 - level (setting 8)", ""},
};

// ESC ( d: the two resolution values, 4 parameter bytes.
constexpr FieldSpec kResolutionFields[] = {
    {0, FieldType::U16, "resolution_1", "resolution", "dpi"},
    {2, FieldType::U16, "resolution_2", "resolution", "dpi"},
};

// ESC ( l: a fixed byte and the media byte.
constexpr FieldSpec kMediaFields[] = {
    {0, FieldType::U8, "head", "head", ""},
    {1, FieldType::U8, "media_byte", "media byte", ""},
};

struct CommandSpec {
    char letter;
    uint16_t length; // parameter length the fields are laid out for
    const char *pszMeaning;
    std::span<const FieldSpec> fields;
};

constexpr CommandSpec kRasterCommands[] = {
    {'p', 46, "page format", kPageFormatFields},
    {'$', 7, "option command", kOptionFields},
    {'c', 3, "print mode", kModeFields},
    {'d', 4, "print resolution", kResolutionFields},
    {'t', 0, "print-mode table", {}},
    {'l', 2, "media", kMediaFields},
};

const CommandSpec *FindRasterCommand(char letter) {
    for (const CommandSpec &command : kRasterCommands) {
        if (command.letter == letter) return &command;
    }
    return nullptr;
}

int64_t ReadField(const uint8_t *pParams, const FieldSpec &f) {
    const uint8_t *p = pParams + f.offset;
    switch (f.type) {
    case FieldType::U8: return p[0];
    case FieldType::U16: return ReadBe16(p);
    case FieldType::S16: return static_cast<int16_t>(ReadBe16(p));
    case FieldType::S32: return ReadBe32(p);
    }
    return 0;
}

void DecodeFields(const CommandSpec &command, CommandPiece &piece) {
    if (command.fields.empty() || piece.truncated || piece.params.size() != command.length) return;
    for (const FieldSpec &f : command.fields)
        piece.fields.push_back({f.pszId, f.pszLabel, ReadField(piece.params.data(), f), f.pszUnit,
                                f.type == FieldType::U8});
}

bool IsTextByte(uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) || b == '\n' || b == '\r' || b == '\t';
}

bool StartsWith(std::span<const uint8_t> bytes, size_t pos, std::string_view text) {
    return pos + text.size() <= bytes.size() &&
           std::memcmp(bytes.data() + pos, text.data(), text.size()) == 0;
}

std::vector<std::string> SplitLines(std::span<const uint8_t> text) {
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t b : text) {
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// ESC ( t with 30 parameter bytes: three head bytes, nine groups of three.
void DescribeModeTable(CommandPiece &piece) {
    constexpr size_t kHead = 3, kGroup = 3, kGroups = 9;
    if (piece.truncated || piece.params.size() != kHead + kGroup * kGroups) return;
    const std::span<const uint8_t> params(piece.params);
    piece.lines.push_back("head " + HexBytes(params.subspan(0, kHead)));
    std::string groups = "groups";
    for (size_t g = 0; g < kGroups; ++g)
        groups += (g == 0 ? " " : ", ") + HexBytes(params.subspan(kHead + g * kGroup, kGroup));
    piece.lines.push_back(groups);
}

// ESC ( x or ESC [ x with its length and parameters.
CommandPiece DecodeFramed(std::span<const uint8_t> bytes, size_t pos) {
    CommandPiece piece;
    piece.kind = PieceKind::Command;
    piece.offset = static_cast<uint32_t>(pos);
    const char introducer = static_cast<char>(bytes[pos + 1]);
    piece.name = std::string("ESC ") + introducer;
    if (pos + 2 >= bytes.size()) {
        piece.size = static_cast<uint32_t>(bytes.size() - pos);
        piece.truncated = true;
        return piece;
    }
    const char letter = static_cast<char>(bytes[pos + 2]);
    piece.name += std::string(" ") + letter;
    if (pos + kFrameSize > bytes.size()) {
        piece.size = static_cast<uint32_t>(bytes.size() - pos);
        piece.truncated = true;
        return piece;
    }
    piece.length = static_cast<int32_t>(bytes[pos + 3] | (uint32_t{bytes[pos + 4]} << 8));
    const size_t available = bytes.size() - pos - kFrameSize;
    const size_t present = std::min<size_t>(available, static_cast<size_t>(piece.length));
    piece.truncated = present < static_cast<size_t>(piece.length);
    piece.params.assign(bytes.begin() + static_cast<ptrdiff_t>(pos + kFrameSize),
                        bytes.begin() + static_cast<ptrdiff_t>(pos + kFrameSize + present));
    piece.size = static_cast<uint32_t>(kFrameSize + present);
    if (introducer == '(') {
        if (const CommandSpec *pSpec = FindRasterCommand(letter)) {
            piece.meaning = pSpec->pszMeaning;
            DecodeFields(*pSpec, piece);
        }
        if (letter == 't') DescribeModeTable(piece);
    } else if (letter == 'K' && piece.params.size() == 2 && piece.params[0] == 0x00) {
        piece.meaning = piece.params[1] == 0x1F   ? "control-text header"
                        : piece.params[1] == 0x0F ? "control-text trailer"
                                                  : "control-text frame";
    }
    return piece;
}

// A control text from KXLSTART through KXLEND (or to the end of the text).
CommandPiece DecodeControlText(std::span<const uint8_t> bytes, size_t pos) {
    CommandPiece piece;
    piece.kind = PieceKind::ControlText;
    piece.name = "control text";
    piece.offset = static_cast<uint32_t>(pos);
    size_t end = pos;
    bool closed = false;
    while (end < bytes.size() && IsTextByte(bytes[end])) {
        if (StartsWith(bytes, end, kControlEnd) && (end == pos || bytes[end - 1] == '\n')) {
            end += kControlEnd.size();
            closed = true;
            break;
        }
        ++end;
    }
    piece.truncated = !closed;
    piece.size = static_cast<uint32_t>(end - pos);
    piece.params.assign(bytes.begin() + static_cast<ptrdiff_t>(pos),
                        bytes.begin() + static_cast<ptrdiff_t>(end));
    piece.lines = SplitLines(piece.params);
    return piece;
}

bool StartsPiece(std::span<const uint8_t> bytes, size_t pos) {
    const uint8_t b = bytes[pos];
    if (b == kFormFeed) return true;
    if (b == kEsc && pos + 1 < bytes.size())
        return bytes[pos + 1] == '(' || bytes[pos + 1] == '[' || bytes[pos + 1] == '@';
    return false;
}

CommandPiece DecodeRun(std::span<const uint8_t> bytes, size_t pos) {
    CommandPiece piece;
    piece.offset = static_cast<uint32_t>(pos);
    size_t end = pos;
    const bool text = IsTextByte(bytes[pos]);
    while (end < bytes.size() && IsTextByte(bytes[end]) == text &&
           (end == pos || !StartsPiece(bytes, end)))
        ++end;
    piece.kind = text ? PieceKind::Text : PieceKind::Data;
    piece.name = text ? "text" : "data";
    piece.size = static_cast<uint32_t>(end - pos);
    piece.params.assign(bytes.begin() + static_cast<ptrdiff_t>(pos),
                        bytes.begin() + static_cast<ptrdiff_t>(end));
    if (text) piece.lines = SplitLines(piece.params);
    return piece;
}

} // namespace

std::vector<CommandPiece> DecodeCommands(std::span<const uint8_t> bytes) {
    std::vector<CommandPiece> pieces;
    size_t pos = 0;
    while (pos < bytes.size()) {
        CommandPiece piece;
        const uint8_t b = bytes[pos];
        if (b == kEsc && pos + 1 < bytes.size() && bytes[pos + 1] == '@') {
            piece.kind = PieceKind::Reset;
            piece.name = "ESC @";
            piece.meaning = "printer reset";
            piece.offset = static_cast<uint32_t>(pos);
            piece.size = 2;
        } else if (b == kEsc && pos + 1 < bytes.size() &&
                   (bytes[pos + 1] == '(' || bytes[pos + 1] == '[')) {
            piece = DecodeFramed(bytes, pos);
        } else if (b == kFormFeed) {
            piece.kind = PieceKind::FormFeed;
            piece.name = "FF";
            piece.meaning = "form feed";
            piece.offset = static_cast<uint32_t>(pos);
            piece.size = 1;
        } else if (StartsWith(bytes, pos, kControlStart)) {
            piece = DecodeControlText(bytes, pos);
        } else {
            piece = DecodeRun(bytes, pos);
        }
        pos += piece.size;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace qdbq
