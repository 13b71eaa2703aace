// lexer.cpp - splits a database source into tokens.
#include "qdbapi_decode.h"
#include "source_form.h"

#include <cctype>

namespace qdbc {
namespace {

// Numbers beyond this are refused outright; every field is 32 bits or less.
constexpr int64_t kNumberLimit = int64_t{1} << 40;

// The cursor and output that the Lex functions share. Offsets are bytes into src.text; out and
// errors belong to LexSource's caller. A Lex function moves pos past what it read and returns
// true, or reports through Fail and returns false, leaving pos somewhere inside the bad token.
struct LexState {
    const SourceText &src;
    size_t pos = 0;
    int line = 1;
    size_t lineStart = 0;  // offset of the current line's first byte
    size_t tokenStart = 0; // offset of the token being read
    std::vector<Token> &out;
    std::vector<Diagnostic> &errors;
    // The column of byte countedTo, so that a long line's columns are
    // counted once, not again from the line's start for every token.
    size_t countedTo = 0;
    // Counts from 1, as do the columns in the diagnostics.
    int countedColumn = 1;
};

// The column of a byte offset on the current line, counted in characters
// (UTF-8 continuation bytes do not count).
int ColumnAt(LexState &st, size_t offset) {
    // The count restarts when a new line has begun since the last call, or when the offset lies
    // before the point already counted.
    if (st.countedTo < st.lineStart || st.countedTo > offset) {
        st.countedTo = st.lineStart;
        st.countedColumn = 1;
    }
    // Example: for a line starting with the bytes C3 B6 3D ("ö="), offset 2 gives column 2, since
    // C3 raises the count and the continuation byte B6 does not.
    for (; st.countedTo < offset && st.countedTo < st.src.text.size(); ++st.countedTo) {
        if ((static_cast<unsigned char>(st.src.text[st.countedTo]) & 0xC0) != 0x80)
            ++st.countedColumn;
    }
    return st.countedColumn;
}

// A fault is reported where its token begins.
bool Fail(LexState &st, const std::string &message) {
    // Returns false so that a lexing function can report and give up in one statement.
    st.errors.push_back({st.src.name, st.line, message, ColumnAt(st, st.tokenStart)});
    return false;
}

// Reads as '\0' past the end, so callers look ahead without a bounds check. A NUL byte in the
// source looks the same; where the difference matters, AtEnd decides.
char Peek(const LexState &st, size_t ahead = 0) {
    return st.pos + ahead < st.src.text.size() ? st.src.text[st.pos + ahead] : '\0';
}

// The test is >= because a backslash as the last byte makes LexQuotedChar step one past the end.
bool AtEnd(const LexState &st) {
    return st.pos >= st.src.text.size();
}

// The value 0 to 15, or -1 for anything else. The '\0' that Peek gives at the end is also -1,
// which ends the digit loops there.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The column comes from tokenStart, not pos, so a caller may push before or after moving past the
// token. The line is the current one, as no accepted token spans a line break.
void Push(LexState &st, Tok kind, int64_t number = 0, std::string text = {}) {
    st.out.push_back(Token{kind, st.line, ColumnAt(st, st.tokenStart), number, std::move(text)});
}

// The caller has already stepped over a minus sign. Hexadecimal may be negative too: "-0x10"
// arrives here at "0x10" and gives -16.
bool LexNumber(LexState &st, bool negative) {
    int64_t value = 0;
    bool any = false;
    if (Peek(st) == '0' && (Peek(st, 1) == 'x' || Peek(st, 1) == 'X')) {
        st.pos += 2;
        while (HexDigit(Peek(st)) >= 0) {
            value = value * 16 + HexDigit(Peek(st));
            any = true;
            ++st.pos;
            // Tested after each digit, so value is at most 2^40 before the next multiplication and
            // cannot overflow 64 bits.
            if (value > kNumberLimit) return Fail(st, "number too large");
        }
    } else {
        while (std::isdigit(static_cast<unsigned char>(Peek(st)))) {
            value = value * 10 + (Peek(st) - '0');
            any = true;
            ++st.pos;
            if (value > kNumberLimit) return Fail(st, "number too large");
        }
    }
    // Reached by "0x" with no digit after it.
    if (!any) return Fail(st, "malformed number");
    // Refuses "12ab" or "0x1G" as a whole instead of splitting it into a number and a name. A
    // range such as "1..5" passes, since '.' may follow a number.
    if (std::isalnum(static_cast<unsigned char>(Peek(st))) || Peek(st) == '_')
        return Fail(st, "malformed number");
    Push(st, Tok::Number, negative ? -value : value);
    return true;
}

// \u{HEX}: a code point, written into the text as UTF-8.
bool LexCodePointEscape(LexState &st, std::string &text) {
    // The caller has consumed the backslash and the 'u'.
    if (Peek(st) != '{') return Fail(st, "\\u needs a code point in braces, as \\u{00F6}");
    ++st.pos;
    uint32_t cp = 0;
    int digits = 0;
    while (HexDigit(Peek(st)) >= 0) {
        cp = cp * 16 + static_cast<uint32_t>(HexDigit(Peek(st)));
        ++st.pos;
        // Leading zeros count as digits. The bound also keeps cp within 32 bits: even the seventh
        // digit, which is refused, makes only 28.
        if (++digits > 6) return Fail(st, "\\u{...} takes at most six hexadecimal digits");
    }
    if (digits == 0 || Peek(st) != '}')
        return Fail(st, "\\u needs a code point in braces, as \\u{00F6}");
    ++st.pos;
    if (!qdbapi::decode::AppendUtf8(cp, text))
        return Fail(st, "\\u{" + HexDigits(cp, 4) + "} is not a Unicode scalar value");
    return true;
}

// Reads one character of a quoted text at st.pos (escape resolved).
bool LexQuotedChar(LexState &st, char quote, std::string &text) {
    char c = Peek(st);
    // The line break is not consumed, so that LexSource's recovery stops at it and LexOne still
    // counts the line.
    if (c == '\n' || AtEnd(st)) return Fail(st, "unterminated text");
    ++st.pos;
    // Takes one byte, not one character: a multi-byte UTF-8 sequence is copied over several calls.
    if (c != '\\') {
        text += c;
        return true;
    }
    char e = Peek(st);
    ++st.pos;
    switch (e) {
    case 'n': text += '\n'; return true;
    case 'r': text += '\r'; return true;
    case 't': text += '\t'; return true;
    // A NUL is ordinary content here, because the text carries its length. There are no octal
    // escapes: "\012" is a NUL followed by the digits 1 and 2.
    case '0': text += '\0'; return true;
    case '\\': text += '\\'; return true;
    case '"': text += '"'; return true;
    case '\'': text += '\''; return true;
    case 'u': return LexCodePointEscape(st, text);
    case 'x': {
        int h = HexDigit(Peek(st));
        int l = HexDigit(Peek(st, 1));
        if (h < 0 || l < 0) return Fail(st, "\\x needs two hexadecimal digits");
        st.pos += 2;
        text += static_cast<char>(h * 16 + l);
        return true;
    }
    // Both kinds of quoted text accept the same escapes, so the quote does not matter. An escape
    // cut off by the end of the source is shown as a blank.
    default: (void)quote; return Fail(st, std::string("unknown escape \\") + (e ? e : ' '));
    }
}

// The loop needs no end test of its own: LexQuotedChar fails at a line break or the end. It also
// consumes an escaped \" whole, so only a bare quote closes the text.
bool LexString(LexState &st) {
    ++st.pos; // opening quote
    std::string text;
    while (Peek(st) != '"') {
        if (!LexQuotedChar(st, '"', text)) return false;
    }
    ++st.pos;
    Push(st, Tok::String, 0, std::move(text));
    return true;
}

// Pairs of digits become bytes: x"1B 45" gives the two bytes 1B and 45. Blanks are skipped
// anywhere, even between the two digits of a pair.
bool LexHexString(LexState &st) {
    st.pos += 2; // x"
    std::string bytes;
    // The first digit of an unfinished pair, or -1 between pairs.
    int pending = -1;
    while (Peek(st) != '"') {
        char c = Peek(st);
        if (AtEnd(st) || c == '\n') return Fail(st, "unterminated hexadecimal text");
        ++st.pos;
        if (c == ' ' || c == '\t') continue;
        int d = HexDigit(c);
        if (d < 0) return Fail(st, std::string("not a hexadecimal digit: '") + c + "'");
        if (pending < 0) {
            pending = d;
        } else {
            bytes += static_cast<char>(pending * 16 + d);
            pending = -1;
        }
    }
    ++st.pos;
    if (pending >= 0) return Fail(st, "odd number of hexadecimal digits");
    Push(st, Tok::HexString, 0, std::move(bytes));
    return true;
}

bool LexChar(LexState &st) {
    ++st.pos;
    std::string text;
    // Must come before LexQuotedChar, which would take the closing quote for the character itself.
    if (Peek(st) == '\'') return Fail(st, "empty character");
    if (!LexQuotedChar(st, '\'', text)) return false;
    if (Peek(st) != '\'') return Fail(st, "a character constant holds one character");
    ++st.pos;
    // Goes through unsigned char so that '\xFF' gives 255, not a negative number.
    Push(st, Tok::Char, static_cast<unsigned char>(text[0]));
    return true;
}

// Takes one step: a token, a line break, a single blank or a comment. True means progress, not
// that a token was pushed. The order of the tests matters where tokens share a first character.
bool LexOne(LexState &st) {
    char c = Peek(st);
    unsigned char uc = static_cast<unsigned char>(c);
    st.tokenStart = st.pos;
    if (c == '\n') {
        ++st.line;
        ++st.pos;
        st.lineStart = st.pos;
        return true;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
        ++st.pos;
        return true;
    }
    if (c == '#') {
        // Stops before the line break, which the next call counts.
        while (!AtEnd(st) && Peek(st) != '\n')
            ++st.pos;
        return true;
    }
    if (std::isdigit(uc)) return LexNumber(st, false);
    if (c == '-' && std::isdigit(static_cast<unsigned char>(Peek(st, 1)))) {
        ++st.pos;
        return LexNumber(st, true);
    }
    if (c == '-' && Peek(st, 1) == '>') {
        Push(st, Tok::Arrow);
        st.pos += 2;
        return true;
    }
    if (c == '.' && Peek(st, 1) == '.') {
        Push(st, Tok::DotDot);
        st.pos += 2;
        return true;
    }
    // Must precede the identifier test, or the x would become a name and the quoted part an
    // ordinary text.
    if (c == 'x' && Peek(st, 1) == '"') return LexHexString(st);
    if (c == '"') return LexString(st);
    if (c == '\'') return LexChar(st);
    // A name starts with a letter; an underscore is accepted only after it, so a leading one ends
    // up as an unexpected character.
    if (std::isalpha(uc)) {
        size_t start = st.pos;
        while (std::isalnum(static_cast<unsigned char>(Peek(st))) || Peek(st) == '_')
            ++st.pos;
        Push(st, Tok::Ident, 0, st.src.text.substr(start, st.pos - start));
        return true;
    }
    // A placeholder that is never pushed: each case below sets another kind, and the default
    // returns.
    Tok kind = Tok::End;
    switch (c) {
    case '{': kind = Tok::LBrace; break;
    case '}': kind = Tok::RBrace; break;
    case '[': kind = Tok::LBracket; break;
    case ']': kind = Tok::RBracket; break;
    case '(': kind = Tok::LParen; break;
    case ')': kind = Tok::RParen; break;
    case ',': kind = Tok::Comma; break;
    case ':': kind = Tok::Colon; break;
    case '=': kind = Tok::Equals; break;
    case '@': kind = Tok::At; break;
    case '&': kind = Tok::Amp; break;
    case ';': kind = Tok::Semicolon; break;
    default: {
        char shown[8];
        // Printable characters are shown in quotes, others as their byte value, so that a control
        // byte does not reach the message raw.
        if (uc >= 0x20 && uc < 0x7F) {
            shown[0] = '\'';
            shown[1] = c;
            shown[2] = '\'';
            shown[3] = '\0';
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown[0] = '0';
            shown[1] = 'x';
            shown[2] = kHex[uc >> 4];
            shown[3] = kHex[uc & 15];
            shown[4] = '\0';
        }
        return Fail(st, std::string("unexpected character ") + shown);
    }
    }
    Push(st, kind);
    ++st.pos;
    return true;
}

// Sources are UTF-8; each line holding a malformed sequence is reported.
bool CheckUtf8(const SourceText &source, std::vector<Diagnostic> &errors) {
    bool ok = true;
    int line = 1;
    int column = 1;
    int reported = 0;
    const std::string &t = source.text;
    for (size_t i = 0; i < t.size() && errors.size() <= kMaxErrors;) {
        size_t n = qdbapi::decode::Utf8SequenceLength(std::string_view(t).substr(i));
        if (n > 0) {
            const bool newLine = t[i] == '\n';
            line += newLine ? 1 : 0;
            column = newLine ? 1 : column + 1;
            i += n;
            continue;
        }
        // The last line reported is remembered, so a line with many bad bytes gives one
        // diagnostic, at its first bad byte.
        if (reported != line) {
            errors.push_back({source.name, line,
                              "invalid UTF-8 (byte 0x" +
                                  HexDigits(static_cast<unsigned char>(t[i]), 2) +
                                  "); the sources are UTF-8 text",
                              column});
            reported = line;
        }
        // A bad byte counts as one column and is stepped over alone, so that decoding can resume
        // at the very next byte.
        ++column;
        ok = false;
        ++i;
    }
    return ok;
}

} // namespace

// True only when the source had no fault. Malformed UTF-8 leaves tokens empty, without even
// Tok::End; after lexing errors the list holds what could be read and still ends in Tok::End.
bool LexSource(const SourceText &source, std::vector<Token> &tokens,
               std::vector<Diagnostic> &errors) {
    tokens.clear();
    if (!CheckUtf8(source, errors)) return false;
    // Positional: the values follow the order of LexState's fields, so a field added before errors
    // needs a value here.
    LexState st{source, 0, 1, 0, 0, tokens, errors};
    bool ok = true;
    while (!AtEnd(st) && errors.size() <= kMaxErrors) {
        const size_t start = st.pos;
        if (LexOne(st)) continue;
        // Go on at the next line, so that one run reports every bad line.
        ok = false;
        while (!AtEnd(st) && Peek(st) != '\n')
            ++st.pos;
        // Makes sure that a failed step moves on by at least one byte, so the loop ends.
        if (st.pos == start && !AtEnd(st)) ++st.pos;
    }
    // Puts the end token at the end of the text, so an error about missing input can point there.
    st.tokenStart = st.pos;
    Push(st, Tok::End);
    return ok;
}

// Gives at least `digits` digits and more when the value needs them: with 4, 0xF6 gives "00F6" and
// 0x1F600 gives "1F600". Zeros are dropped only in front of the first digit written and above the
// minimum width.
std::string HexDigits(uint32_t v, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 28; shift >= 0; shift -= 4) {
        if (s.empty() && shift >= 4 * digits && ((v >> shift) & 15) == 0) continue;
        s += kHex[(v >> shift) & 15];
    }
    return s;
}

// Keys are padded to four digits: 0x2A reads "0x002A".
std::string HexKey(uint32_t key) {
    return "0x" + HexDigits(key, 4);
}

} // namespace qdbc
