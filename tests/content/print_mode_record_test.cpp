// The print-mode record of Drv key 0x101E over the built-in selectors and
// record tables.
#include "mode_rows.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qdb::test;
using namespace qdb::test::content;

// Checks which print-mode record a set of settings selects, and what the call leaves alone when it
// delivers none. AskRecord marks the size and fills the buffer beforehand, so each test can tell
// written output from untouched output. The expected bytes are built by the helpers of
// mode_rows.h.
constexpr uint32_t kNeededMark = 0xC0FFEE;
constexpr uint8_t kFill = 0xA5;

struct RecordAnswer {
    QDB_RESULT result;
    QDB_SIZE_ARG cbNeeded;
    std::vector<uint8_t> bytes; // 192 bytes, pre-filled with kFill
};

// The vector has 192 bytes whatever cbBuf says, so a smaller cbBuf tests the size check without
// risking an overrun, and the whole buffer can be inspected afterwards.
RecordAnswer AskRecord(Ctx &c, uint32_t cbBuf = 192, bool withBuffer = true) {
    RecordAnswer a{0, kNeededMark, std::vector<uint8_t>(192, kFill)};
    a.result = QDB_AccessDrvDataBase(0x101E, c.ctx(), cbBuf, withBuffer ? a.bytes.data() : nullptr,
                                     &a.cbNeeded);
    return a;
}

TEST(PrintModeRecordContent, SelectedRecords) {
    struct Case {
        const char *what;
        int32_t colour, media, level, item, borderless;
        std::vector<uint8_t> a, c;
    };
    const Case cases[] = {
        {"selector 0: A0, C0", 0, 1, 2, 1, 0, RecordA(0, 1, 0, 600), RecordC(5, 0)},
        {"selector 2: A1, C2", 0, 1, 4, 2, 0, RecordA(0, 0, 0, 600), RecordC(15, 0)},
        {"selector 4: A2, C3", 0, 1, 5, 2, 0, RecordA(0, 0, 0, 300), RecordC(20, 0)},
        {"selector 12: A5, C6", 0, 281, 1, 1, 1, RecordA(26, 1, 0, 600), RecordC(0, 1)},
        {"selector 46: A17, C8", 1, 277, 3, 1, 1, RecordA(22, 1, 1, 600), RecordC(10, 1)},
        {"selector 53: A21, C2", 1, 263, 4, 1, 0, RecordA(8, 1, 1, 600), RecordC(15, 0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // ModeCtx takes borderless before level and item, while the case rows list it last, so the
        // arguments cannot be passed in row order.
        Ctx c = ModeCtx(k.colour, k.media, k.borderless, k.level, k.item);
        const RecordAnswer a = AskRecord(c);
        ASSERT_EQ(a.result, QDB_OK);
        // The reported size is the full 192 bytes, although the record's content fills only the
        // first 172.
        EXPECT_EQ(a.cbNeeded, 192u);
        EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 172),
                  PrintModeBytes(k.a, k.c));
        EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin() + 172, a.bytes.end()),
                  std::vector<uint8_t>(20, kFill)); // bytes 172 to 191 untouched
    }
}

TEST(PrintModeRecordContent, NoRecord) {
    struct Case {
        const char *what;
        int32_t media, item;
    };
    // Each row changes one value of the "selector 2" case above, which does find a record. 65537
    // has the same low 16 bits as media type 1, so a truncating comparison would wrongly match it.
    const Case cases[] = {
        {"setting 6 = 3 has no selector", 1, 3},
        {"a media type outside the 16-bit range matches none", 1 + 65536, 2},
        {"an unknown media type", 3, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Ctx c = ModeCtx(0, k.media, 0, 4, k.item);
        const RecordAnswer a = AskRecord(c);
        EXPECT_EQ(a.result, QDB_NOT_FOUND);
        // A lookup that finds nothing must leave both the size and the buffer as they were.
        EXPECT_EQ(a.cbNeeded, kNeededMark);
        EXPECT_EQ(a.bytes, std::vector<uint8_t>(192, kFill));
    }
}

TEST(PrintModeRecordContent, SizeAndSettingsChecks) {
    Ctx c = ModeCtx(0, 1, 0, 4, 2);

    RecordAnswer a = AskRecord(c, 0, false);
    EXPECT_EQ(a.result, QDB_MORE_DATA);
    EXPECT_EQ(a.cbNeeded, 192u);

    // One byte too few must write nothing at all, not a shortened record, while still reporting
    // the size needed.
    a = AskRecord(c, 191);
    EXPECT_EQ(a.result, QDB_MORE_DATA);
    EXPECT_EQ(a.cbNeeded, 192u);
    EXPECT_EQ(a.bytes, std::vector<uint8_t>(192, kFill));

    EXPECT_EQ(AskRecord(c, 192).result, QDB_OK);

    // 81 settings lack setting 81; that is reported before the buffer size.
    c.values.resize(81);
    a = AskRecord(c, 0, false);
    EXPECT_EQ(a.result, QDB_BAD_SETTING);
    // Unlike QDB_MORE_DATA, a settings failure reports no size, so the mark survives.
    EXPECT_EQ(a.cbNeeded, kNeededMark);

    Ctx none(0);
    EXPECT_EQ(AskRecord(none).result, QDB_BAD_SETTING);
}

} // namespace
