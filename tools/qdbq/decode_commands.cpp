// decode_commands.cpp - printer command decoding.
#include "decode_commands.h"

#include "generators/command_fields.h"
#include "generators/framing.h"
#include "text_format.h"

#include <cstring>
#include <string_view>

namespace qdbq {
namespace {

using qdb::kEsc;
using qdb::ParamField;
using qdb::ParamType;
constexpr uint8_t kFormFeed = 0x0C;
constexpr std::string_view kControlStart = qdb::kControlStart;
constexpr std::string_view kControlEnd = qdb::kControlEnd;

uint32_t ReadBe16(const uint8_t *p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
int32_t ReadBe32(const uint8_t *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                (uint32_t{p[2]} << 8) | p[3]);
}

// ESC ( c, part of the print-mode fragment: 3 parameter bytes.
constexpr ParamField kModeFields[] = {
    {0, ParamType::U8, "mode_byte", "mode byte", ""},
    {1, ParamType::U8, "media_code", "media code", ""},
    {2, ParamType::U8, "five_minus_level", "5 - level (setting 8)", ""},
};

// ESC ( d: the two resolution values, 4 parameter bytes.
constexpr ParamField kResolutionFields[] = {
    {0, ParamType::U16, "resolution_1", "resolution", "dpi"},
    {2, ParamType::U16, "resolution_2", "resolution", "dpi"},
};

// ESC ( l: a fixed byte and the media byte.
constexpr ParamField kMediaFields[] = {
    {0, ParamType::U8, "head", "head", ""},
    {1, ParamType::U8, "media_byte", "media byte", ""},
};

struct CommandSpec {
    char letter;
    uint16_t length; // parameter length the fields are laid out for
    const char *pszMeaning;
    std::span<const ParamField> fields;
};

constexpr CommandSpec kRasterCommands[] = {
    {qdb::kPageFormatLetter, qdb::kPageFormatParams, "page format", qdb::kPageFormatFields},
    {qdb::kOptionLetter, qdb::kOptionParams, "option command", qdb::kOptionFields},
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

int64_t ReadField(const uint8_t *pParams, const ParamField &f) {
    const uint8_t *p = pParams + f.offset;
    switch (f.type) {
    case ParamType::U8: return p[0];
    case ParamType::U16: return ReadBe16(p);
    case ParamType::S16: return static_cast<int16_t>(ReadBe16(p));
    case ParamType::S32: return ReadBe32(p);
    }
    return 0;
}

void DecodeFields(const CommandSpec &command, CommandPiece &piece) {
    if (command.fields.empty() || piece.truncated || piece.params.size() != command.length) return;
    for (const ParamField &f : command.fields)
        piece.fields.push_back({f.pszId, f.pszLabel, ReadField(piece.params.data(), f), f.pszUnit,
                                f.type == ParamType::U8});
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
    if (pos + qdb::kRasterFrameSize > bytes.size()) {
        piece.size = static_cast<uint32_t>(bytes.size() - pos);
        piece.truncated = true;
        return piece;
    }
    piece.length = static_cast<int32_t>(bytes[pos + 3] | (uint32_t{bytes[pos + 4]} << 8));
    const size_t available = bytes.size() - pos - qdb::kRasterFrameSize;
    const size_t present = std::min<size_t>(available, static_cast<size_t>(piece.length));
    piece.truncated = present < static_cast<size_t>(piece.length);
    piece.params.assign(bytes.begin() + static_cast<ptrdiff_t>(pos + qdb::kRasterFrameSize),
                        bytes.begin() +
                            static_cast<ptrdiff_t>(pos + qdb::kRasterFrameSize + present));
    piece.size = static_cast<uint32_t>(qdb::kRasterFrameSize + present);
    if (introducer == static_cast<char>(qdb::kRasterIntroducer)) {
        if (const CommandSpec *pSpec = FindRasterCommand(letter)) {
            piece.meaning = pSpec->pszMeaning;
            DecodeFields(*pSpec, piece);
        }
        if (letter == 't') DescribeModeTable(piece);
    } else if (letter == static_cast<char>(qdb::kControlLetter) && piece.params.size() == 2 &&
               piece.params[0] == 0x00) {
        piece.meaning = piece.params[1] == qdb::kControlStartParam     ? "control-text header"
                        : piece.params[1] == qdb::kControlTrailerParam ? "control-text trailer"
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
        return bytes[pos + 1] == qdb::kRasterIntroducer ||
               bytes[pos + 1] == qdb::kControlIntroducer || bytes[pos + 1] == '@';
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
                   (bytes[pos + 1] == qdb::kRasterIntroducer ||
                    bytes[pos + 1] == qdb::kControlIntroducer)) {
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
