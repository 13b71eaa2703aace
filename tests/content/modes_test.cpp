// Print-mode and media content of the Drv family, through the exported entry
// point: the print-mode fragments and values per mode, the attribute and
// colour-mode keys, the media keys and the single-leaf keys.
#include "mode_rows.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace qdb::test;
using namespace qdb::test::content;

// Each test puts print settings into a context, passes it with a key through Drv to the exported
// entry point, and compares the answer as integers, raw bytes or text. The mode tests run in both
// directions: one goes from the rows of kModeRows to the answers, another walks the answered lists
// and compares the modes it reached with the same rows. A change to the table therefore has to
// agree with both. Contexts are local to a test and are changed by Set between queries, so each
// setting must be in place before the key that reads it is asked.
Answer Drv(uint32_t key, Ctx &c) {
    return Query(QDB_AccessDrvDataBase, key, c.ctx());
}

// Uses EXPECT because gtest's fatal ASSERT macros work only in functions returning void. A failed
// query is recorded with its key and the caller still goes on to its own comparison.
std::vector<int32_t> Ints(uint32_t key, Ctx &c) {
    const Answer a = Drv(key, c);
    EXPECT_EQ(a.result, QDB_OK) << "key " << std::hex << key;
    return a.Ints();
}

// The page-start sequence for paper A3 (no page-format command) and layout
// 0: ESC ( b 01, the print-mode fragment if any, ESC ( l 34 and the media
// byte.
std::vector<uint8_t> PageStartA3(const std::vector<uint8_t> &fragment, uint8_t mediaByte) {
    // This command is six bytes, 1B 28 62 01 00 01. FragmentFrameSizes relies on that size when it
    // cuts the fragment out of the answer.
    std::vector<uint8_t> out = RasterCommand('b', {0x01});
    // An empty fragment adds nothing, so the answer for a mode that does not exist is just the two
    // outer commands, 6 + 7 = 13 bytes.
    Append(out, fragment);
    // The length 02 00 counts only 0x34 and the media byte, which makes the whole closing command
    // seven bytes.
    Append(out, {0x1B, 0x28, 0x6C, 0x02, 0x00, 0x34, mediaByte});
    return out;
}

// Looks the byte up in kMediaTypes, not in the mode row, because the two commands can carry
// different bytes for one medium: 281 has 0x0D here but 0x09 in its rows.
uint8_t PageByteOf(int32_t media) {
    for (const MediaInfo &m : kMediaTypes)
        if (m.media == media) return m.pageByte;
    // Zero is also the real byte of media type 1, so the recorded failure is what tells an unknown
    // medium from that one.
    ADD_FAILURE() << "no media " << media;
    return 0;
}

// Covers 25 rows with two colours and three items, 150 contexts in all, including the item 2
// combinations for which the row says there is no mode.
TEST(PrintModeTree, EveryModeAnswersItsValuesAndFragment) {
    for (const ModeRow &row : kModeRows) {
        for (int32_t colour : {0, 1}) {
            for (int32_t item : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message()
                             << "media " << row.media << " borderless " << row.borderless
                             << " level " << row.level << " colour " << colour << " item " << item);
                Ctx c = ModeCtx(colour, row.media, row.borderless, row.level, item);
                // Item 2 takes block2 whatever the colour, while items 1 and 3 share the block of
                // their colour. Media 1 at level 2 with colour 1 gives T2 for items 1 and 3, and
                // None for item 2.
                const TBlock block = item == 2 ? row.block2 : colour ? row.block1 : row.block0;
                // With colour 0 the first byte is 0x30 for every row, so the table stores only the
                // byte for colour 1.
                const uint8_t colourByte = colour ? row.colourByte1 : 0x30;

                std::vector<uint8_t> fragment;
                // The fragment stays empty for a missing mode, yet 0x1019 must still succeed and
                // return the outer commands. Only 0x1008 reports such a mode as not found.
                if (block != TBlock::None)
                    fragment = ModeFragment(colourByte, row.mediaCode, row.level, row.dpi, block);
                const Answer seq = Drv(0x1019, c);
                ASSERT_EQ(seq.result, QDB_OK);
                EXPECT_EQ(seq.bytes, PageStartA3(fragment, PageByteOf(row.media)));

                const Answer dpi = Drv(0x1008, c);
                if (block == TBlock::None) {
                    EXPECT_EQ(dpi.result, QDB_NOT_FOUND);
                } else {
                    ASSERT_EQ(dpi.result, QDB_OK);
                    EXPECT_EQ(dpi.Ints(), (std::vector<int32_t>{row.dpi, row.dpi}));
                }

                // These two are checked even when the block is None, so their values must not
                // depend on setting 6.
                EXPECT_EQ(Ints(0x1015, c),
                          std::vector<int32_t>(row.k1015.begin(), row.k1015.end()));
                EXPECT_EQ(Ints(0x1038, c), (std::vector<int32_t>{33, row.k1038}));
            }
        }
    }
}

