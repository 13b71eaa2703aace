// qdbapi_decode.h - reading the library's answers: UTF-8 and UTF-16 text,
// the numbers and QDB_ITEM records of an answer, and the printer's command
// framing.
//
// Header only, C++17 and later; nothing here allocates except the helpers
// that append to a string the caller passes (Append..., ...To...).
//
// Command framing, as the command sequences hold it:
//   ESC ( x  n-lo n-hi  n parameter bytes     a raster command
//   ESC [ K  02 00  00 1F                     a control-text header (framed alike)
//   "KXLSTART\n" lines "KXLEND\n"            a control text
//   ESC @                                     the printer reset
//   FF                                        a form feed
// Whatever is none of these is a run of text or of other bytes.
#ifndef QDBAPI_DECODE_H
#define QDBAPI_DECODE_H

#include "qdbapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qdbapi {
namespace decode {

// ---------------------------------------------------------------------------
// Unicode

inline constexpr uint32_t kMaxCodePoint = 0x10FFFFu;
inline constexpr uint32_t kReplacement = 0xFFFDu;

constexpr bool IsHighSurrogate(uint32_t unit) noexcept {
    return unit >= 0xD800u && unit <= 0xDBFFu;
}
constexpr bool IsLowSurrogate(uint32_t unit) noexcept {
    return unit >= 0xDC00u && unit <= 0xDFFFu;
}
// A code point that UTF-8 and UTF-16 can hold: not a surrogate, at most
// U+10FFFF.
constexpr bool IsScalarValue(uint32_t cp) noexcept {
    return cp <= kMaxCodePoint && !IsHighSurrogate(cp) && !IsLowSurrogate(cp);
}
constexpr uint32_t CombineSurrogates(uint32_t high, uint32_t low) noexcept {
    return 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}

// Decodes the sequence of `length` bytes (1 to 4) at the start of `text`;
// the sequence must be well formed (Utf8SequenceLength gave `length`).
constexpr uint32_t DecodeUtf8Sequence(std::string_view text, size_t length) noexcept {
    constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t cp = static_cast<unsigned char>(text[0]) & kLeadMask[length];
    for (size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    return cp;
}

// Length of the well-formed UTF-8 sequence that starts `text` (1 to 4), or 0
// when it starts with a malformed one: a stray continuation byte, an
// overlong form, a surrogate, a value beyond U+10FFFF, or one cut short.
constexpr size_t Utf8SequenceLength(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    size_t n = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < n) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    const uint32_t cp = DecodeUtf8Sequence(text, n);
    return cp >= least && IsScalarValue(cp) ? n : 0;
}

// The UTF-8 form of a scalar value in `out`; its length, or 0 (nothing
// written) for a surrogate or a value beyond U+10FFFF.
constexpr size_t EncodeUtf8(uint32_t cp, char (&out)[4]) noexcept {
    if (!IsScalarValue(cp)) return 0;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The UTF-16 form of a scalar value in `out` (a surrogate pair beyond the
// BMP); its length in units, or 0 for a value UTF-16 cannot hold.
constexpr size_t EncodeUtf16(uint32_t cp, char16_t (&out)[2]) noexcept {
    if (!IsScalarValue(cp)) return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    out[0] = static_cast<char16_t>(0xD800u + ((cp - 0x10000u) >> 10));
    out[1] = static_cast<char16_t>(0xDC00u + ((cp - 0x10000u) & 0x3FFu));
    return 2;
}

// One code point of UTF-16 text: its value and the units it took (2 for a
// pair). An unpaired surrogate is not valid and takes its one unit.
struct Utf16Step {
    uint32_t cp = 0;
    size_t length = 0;
    bool valid = false;
};
constexpr Utf16Step NextUtf16(std::u16string_view units, size_t at) noexcept {
    const uint32_t unit = units[at];
    if (IsHighSurrogate(unit) && at + 1 < units.size() && IsLowSurrogate(units[at + 1]))
        return {CombineSurrogates(unit, units[at + 1]), 2, true};
    return {unit, 1, !IsHighSurrogate(unit) && !IsLowSurrogate(unit)};
}

// Appends the UTF-8 form of a scalar value to a string of char; false
// (nothing appended) for a value UTF-8 cannot hold. May throw what the
// string's growth throws.
template <class String> bool AppendUtf8(uint32_t cp, String &out) {
    char bytes[4] = {};
    const size_t n = EncodeUtf8(cp, bytes);
    out.append(bytes, n);
    return n != 0;
}

// UTF-8 to UTF-16 (beyond the BMP as surrogate pairs) into `out`, which is
// cleared first; false when the text is not well-formed UTF-8.
template <class U16String> bool Utf8ToUtf16(std::string_view text, U16String &out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text.substr(i));
        if (n == 0) return false;
        char16_t units[2] = {};
        out.append(units, EncodeUtf16(DecodeUtf8Sequence(text.substr(i), n), units));
        i += n;
    }
    return true;
}

// What UTF-16 to UTF-8 does with an unpaired surrogate.
enum class Unpaired : uint8_t {
    Refuse,  // the text is not text: false
    Replace, // written as U+FFFD
};

// UTF-16 to UTF-8 into `out`, which is cleared first.
template <class String>
bool Utf16ToUtf8(std::u16string_view units, String &out, Unpaired unpaired) {
    out.clear();
    for (size_t i = 0; i < units.size();) {
        const Utf16Step step = NextUtf16(units, i);
        if (!step.valid && unpaired == Unpaired::Refuse) return false;
        AppendUtf8(step.valid ? step.cp : kReplacement, out);
        i += step.length;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Answers as arrays: 32-bit numbers, UTF-16 units and QDB_ITEM records, in
// the machine's byte order, read wherever they lie (no alignment needed).

static_assert(sizeof(QDB_ITEM) == 20, "QDB_ITEM is five 32-bit fields");

inline int32_t NumberAt(const uint8_t *bytes, size_t i) noexcept {
    int32_t v = 0;
    std::memcpy(&v, bytes + i * sizeof v, sizeof v);
    return v;
}
inline char16_t Utf16UnitAt(const uint8_t *bytes, size_t i) noexcept {
    char16_t unit = 0;
    std::memcpy(&unit, bytes + i * sizeof unit, sizeof unit);
    return unit;
}
inline QDB_ITEM ItemAt(const uint8_t *bytes, size_t i) noexcept {
    QDB_ITEM item{};
    std::memcpy(&item, bytes + i * sizeof item, sizeof item);
    return item;
}
// A list answer holds whole records; an empty list is a list.
constexpr bool IsItemList(size_t size) noexcept {
    return size % sizeof(QDB_ITEM) == 0;
}
constexpr size_t ItemCount(size_t size) noexcept {
    return size / sizeof(QDB_ITEM);
}
// The first item that carries a default mark, or `count` when none does.
inline size_t DefaultItem(const uint8_t *bytes, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i)
        if (ItemAt(bytes, i).lDefault != 0) return i;
    return count;
}

// ---------------------------------------------------------------------------
// Command framing

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kRasterIntroducer = 0x28;  // "("
inline constexpr uint8_t kControlIntroducer = 0x5B; // "[", framed as a raster command
inline constexpr uint8_t kControlLetter = 0x4B;     // "K"
inline constexpr uint8_t kResetLetter = 0x40;       // "@"
inline constexpr uint8_t kFormFeed = 0x0C;
inline constexpr size_t kFrameSize = 5; // ESC ( letter length-low length-high
inline constexpr char kControlStart[] = "KXLSTART\n";
inline constexpr char kControlEnd[] = "KXLEND\n";

enum class PieceKind : uint8_t {
    Command,     // ESC ( x or ESC [ x with its length and parameters
    Reset,       // ESC @
    FormFeed,    // FF
    ControlText, // KXLSTART through KXLEND
    Text,        // printable bytes, tabs and line ends
    Data,        // anything else
};

// One piece of a byte answer. `params` is where its parameter bytes lie in
// the answer (for text, data and control text: all its bytes); a frame cut
// short by the end of the answer is truncated and holds what is present.
struct Piece {
    PieceKind kind = PieceKind::Data;
    size_t offset = 0;      // of its first byte
    size_t size = 0;        // bytes it covers, at least 1
    uint8_t introducer = 0; // a command's "(" or "["
    uint8_t letter = 0;     // a command's letter; 0 when cut before it
    int32_t length = -1;    // the frame's parameter length; -1 when cut before it
    size_t paramsOffset = 0;
    size_t paramsSize = 0;
    bool truncated = false;
};

namespace detail {

constexpr bool IsTextByte(uint8_t b) noexcept {
    return (b >= 0x20 && b <= 0x7E) || b == '\n' || b == '\r' || b == '\t';
}
constexpr bool IsFramed(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    return bytes[pos] == kEsc && pos + 1 < size &&
           (bytes[pos + 1] == kRasterIntroducer || bytes[pos + 1] == kControlIntroducer);
}
constexpr bool IsReset(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    return bytes[pos] == kEsc && pos + 1 < size && bytes[pos + 1] == kResetLetter;
}
constexpr bool StartsWith(const uint8_t *bytes, size_t size, size_t pos,
                          std::string_view text) noexcept {
    if (text.size() > size - pos) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (bytes[pos + i] != static_cast<uint8_t>(text[i])) return false;
    return true;
}
constexpr bool StartsPiece(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    return bytes[pos] == kFormFeed || IsFramed(bytes, size, pos) || IsReset(bytes, size, pos);
}

constexpr Piece Framed(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    Piece p;
    p.kind = PieceKind::Command;
    p.offset = pos;
    p.introducer = bytes[pos + 1];
    p.paramsOffset = size < pos + kFrameSize ? size : pos + kFrameSize;
    if (pos + kFrameSize > size) {
        if (pos + 2 < size) p.letter = bytes[pos + 2];
        p.size = size - pos;
        p.truncated = true;
        return p;
    }
    p.letter = bytes[pos + 2];
    p.length = static_cast<int32_t>(bytes[pos + 3] | (uint32_t{bytes[pos + 4]} << 8));
    const size_t available = size - pos - kFrameSize;
    p.paramsSize =
        available < static_cast<size_t>(p.length) ? available : static_cast<size_t>(p.length);
    p.truncated = p.paramsSize < static_cast<size_t>(p.length);
    p.size = kFrameSize + p.paramsSize;
    return p;
}

// From KXLSTART through the KXLEND that starts a line, or to the last text
// byte when it is missing (truncated).
constexpr Piece ControlText(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    constexpr std::string_view end(kControlEnd);
    Piece p;
    p.kind = PieceKind::ControlText;
    p.offset = pos;
    p.paramsOffset = pos;
    size_t at = pos;
    p.truncated = true;
    while (at < size && IsTextByte(bytes[at])) {
        if (StartsWith(bytes, size, at, end) && (at == pos || bytes[at - 1] == '\n')) {
            at += end.size();
            p.truncated = false;
            break;
        }
        ++at;
    }
    p.size = at - pos;
    p.paramsSize = p.size;
    return p;
}

constexpr Piece Run(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    Piece p;
    const bool text = IsTextByte(bytes[pos]);
    p.kind = text ? PieceKind::Text : PieceKind::Data;
    p.offset = pos;
    p.paramsOffset = pos;
    size_t at = pos + 1;
    while (at < size && IsTextByte(bytes[at]) == text && !StartsPiece(bytes, size, at))
        ++at;
    p.size = at - pos;
    p.paramsSize = p.size;
    return p;
}

} // namespace detail

// The piece that starts at `pos` (below `size`).
constexpr Piece NextPiece(const uint8_t *bytes, size_t size, size_t pos) noexcept {
    if (detail::IsReset(bytes, size, pos)) {
        Piece p;
        p.kind = PieceKind::Reset;
        p.offset = pos;
        p.size = 2;
        p.paramsOffset = pos + 2;
        return p;
    }
    if (detail::IsFramed(bytes, size, pos)) return detail::Framed(bytes, size, pos);
    if (bytes[pos] == kFormFeed) {
        Piece p;
        p.kind = PieceKind::FormFeed;
        p.offset = pos;
        p.size = 1;
        p.paramsOffset = pos + 1;
        return p;
    }
    if (detail::StartsWith(bytes, size, pos, kControlStart))
        return detail::ControlText(bytes, size, pos);
    return detail::Run(bytes, size, pos);
}

} // namespace decode
} // namespace qdbapi

#endif // QDBAPI_DECODE_H
