// decode_commands.cpp - printer command decoding.
#include "decode_commands.h"

#include "generators/command_fields.h"
#include "generators/framing.h"
#include "text_format.h"

#include "qdbapi_decode.h"

#include <string_view>

namespace qdbq {
namespace {

using qdb::ParamField;
using qdb::ParamType;

// Cuts a byte answer into pieces and gives each one a name, a meaning, and decoded fields or text
// lines. DecodeCommands walks the bytes from the start, taking each boundary from NextPiece, and
// Describe turns the boundary into a CommandPiece according to its kind. Command pieces go on to
// DescribeFramed, which looks the letter up in kRasterCommands and has the parameters read as
// big-endian values. A layout is applied only when the parameter bytes match its length exactly;
// otherwise the piece keeps its raw parameters and gets no fields. No state passes from one piece
// to the next.
uint32_t ReadBe16(const uint8_t *p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
// Each byte is widened to uint32_t before the shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int. The final cast restores the sign: FF FF FF FE gives -2.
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

// One row per command letter. The field offsets count from the first parameter byte, and length
// must reach past the last field, because ReadField does no bounds check of its own.
struct CommandSpec {
    char letter;
    uint16_t length; // parameter length the fields are laid out for
    const char *pszMeaning;
    std::span<const ParamField> fields;
};

// A row without fields supplies a meaning only. The length 0 given for 't' is never compared,
// since DecodeFields returns on the empty field list first; DescribeModeTable checks the size of
// that command itself.
constexpr CommandSpec kRasterCommands[] = {
    {qdb::kPageFormatLetter, qdb::kPageFormatParams, "page format", qdb::kPageFormatFields},
    {qdb::kOptionLetter, qdb::kOptionParams, "option command", qdb::kOptionFields},
    {'c', 3, "print mode", kModeFields},
    {'d', 4, "print resolution", kResolutionFields},
    {'t', 0, "print-mode table", {}},
    {'l', 2, "media", kMediaFields},
};

// Null for a letter not in the table; the piece then keeps its name and parameters but has no
// meaning.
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
    // Going through int16_t makes the value signed: FF FE is read as 65534 and becomes -2.
    case ParamType::S16: return static_cast<int16_t>(ReadBe16(p));
    case ParamType::S32: return ReadBe32(p);
    }
    return 0;
}

void DecodeFields(const CommandSpec &command, CommandPiece &piece) {
    // The exact match keeps ReadField inside the parameters. With only 3 bytes for 'd', the field
    // at offset 2 would read bytes 2 and 3, one past the end.
    if (command.fields.empty() || piece.truncated || piece.params.size() != command.length) return;
    for (const ParamField &f : command.fields)
        piece.fields.push_back({f.pszId, f.pszLabel, ReadField(piece.params.data(), f), f.pszUnit,
                                f.type == ParamType::U8});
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
    // A final newline adds no empty line, but blank lines inside the text are kept: "a\n" gives
    // one line, "a\n\nb" gives three.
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
    // Group g starts at byte 3 + 3g, so the last one, g = 8, covers bytes 27 to 29 of the 30.
    for (size_t g = 0; g < kGroups; ++g)
        groups += (g == 0 ? " " : ", ") + HexBytes(params.subspan(kHead + g * kGroup, kGroup));
    piece.lines.push_back(groups);
}

// The meaning and fields of a raster command or control-text frame.
void DescribeFramed(CommandPiece &piece, uint8_t introducer, uint8_t letter) {
    if (introducer == qdbapi::decode::kRasterIntroducer) {
        if (const CommandSpec *pSpec = FindRasterCommand(static_cast<char>(letter))) {
            piece.meaning = pSpec->pszMeaning;
            DecodeFields(*pSpec, piece);
        }
        if (letter == 't') DescribeModeTable(piece);
    } else if (letter == qdbapi::decode::kControlLetter && piece.params.size() == 2 &&
               piece.params[0] == 0x00) {
        piece.meaning = piece.params[1] == qdb::kControlStartParam     ? "control-text header"
                        : piece.params[1] == qdb::kControlTrailerParam ? "control-text trailer"
                                                                       : "control-text frame";
    }
}

// The piece as the tool shows it: names, meanings, fields and lines.
CommandPiece Describe(std::span<const uint8_t> bytes, const qdbapi::decode::Piece &p) {
    using qdbapi::decode::PieceKind;
    CommandPiece piece;
    piece.kind = p.kind;
    piece.offset = static_cast<uint32_t>(p.offset);
    piece.size = static_cast<uint32_t>(p.size);
    piece.length = p.length;
    piece.truncated = p.truncated;
    const auto params = bytes.subspan(p.paramsOffset, p.paramsSize);
    // The parameters are copied, so the piece stays valid after the answer's bytes are gone.
    piece.params.assign(params.begin(), params.end());
    switch (p.kind) {
    case PieceKind::Command:
        piece.name = std::string("ESC ") + static_cast<char>(p.introducer);
        // An answer that stops right after the introducer, such as one ending in 1B 28, is named
        // "ESC (" with no letter.
        if (p.offset + 2 < bytes.size()) // the letter is there
            piece.name += std::string(" ") + static_cast<char>(p.letter);
        DescribeFramed(piece, p.introducer, p.letter);
        break;
    case PieceKind::Reset:
        piece.name = "ESC @";
        piece.meaning = "printer reset";
        break;
    case PieceKind::FormFeed:
        piece.name = "FF";
        piece.meaning = "form feed";
        break;
    case PieceKind::ControlText:
        piece.name = "control text";
        piece.lines = SplitLines(piece.params);
        break;
    case PieceKind::Text:
        piece.name = "text";
        piece.lines = SplitLines(piece.params);
        break;
    case PieceKind::Data: piece.name = "data"; break;
    }
    return piece;
}

} // namespace

std::vector<CommandPiece> DecodeCommands(std::span<const uint8_t> bytes) {
    std::vector<CommandPiece> pieces;
    for (size_t pos = 0; pos < bytes.size();) {
        const qdbapi::decode::Piece p = qdbapi::decode::NextPiece(bytes.data(), bytes.size(), pos);
        pieces.push_back(Describe(bytes, p));
        // The size of the piece is the only thing that moves the loop on, so every piece must
        // cover at least one byte.
        pos += p.size;
    }
    return pieces;
}

} // namespace qdbq