TEST(PrintModeTree, FragmentFrameSizes) {
    // Level 5 on standard media: 300 dpi and the three-byte ESC ( t block.
    Ctx c = ModeCtx(0, 1, 0, 5, 1);
    const Answer seq = Drv(0x1019, c);
    ASSERT_EQ(seq.result, QDB_OK);
    // Dropping the 6 leading and 7 trailing bytes leaves 8 + 9 + 8 = 25. The expected bytes are
    // spelled out instead of built by ModeFragment, so a mistake in that helper cannot hide here.
    // The level byte is 5 - 5 = 0, and 300 is 0x012C, sent high byte first.
    EXPECT_EQ(std::vector<uint8_t>(seq.bytes.begin() + 6, seq.bytes.end() - 7),
              Hex("1B 28 63 03 00 30 00 00 1B 28 64 04 00 01 2C 01 2C 1B 28 74 03 00 01 00 01"));
    EXPECT_EQ(Ints(0x1008, c), (std::vector<int32_t>{300, 300}));
}

TEST(PrintModeTree, UnknownModesAnswerNothing) {
    struct Case {
        int32_t mode, colour, media, borderless, level;
    };
    // Each case differs from a combination in kModeRows by one setting, so the setting named
    // beside it is what makes the lookup fail.
    const Case cases[] = {
        {2, 0, 1, 0, 2},   // setting 4 has the single value 1
        {1, 2, 1, 0, 2},   // colour mode 2
        {1, 0, 3, 0, 2},   // media type not in the tree
        {1, 0, 273, 1, 3}, // media type 273 prints with borders only
        {1, 0, 1, 1, 2},   // borderless standard media prints at level 4 only
        {1, 0, 271, 0, 5}, // level not allowed for the medium
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.colour << " " << k.media << " "
                                        << k.borderless << " " << k.level);
        Ctx c = ModeCtx(k.colour, k.media, k.borderless, k.level, 1);
        // ModeCtx sets setting 4 to 1, so the mode of the case has to be written afterwards.
        c.Set(kMode, k.mode);
        EXPECT_EQ(Drv(0x1008, c).result, QDB_NOT_FOUND);
        EXPECT_EQ(Drv(0x1015, c).result, QDB_NOT_FOUND);
    }
}

