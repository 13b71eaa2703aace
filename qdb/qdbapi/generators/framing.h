// framing.h - the printer's two command framings, for the generators and
// for the database compiler; the framing bytes are those of the installed
// decoder (qdbapi_decode.h), which reads what these write.
//
// Raster command:  1B 28 <letter> <n: 16-bit little-endian> <n parameter bytes>
//                  (numbers inside the parameters are big-endian)
// Control text:    1B 5B 4B 02 00 00 1F "KXLSTART\n" { name "=" value "\n" } "KXLEND\n"
#ifndef QDB_GENERATORS_FRAMING_H
#define QDB_GENERATORS_FRAMING_H

#include "qdbapi_decode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qdb {

inline constexpr uint8_t kEsc = qdbapi::decode::kEsc;
inline constexpr uint8_t kRasterIntroducer = qdbapi::decode::kRasterIntroducer; // "("
inline constexpr size_t kRasterFrameSize = qdbapi::decode::kFrameSize; // ESC ( letter len-lo len-hi

// The control-text header: ESC [ K framed like a raster command, with two
// parameter bytes; the second is 0x1F at the start of a text and 0x0F in the
// trailer of the parallel-port texts.
inline constexpr uint8_t kControlIntroducer = qdbapi::decode::kControlIntroducer; // "["
inline constexpr uint8_t kControlLetter = qdbapi::decode::kControlLetter;         // "K"
inline constexpr uint8_t kControlStartParam = 0x1F;
inline constexpr uint8_t kControlTrailerParam = 0x0F;
inline constexpr size_t kControlHeaderSize = 7;
using qdbapi::decode::kControlEnd;
using qdbapi::decode::kControlStart;
inline constexpr char kControlModeLine[] = "ControlMode=Common\n";
inline constexpr std::string_view kControlModeCommon = "ControlMode=Common"; // first command line

// Writes the 5-byte frame of a raster command with cbParams parameter bytes.
constexpr void WriteRasterFrame(uint8_t *p, char letter, uint16_t cbParams) {
    p[0] = kEsc;
    p[1] = kRasterIntroducer;
    p[2] = static_cast<uint8_t>(letter);
    p[3] = static_cast<uint8_t>(cbParams & 0xFF);
    p[4] = static_cast<uint8_t>(cbParams >> 8);
}

// Writes the 7-byte control-text header with the given second parameter.
constexpr void WriteControlHeader(uint8_t *p, uint8_t param) {
    p[0] = kEsc;
    p[1] = kControlIntroducer;
    p[2] = kControlLetter;
    p[3] = 0x02;
    p[4] = 0x00;
    p[5] = 0x00;
    p[6] = param;
}

constexpr void WriteBe16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

constexpr void WriteBe32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>((v >> 16) & 0xFF);
    p[2] = static_cast<uint8_t>((v >> 8) & 0xFF);
    p[3] = static_cast<uint8_t>(v & 0xFF);
}

// Size of a whole control text: header, "KXLSTART\n", each command line with
// its "\n", "KXLEND\n". The lines are given without their line ends.
constexpr size_t ControlTextSize(std::span<const std::string_view> lines) {
    size_t cb = kControlHeaderSize + std::string_view(kControlStart).size() +
                std::string_view(kControlEnd).size();
    for (std::string_view line : lines)
        cb += line.size() + 1;
    return cb;
}

// Writes a whole control text (start header 0x1F) into p, which holds cb
// bytes. Returns the bytes written, or 0 and writes nothing when cb is short.
constexpr size_t WriteControlText(uint8_t *p, size_t cb, std::span<const std::string_view> lines) {
    const size_t cbText = ControlTextSize(lines);
    if (cb < cbText) return 0;
    WriteControlHeader(p, kControlStartParam);
    size_t at = kControlHeaderSize;
    auto put = [&](std::string_view text) {
        for (char c : text)
            p[at++] = static_cast<uint8_t>(c);
    };
    put(kControlStart);
    for (std::string_view line : lines) {
        put(line);
        put("\n");
    }
    put(kControlEnd);
    return at;
}

// A control text built at compile time from a constant array of lines:
//   static constexpr std::string_view kLines[] = {kControlModeCommon, "SetSilent=OFF"};
//   constexpr auto kText = BuildControlText<kLines>();
template <const auto &kLines> consteval auto BuildControlText() {
    std::array<uint8_t, ControlTextSize(kLines)> text{};
    WriteControlText(text.data(), text.size(), kLines);
    return text;
}

} // namespace qdb

#endif // QDB_GENERATORS_FRAMING_H
