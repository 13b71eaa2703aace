// parser.cpp - reads the tokens of one source into statements (the
// language is described in qdb/qdbapi/data/README.md).
#include "source_form.h"

#include "engine/key_families.h"
#include "generators/framing.h"
#include "generators/page_format_command.h"
#include "page_format_call.h"
#include "qdbapi_decode.h"

#include <algorithm>
#include <cstring>

namespace qdbc {
namespace {

// Turns the tokens of one source into statement records appended to a Program, by recursive
// descent with one function per construct. ParseSource lexes, then hands each statement to
// ParseStatement, which picks a function by the first word; these build nodes through ParseNode
// and byte lists through ParseByteItems. All share one ParseState, whose position moves only in
// Advance. A function that fails adds a diagnostic and returns false, its callers pass the false
// up, and ParseSource skips to the next statement. Names of nodes and lets are stored, not looked
// up.
constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;
constexpr int64_t kUint32Max = 4294967295LL;
// Bounds both the count of zeros() and the offsets of patch(), at 1048576.
constexpr int64_t kZerosLimit = 1 << 20;
// The widest left margin page_format accepts: its left shift still fits the
// command's signed 16-bit field.
constexpr int64_t kMaxLeftMargin = 1000000;
static_assert(qdb::LeftShift60(kMaxLeftMargin) <= 32767);

// An opening bracket not yet closed, for the message when it never is.
struct OpenBracket {
    Tok kind = Tok::LBrace;
    int line = 0;
};

// The state of one ParseSource call. The code relies on the last token being End: Advance stays on
// it, so pos keeps pointing into the vector and Cur needs no bounds check. Source, program and
// diagnostics are references to the caller's objects.
struct ParseState {
    const SourceText &src;
    uint32_t file;
    std::vector<Token> tokens;
    size_t pos = 0;
    Program &prog;
    std::vector<Diagnostic> &errors;
    // Counts nested nodes and nested byte values together, so a byte list deep inside a tree
    // starts from the depth of its node.
    int depth = 0;
    std::vector<OpenBracket> open; // of the statement being read
};

// The words that begin a statement; after an error the parser resumes at
// the next of them that begins a line.
constexpr const char *kStatementWords[] = {
    "key", "node", "let", "sequence", "itemmap", "mode_records", "mode_selectors", "declare",
};

// The reference stays valid after Advance, because the lexer fills the vector once and from then
// on only pos changes. Callers depend on this when they keep a token or its text while reading on.
const Token &Cur(const ParseState &st) {
    return st.tokens[st.pos];
}
const Token &Ahead(const ParseState &st, size_t n) {
    // Past the end this gives the last token, so looking ahead near the end of the file is
    // allowed.
    size_t i = st.pos + n;
    return i < st.tokens.size() ? st.tokens[i] : st.tokens.back();
}
bool IsOpener(Tok k) {
    return k == Tok::LBrace || k == Tok::LBracket || k == Tok::LParen;
}
bool IsCloser(Tok k) {
    return k == Tok::RBrace || k == Tok::RBracket || k == Tok::RParen;
}

// Every token is consumed here, so the open brackets are tracked here.
void Advance(ParseState &st) {
    const Token &t = Cur(st);
    // End is not consumed. Loops that read up to a closing bracket must therefore stop or fail on
    // End themselves, or they would not finish.
    if (t.kind == Tok::End) return;
    if (IsOpener(t.kind)) st.open.push_back({t.kind, t.line});
    // Pops the innermost bracket without comparing kinds; whether the closer is the right one is
    // decided by the Expect or Accept that asks for it. The empty test covers a stray closer met
    // while skipping a failed statement.
    if (IsCloser(t.kind) && !st.open.empty()) st.open.pop_back();
    ++st.pos;
}

bool IsStatementWord(const Token &t) {
    if (t.kind != Tok::Ident) return false;
    for (const char *w : kStatementWords) {
        if (t.text == w) return true;
    }
    return false;
}

// A statement word as the first token of its line.
bool AtStatementStart(const ParseState &st) {
    // In `declare key` on one line, key follows another token of that line and so begins no
    // statement. Moved to a line of its own, the same word would count as a new statement.
    return IsStatementWord(Cur(st)) && (st.pos == 0 || st.tokens[st.pos - 1].line < Cur(st).line);
}

std::string Describe(const Token &t) {
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // token kind added later. The return after the switch serves a value outside the list.
    switch (t.kind) {
    case Tok::End: return "end of file";
    case Tok::Number: return "number " + std::to_string(t.number);
    case Tok::String: return "text \"" + t.text + "\"";
    case Tok::HexString: return "hexadecimal text";
    case Tok::Char: return "character constant";
    case Tok::Ident: return "'" + t.text + "'";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::Comma: return "','";
    case Tok::Colon: return "':'";
    case Tok::Equals: return "'='";
    case Tok::At: return "'@'";
    case Tok::Amp: return "'&'";
    case Tok::DotDot: return "'..'";
    case Tok::Arrow: return "'->'";
    case Tok::Semicolon: return "';'";
    }
    return "token";
}

const char *BracketText(Tok k) {
    // Anything but a brace or a square bracket is taken for a parenthesis. That is enough because
    // callers pass only kinds that Advance has put on the open stack.
    return k == Tok::LBrace ? "'{'" : k == Tok::LBracket ? "'['" : "'('";
}

// Where the parser stops at the end of the file, at a closing bracket or at
// the next statement while a bracket is open, the message names the line
// where that bracket was opened.
std::string OpenBracketHint(const ParseState &st) {
    if (st.open.empty()) return {};
    const Tok k = Cur(st).kind;
    if (k != Tok::End && !IsCloser(k) && !AtStatementStart(st)) return {};
    const OpenBracket &b = st.open.back();
    return std::string(" (the ") + BracketText(b.kind) + " opened at line " +
           std::to_string(b.line) + " is not closed)";
}

const char *CloserText(Tok opener) {
    return opener == Tok::LBrace ? "'}'" : opener == Tok::LBracket ? "']'" : "')'";
}

// Adds one diagnostic and returns false, so a caller can report and leave with a single return. It
// consumes nothing, which leaves the offending token for SkipStatement to start from. When a
// statement begins inside an open bracket, the caller's line, column and message are all replaced.
bool FailAt(ParseState &st, int line, int column, const std::string &message) {
    // A statement word that begins a line inside an open bracket: the
    // bracket was never closed; say that rather than what the word is not.
    if (!st.open.empty() && AtStatementStart(st)) {
        const Tok opener = st.open.back().kind;
        st.errors.push_back({st.src.name, Cur(st).line,
                             std::string("expected ") + CloserText(opener) + " before '" +
                                 Cur(st).text + "'" + OpenBracketHint(st),
                             Cur(st).column});
        return false;
    }
    st.errors.push_back({st.src.name, line, message + OpenBracketHint(st), column});
    return false;
}
bool Fail(ParseState &st, const std::string &message) {
    return FailAt(st, Cur(st).line, Cur(st).column, message);
}
bool FailExpected(ParseState &st, const std::string &what) {
    return Fail(st, "expected " + what + ", found " + Describe(Cur(st)));
}

bool Accept(ParseState &st, Tok kind) {
    if (Cur(st).kind != kind) return false;
    Advance(st);
    return true;
}
// On a mismatch the token is left in place, so the message can describe it.
bool Expect(ParseState &st, Tok kind, const char *what) {
    if (Accept(st, kind)) return true;
    return FailExpected(st, what);
}
bool IsWord(const ParseState &st, const char *word) {
    return Cur(st).kind == Tok::Ident && Cur(st).text == word;
}
bool ExpectWord(ParseState &st, const char *word) {
    if (IsWord(st, word)) {
        Advance(st);
        return true;
    }
    return FailExpected(st, std::string("'") + word + "'");
}

// Reads a number and checks lo <= n <= hi.
bool ParseNumber(ParseState &st, int64_t lo, int64_t hi, const char *what, int64_t &out) {
    // The number is consumed only once it has passed the range test, so a range error points at
    // the number itself. On failure out keeps its old value.
    if (Cur(st).kind != Tok::Number) return FailExpected(st, what);
    int64_t v = Cur(st).number;
    if (v < lo || v > hi) {
        return Fail(st, std::string(what) + " " + std::to_string(v) + " out of range (" +
                            std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    out = v;
    Advance(st);
    return true;
}

bool ParseU16(ParseState &st, const char *what, uint32_t &out) {
    int64_t v = 0;
    if (!ParseNumber(st, 0, 65535, what, v)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Accepts a key that lies in the permitted range and belongs to a family. Each key in a source,
// whether in a statement, a leaf filter or a declaration, is read here, so later stages get none
// that fails these tests.
bool ParseKey(ParseState &st, uint16_t &out) {
    if (Cur(st).kind != Tok::Number) return FailExpected(st, "a key");
    int64_t v = Cur(st).number;
    if (v < kFirstKey || v > kLastKey) {
        // Values from 0 to 0xFFFFF are shown in hexadecimal. A negative number would turn into a
        // large positive one in the cast to uint32_t, so it is printed in decimal, as are larger
        // numbers.
        return Fail(st, "key " +
                            (v >= 0 && v <= 0xFFFFF ? HexKey(static_cast<uint32_t>(v))
                                                    : std::to_string(v)) +
                            " outside 0x0001 to 0x6FFF");
    }
    // Only the existence of a family matters here; which one it is goes unused.
    qdb::Family family{};
    if (!qdb::FindFamilyOfKey(static_cast<uint32_t>(v), &family))
        return Fail(st, "key " + HexKey(static_cast<uint32_t>(v)) +
                            " belongs to no family: no entry point asks it");
    out = static_cast<uint16_t>(v);
    Advance(st);
    return true;
}

bool ParseName(ParseState &st, std::string &out) {
    if (Cur(st).kind != Tok::Ident) return FailExpected(st, "a name");
    out = Cur(st).text;
    Advance(st);
    return true;
}

// ---- Byte values ----

bool ParseByteItems(ParseState &st, ByteList &out, bool commaEnds);

// Appends the low width bytes of v. For 0x1234 with width 2, big-endian order shifts by 8 and then
// 0, giving 12 34, and little-endian order gives 34 12. A negative number arrives sign-extended,
// so -2 as two little-endian bytes is FE FF.
void PushNumberBytes(ByteItem &item, uint64_t v, int width, bool bigEndian) {
    for (int i = 0; i < width; ++i) {
        int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        item.raw.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    }
}

// page_format(width, length[, layout][, left_margin = M][, bottom_margin = B])
// and page_format_borderless(width, length): the page-format command of a
// paper size (hundredths of a millimetre), built as the generator builds it,
// with a fixed paper's own wider margins or for borderless printing.
bool ParsePageFormat(ParseState &st, const std::string &fn, ByteItem &item) {
    PageFormatCall call;
    call.fBorderless = fn == "page_format_borderless";
    // The position of the first argument is kept because the checks after the loop concern the
    // call as a whole, and by then the current token lies behind the arguments.
    const int line = Cur(st).line;
    const int column = Cur(st).column;
    int64_t width = 0, length = 0, layout = 0;
    if (!ParseNumber(st, kInt32Min, kInt32Max, "paper width", width)) return false;
    if (!Expect(st, Tok::Comma, "','")) return false;
    if (!ParseNumber(st, kInt32Min, kInt32Max, "paper length", length)) return false;
    bool fLayout = false, fLeft = false, fBottom = false;
    // The borderless form takes just two arguments: the loop is not entered, and a further comma
    // fails at the final test for ')'.
    while (!call.fBorderless && Accept(st, Tok::Comma)) {
        // A layout is accepted only once and only before the margins. A number in any later place
        // falls through to the margin words and is refused there.
        if (Cur(st).kind == Tok::Number && !fLayout && !fLeft && !fBottom) {
            if (!ParseNumber(st, kInt32Min, kInt32Max, "layout", layout)) return false;
            fLayout = true;
            continue;
        }
        const bool fIsLeft = IsWord(st, "left_margin");
        // Refuses a word that is neither margin and also a margin that was already given, so each
        // can appear at most once, in either order.
        if ((!fIsLeft && !IsWord(st, "bottom_margin")) || (fIsLeft ? fLeft : fBottom))
            return FailExpected(st, fLeft || fBottom ? "the other of left_margin, bottom_margin"
                                                     : "a layout, left_margin or bottom_margin");
        Advance(st);
        if (!Expect(st, Tok::Equals, "'='")) return false;
        int64_t margin = 0;
        // A wider margin than the printer's, short enough that the left
        // shift fits its 16-bit field.
        if (fIsLeft) {
            // The printer's own margin is the lower bound and is itself accepted; it gives the
            // same call as leaving the argument out.
            if (!ParseNumber(st, qdb::kLeftMargin, kMaxLeftMargin, "left margin", margin))
                return false;
            call.margins.left = static_cast<int32_t>(margin);
            fLeft = true;
        } else {
            if (!ParseNumber(st, qdb::kBottomMargin, kInt32Max, "bottom margin", margin))
                return false;
            call.margins.bottom = static_cast<int32_t>(margin);
            fBottom = true;
        }
    }
    call.width = static_cast<int32_t>(width);
    call.length = static_cast<int32_t>(length);
    call.layout = static_cast<int32_t>(layout);
    // Refused whenever bottom_margin was written, even with the printer's own value, since that
    // layout would ignore it. The test needs call.layout, which is filled in just above.
    if (fBottom && call.layout == qdb::kFullLengthLayout)
        return FailAt(st, line, column,
                      "page_format: bottom_margin has no effect in layout " +
                          std::to_string(qdb::kFullLengthLayout) + " (no top and bottom margins)");
    // The command is built while parsing, so a size that describes no paper is reported at its
    // place in the source. The item then holds plain bytes and keeps no trace of the call's
    // arguments.
    uint8_t command[qdb::kPageFormatSize];
    if (!BuildPageFormat(call, command))
        return FailAt(st, line, column,
                      PageFormatCallText(call) +
                          " describes no paper: the printable width and length must be at "
                          "least 1 and the printable length at most " +
                          std::to_string(qdb::kMaxPrintableLength));
    item.raw.assign(command, command + sizeof command);
    return Expect(st, Tok::RParen, "')'");
}

// Expects the current token to be the function name and the next one '(', which the caller has
// checked; both are consumed unseen. Each branch reads its arguments and the closing ')'. Simple
// functions put their bytes in raw, while esc, control, patch and zeros record a form with its
// parts, to be expanded later.
bool ParseFunctionItem(ParseState &st, const std::string &fn, ByteItem &item) {
    Advance(st); // name
    Advance(st); // (
    struct Width {
        const char *name;
        int width;
        bool big;
    };
    static constexpr Width kWidths[] = {
        {"be16", 2, true}, {"le16", 2, false}, {"be32", 4, true}, {"le32", 4, false}};
    for (const Width &w : kWidths) {
        if (fn != w.name) continue;
        int64_t v = 0;
        // The range joins the signed and unsigned spellings of a width, so be16(-1) and
        // be16(65535) are both accepted and both give FF FF.
        int64_t lo = w.width == 2 ? -32768 : kInt32Min;
        int64_t hi = w.width == 2 ? 65535 : kUint32Max;
        if (!ParseNumber(st, lo, hi, "number", v)) return false;
        PushNumberBytes(item, static_cast<uint64_t>(v), w.width, w.big);
        return Expect(st, Tok::RParen, "')'");
    }
    if (fn == "zeros") {
        int64_t n = 0;
        if (!ParseNumber(st, 0, kZerosLimit, "zero count", n)) return false;
        // Only the count is stored, so a long run of zeros takes no memory in the parsed form.
        item.form = ByteForm::Zeros;
        item.count = static_cast<size_t>(n);
        return Expect(st, Tok::RParen, "')'");
    }
    if (fn == "page_format" || fn == "page_format_borderless") return ParsePageFormat(st, fn, item);
    if (fn == "control_trailer") {
        uint8_t header[qdb::kControlHeaderSize];
        qdb::WriteControlHeader(header, qdb::kControlTrailerParam);
        item.raw.assign(header, header + sizeof header);
        return Expect(st, Tok::RParen, "')'");
    }
    if (fn == "esc") {
        item.form = ByteForm::Esc;
        if (Cur(st).kind == Tok::Char) {
            item.letter = static_cast<uint8_t>(Cur(st).number);
        } else if (Cur(st).kind == Tok::String && Cur(st).text.size() == 1) {
            // The size test counts bytes, not characters: a letter that takes two bytes in UTF-8
            // is refused.
            item.letter = static_cast<uint8_t>(Cur(st).text[0]);
        } else {
            return FailExpected(st, "a command letter such as 'p'");
        }
        Advance(st);
        // The group is created before the comma is looked for, so an esc item has exactly one
        // group, empty when no bytes follow the letter.
        item.groups.emplace_back();
        if (Accept(st, Tok::Comma)) {
            if (!ParseByteItems(st, item.groups[0], false)) return false;
        }
        return Expect(st, Tok::RParen, "')'");
    }
    if (fn == "control") {
        item.form = ByteForm::Control;
        // `control()` is accepted and leaves the item with no groups.
        if (Accept(st, Tok::RParen)) return true;
        for (;;) {
            item.groups.emplace_back();
            // Here a comma ends a control line instead of merely separating bytes: control(1 2, 3)
            // gives two groups, the first with 1 and 2, the second with 3.
            if (!ParseByteItems(st, item.groups.back(), true)) return false;
            // Catches a comma with nothing after it, as in `control(1, )`, where the new group
            // comes back empty. A list that starts with a comma is refused in the same way.
            if (item.groups.back().empty()) return FailExpected(st, "a control line");
            if (Accept(st, Tok::Comma)) continue;
            return Expect(st, Tok::RParen, "')'");
        }
    }
    if (fn == "patch") {
        item.form = ByteForm::Patch;
        if (!ParseName(st, item.name)) return false;
        // The body runs at least once, so a patch without any offset is refused. The loop
        // condition only looks at the comma; the Expect at the top consumes it. Offsets cannot be
        // compared with the length of the named bytes here, because the name is not resolved.
        do {
            if (!Expect(st, Tok::Comma, "','")) return false;
            int64_t offset = 0, byte = 0;
            if (!ParseNumber(st, 0, kZerosLimit, "patch offset", offset)) return false;
            if (!Expect(st, Tok::Colon, "':'")) return false;
            if (!ParseNumber(st, -128, 255, "byte", byte)) return false;
            item.patches.emplace_back(offset, byte);
        } while (Cur(st).kind == Tok::Comma);
        return Expect(st, Tok::RParen, "')'");
    }
    // The name and '(' are already consumed, so the error uses the position stored in the item to
    // point at the name.
    return FailAt(st, item.line, item.column, "unknown byte function '" + fn + "'");
}

bool ParseByteItemAt(ParseState &st, ByteItem &item) {
    const Token &t = Cur(st);
    item.line = t.line;
    item.column = t.column;
    switch (t.kind) {
    case Tok::Number: {
        int64_t v = 0;
        if (!ParseNumber(st, -128, 255, "byte", v)) return false;
        // Negative bytes become their two's complement: -1 is stored as 0xFF, the same as 255.
        item.raw.push_back(static_cast<uint8_t>(v & 0xFF));
        return true;
    }
    case Tok::Char:
        item.raw.push_back(static_cast<uint8_t>(t.number));
        Advance(st);
        return true;
    case Tok::String:
    case Tok::HexString:
        // Copies by iterators, so zero bytes inside the text are kept.
        item.raw.assign(t.text.begin(), t.text.end());
        Advance(st);
        return true;
    case Tok::Ident:
        // A statement word that begins a line begins a statement, also
        // where a let name could stand (the list was left open).
        if (AtStatementStart(st)) return FailExpected(st, "a byte value");
        // The parenthesis alone decides between a function and a let name. A let that shares its
        // name with a byte function can therefore still be used when no '(' follows it.
        if (Ahead(st, 1).kind == Tok::LParen) return ParseFunctionItem(st, t.text, item);
        item.form = ByteForm::Let;
        item.name = t.text;
        Advance(st);
        return true;
    default: return FailExpected(st, "a byte value");
    }
}

// Byte functions nest (esc inside control inside esc ...); the depth is
// bounded to keep the stack safe.
bool ParseByteItem(ParseState &st, ByteItem &item) {
    // The depth is lowered again on failure too, so each call leaves it as it found it.
    if (st.depth >= kMaxNesting) return Fail(st, "byte value nested too deeply");
    ++st.depth;
    bool ok = ParseByteItemAt(st, item);
    --st.depth;
    return ok;
}

// Items up to a closing ']' or ')' (not consumed). Commas between items are
// optional, except that with commaEnds a comma ends the list (control lines).
bool ParseByteItems(ParseState &st, ByteList &out, bool commaEnds) {
    for (;;) {
        Tok k = Cur(st).kind;
        // Stops at either closer, whichever bracket began the list; the caller's Expect then
        // reports a wrong one. At the end of the file no item can be read, so ParseByteItem fails
        // and the loop ends.
        if (k == Tok::RBracket || k == Tok::RParen) return true;
        if (k == Tok::Comma) {
            if (commaEnds) return true;
            Advance(st);
            continue;
        }
        ByteItem item;
        if (!ParseByteItem(st, item)) return false;
        out.push_back(std::move(item));
    }
}

bool ParseBracketBytes(ParseState &st, ByteList &out) {
    if (!Expect(st, Tok::LBracket, "'['")) return false;
    if (!ParseByteItems(st, out, false)) return false;
    return Expect(st, Tok::RBracket, "']'");
}

// ---- Nodes ----

bool ParseNode(ParseState &st, Node &out);

// Takes the position from the current token, so it has to be called before the node's first word
// is consumed.
Node NewNode(const ParseState &st, Form form) {
    Node n;
    n.form = form;
    n.file = st.file;
    n.line = Cur(st).line;
    n.column = Cur(st).column;
    return n;
}

// One row for each integer leaf type: the word in the source, the leaf kind it produces and the
// range each of its values must lie in.
struct LeafType {
    const char *name;
    uint8_t kind;
    int64_t lo, hi;
};
constexpr LeafType kIntTypes[] = {
    {"int8", qdb::LEAF_INT8, -128, 127},
    {"uint8", qdb::LEAF_UINT8, 0, 255},
    {"int16", qdb::LEAF_INT16, -32768, 32767},
    {"uint16", qdb::LEAF_UINT16, 0, 65535},
    {"int32", qdb::LEAF_INT32, kInt32Min, kInt32Max},
};

const LeafType *FindIntType(const std::string &word) {
    for (const LeafType &t : kIntTypes) {
        if (word == t.name) return &t;
    }
    return nullptr;
}

bool IsLeafWord(const std::string &w) {
    return FindIntType(w) || w == "wtext" || w == "bytes" || w == "generated";
}

// Reads the part of a leaf after its key filter. The type must have passed IsLeafWord: whatever is
// not an integer type, wtext or bytes is treated as generated.
bool ParseLeafValue(ParseState &st, const std::string &type, Node &leaf) {
    if (const LeafType *t = FindIntType(type)) {
        leaf.kind = t->kind;
        if (!Expect(st, Tok::LBracket, "'['")) return false;
        while (!Accept(st, Tok::RBracket)) {
            // Commas are skipped wherever they stand, so `[1, 2]` and `[1 2]` give the same
            // values, and an empty list is accepted. At the end of the file ParseNumber fails,
            // which ends the loop.
            if (Accept(st, Tok::Comma)) continue;
            int64_t v = 0;
            // The temporary string that what points into lives until the whole call has returned,
            // so building it in the argument is enough.
            if (!ParseNumber(st, t->lo, t->hi, (std::string(t->name) + " value").c_str(), v))
                return false;
            leaf.ints.push_back(v);
        }
        return true;
    }
    if (type == "wtext") {
        leaf.kind = qdb::LEAF_WIDE_TEXT;
        if (Cur(st).kind != Tok::String) return FailExpected(st, "a text in quotes");
        // The source is UTF-8 (checked when read); only \x escapes can
        // leave a text that is not.
        if (!qdbapi::decode::Utf8ToUtf16(Cur(st).text, leaf.text))
            return Fail(st, "text is not UTF-8 (a \\x escape above 0x7F?); write the character "
                            "itself or \\u{...}");
        Advance(st);
        return true;
    }
    if (type == "bytes") {
        leaf.kind = qdb::LEAF_BYTES;
        return ParseBracketBytes(st, leaf.bytes);
    }
    // generated
    leaf.kind = qdb::LEAF_GENERATED;
    if (Cur(st).kind == Tok::Number) {
        uint32_t v = 0;
        if (!ParseU16(st, "generator subtype", v)) return false;
        leaf.subtype = static_cast<uint16_t>(v);
        return true;
    }
    if (Cur(st).kind != Tok::Ident) return FailExpected(st, "a generator subtype name");
    // Looks the name up by its position in kGeneratorInfo, starting at GEN_PAGE_FORMAT. An entry
    // before that one cannot be reached by name.
    for (uint16_t subtype = qdb::GEN_PAGE_FORMAT; subtype < qdb::GEN_COUNT; ++subtype) {
        if (Cur(st).text == qdb::kGeneratorInfo[subtype].pszName) {
            leaf.subtype = subtype;
            Advance(st);
            return true;
        }
    }
    return Fail(st, "unknown generator subtype '" + Cur(st).text + "'");
}

// A leaf; with several keys in its filter it becomes a sequence of one leaf
// per key, marked so that a child list splices it.
bool ParseLeaf(ParseState &st, Node &out) {
    Node leaf = NewNode(st, Form::Leaf);
    std::string type = Cur(st).text;
    Advance(st);
    std::vector<uint16_t> keys;
    // A single key may stand bare; several need parentheses. Without either, the leaf has no key
    // filter. Parentheses around one key give the same result as the bare key.
    if (Cur(st).kind == Tok::Number) {
        uint16_t k = 0;
        if (!ParseKey(st, k)) return false;
        keys.push_back(k);
    } else if (Accept(st, Tok::LParen)) {
        do {
            uint16_t k = 0;
            if (!ParseKey(st, k)) return false;
            keys.push_back(k);
        } while (Accept(st, Tok::Comma));
        if (!Expect(st, Tok::RParen, "')'")) return false;
    }
    // The value is read once, before the leaf is copied for each key, so the copies share one
    // position and one set of values.
    if (!ParseLeafValue(st, type, leaf)) return false;
    if (keys.size() <= 1) {
        // hasKey tells a leaf without a filter from one with a key; the 0 stored in key means
        // nothing by itself.
        leaf.hasKey = !keys.empty();
        leaf.key = keys.empty() ? 0 : keys[0];
        out = std::move(leaf);
        return true;
    }
    out = NewNode(st, Form::Sequence);
    // NewNode took the position of the token after the value, so the position of the leaf's first
    // word is put back.
    out.line = leaf.line;
    out.column = leaf.column;
    out.multiKey = true;
    for (uint16_t k : keys) {
        Node one = leaf;
        one.hasKey = true;
        one.key = k;
        out.children.push_back(std::move(one));
    }
    return true;
}

bool IsMultiKeyLeaf(const Node &n) {
    return n.multiKey;
}

// Puts a node into a child list. A multi-key leaf with three keys adds three leaves directly to
// the list, and its wrapping sequence is dropped.
void AppendChild(std::vector<Node> &list, Node &&child) {
    if (IsMultiKeyLeaf(child)) {
        for (Node &c : child.children)
            list.push_back(std::move(c));
        return;
    }
    list.push_back(std::move(child));
}

// Children up to '}' (consumed).
bool ParseChildList(ParseState &st, std::vector<Node> &out) {
    while (!Accept(st, Tok::RBrace)) {
        // Without this test the end of the file would be reported as a missing node; here the
        // message asks for the '}' instead.
        if (Cur(st).kind == Tok::End) return FailExpected(st, "'}'");
        if (Accept(st, Tok::Semicolon)) continue;
        Node child;
        if (!ParseNode(st, child)) return false;
        AppendChild(out, std::move(child));
    }
    return true;
}

// `unreached "reason"` before a node: no context is meant to reach it.
bool ParseUnreached(ParseState &st, std::string &reason) {
    // True means that nothing went wrong, not that a reason was found: without the word, reason is
    // left as it was.
    if (!IsWord(st, "unreached")) return true;
    Advance(st);
    if (Cur(st).kind != Tok::String) return FailExpected(st, "the reason in quotes");
    // An empty reason is refused because callers use the empty string to mean that no reason was
    // given.
    if (Cur(st).text.empty()) return Fail(st, "an unreached node needs a reason");
    reason = Cur(st).text;
    Advance(st);
    return true;
}

// Reads `if setting N { ... }`, whose body may mix `when` branches with ordinary nodes. The `when`
// word is handled only here, which is why ParseNodeAt rejects it anywhere else. Children keep
// their source order.
bool ParseIf(ParseState &st, Node &out) {
    out = NewNode(st, Form::If);
    out.kind = qdb::NODE_IF_SETTING;
    Advance(st); // if
    if (!ExpectWord(st, "setting")) return false;
    if (!ParseU16(st, "setting index", out.hi)) return false;
    if (!Expect(st, Tok::LBrace, "'{'")) return false;
    while (!Accept(st, Tok::RBrace)) {
        if (Cur(st).kind == Tok::End) return FailExpected(st, "'}'");
        std::string reason;
        // The reason has to be read before it is known whether a `when` follows. It then belongs
        // to the `when` node.
        if (IsWord(st, "unreached") && !ParseUnreached(st, reason)) return false;
        if (IsWord(st, "when")) {
            Node when = NewNode(st, Form::When);
            when.kind = qdb::NODE_WHEN;
            when.unreached = std::move(reason);
            Advance(st);
            if (!ParseU16(st, "when value", when.hi)) return false;
            if (!Expect(st, Tok::LBrace, "'{'")) return false;
            if (!ParseChildList(st, when.children)) return false;
            out.children.push_back(std::move(when));
            continue;
        }
        // The reason is already consumed at this point and would be lost if an ordinary node were
        // parsed now, so only a `when` may follow it.
        if (!reason.empty()) return FailExpected(st, "'when' after the unreached reason");
        Node child;
        if (!ParseNode(st, child)) return false;
        AppendChild(out.children, std::move(child));
    }
    return true;
}

// Reads one case or default up to and including its target node. The caller has checked that the
// current word is one of the two. The kind of the switch must already be set, since it decides
// whether texts or numbers are allowed.
bool ParseCase(ParseState &st, const Node &sw, Case &c) {
    c.line = Cur(st).line;
    c.column = Cur(st).column;
    bool isString = sw.kind == qdb::NODE_SWITCH_STRING;
    if (IsWord(st, "default")) {
        Advance(st);
        c.kind = qdb::NODE_CASE_DEFAULT;
    } else {
        Advance(st); // case
        if (Cur(st).kind == Tok::String) {
            if (!isString) return Fail(st, "a text case needs a switch on a string");
            c.kind = qdb::NODE_CASE_STRING;
            do {
                if (Cur(st).kind != Tok::String) return FailExpected(st, "a text in quotes");
                // The limit applies to the length in bytes of each text on its own, not to the
                // list.
                if (Cur(st).text.size() > qdb::kMaxHalf) return Fail(st, "case text too long");
                c.texts.push_back(Cur(st).text);
                Advance(st);
            } while (Accept(st, Tok::Comma));
        } else {
            if (isString) return Fail(st, "a switch on a string takes text cases and default");
            int64_t v = 0;
            // Single values may be written signed or unsigned, so both -1 and 0xFFFFFFFF pass.
            // They are stored as written, and code that compares them has to bring them to one
            // form first.
            if (!ParseNumber(st, kInt32Min, kUint32Max, "case value", v)) return false;
            if (Accept(st, Tok::DotDot)) {
                c.kind = qdb::NODE_CASE_RANGE;
                int64_t high = 0;
                // The wider range accepted above is right only for single values; the bounds of a
                // range are signed. A low bound of 0x80000000 is 2147483648, one above the largest
                // signed value, and is refused.
                if (v > kInt32Max)
                    return FailAt(st, c.line, c.column, "range bound beyond 32-bit signed");
                if (!ParseNumber(st, kInt32Min, kInt32Max, "range bound", high)) return false;
                // Equal bounds are allowed and make a range of one value.
                if (high < v)
                    return FailAt(st, c.line, c.column, "empty range: high bound below low");
                c.low = v;
                c.high = high;
            } else {
                c.kind = qdb::NODE_CASE_EQUAL;
                c.values.push_back(v);
                while (Accept(st, Tok::Comma)) {
                    if (!ParseNumber(st, kInt32Min, kUint32Max, "case value", v)) return false;
                    c.values.push_back(v);
                }
            }
        }
    }
    if (!Expect(st, Tok::Colon, "':'")) return false;
    // The target list gets exactly one node, which is why ParseSwitch may use target[0] after a
    // successful return.
    c.target.emplace_back();
    return ParseNode(st, c.target[0]);
}

// Reads a switch. The word after `switch` fixes the kind and hi, the index of what is tested,
// before any case is read, because ParseCase consults the kind.
bool ParseSwitch(ParseState &st, Node &out) {
    out = NewNode(st, Form::Switch);
    Advance(st); // switch
    if (IsWord(st, "setting")) {
        Advance(st);
        out.kind = qdb::NODE_SWITCH_SETTING;
        if (!ParseU16(st, "setting index", out.hi)) return false;
        if (Accept(st, Tok::Amp)) {
            int64_t m = 0;
            if (!ParseNumber(st, kInt32Min, kUint32Max, "mask", m)) return false;
            // The mask turns the plain setting switch into a masked one. It may be written signed:
            // -16 becomes 0xFFFFFFF0.
            out.kind = qdb::NODE_SWITCH_MASKED;
            out.mask = static_cast<uint32_t>(m);
        }
    } else if (IsWord(st, "string")) {
        Advance(st);
        out.kind = qdb::NODE_SWITCH_STRING;
        if (!ParseU16(st, "string index", out.hi)) return false;
    } else if (IsWord(st, "printerdata")) {
        Advance(st);
        out.kind = qdb::NODE_SWITCH_PRINTER_DATA;
        if (!ParseU16(st, "printer-data item", out.hi)) return false;
    } else if (IsWord(st, "country")) {
        Advance(st);
        out.kind = qdb::NODE_SWITCH_COUNTRY;
        // A country switch has no index in the source, so a fixed selector takes its place.
        out.hi = qdb::kCountrySelector;
    } else {
        return FailExpected(st, "'setting', 'string', 'printerdata' or 'country'");
    }
    if (!Expect(st, Tok::LBrace, "'{'")) return false;
    while (!Accept(st, Tok::RBrace)) {
        if (Accept(st, Tok::Semicolon)) continue;
        // `unreached "reason"` before a case stands for its target.
        std::string reason;
        if (IsWord(st, "unreached") && !ParseUnreached(st, reason)) return false;
        // This also ends the loop at the end of the file, because End is none of the accepted
        // words.
        if (!IsWord(st, "case") && !IsWord(st, "default")) {
            return FailExpected(st, "'case', 'default' or '}'");
        }
        Case c;
        if (!ParseCase(st, out, c)) return false;
        // A reason written at the target wins over the one before the case: `unreached "a" case 1:
        // unreached "b" ...` keeps b. The test is needed because ParseNode has already set the
        // target's own reason.
        if (c.target[0].unreached.empty()) c.target[0].unreached = std::move(reason);
        out.cases.push_back(std::move(c));
    }
    return true;
}

// Chooses the form of a node by its first token. ParseNode calls it after any `unreached` prefix
// and keeps count of the depth, so nested nodes must go through ParseNode and not come here
// directly.
bool ParseNodeAt(ParseState &st, Node &out) {
    const Token &t = Cur(st);
    if (t.kind == Tok::LBrace) {
        out = NewNode(st, Form::Sequence);
        out.kind = qdb::NODE_SEQUENCE;
        Advance(st);
        return ParseChildList(st, out.children);
    }
    if (t.kind == Tok::At) {
        out = NewNode(st, Form::Ref);
        Advance(st);
        return ParseName(st, out.name);
    }
    if (t.kind != Tok::Ident) return FailExpected(st, "a node");
    if (t.text == "if") return ParseIf(st, out);
    if (t.text == "switch") return ParseSwitch(st, out);
    // These words are valid only inside the construct that reads them itself, so reaching them
    // here means they are misplaced, and the message says so.
    if (t.text == "when") return Fail(st, "'when' outside 'if'");
    if (t.text == "case" || t.text == "default")
        return Fail(st, "'" + t.text + "' outside a switch");
    if (IsLeafWord(t.text)) return ParseLeaf(st, out);
    return Fail(st, "unknown node or leaf type '" + t.text + "'");
}

bool ParseNode(ParseState &st, Node &out) {
    // Keeps a deeply nested source from exhausting the stack, since each level of nodes is a level
    // of recursion. Byte values inside the tree count towards the same limit.
    if (st.depth >= kMaxNesting) return Fail(st, "nodes nested too deeply");
    std::string reason;
    if (!ParseUnreached(st, reason)) return false;
    ++st.depth;
    bool ok = ParseNodeAt(st, out);
    --st.depth;
    // Set after the parse because ParseNodeAt replaces the whole of out with a new node; a reason
    // stored earlier would be overwritten.
    out.unreached = std::move(reason);
    return ok;
}

// A node in a position that takes one node: a multi-key leaf stays a sequence.
bool ParseSingleNode(ParseState &st, Node &out) {
    if (!ParseNode(st, out)) return false;
    if (IsMultiKeyLeaf(out)) {
        // Clears the splice mark, so the node counts as one ordinary sequence. ParseLeaf left kind
        // unset for the wrapper, so it is filled in here.
        out.multiKey = false;
        out.kind = qdb::NODE_SEQUENCE;
    }
    return true;
}

// ---- Statements ----

bool ParseKeyStmt(ParseState &st) {
    // The statement is built in a local and moved into the program as the last step, so one that
    // fails halfway leaves nothing behind. The other statement functions work in the same way.
    KeyStmt k;
    k.file = st.file;
    k.line = Cur(st).line;
    k.column = Cur(st).column;
    Advance(st);
    // Several keys may share one description and one tree; they are stored as a single statement
    // with a list of keys.
    do {
        uint16_t key = 0;
        if (!ParseKey(st, key)) return false;
        k.keys.push_back(key);
    } while (Accept(st, Tok::Comma));
    if (Cur(st).kind == Tok::String) {
        k.description = Cur(st).text;
        Advance(st);
    }
    if (!Expect(st, Tok::Equals, "'='")) return false;
    if (!ParseSingleNode(st, k.root)) return false;
    st.prog.keys.push_back(std::move(k));
    return true;
}

bool ParseNodeStmt(ParseState &st) {
    NodeStmt n;
    n.file = st.file;
    n.line = Cur(st).line;
    n.column = Cur(st).column;
    Advance(st);
    if (!ParseName(st, n.name)) return false;
    if (!Expect(st, Tok::Equals, "'='")) return false;
    if (!ParseSingleNode(st, n.node)) return false;
    st.prog.nodes.push_back(std::move(n));
    return true;
}

bool ParseLetStmt(ParseState &st) {
    LetStmt l;
    l.file = st.file;
    l.line = Cur(st).line;
    l.column = Cur(st).column;
    Advance(st);
    if (!ParseName(st, l.name)) return false;
    if (!Expect(st, Tok::Equals, "'='")) return false;
    if (!ParseBracketBytes(st, l.bytes)) return false;
    st.prog.lets.push_back(std::move(l));
    return true;
}

bool ParseSequenceStmt(ParseState &st) {
    SequenceStmt s;
    s.file = st.file;
    s.line = Cur(st).line;
    s.column = Cur(st).column;
    Advance(st);
    if (!ParseKey(st, s.key)) return false;
    if (!Expect(st, Tok::LBrace, "'{'")) return false;
    while (!Accept(st, Tok::RBrace)) {
        if (Cur(st).kind == Tok::End) return FailExpected(st, "'}'");
        if (Accept(st, Tok::Comma) || Accept(st, Tok::Semicolon)) continue;
        Node entry;
        // ParseSingleNode makes a multi-key leaf one entry. Splicing it would add an entry for
        // each key and move the positions of those after it.
        if (!ParseSingleNode(st, entry)) return false;
        s.entries.push_back(std::move(entry));
    }
    st.prog.sequences.push_back(std::move(s));
    return true;
}

bool ParseItemMapStmt(ParseState &st) {
    ItemMapStmt m;
    m.file = st.file;
    m.line = Cur(st).line;
    m.column = Cur(st).column;
    Advance(st);
    if (!ExpectWord(st, "setting")) return false;
    uint32_t setting = 0;
    if (!ParseU16(st, "setting index", setting)) return false;
    m.setting = static_cast<uint16_t>(setting);
    if (!Expect(st, Tok::LBrace, "'{'")) return false;
    while (!Accept(st, Tok::RBrace)) {
        if (Accept(st, Tok::Comma) || Accept(st, Tok::Semicolon)) continue;
        // The line is taken before the pair is read, and it is stored only together with the pair,
        // so lines[i] belongs to items[i].
        int line = Cur(st).line;
        uint32_t item = 0;
        int64_t name = 0;
        if (!ParseU16(st, "item id", item)) return false;
        if (!Expect(st, Tok::Colon, "':'")) return false;
        if (!ParseNumber(st, 0, kUint32Max, "item name id", name)) return false;
        m.items.emplace_back(static_cast<uint16_t>(item), static_cast<uint32_t>(name));
        m.lines.push_back(line);
    }
    st.prog.itemMaps.push_back(std::move(m));
    return true;
}

bool ParseRecordsStmt(ParseState &st) {
    RecordsStmt r;
    r.file = st.file;
    r.line = Cur(st).line;
    r.column = Cur(st).column;
    Advance(st);
    // The length test comes first: strchr looks at one character only, so without it a longer word
    // beginning with A would pass as table A.
    if (Cur(st).kind != Tok::Ident || Cur(st).text.size() != 1 ||
        std::strchr("ABCD", Cur(st).text[0]) == nullptr) {
        return FailExpected(st, "record table A, B, C or D");
    }
    r.table = Cur(st).text[0];
    Advance(st);
    if (!Expect(st, Tok::LBrace, "'{'")) return false;
    while (!Accept(st, Tok::RBrace)) {
        if (Accept(st, Tok::Comma) || Accept(st, Tok::Semicolon)) continue;
        // One line is stored per record, so the two lists run in parallel and a later message can
        // name the line of a single record.
        r.lines.push_back(Cur(st).line);
        r.records.emplace_back();
        if (!ParseBracketBytes(st, r.records.back())) return false;
    }
    st.prog.records.push_back(std::move(r));
    return true;
}

// Reads one row: six setting values, an arrow and four record indexes, such as `1, 2, 3, 4, 5, 6
// -> 0, 1, 2, 3`. The commas are required here, unlike in byte lists, and both counts are fixed.
bool ParseSelectorRow(ParseState &st, DB_MODE_SELECTOR &row) {
    int64_t v[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && !Expect(st, Tok::Comma, "','")) return false;
        if (!ParseNumber(st, -32768, 32767, "setting value", v[i])) return false;
    }
    if (!Expect(st, Tok::Arrow, "'->'")) return false;
    uint32_t r[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !Expect(st, Tok::Comma, "','")) return false;
        if (!ParseU16(st, "record index", r[i])) return false;
    }
    // The ranges tested while reading make each of these casts exact. The row is written only when
    // all ten numbers have been read.
    row = DB_MODE_SELECTOR{static_cast<int16_t>(v[0]),  static_cast<int16_t>(v[1]),
                           static_cast<int16_t>(v[2]),  static_cast<int16_t>(v[3]),
                           static_cast<int16_t>(v[4]),  static_cast<int16_t>(v[5]),
                           static_cast<uint16_t>(r[0]), static_cast<uint16_t>(r[1]),
                           static_cast<uint16_t>(r[2]), static_cast<uint16_t>(r[3])};
    return true;
}

bool ParseSelectorsStmt(ParseState &st) {
    SelectorsStmt s;
    s.file = st.file;
    s.line = Cur(st).line;
    s.column = Cur(st).column;
    Advance(st);
    if (!Expect(st, Tok::LBrace, "'{'")) return false;
    while (!Accept(st, Tok::RBrace)) {
        if (Accept(st, Tok::Comma) || Accept(st, Tok::Semicolon)) continue;
        s.lines.push_back(Cur(st).line);
        DB_MODE_SELECTOR row{};
        if (!ParseSelectorRow(st, row)) return false;
        s.rows.push_back(row);
    }
    st.prog.selectors.push_back(std::move(s));
    return true;
}

// ---- Schema declarations ----

// An index into one of the word lists, or false with a diagnostic.
bool ParseWordOf(ParseState &st, std::span<const char *const> words, const char *what,
                 uint8_t &out) {
    // The position in the list is the result, so the order of the words is part of their meaning.
    // On failure nothing is consumed, and the message names what the caller expected.
    for (size_t i = 0; i < words.size(); ++i) {
        if (IsWord(st, words[i])) {
            out = static_cast<uint8_t>(i);
            Advance(st);
            return true;
        }
    }
    return FailExpected(st, what);
}

bool ParseDescription(ParseState &st, std::string &out) {
    if (Cur(st).kind != Tok::String) return FailExpected(st, "a description in quotes");
    // Descriptions are required in a declaration, unlike the optional text of a key statement, and
    // may not be empty.
    if (Cur(st).text.empty()) return Fail(st, "empty description");
    out = Cur(st).text;
    Advance(st);
    return true;
}

bool ParseDeclareStmt(ParseState &st) {
    const int line = Cur(st).line;
    const int column = Cur(st).column;
    Advance(st); // declare
    if (IsWord(st, "key")) {
        Advance(st);
        KeyDeclStmt d{st.file, line, column, {}};
        uint8_t kind = 0;
        // The conditions run from left to right and stop at the first failure, so their order is
        // the order of the parts in the source: key, name, answer kind, description.
        if (!ParseKey(st, d.decl.key) || !ParseName(st, d.decl.name) ||
            !ParseWordOf(st, kAnswerKindNames, "an answer kind", kind) ||
            !ParseDescription(st, d.decl.description))
            return false;
        // The cast relies on kAnswerKindNames listing its words in the order of the AnswerKind
        // enumerators. A word inserted in one but not the other would shift the kinds after it.
        d.decl.kind = static_cast<AnswerKind>(kind);
        if (IsWord(st, "formerly")) {
            Advance(st);
            if (!ParseName(st, d.decl.formerName)) return false;
        }
        st.prog.keyDecls.push_back(std::move(d));
        return true;
    }
    if (IsWord(st, "setting")) {
        Advance(st);
        SettingDeclStmt d{st.file, line, column, {}};
        uint32_t index = 0;
        if (!ParseWordOf(st, kSettingFamilies, "a family (root, drv, lm, mnt, pa, sm)",
                         d.decl.family) ||
            !ParseU16(st, "setting index", index) || !ParseName(st, d.decl.name) ||
            !ParseDescription(st, d.decl.description))
            return false;
        d.decl.index = static_cast<uint16_t>(index);
        st.prog.settingDecls.push_back(std::move(d));
        return true;
    }
    if (IsWord(st, "paper")) {
        Advance(st);
        PaperDeclStmt d{st.file, line, column, {}};
        uint32_t code = 0;
        if (!ParseU16(st, "paper code", code)) return false;
        // The media name is only required to be a text; its form is not examined at this point.
        if (Cur(st).kind != Tok::String) return FailExpected(st, "a PWG media name in quotes");
        d.decl.code = static_cast<uint16_t>(code);
        d.decl.pwg = Cur(st).text;
        Advance(st);
        if (!ParseDescription(st, d.decl.description)) return false;
        st.prog.paperDecls.push_back(std::move(d));
        return true;
    }
    if (IsWord(st, "fact")) {
        Advance(st);
        FactDeclStmt d{st.file, line, column, {}};
        if (!ParseName(st, d.decl.name)) return false;
        // The index is optional: a number directly after the name is the index, while a text there
        // is already the value. Without a number, index keeps its default.
        if (Cur(st).kind == Tok::Number) {
            d.decl.index = Cur(st).number;
            Advance(st);
        }
        if (Cur(st).kind != Tok::String) return FailExpected(st, "the fact's value in quotes");
        d.decl.value = Cur(st).text;
        Advance(st);
        if (!ParseDescription(st, d.decl.reason)) return false;
        st.prog.factDecls.push_back(std::move(d));
        return true;
    }
    return FailExpected(st, "'key', 'setting', 'paper' or 'fact'");
}

bool ParseStatement(ParseState &st) {
    if (Cur(st).kind != Tok::Ident) return FailExpected(st, "a statement");
    // A new statement needs a branch here and an entry in kStatementWords. With the branch alone
    // it would parse, but recovery after an error would run past it, and a bracket left open
    // before it would not be recognised.
    const std::string &w = Cur(st).text;
    if (w == "key") return ParseKeyStmt(st);
    if (w == "node") return ParseNodeStmt(st);
    if (w == "let") return ParseLetStmt(st);
    if (w == "sequence") return ParseSequenceStmt(st);
    if (w == "itemmap") return ParseItemMapStmt(st);
    if (w == "mode_records") return ParseRecordsStmt(st);
    if (w == "mode_selectors") return ParseSelectorsStmt(st);
    if (w == "declare") return ParseDeclareStmt(st);
    if (w == "when") return Fail(st, "'when' outside 'if'");
    if (w == "case" || w == "default") return Fail(st, "'" + w + "' outside a switch");
    return Fail(st, "unknown statement '" + w + "'");
}

// Skips the rest of a statement that failed: up to the next statement word
// that begins a line (always at least one token, so the parser moves on).
void SkipStatement(ParseState &st, size_t start) {
    if (st.pos == start) Advance(st);
    // If the failure was a bracket left open before a new statement, the current token is already
    // that statement's word. The loop then ends at once and the statement is parsed in full.
    while (Cur(st).kind != Tok::End && !AtStatementStart(st))
        Advance(st);
}

} // namespace

bool ParseSource(const SourceText &source, uint32_t file, Program &prog,
                 std::vector<Diagnostic> &errors) {
    ParseState st{source, file, {}, 0, prog, errors, 0, {}};
    // The list may already hold diagnostics from before this call. Only those added from here on
    // are the lexer's for this source.
    const size_t lexStart = errors.size();
    bool ok = LexSource(source, st.tokens, errors);
    if (st.tokens.empty()) return false; // not UTF-8: nothing was read
    // The lexer skips the rest of a line it cannot read; the statements
    // around such a line are still parsed for their own faults, but a
    // fault the parser finds in a statement reaching over a skipped line
    // is its consequence and not reported.
    std::vector<int> skipped;
    for (size_t i = lexStart; i < errors.size(); ++i)
        skipped.push_back(errors[i].line);
    // The limit counts everything in the list, including diagnostics that were there before this
    // call.
    while (Cur(st).kind != Tok::End && errors.size() <= kMaxErrors) {
        if (Accept(st, Tok::Semicolon)) continue;
        // The token index identifies the statement's first line later, when the position has moved
        // on; the number of errors marks which diagnostics the statement itself adds.
        const size_t start = st.pos;
        const size_t before = errors.size();
        // A statement that failed leaves its brackets on the list, and skipping it may add more.
        // Without the reset, the next statement's messages could name a bracket from an earlier
        // one.
        st.open.clear();
        st.depth = 0;
        if (!ParseStatement(st)) {
            ok = false;
            const int first = st.tokens[start].line;
            auto reachesSkipped = [&](const Diagnostic &d) {
                return std::any_of(skipped.begin(), skipped.end(),
                                   [&](int line) { return line >= first && line <= d.line; });
            };
            // Starts at the diagnostics this statement added, so the lexer's own message about the
            // skipped line stays. The result remains false even when the statement's errors are
            // removed.
            errors.erase(std::remove_if(errors.begin() + static_cast<std::ptrdiff_t>(before),
                                        errors.end(), reachesSkipped),
                         errors.end());
            SkipStatement(st, start);
        }
    }
    return ok;
}

} // namespace qdbc
