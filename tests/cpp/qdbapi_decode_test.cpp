// qdbapi_decode_test.cpp - the installed decoder: the command framing at
// every place an answer can end, and the UTF-8 and UTF-16 edges.
#include "qdbapi_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qdbapi::decode::Piece;
using qdbapi::decode::PieceKind;

// Splits the input the way a caller would, starting each NextPiece call where the last piece
// ended. The position moves on by p.size alone, so progress depends on each piece covering at
// least one byte. The sizes of the pieces add up to the whole input, with no gap between them.
std::vector<Piece> Walk(const std::vector<uint8_t> &bytes) {
    std::vector<Piece> pieces;
    for (size_t pos = 0; pos < bytes.size();) {
        const Piece p = qdbapi::decode::NextPiece(bytes.data(), bytes.size(), pos);
        EXPECT_GE(p.size, 1u);
        // Parameters may be cut short by the end of the input, but they must not reach past it,
        // even when the length field asks for more.
        EXPECT_LE(p.paramsOffset + p.paramsSize, bytes.size());
        pieces.push_back(p);
        pos += p.size;
    }
    return pieces;
}

// The view of a literal ends before its terminating zero, so no stray zero byte turns up as an
// extra piece.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(DecodeFraming, PiecesOfASequence) {
    const std::string kControl = "KXLSTART\nA=1\nKXLEND\n";
    // ESC ( d carries the length bytes 2, 0 and then two parameter bytes, 0x02 and 0x58. ESC @ and
    // the form feed 0x0C have no length field.
    std::vector<uint8_t> bytes = {0x1B, '(', 'd', 2, 0, 0x02, 0x58, 0x1B, '@', 0x0C};
    bytes.insert(bytes.end(), {0x1B, '[', 'K', 2, 0, 0, 0x1F});
    bytes.insert(bytes.end(), kControl.begin(), kControl.end());
    // Printable bytes and other bytes form separate pieces: "hi" is one Text piece, and 0x00 with
    // 0xFF are joined into one Data piece.
    bytes.insert(bytes.end(), {'h', 'i', 0x00, 0xFF});
    const std::vector<Piece> p = Walk(bytes);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0].kind, PieceKind::Command);
    EXPECT_EQ(p[0].letter, 'd');
    EXPECT_EQ(p[0].length, 2);
    // The parameters start after ESC, the introducer, the letter and the two length bytes, which
    // makes 5.
    EXPECT_EQ(p[0].paramsOffset, 5u);
    EXPECT_EQ(p[0].paramsSize, 2u);
    EXPECT_EQ(p[1].kind, PieceKind::Reset);
    EXPECT_EQ(p[2].kind, PieceKind::FormFeed);
    EXPECT_EQ(p[3].introducer, '[');
    EXPECT_EQ(p[3].letter, 'K');
    EXPECT_EQ(p[4].kind, PieceKind::ControlText);
    EXPECT_EQ(p[4].size, kControl.size());
    EXPECT_FALSE(p[4].truncated);
    EXPECT_EQ(p[5].kind, PieceKind::Text);
    EXPECT_EQ(p[5].size, 2u);
    EXPECT_EQ(p[6].kind, PieceKind::Data);
    EXPECT_EQ(p[6].size, 2u);
}

// A frame cut at every byte: what is there is covered, and it is marked
// truncated.
TEST(DecodeFraming, FramesCutShort) {
    struct Row {
        std::vector<uint8_t> bytes;
        uint8_t letter;
        int32_t length;
        size_t params;
        bool truncated;
    };
    // A letter not yet reached reads as 0, and a length reads as -1 until both of its bytes are
    // there, so -1 stays distinct from a real length of 0. In the last row the bytes 0, 1 give 0 +
    // 1 * 256 = 256, of which one parameter byte is present.
    const Row rows[] = {
        {{0x1B, '('}, 0, -1, 0, true},
        {{0x1B, '(', 'p'}, 'p', -1, 0, true},
        {{0x1B, '(', 'p', 3}, 'p', -1, 0, true},
        {{0x1B, '(', 'p', 3, 0}, 'p', 3, 0, true},
        {{0x1B, '(', 'p', 3, 0, 1, 2}, 'p', 3, 2, true},
        {{0x1B, '(', 'p', 3, 0, 1, 2, 3}, 'p', 3, 3, false},
        {{0x1B, '(', 'p', 0, 1, 7}, 'p', 256, 1, true}, // the length is little-endian
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.bytes.size());
        const std::vector<Piece> p = Walk(r.bytes);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].kind, PieceKind::Command);
        EXPECT_EQ(p[0].size, r.bytes.size());
        EXPECT_EQ(p[0].letter, r.letter);
        EXPECT_EQ(p[0].length, r.length);
        EXPECT_EQ(p[0].paramsSize, r.params);
        EXPECT_EQ(p[0].truncated, r.truncated);
    }
    // An ESC at the very end, or before no introducer, is a byte of data.
    EXPECT_EQ(Walk({0x1B})[0].kind, PieceKind::Data);
    // The ESC is a piece by itself and does not take the x with it.
    EXPECT_EQ(Walk({0x1B, 'x'}).size(), 2u);
    // A control text without its end runs to the last text byte.
    const std::vector<Piece> open = Walk(Bytes("KXLSTART\nA=1\n\x01"));
    // KXLSTART and its line feed are 9 bytes and A=1 with its line feed 4, so the open control
    // text is 13 bytes long and 0x01 becomes the second piece.
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(open[0].truncated);
    EXPECT_EQ(open[0].size, 13u);
    // KXLEND ends a control text only at the start of a line.
    const std::vector<Piece> inner = Walk(Bytes("KXLSTART\nA=KXLEND\nKXLEND\n"));
    // The KXLEND after A= is part of that line's value. Ending there would leave the rest as
    // further pieces.
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_FALSE(inner[0].truncated);
}