// Walks the lists of 0x100C, 0x100E, 0x104D, 0x1016 and 0x1014 from the top
// as a driver would: every combination reached is known to the print-mode
// tree, has a print-mode record when setting 6 is 1 or 2, and the walk
// reaches exactly the modes of the table. Each list marks one default.
TEST(ModeTrees, WalkingTheListsLandsOnKnownModes) {
    // The set merges repeated combinations, but the records counter does not. A list that offered
    // item 1 or 2 twice would push the count past its expected total.
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> reached;
    size_t records = 0;
    // Returns the items by value, so the loops below can change the context and run further
    // queries while they iterate over a list.
    auto listOf = [](uint32_t key, Ctx &c) {
        const Answer a = Drv(key, c);
        EXPECT_EQ(a.result, QDB_OK) << "key " << std::hex << key;
        const std::vector<QDB_ITEM> items = ItemsOf(a);
        EXPECT_FALSE(items.empty());
        // Requires exactly one default. An empty list counts zero and fails here as well.
        EXPECT_EQ(std::count_if(items.begin(), items.end(),
                                [](const QDB_ITEM &i) { return i.lDefault == 1; }),
                  1)
            << "key " << std::hex << key;
        return items;
    };

    for (int32_t colour : {0, 1}) {
        // The zeros are placeholders. Each loop writes its setting before the next list is asked,
        // and values from the previous branch stay in the context until the inner loops replace
        // them.
        Ctx c = ModeCtx(colour, 0, 0, 0, 0);
        for (const QDB_ITEM &mode : listOf(0x100C, c)) {
            c.Set(kMode, mode.lValue);
            for (const QDB_ITEM &media : listOf(0x100E, c)) {
                c.Set(kMedia, media.lValue);
                for (const QDB_ITEM &border : listOf(0x104D, c)) {
                    c.Set(kBorderless, border.lValue);
                    for (const QDB_ITEM &level : listOf(0x1016, c)) {
                        c.Set(kLevel, level.lValue);
                        for (const QDB_ITEM &item : listOf(0x1014, c)) {
                            c.Set(kModeItem, item.lValue);
                            SCOPED_TRACE(testing::Message()
                                         << "colour " << colour << " media " << media.lValue
                                         << " borderless " << border.lValue << " level "
                                         << level.lValue << " item " << item.lValue);
                            reached.insert(
                                {colour, media.lValue, border.lValue, level.lValue, item.lValue});
                            EXPECT_EQ(Drv(0x1008, c).result, QDB_OK);

                            const Answer rec = Drv(0x101E, c);
                            // Item 3 is a working mode without a print-mode record, so it skips
                            // the counter too.
                            if (item.lValue == 3) {
                                EXPECT_EQ(rec.result, QDB_NOT_FOUND);
                                continue;
                            }
                            ASSERT_EQ(rec.result, QDB_OK);
                            ++records;
                            // Maps the media type to the number stored in the record: 1 and 2
                            // become 0 and 1, while 263 becomes 8 and 281 becomes 26.
                            const int32_t number =
                                media.lValue < 256 ? media.lValue - 1 : media.lValue - 255;
                            // The record stores 1 for item 1 and 0 for item 2. The level step is 5
                            // * (level - 1), so level 4 gives 15, and level 5 gives 20 and is the
                            // one level at 300 dpi.
                            const auto expected =
                                PrintModeBytes(RecordA(number, item.lValue == 1, colour,
                                                       level.lValue == 5 ? 300 : 600),
                                               RecordC(5 * (level.lValue - 1), border.lValue));
                            // Compares the first 172 bytes only: 48 of A, zeros up to 88, 36 of C
                            // up to 124, then zeros to the end.
                            EXPECT_EQ(
                                std::vector<uint8_t>(rec.bytes.begin(), rec.bytes.begin() + 172),
                                expected);
                        }
                    }
                }
            }
        }
    }

    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> known;
    for (int32_t colour : {0, 1})
        for (const ModeRow &row : kModeRows)
            for (int32_t item :
                 row.wideItems ? std::vector<int32_t>{3, 2, 1} : std::vector<int32_t>{3, 1})
                known.insert({colour, row.media, row.borderless, row.level, item});
    // Equality of the sets catches both a listed mode that the table lacks and a table row that no
    // list leads to. Both hold 2 * (25 * 2 + 2) = 104 combinations.
    EXPECT_EQ(reached, known);
    // Item 1 exists in all 25 rows and item 2 in two of them, so two colours give 2 * 27 = 54.
    EXPECT_EQ(records, 54u); // one per print-mode selector
}

