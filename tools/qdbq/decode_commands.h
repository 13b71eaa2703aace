// decode_commands.h - splits a byte answer into the printer commands it
// holds, by the framing of qdbapi_decode.h (raster commands ESC ( letter with
// their parameters, the printer reset, the form feed, control-text headers
// ESC [ K and the control texts between KXLSTART and KXLEND; text and data
// between them), and names and decodes each piece.
#ifndef QDBQ_DECODE_COMMANDS_H
#define QDBQ_DECODE_COMMANDS_H

#include "qdbapi_decode.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qdbq {

// The kinds of the framing that qdbapi_decode.h walks.
using PieceKind = qdbapi::decode::PieceKind;

// One decoded parameter field.
struct CommandField {
    std::string id;    // JSON name
    std::string label; // as shown
    int64_t value;
    std::string unit; // "1/60 in", "1/600 in", "dpi" or empty
    bool byteValue;   // a single parameter byte, also shown in hex
};

struct CommandPiece {
    PieceKind kind = PieceKind::Data;
    uint32_t offset = 0; // of the first byte in the answer
    uint32_t size = 0;   // bytes covered
    std::string name;    // "ESC ( p", "ESC [ K", "ESC @", "FF", "control text", "text", "data"
    int32_t length = -1; // parameter length from the frame, -1 when none
    std::vector<uint8_t> params; // parameter bytes present (all bytes for text and data)
    bool truncated = false;      // the answer ends before the declared length
    std::string meaning;         // what the command is, where known
    std::vector<CommandField> fields;
    std::vector<std::string> lines; // control text and text lines, without "\n"
};

std::vector<CommandPiece> DecodeCommands(std::span<const uint8_t> bytes);

} // namespace qdbq

#endif // QDBQ_DECODE_COMMANDS_H