TEST(DecodeUnicode, Utf8Sequences) {
    struct Row {
        const char *text;
        size_t length; // 0: malformed
        uint32_t cp;
    };
    const Row rows[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x96\xA8", 4, 0x1F5A8},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\xAF", 0, 0},         // overlong
        {"\xE0\x80\xAF", 0, 0},     // overlong
        {"\xED\xA0\x80", 0, 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // beyond U+10FFFF
        {"\x80", 0, 0},             // a stray continuation
        {"\xE2\x82", 0, 0},         // cut short
        {"\xE2\x28\xAC", 0, 0},     // not a continuation
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const std::string_view text(r.text);
        EXPECT_EQ(qdbapi::decode::Utf8SequenceLength(text), r.length);
        // Only a well-formed sequence has a code point to check. Encoding it again must give the
        // same bytes, which ties AppendUtf8 to the decoder.
        if (r.length != 0) {
            EXPECT_EQ(qdbapi::decode::DecodeUtf8Sequence(text, r.length), r.cp);
            std::string back;
            EXPECT_TRUE(qdbapi::decode::AppendUtf8(r.cp, back));
            EXPECT_EQ(back, text);
        }
    }
    std::string none;
    EXPECT_FALSE(qdbapi::decode::AppendUtf8(0xD800, none));
    EXPECT_FALSE(qdbapi::decode::AppendUtf8(0x110000, none));
    // A refused code point appends nothing, not even a partial sequence.
    EXPECT_TRUE(none.empty());
}

TEST(DecodeUnicode, BetweenUtf8AndUtf16) {
    std::u16string units;
    ASSERT_TRUE(qdbapi::decode::Utf8ToUtf16("A\xC3\xA9\xF0\x9F\x96\xA8", units));
    // U+1F5A8 lies above U+FFFF and becomes the pair D83D DDA8, so the result has four units.
    EXPECT_EQ(units, u"A\u00e9\U0001F5A8");
    EXPECT_FALSE(qdbapi::decode::Utf8ToUtf16("A\xC0", units));

    using qdbapi::decode::Unpaired;
    std::string text;
    EXPECT_TRUE(qdbapi::decode::Utf16ToUtf8(u"A\U0001F5A8", text, Unpaired::Refuse));
    EXPECT_EQ(text, "A\xF0\x9F\x96\xA8");
    // The four cases are a high surrogate alone, a low one alone, a high one before a letter, and
    // a pair in the wrong order. In each the first unit is unpaired, so the replacement must come
    // first in the output.
    const std::u16string unpaired[] = {std::u16string(1, u'\xD83D'), std::u16string(1, u'\xDD28'),
                                       std::u16string{u'\xD83D', u'A'},
                                       std::u16string{u'\xDD28', u'\xD83D'}};
    for (const std::u16string &u : unpaired) {
        EXPECT_FALSE(qdbapi::decode::Utf16ToUtf8(u, text, Unpaired::Refuse));
        // The same string serves for all calls, so the check of its first three bytes also shows
        // that earlier output is not kept in front.
        ASSERT_TRUE(qdbapi::decode::Utf16ToUtf8(u, text, Unpaired::Replace));
        EXPECT_EQ(text.substr(0, 3), "\xEF\xBF\xBD"); // U+FFFD
    }
}

TEST(DecodeRecords, ItemsReadWhereTheyLie) {
    const QDB_ITEM items[] = {{1, 2, 3, 4, 0}, {5, 6, 7, 8, 9}};
    uint8_t bytes[1 + sizeof items] = {};
    std::memcpy(bytes + 1, items, sizeof items); // not aligned
    EXPECT_EQ(qdbapi::decode::ItemCount(sizeof items), 2u);
    EXPECT_TRUE(qdbapi::decode::IsItemList(0));
    // An item takes 20 bytes, so 21 is no whole number of items, while 0 is an empty list.
    EXPECT_FALSE(qdbapi::decode::IsItemList(21));
    EXPECT_EQ(qdbapi::decode::ItemAt(bytes + 1, 1).lAttr2, 8);
    // The last field marks the default: it is 0 in the first item and 9 in the second, so index 1
    // is found.
    EXPECT_EQ(qdbapi::decode::DefaultItem(bytes + 1, 2), 1u);
    EXPECT_EQ(qdbapi::decode::DefaultItem(bytes + 1, 1), 1u); // none marked: the count
    // Numbers are counted in 32-bit steps, so index 5 is the first field of the second item.
    EXPECT_EQ(qdbapi::decode::NumberAt(bytes + 1, 5), 5);
}

} // namespace