// Keys of the setting 4 attribute tree and the colour-mode keys.
TEST(ModeKeys, AttributeAndColourModeKeys) {
    struct Case {
        uint32_t key;
        int32_t mode, colour, s19, s82;
        std::vector<int32_t> value; // empty: QDB_NOT_FOUND
    };
    const std::vector<int32_t> k1009On = {1, 1, 1, 1, 1, 1, 0, 0, -1};
    const std::vector<int32_t> k1009Zero = {1, 1, 1, 1, 1, 1, 1, 1, -1};
    const std::vector<int32_t> k1009Other = {0, 0, 0, 0, 1, 0, 0, 0, -1};
    // The two 0x103E lists differ only in the fourth and eighth numbers, 3 against 0. The first is
    // expected for colour 0 with setting 82 at 1.
    const std::vector<int32_t> k103EOn = {0, 17402, 2102, 3, 1, 17403, 2103, 3, 2, 17404, 2104, 2};
    const std::vector<int32_t> k103E = {0, 17402, 2102, 0, 1, 17403, 2103, 0, 2, 17404, 2104, 2};
    // Only the fourth number differs, 32 against 14. Here setting 19 together with colour 0
    // selects the first list, and setting 82 does not.
    const std::vector<int32_t> k103FOn = {1, 15601, 1, 32, 2, 15602, 2, 18, 3, 15605, 3, 22};
    const std::vector<int32_t> k103F = {1, 15601, 1, 14, 2, 15602, 2, 18, 3, 15605, 3, 22};
    const Case cases[] = {
        {0x1007, 1, 0, 0, 0, {24}},       {0x1007, 1, 1, 0, 0, {8}},
        {0x1007, 1, 2, 0, 0, {}},         {0x1007, 0, 0, 0, 0, {}},
        {0x103A, 1, 5, 0, 0, {1}},        {0x103A, 2, 0, 0, 0, {}},
        {0x1009, 1, 0, 1, 0, k1009On},    {0x1009, 1, 0, 0, 0, k1009Zero},
        {0x1009, 1, 7, 1, 0, k1009Other}, {0x1041, 1, 0, 1, 0, {16, 3, 17, 1, 18, 1}},
        {0x1041, 1, 0, 2, 0, {}},         {0x1041, 1, 1, 1, 0, {}},
        {0x103E, 1, 0, 0, 1, k103EOn},    {0x103E, 1, 0, 1, 0, k103E},
        {0x103E, 1, 1, 0, 1, k103E},      {0x103F, 1, 0, 1, 0, k103FOn},
        {0x103F, 1, 0, 0, 1, k103F},      {0x103F, 1, 1, 1, 0, k103F},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << k.key << std::dec << " mode " << k.mode << " colour "
                     << k.colour << " s19 " << k.s19 << " s82 " << k.s82);
        // The highest setting written is 82, hence 83 entries.
        Ctx c(83);
        c.Set(kMode, k.mode).Set(kColour, k.colour).Set(19, k.s19).Set(82, k.s82);
        const Answer a = Drv(k.key, c);
        if (k.value.empty()) {
            EXPECT_EQ(a.result, QDB_NOT_FOUND);
        } else {
            ASSERT_EQ(a.result, QDB_OK);
            EXPECT_EQ(a.Ints(), k.value);
        }
    }
}

TEST(MediaKeys, FlagsByMediaType) {
    struct Case {
        uint32_t key;
        int32_t media, value;
    };
    // Media 258 and 259 give different answers for 0x1028, so the flag cannot be replaced by a
    // simple range test.
    const Case cases[] = {
        {0x100A, 1, 1},   {0x100A, 2, 0},   {0x100A, 273, 0}, {0x104B, 1, 1},   {0x104B, 263, 0},
        {0x1028, 258, 1}, {0x1028, 273, 1}, {0x1028, 1, 0},   {0x1028, 259, 0},
    };
    for (const Case &k : cases) {
        // The context ends at setting 5, so these keys have to answer without any later setting.
        Ctx c(6);
        c.Set(kMedia, k.media);
        EXPECT_EQ(Ints(k.key, c), std::vector<int32_t>{k.value})
            << std::hex << k.key << std::dec << " media " << k.media;
    }
}

