// command_sequence_test.cpp - command sequences on a crafted image: sizing,
// copying, skipped entries, errors that end the sequence, allocation.
#include "drv_test_support.h"
#include "engine/engine.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace qdb::test {
namespace {

// Runs DrvQuery over six hand-built sequence rows and checks the status, the needed size and the
// bytes that come back. BuildSequences lays leaves, switches and the row table into an
// ImageBuilder; the tests take a DB_IMAGE from it, or from a fresh build they have damaged, and
// ask for keys with the fixture's 100-setting context or a smaller one. The size call and the copy
// call are judged apart, because bytes outside the pool show up in the copy alone. Counts start as
// kUnset, so a size that was not written can be told from a size of zero.
const std::vector<uint8_t> kHead = {0x1B, 0x28, 0x62, 0x01, 0x00, 0x01};
const std::vector<uint8_t> kTail = {0x1B, 0x28, 0x6C, 0x02, 0x00, 0x34};
const std::vector<uint8_t> kMedia = {0x0B};

// Row numbers index seqStarts and seqCounts, so they must follow the order of the rows list in
// BuildSequences; with two rows swapped there, the damage done through PAGE or EMPTY would hit
// another key.
struct SequenceImage {
    ImageBuilder b;
    // Sequence rows, in table order.
    enum Row : size_t { PAGE, CLOCK, GATED, NOTHING, BROKEN, EMPTY };
};

// 0x1019: head, the media byte when setting 52 is 5, a leaf of another key,
//         tail.
// 0x1018: the clock text, head.
// 0x101A: head, a switch on setting 79 that finds nothing when it is 0.
// 0x101C: the media switch and the other key's leaf (nothing at 52 = 0).
// 0x101D: head, a leaf whose bytes run past the byte pool.
// 0x101B: a fragment of zero bytes.
SequenceImage BuildSequences() {
    SequenceImage s;
    ImageBuilder &b = s.b;
    const uint32_t head = BytesLeaf(b, 0x5008, kHead);
    const uint32_t tail = BytesLeaf(b, 0x5008, kTail);
    const uint32_t media = Switch(b, 52, {{5, BytesLeaf(b, 0x5008, kMedia)}});
    // Sequence entries are matched against 0x5008, so this leaf adds nothing: 0x1019 comes to 13
    // bytes without its 0xFF.
    const uint32_t other = BytesLeaf(b, 0x5009, {0xFF});
    const uint32_t clock = b.Add(MakeNode(LEAF_GENERATED, 0, 0x5008, GEN_CLOCK_TEXT));
    const uint32_t gate = Switch(b, 79, {{1, BytesLeaf(b, 0x5008, {0xEE})}});
    // Offset 4096 lies past the few bytes pooled here, but the node's own count of 4 can be read
    // without touching them.
    const uint32_t broken = b.Add(MakeNode(LEAF_BYTES, 4096, 0x5008, 4));
    const uint32_t empty = BytesLeaf(b, 0x5008, {});

    const std::vector<std::pair<uint16_t, std::vector<uint32_t>>> rows = {
        {0x1019, {head, media, other, tail}},
        {0x1018, {clock, head}},
        {0x101A, {head, gate}},
        {0x101C, {media, other}},
        {0x101D, {head, broken}},
        {0x101B, {empty}},
    };
    // The start is taken before the row's nodes are appended, so each row begins where the last
    // one ended: counts 4, 2, 2, 2, 2, 1 give starts 0, 4, 6, 8, 10, 12 and a node list of 13.
    for (const auto &[key, entries] : rows) {
        b.seqKeys.push_back(key);
        b.seqCounts.push_back(static_cast<uint16_t>(entries.size()));
        b.seqStarts.push_back(static_cast<int32_t>(b.seqNodes.size()));
        b.seqNodes.insert(b.seqNodes.end(), entries.begin(), entries.end());
    }
    return s;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The leak check in TearDown also covers the tests whose query ends in an error, so a block left
// behind on a failure path fails the test that caused it.
class CommandSequenceTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetPlatform(); }
    void TearDown() override { EXPECT_EQ(LiveBlocks(), 0); }

    SequenceImage seq = BuildSequences();
    Ctx ctx{100};
};

