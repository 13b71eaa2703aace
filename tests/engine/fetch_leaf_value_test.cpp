// Value fetch: conversions by kind, the two-call convention, pool checks.
#include "engine/engine.h"
#include "image_builder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qdb {
namespace {

using test::ImageBuilder;

// Reads leaves out of small pools with FetchLeafValue and checks the result, the reported size and
// the bytes written. Fetch builds the image, makes the call and returns all three in a Fetched. A
// leaf's kind selects the pool, its arg is the first element and its count the number of elements,
// so the tests depend on the exact positions in Pools.
ImageBuilder Pools() {
    ImageBuilder b;
    // Bytes 0 to 2 change value with signedness; the text starts at index 3 and its NUL is at 7.
    b.bytes = {0xFF, 0x7F, 0x80, '1', '.', '5', '0', 0};
    b.shorts = {0xFFFF, 0x8000, 0x44C3};
    b.ints = {-1, 0x02020000};
    return b;
}

struct Fetched {
    QDB_RESULT result;
    uint32_t cbNeeded;
    std::vector<uint8_t> buf;
};

// Fetches into a buffer of cbBuf bytes followed by canary bytes.
Fetched Fetch(const ImageBuilder &b, DB_NODE leaf, uint32_t cbBuf, bool withBuffer = true) {
    DB_IMAGE image = b.Image();
    QDB_CONTEXT ctx{};
    // The size starts at a mark that tells an untouched value from a written 0, and eight extra
    // bytes behind the buffer catch an overrun.
    Fetched f{0, 0xDEADBEEF, std::vector<uint8_t>(cbBuf + 8, 0xCC)};
    f.result =
        FetchLeafValue(image, &ctx, cbBuf, withBuffer ? f.buf.data() : nullptr, &f.cbNeeded, leaf);
    for (size_t i = cbBuf; i < f.buf.size(); ++i)
        EXPECT_EQ(f.buf[i], 0xCC) << "written past";
    // Drops the canary bytes so that tests can compare the whole buffer.
    f.buf.resize(cbBuf);
    return f;
}

std::vector<int32_t> Ints(const std::vector<uint8_t> &buf) {
    std::vector<int32_t> v(buf.size() / 4);
    // Copying avoids reading the byte buffer through an int32_t pointer.
    std::memcpy(v.data(), buf.data(), v.size() * 4);
    return v;
}

TEST(FetchLeafValue, ConvertsEveryStoredKind) {
    ImageBuilder b = Pools();
    struct Case {
        DB_NODE leaf;
        std::vector<int32_t> expected;
    } cases[] = {
        {MakeNode(LEAF_INT8, 0, 1, 3), {-1, 127, -128}},
        {MakeNode(LEAF_UINT8, 0, 1, 3), {255, 127, 128}},
        {MakeNode(LEAF_INT16, 0, 1, 3), {-1, -32768, 17603}},
        {MakeNode(LEAF_UINT16, 0, 1, 3), {65535, 32768, 17603}},
        {MakeNode(LEAF_INT32, 0, 1, 2), {-1, 33685504}},
    };
    // Each element becomes an int32_t, so three elements need 12 bytes. Byte 0x80 gives -128 as
    // signed and 128 as unsigned; the short 0x44C3 gives 17603 either way.
    for (const Case &c : cases) {
        const auto cb = static_cast<uint32_t>(c.expected.size() * 4);
        Fetched f = Fetch(b, c.leaf, cb);
        ASSERT_EQ(f.result, QDB_OK);
        EXPECT_EQ(f.cbNeeded, cb);
        EXPECT_EQ(Ints(f.buf), c.expected);
    }
}

TEST(FetchLeafValue, TextWidensToUtf16WithItsNul) {
    ImageBuilder b = Pools();
    // Five bytes from index 3 include the NUL, and each becomes two bytes, 10 in all. LEAF_BYTES
    // below copies without widening, and its count of 4 leaves the NUL out.
    Fetched f = Fetch(b, MakeNode(LEAF_WIDE_TEXT, 3, 2, 5), 10);
    ASSERT_EQ(f.result, QDB_OK);
    EXPECT_EQ(f.cbNeeded, 10u);
    EXPECT_EQ(f.buf, (std::vector<uint8_t>{'1', 0, '.', 0, '5', 0, '0', 0, 0, 0}));
    Fetched bytes = Fetch(b, MakeNode(LEAF_BYTES, 3, 2, 4), 4);
    ASSERT_EQ(bytes.result, QDB_OK);
    EXPECT_EQ(bytes.buf, (std::vector<uint8_t>{'1', '.', '5', '0'}));
    // A text of UTF-16 units: "\u00F6\U0001F600" and its NUL, low byte first.
    ImageBuilder wide;
    // Element 0 is filler, so the leaf has to start at 1. The surrogate pair counts as two units,
    // which makes four units and 8 bytes. Starting at 2, four units would end at 6 in a pool of
    // five.
    wide.shorts = {0x1234, 0x00F6, 0xD83D, 0xDE00, 0};
    Fetched units = Fetch(wide, MakeNode(LEAF_WIDE_TEXT16, 1, 2, 4), 8);
    ASSERT_EQ(units.result, QDB_OK);
    EXPECT_EQ(units.cbNeeded, 8u);
    EXPECT_EQ(units.buf, (std::vector<uint8_t>{0xF6, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    EXPECT_EQ(Fetch(wide, MakeNode(LEAF_WIDE_TEXT16, 2, 2, 4), 8).result, QDB_ERROR)
        << "past the short pool";
}

TEST(FetchLeafValue, TwoCallConvention) {
    ImageBuilder b = Pools();
    const DB_NODE text = MakeNode(LEAF_WIDE_TEXT, 3, 2, 5);
    Fetched none = Fetch(b, text, 0, false);
    EXPECT_EQ(none.result, QDB_MORE_DATA);
    EXPECT_EQ(none.cbNeeded, 10u);
    // One byte short of the 10 needed: nothing is written, not even the part that would fit.
    Fetched shortBuf = Fetch(b, text, 9);
    EXPECT_EQ(shortBuf.result, QDB_MORE_DATA);
    EXPECT_EQ(shortBuf.cbNeeded, 10u);
    EXPECT_EQ(shortBuf.buf, std::vector<uint8_t>(9, 0xCC)) << "a short buffer is untouched";
    Fetched large = Fetch(b, text, 64);
    EXPECT_EQ(large.result, QDB_OK);
    EXPECT_EQ(large.cbNeeded, 10u);
    // Of 64 bytes, the 54 after the value must keep their fill.
    EXPECT_EQ(std::vector<uint8_t>(large.buf.begin() + 10, large.buf.end()),
              std::vector<uint8_t>(54, 0xCC));
}

TEST(FetchLeafValue, EmptyByteLeaf) {
    ImageBuilder b = Pools();
    const DB_NODE empty = MakeNode(LEAF_BYTES, 0, 1, 0);
    Fetched none = Fetch(b, empty, 0, false);
    EXPECT_EQ(none.result, QDB_MORE_DATA);
    EXPECT_EQ(none.cbNeeded, 0u);
    // The buffer pointer is not null here, thanks to the canary bytes, though the size is 0. So a
    // null pointer marks a size query, and an empty value fits a buffer of length 0.
    Fetched zero = Fetch(b, empty, 0, true);
    EXPECT_EQ(zero.result, QDB_OK);
    EXPECT_EQ(zero.cbNeeded, 0u);
}

TEST(FetchLeafValue, PoolOverrunFailsOnlyTheFillingCall) {
    ImageBuilder b = Pools();
    const DB_NODE overrun = MakeNode(LEAF_INT16, 1, 1, 3); // elements 1..3 of 3
    // The size follows from kind and count alone, 3 * 4 = 12, so the pool is not checked until a
    // buffer is given.
    Fetched size = Fetch(b, overrun, 0, false);
    EXPECT_EQ(size.result, QDB_MORE_DATA);
    EXPECT_EQ(size.cbNeeded, 12u);
    Fetched fill = Fetch(b, overrun, 12);
    EXPECT_EQ(fill.result, QDB_ERROR);
    // A failed fill leaves the needed size unwritten.
    EXPECT_EQ(fill.cbNeeded, 0xDEADBEEFu);
    ImageBuilder noPool = Pools();
    noPool.ints.clear();
    EXPECT_EQ(Fetch(noPool, MakeNode(LEAF_INT32, 0, 1, 1), 4).result, QDB_ERROR);
}

TEST(FetchLeafValue, NonLeafKindsHoldNoValue) {
    ImageBuilder b = Pools();
    // These numbers must stay in step with the kind constants: one that is given to a new leaf
    // kind has to leave this list.
    for (uint8_t kind : {0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 23, 255}) {
        Fetched f = Fetch(b, MakeNode(kind, 0, 1, 1), 16);
        EXPECT_EQ(f.result, QDB_ERROR) << int{kind};
        EXPECT_EQ(f.cbNeeded, 0xDEADBEEFu) << int{kind};
    }
}

TEST(FetchLeafValue, UnknownGeneratorSubtype) {
    ImageBuilder b = Pools();
    // For a generated leaf the last argument is the subtype and not an element count. An unknown
    // one reports size 0 when queried and QDB_NOT_FOUND, not QDB_ERROR, when filled.
    const DB_NODE generated = MakeNode(LEAF_GENERATED, 0, 1, 0x7777);
    Fetched none = Fetch(b, generated, 0, false);
    EXPECT_EQ(none.result, QDB_MORE_DATA);
    EXPECT_EQ(none.cbNeeded, 0u);
    Fetched fill = Fetch(b, generated, 16);
    EXPECT_EQ(fill.result, QDB_NOT_FOUND);
    EXPECT_EQ(fill.cbNeeded, 0xDEADBEEFu);
}

TEST(FetchLeafValue, MissingNeededSizeIsAnError) {
    ImageBuilder b = Pools();
    DB_IMAGE image = b.Image();
    QDB_CONTEXT ctx{};
    // The leaf is valid, and with a size pointer this call would be an ordinary size query giving
    // QDB_MORE_DATA.
    EXPECT_EQ(FetchLeafValue(image, &ctx, 0, nullptr, nullptr, MakeNode(LEAF_INT8, 0, 1, 1)),
              QDB_ERROR);
}

} // namespace
} // namespace qdb