// Key 0x1046: two 533-byte blocks, each carrying its own length and a
// checksum of the bytes before it, differing in 25 known bytes.
TEST(MediaKeys, MediaBlocksCarryLengthAndChecksum) {
    auto blockFor = [](int32_t media) {
        Ctx c(6);
        c.Set(kMedia, media);
        const Answer a = Drv(0x1046, c);
        EXPECT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.cbNeeded, 533u);
        return a.bytes;
    };
    const std::vector<uint8_t> listed = blockFor(1);
    const std::vector<uint8_t> other = blockFor(2);
    // The fixed indexes below reach 532, so a wrong size has to stop the test here.
    ASSERT_EQ(listed.size(), 533u);
    ASSERT_EQ(other.size(), 533u);
    const std::vector<uint8_t> head =
        Hex("15 02 0A 28 80 04 01 02 03 05 01 02 02 02 03 02 03 03 02 03 02");
    for (const std::vector<uint8_t> *b : {&listed, &other}) {
        // The length is stored low byte first: 0x15 + 0x02 * 256 = 533.
        EXPECT_EQ((*b)[0] | ((*b)[1] << 8), 533);
        EXPECT_EQ(std::vector<uint8_t>(b->begin(), b->begin() + 21), head);
        // Adds the first 532 bytes and leaves out the checksum itself. The 0u start makes the sum
        // unsigned int, which easily holds the largest total, 532 * 255.
        const unsigned sum = std::accumulate(b->begin(), b->end() - 1, 0u);
        EXPECT_EQ((*b)[532], sum & 0xFF);
    }
    EXPECT_EQ(listed[532], 0x42);
    EXPECT_EQ(other[532], 0xB2);

    std::vector<size_t> differing;
    for (size_t i = 0; i < 533; ++i)
        if (listed[i] != other[i]) differing.push_back(i);
    // Index 532 is the checksum, so 24 of the 25 positions are content. Changing any content byte
    // of a block also means updating its last byte.
    EXPECT_EQ(differing,
              (std::vector<size_t>{40,  75,  76,  77,  81,  133, 158, 159, 160, 162, 163, 166, 167,
                                   168, 169, 170, 171, 174, 175, 176, 231, 232, 233, 237, 532}));
    EXPECT_EQ(other[40], 0x5A);
    EXPECT_EQ(other[237], 0xFB);

    // Media 1 shares its block with these types, while the types in the next loop, 0 among them,
    // get the block of media 2.
    for (int32_t media : {262, 263, 275, 383, 278})
        EXPECT_EQ(blockFor(media), listed) << media;
    for (int32_t media : {271, 3, 0})
        EXPECT_EQ(blockFor(media), other) << media;
}

// Keys with one unconditional leaf answer in a context without settings.
// (The single-leaf list keys are checked as item lists.)
TEST(SingleLeafKeys, AnswerWithoutSettings) {
    struct Case {
        uint32_t key;
        std::vector<int32_t> ints;
        std::u16string text; // used when ints is empty
    };
    const Case cases[] = {
        {0x1005, {21590, 58420}, u""},
        {0x1006, {9000, 12000}, u""},
        {0x100B, {4, 5, 81, 7, 8, 6}, u""},
        {0x101F, {}, u"vqtkprn2.icm"},
        {0x1020, {0, 28, 5, 1, 5, 28}, u""},
        {0x1023, {4, 1, 5, 1, 81, 0, 7, 7, 8, 4, 18, 0, 17, 2}, u""},
        {0x1024, {42000, 59400}, u""},
        {0x1025, {1}, u""},
        {0x102B, {21001, 21002, 21003, 21011, 21013}, u""},
        {0x102C, {21031, 21041, 21042, 21067, 21051, 21052, 21053, 21054}, u""},
        {0x1031, {17810}, u""},
        {0x1035, {}, u"vekop7k.dll"},
        {0x1037, {1}, u""},
        {0x1039, {130}, u""},
        {0x103B, {}, u"vekd47k.dll"},
        {0x103D, {130}, u""},
        {0x1042, {}, u"vqt_4700.tbl"},
        {0x1043, {-2}, u""},
        {0x1048, {}, u"vekrh7k.dll"},
        {0x1049, {16402, 16645}, u""},
        {0x104C, {1}, u""},
        {0x104F, {1}, u""},
        {0x1052, {0, 1, 2}, u""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.key);
        Ctx c(0);
        const Answer a = Drv(k.key, c);
        ASSERT_EQ(a.result, QDB_OK);
        if (k.ints.empty()) {
            // The answer includes the terminating zero, so it is added to the expected text.
            EXPECT_EQ(a.Text(), k.text + u'\0');
        } else {
            EXPECT_EQ(a.Ints(), k.ints);
        }
    }
}

} // namespace
