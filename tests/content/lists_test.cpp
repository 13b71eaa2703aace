// The Drv item lists over the built-in content: every list key's records,
// field by field, with the fields a key does not fill left as the caller's
// buffer held them.
#include "mode_rows.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace qdb::test;
using namespace qdb::test::content;

constexpr int32_t kFill = 0x5A5A5A5A;
constexpr uint32_t kNeededMark = 0xC0FFEE;

// One expected record; a field without a value is not written by the query.
struct Item {
    int32_t value;
    std::optional<int32_t> nameId, attr1, attr2, mark;
};

// Size call without a buffer, then a call into a buffer of exactly the size
// filled with kFill.
Answer QueryList(uint32_t key, Ctx &c) {
    return Query(QDB_AccessDrvDataBase, key, c.ctx(), static_cast<uint8_t>(kFill));
}

// What an unwritten field holds: the fill, except for the raw-list slots
// that spreading the list into records cleared.
int32_t Unwritten(size_t slot, size_t count) {
    return slot < count ? 0 : kFill;
}

void ExpectItems(uint32_t key, Ctx &c, const std::vector<Item> &expected) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << key);
    const Answer a = QueryList(key, c);
    const std::vector<int32_t> slots = a.Ints();
    ASSERT_EQ(a.sizeResult, QDB_MORE_DATA);
    ASSERT_EQ(a.cbNeeded, expected.size() * sizeof(QDB_ITEM));
    ASSERT_EQ(a.result, QDB_OK);
    EXPECT_EQ(a.cbAfter, kSizeUnwritten); // a list answer leaves the needed size alone
    const size_t count = expected.size();
    for (size_t r = 0; r < count; ++r) {
        const Item &e = expected[r];
        const std::optional<int32_t> fields[5] = {e.value, e.nameId, e.attr1, e.attr2, e.mark};
        for (size_t f = 0; f < 5; ++f) {
            const size_t slot = r * 5 + f;
            EXPECT_EQ(slots[slot], fields[f] ? *fields[f] : Unwritten(slot, count))
                << "record " << r << " field " << f;
        }
    }

    // A buffer one byte short: QDB_MORE_DATA with the size, buffer untouched.
    std::vector<uint8_t> shortBuf(a.cbNeeded - 1, 0xEE);
    QDB_SIZE_ARG cb = 0;
    EXPECT_EQ(QDB_AccessDrvDataBase(key, c.ctx(), a.cbNeeded - 1, shortBuf.data(), &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(cb, a.cbNeeded);
    EXPECT_EQ(shortBuf, std::vector<uint8_t>(a.cbNeeded - 1, 0xEE));
}

Ctx StandardCtx() {
    Ctx c(kDrvSettings);
    c.Set(kMode, 1).Set(kColour, 0).Set(kMedia, 1).Set(kBorderless, 0).Set(kLevel, 2);
    c.Set(kModeItem, 1).Set(kPaper, 9).Set(7, 7).Set(kLayout, 0);
    return c;
}

const std::vector<Item> kMediaItems = {
    {1, 15101, {}, {}, 1},   {271, 15117, {}, {}, 0}, {281, 15127, {}, {}, 0},
    {277, 15123, {}, {}, 0}, {276, 15122, {}, {}, 0}, {273, 15119, {}, {}, 0},
    {2, 15102, {}, {}, 0},   {263, 15109, {}, {}, 0},
};

// Paper size, item name id, 0x500E identifier, in the order of 0x1011.
struct Paper {
    int32_t code, nameId, textId;
    bool listed; // also in 0x1010
};
const std::vector<Paper> kPapers = {
    {11, 15762, 15712, true},   {9, 15760, 15710, true},    {13, 15767, 15717, true},
    {1, 15751, 15701, true},    {5, 15755, 15705, true},    {20, 15780, 15747, true},
    {27, 15781, 15748, true},   {280, 15796, 15682, true},  {8, 15758, 15708, false},
    {66, 15757, 15707, false},  {12, 15765, 15715, false},  {257, 15764, 15714, false},
    {3, 15769, 15719, false},   {24, 15793, 15743, false},  {262, 15782, 15732, false},
    {272, 15789, 15739, false}, {273, 15790, 15740, false}, {274, 15791, 15741, false},
    {256, 15744, 15744, true},
};

TEST(ListContent, ModeAndMediaLists) {
    Ctx c = StandardCtx();
    const std::vector<Item> mode = {{1, 15002, 20001, 1, 1}};
    ExpectItems(0x100C, c, mode);
    ExpectItems(0x100D, c, mode);
    ExpectItems(0x100E, c, kMediaItems);
    ExpectItems(0x100F, c, kMediaItems);
    c.Set(kColour, 1);
    ExpectItems(0x100E, c, kMediaItems);
    ExpectItems(0x100F, c, kMediaItems);

    // Setting 4 = 2 has no default media type; the map list still answers.
    c.Set(kMode, 2);
    std::vector<Item> unmarked = kMediaItems;
    for (Item &i : unmarked)
        i.mark = 0;
    ExpectItems(0x100F, c, unmarked);
}

TEST(ListContent, PaperLists) {
    Ctx c = StandardCtx();
    std::vector<Item> all, listed, borderless;
    for (const Paper &p : kPapers) {
        all.push_back({p.code, p.nameId, p.textId, p.listed ? 0 : 1, {}});
        if (p.listed) listed.push_back({p.code, p.nameId, p.textId, {}, {}});
        if (p.code == 9 || p.code == 1 || p.code == 280)
            borderless.push_back({p.code, p.nameId, p.textId, {}, 0});
    }
    ExpectItems(0x1010, c, listed);
    ExpectItems(0x1011, c, all);
    // 0x1054 has no default key: every mark is cleared.
    ExpectItems(0x1054, c, borderless);
}

TEST(ListContent, SmallLists) {
    Ctx c = StandardCtx();
    const std::vector<Item> seven = {{7, 15302, {}, {}, 1}};
    ExpectItems(0x1012, c, seven);
    ExpectItems(0x1013, c, seven);
    ExpectItems(0x104E, c, {{0, {}, {}, {}, 1}, {1, {}, {}, {}, 0}});
    ExpectItems(0x1051, c,
                {{281, 15127, {}, {}, {}}, {277, 15123, {}, {}, {}}, {1, 15101, {}, {}, {}}});
    ExpectItems(0x1017, c,
                {{1, {}, {}, {}, 0},
                 {2, {}, {}, {}, 0},
                 {3, {}, {}, {}, 0},
                 {4, {}, {}, {}, 1},
                 {5, {}, {}, {}, 0}});
}

// Per media type: the borderless values (0x104D), and per borderless value
// the levels (0x1016) with their name and attribute and the default level,
// and per level the items of setting 6 (0x1014).
TEST(ListContent, ModeListsPerMedium) {
    for (const MediaInfo &m : kMediaTypes) {
        SCOPED_TRACE(testing::Message() << "media " << m.media);
        Ctx c = StandardCtx();
        c.Set(kMedia, m.media);

        std::vector<Item> borderValues;
        for (const ModeRow &row : kModeRows)
            if (row.media == m.media &&
                (borderValues.empty() || borderValues.back().value != row.borderless))
                borderValues.push_back({row.borderless, {}, {}, {}, row.borderless == 0});
        ExpectItems(0x104D, c, borderValues);

        for (const Item &b : borderValues) {
            c.Set(kBorderless, b.value);
            std::vector<Item> levels;
            for (const ModeRow &row : kModeRows) {
                if (row.media != m.media || row.borderless != b.value) continue;
                levels.push_back(
                    {row.level, row.levelName, row.levelAttr, {}, row.level == m.defaultLevel});
                c.Set(kLevel, row.level);
                if (row.wideItems)
                    ExpectItems(0x1014, c,
                                {{3, {}, {}, {}, 1}, {2, {}, {}, {}, 0}, {1, {}, {}, {}, 0}});
                else
                    ExpectItems(0x1014, c, {{3, {}, {}, {}, 1}, {1, {}, {}, {}, 0}});
            }
            ExpectItems(0x1016, c, levels);
        }
    }
}

TEST(ListContent, AnswersWithoutAList) {
    struct Case {
        const char *what;
        uint32_t key;
        size_t settings;
        int32_t mode, colour, media, borderless;
        QDB_RESULT result;
    };
    const Case cases[] = {
        {"colour mode 2 has no media list", 0x100E, kDrvSettings, 1, 2, 1, 0, QDB_NOT_FOUND},
        {"media 273 prints with borders only", 0x1016, kDrvSettings, 1, 0, 273, 1, QDB_NOT_FOUND},
        {"no default level for setting 4 = 2", 0x1017, kDrvSettings, 2, 0, 1, 0, QDB_NOT_FOUND},
        {"the default level reads setting 81", 0x1017, 81, 1, 0, 1, 0, QDB_BAD_SETTING},
        {"the attribute step needs setting 4", 0x100C, 4, 1, 0, 1, 0, QDB_BAD_SETTING},
        {"the attribute step needs setting 28", 0x1010, 28, 1, 0, 1, 0, QDB_BAD_SETTING},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Ctx c(k.settings);
        if (k.settings > 4) c.Set(kMode, k.mode);
        if (k.settings > 9) c.Set(kColour, k.colour).Set(kMedia, k.media);
        if (k.settings > kBorderless) c.Set(kBorderless, k.borderless);
        c.values.resize(k.settings);
        QDB_SIZE_ARG cb = kNeededMark;
        std::vector<QDB_ITEM> buf(20);
        EXPECT_EQ(QDB_AccessDrvDataBase(k.key, c.ctx(), sizeof(QDB_ITEM) * 20, buf.data(), &cb),
                  k.result);
        EXPECT_EQ(cb, kNeededMark);
    }

    // Keys outside the list handling take the plain path.
    Ctx c = StandardCtx();
    EXPECT_EQ(Query(QDB_AccessDrvDataBase, 0x1015, c.ctx()).Ints(),
              (std::vector<int32_t>{0, 2, 0, 0}));
    EXPECT_EQ(Query(QDB_AccessDrvDataBase, 0x1053, c.ctx()).result, QDB_NO_KEY);
}

} // namespace