TEST_F(CommandSequenceTest, FragmentsAreSizedThenJoinedInEntryOrder) {
    const DB_IMAGE im = seq.b.Image();
    ctx.Set(52, 5);
    const DrvAnswer a = AskDrv(im, 0x1019, ctx.ctx());
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
    // Head 6, media 1 and tail 6; the copy must report the same total as the size call.
    EXPECT_EQ(a.cbSize, 13u);
    EXPECT_EQ(a.result, QDB_OK);
    EXPECT_EQ(a.cbAfter, 13u);
    EXPECT_EQ(a.bytes, Join({kHead, kMedia, kTail}));

    // An entry that finds nothing is skipped without trace.
    ctx.Set(52, 0);
    const DrvAnswer skipped = AskDrv(im, 0x1019, ctx.ctx());
    EXPECT_EQ(skipped.cbSize, 12u);
    EXPECT_EQ(skipped.bytes, Join({kHead, kTail}));
}

TEST_F(CommandSequenceTest, LargerBufferKeepsItsTailAndShortBufferIsUntouched) {
    const DB_IMAGE im = seq.b.Image();
    // Setting 52 is 0 here, so the answer is head and tail, 12 bytes, and the last 8 of the 20
    // must survive.
    std::vector<uint8_t> buf(20, 0x5A);
    uint32_t cb = kUnset;
    EXPECT_EQ(DrvQuery(im, 0x1019, ctx.ctx(), 20, buf.data(), &cb), QDB_OK);
    EXPECT_EQ(cb, 12u);
    EXPECT_EQ(buf, Join({kHead, kTail, std::vector<uint8_t>(8, 0x5A)}));

    // One byte short. The head alone would fit, so an untouched buffer shows that the total is
    // compared before the first fragment is copied.
    std::vector<uint8_t> shortBuf(11, 0x5A);
    cb = kUnset;
    EXPECT_EQ(DrvQuery(im, 0x1019, ctx.ctx(), 11, shortBuf.data(), &cb), QDB_MORE_DATA);
    EXPECT_EQ(cb, 12u);
    EXPECT_EQ(shortBuf, std::vector<uint8_t>(11, 0x5A));
}

TEST_F(CommandSequenceTest, TreeErrorEndsTheSequence) {
    const DB_IMAGE im = seq.b.Image();
    // Sixty settings end at index 59. A setting that cannot be read is an error, unlike a switch
    // without a fitting case, and the 6 bytes of the head found before it must not reach the
    // buffer.
    Ctx small(60); // the gate reads setting 79
    uint32_t cb = kUnset;
    EXPECT_EQ(DrvQuery(im, 0x101A, small.ctx(), 0, nullptr, &cb), QDB_BAD_SETTING);
    std::vector<uint8_t> buf(16, 0x5A);
    EXPECT_EQ(DrvQuery(im, 0x101A, small.ctx(), 16, buf.data(), &cb), QDB_BAD_SETTING);
    EXPECT_EQ(cb, kUnset);
    EXPECT_EQ(buf, std::vector<uint8_t>(16, 0x5A));
    // With the setting present the gate finds nothing and the head stands alone.
    EXPECT_EQ(AskDrv(im, 0x101A, ctx.ctx()).bytes, kHead);
}

TEST_F(CommandSequenceTest, SequenceOfNothingIsEmptyEvenWithoutBuffer) {
    const DB_IMAGE im = seq.b.Image();
    for (uint32_t key : {0x101Cu, 0x101Bu}) { // no fragment; one fragment of zero bytes
        SCOPED_TRACE(key);
        uint32_t cb = kUnset;
        // Nothing has to be copied, so a null buffer is enough and the answer is QDB_OK with size
        // 0, neither QDB_MORE_DATA nor QDB_NOT_FOUND.
        EXPECT_EQ(DrvQuery(im, key, ctx.ctx(), 0, nullptr, &cb), QDB_OK);
        EXPECT_EQ(cb, 0u);
    }
}

TEST_F(CommandSequenceTest, CopyFailureKeepsNeededSizeAndWrittenPart) {
    const DB_IMAGE im = seq.b.Image();
    const DrvAnswer a = AskDrv(im, 0x101D, ctx.ctx(), 0x5A);
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA); // sizes do not read the pool
    EXPECT_EQ(a.cbSize, 10u);
    EXPECT_EQ(a.result, QDB_ERROR);
    EXPECT_EQ(a.cbAfter, kUnset);
    // The needed size was 6 + 4. The head is already in place when the second fragment fails, and
    // its 4 bytes keep the fill.
    EXPECT_EQ(a.bytes, Join({kHead, std::vector<uint8_t>(4, 0x5A)}));
}

