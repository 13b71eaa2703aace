// utf8.cpp - UTF-8 validation, decoding and encoding.
#include "utf8.h"

namespace qdbc {
namespace {

// Converts between UTF-8 bytes, code points and UTF-16. Utf8SequenceLength is the gatekeeper: it
// returns 0 for anything malformed, and only a length it returned may be passed to
// DecodeUtf8Sequence, which checks nothing itself. Utf8ToUtf16 repeats that pair over the text,
// while AppendUtf8 goes the other way for one code point.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto c0 = static_cast<unsigned char>(text[0]);
    if (c0 < 0x80) return 1;
    size_t n = 0;
    uint32_t min = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of code points below
    // 0x80.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) return 0;
    }
    const uint32_t cp = DecodeUtf8Sequence(text, n);
    // The lead byte alone cannot rule out all bad forms: E0 80 80 decodes to 0, below its min of
    // 0x800, and F4 90 80 80 decodes to 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

uint32_t DecodeUtf8Sequence(std::string_view text, size_t length) {
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t cp = static_cast<unsigned char>(text[0]) & kLeadMask[length];
    for (size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    return cp;
}

bool AppendUtf8(uint32_t cp, std::string &out) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string &out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text.substr(i));
        // On failure out keeps the part converted so far.
        if (n == 0) return false;
        const uint32_t cp = DecodeUtf8Sequence(text.substr(i), n);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction: the high ten bits, 0x3D, give 0xD83D
            // and the low ten, 0x200, give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

} // namespace qdbc
