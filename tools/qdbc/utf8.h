// utf8.h - UTF-8 as the sources and the tools write text: validation,
// decoding to UTF-16 and encoding of code points.
#ifndef QDBC_UTF8_H
#define QDBC_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdbc {

// Length of the well-formed UTF-8 sequence that starts `text` (1 to 4), or 0
// when it starts with a malformed one (a stray continuation byte, an
// overlong form, a surrogate, beyond U+10FFFF, or cut short).
size_t Utf8SequenceLength(std::string_view text);
// Decodes the sequence of Utf8SequenceLength(text) bytes; text must start
// with a well-formed one.
uint32_t DecodeUtf8Sequence(std::string_view text, size_t length);
// Appends the UTF-8 form of a code point; false (nothing appended) for a
// surrogate or a value beyond U+10FFFF.
bool AppendUtf8(uint32_t cp, std::string &out);
// UTF-8 to UTF-16 (beyond the BMP as surrogate pairs); false when the text
// is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view text, std::u16string &out);

} // namespace qdbc

#endif // QDBC_UTF8_H