TEST_F(CommandSequenceTest, MissingTablesOrKeyFindNothing) {
    struct Case {
        const char *what;
        void (*spoil)(DB_IMAGE &);
    };
    const std::vector<Case> cases = {
        {"key not in the table", [](DB_IMAGE &im) { im.cSeqs = 5; }}, // drops 0x101B
        {"sequence keys absent", [](DB_IMAGE &im) { im.pSeqKeys = nullptr; }},
        {"sequence node list absent", [](DB_IMAGE &im) { im.pSeqNodes = nullptr; }},
        {"node table absent", [](DB_IMAGE &im) { im.pNodes = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The damage goes into a DB_IMAGE made anew for each case, so the cases do not add up.
        DB_IMAGE im = seq.b.Image();
        c.spoil(im);
        uint32_t cb = kUnset;
        EXPECT_EQ(DrvQuery(im, 0x101B, ctx.ctx(), 0, nullptr, &cb), QDB_NOT_FOUND);
        EXPECT_EQ(cb, kUnset);
    }
}

TEST_F(CommandSequenceTest, IndicesOutsideTheImageAreErrors) {
    struct Case {
        const char *what;
        uint32_t key;
        void (*spoil)(ImageBuilder &);
    };
    // PAGE has 4 entries, so start 11 would reach 15 in a list of 13; EMPTY starts at 12, so a
    // count of 2 would reach 14. nodes.size() is the first index without a node.
    const std::vector<Case> cases = {
        {"start past the node list", 0x1019,
         [](ImageBuilder &b) { b.seqStarts[SequenceImage::PAGE] = 11; }},
        {"negative start", 0x1019, [](ImageBuilder &b) { b.seqStarts[SequenceImage::PAGE] = -1; }},
        {"count past the node list", 0x101B,
         [](ImageBuilder &b) { b.seqCounts[SequenceImage::EMPTY] = 2; }},
        {"node index past the node table", 0x101B,
         [](ImageBuilder &b) { b.seqNodes.back() = static_cast<uint32_t>(b.nodes.size()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SequenceImage spoilt = BuildSequences();
        c.spoil(spoilt.b);
        uint32_t cb = kUnset;
        EXPECT_EQ(DrvQuery(spoilt.b.Image(), c.key, ctx.ctx(), 0, nullptr, &cb), QDB_ERROR);
        EXPECT_EQ(cb, kUnset);
    }
}

TEST_F(CommandSequenceTest, SlotAllocationFailureIsAnError) {
    FailAllocationNumber(1);
    uint32_t cb = kUnset;
    // Even a sizing call without a buffer allocates, so the failure must come back as QDB_ERROR
    // before any size is written.
    EXPECT_EQ(DrvQuery(seq.b.Image(), 0x1019, ctx.ctx(), 0, nullptr, &cb), QDB_ERROR);
    EXPECT_EQ(cb, kUnset);
    EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(CommandSequenceTest, GeneratedFragmentIsBuiltInTheCopyPass) {
    uint32_t cbClock = 0;
    // A sizing probe on the built-in image: any result but QDB_NOT_FOUND means the generator
    // exists and the test goes on.
    if (GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, ctx.ctx(), 0, nullptr, &cbClock) ==
        QDB_NOT_FOUND)
        GTEST_SKIP() << "no clock generator in this build";
    SetLocalTime(2001, 3, 2, 9, 5, 7);
    const DrvAnswer a = AskDrv(seq.b.Image(), 0x1018, ctx.ctx());
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
    // The clock text is sized at 65 bytes before it is built. The text must then fill exactly that
    // much, since the head is looked for at offset 65.
    EXPECT_EQ(a.cbSize, 65u + 6u);
    ASSERT_EQ(a.result, QDB_OK);
    const std::string text(a.bytes.begin(), a.bytes.begin() + 65);
    // Month, day and time parts are padded to two digits: 3, 2, 9, 5, 7 become 03, 02, 09, 05, 07.
    EXPECT_NE(text.find("SetTime=20010302090507\n"), std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin() + 65, a.bytes.end()), kHead);
}

} // namespace
} // namespace qdb::test
