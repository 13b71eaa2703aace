// The Drv command sequences over the built-in content, byte for byte.
#include "mode_rows.h"
#include "page_format_bytes.h"
#include "query_helpers.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qdb::test;
using namespace qdb::test::content;

// Setting indices start at 0, so a context needs 80 settings to hold the flags and 81 to hold the
// value. JobStartFailures leans on both limits.
constexpr size_t kOptionFlags = 79;
constexpr size_t kOptionValue = 80;
// The user-defined paper size is in hundredths of a millimetre: 10000 by 15000 is the 100 x 150 mm
// case.
constexpr size_t kUserWidth = 29;
constexpr size_t kUserLength = 30;
// Preset in the needed-size argument before a call that may fail; finding it unchanged afterwards
// shows that the call did not write there. It is far larger than the sequences expected here, so
// it cannot pass for a real length.
constexpr uint32_t kNeededMark = 0xC0FFEE;

class SequenceContent : public testing::Test {
  protected:
    // JobStartWithTheRealClock sets no time of its own, so a clock fixed by another test must be
    // gone before it runs.
    void SetUp() override { ResetPlatform(); }
    void TearDown() override { ResetPlatform(); }
};

Answer Drv(uint32_t key, Ctx &c) {
    return Query(QDB_AccessDrvDataBase, key, c.ctx());
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t> &p : parts)
        Append(out, p);
    return out;
}

// Builds a 7-byte binary prefix, KXLSTART, the given lines and KXLEND, each text line ended by a
// newline. At job start the clock text goes without the 7-byte trailer and the parallel-port text
// has it.
std::vector<uint8_t> ControlText(std::initializer_list<std::string> lines, bool trailer) {
    // The length is passed explicitly because the literal contains zero bytes; without it the
    // string would end after the 02 byte, four bytes in.
    std::string text("\x1B[K\x02\x00\x00\x1F", 7);
    text += "KXLSTART\n";
    for (const std::string &l : lines)
        text += l + "\n";
    text += "KXLEND\n";
    if (trailer) text += std::string("\x1B[K\x02\x00\x00\x0F", 7);
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t> kEscBStart = Hex("1B 28 62 01 00 01");
const std::vector<uint8_t> kEscLHead = Hex("1B 28 6C 02 00 34");
// Three commands, each with a two-byte payload length, low byte first, after its three opening
// bytes: 8 + 9 + 35 = 52 bytes. The last announces 1E 00, that is 30: 15 bytes written out and 15
// from the 30 zero digits.
const std::vector<uint8_t> kStandardLevel2 =
    Hex("1B 28 63 03 00 30 00 03 1B 28 64 04 00 02 58 02 58 1B 28 74 1E 00 80 84 01 02 00 04 02 "
        "00 04 02 00 04 01 00 02" +
        std::string(30, '0'));
const std::vector<uint8_t> kA4 =
    Hex("1B 28 70 2E 00 02 AB 00 00 01 E0 00 00 00 00 00 00 02 58 00 00 00 50 00 00 00 46 00 00 "
        "12 C0 00 00 1A AB" +
        std::string(16, '0') + "00 00 13 61 00 00 1B 68");

// The generated command for the user-defined size 100 x 150 mm, layout 0.
const std::vector<uint8_t> kUser100x150 =
    PageFormatBytes({336, 221, 0, 80, 70, 2202, 3355, 2363, 3544});

// Standard media, level 2, A4, layout 0: the page-start example.
Ctx PageCtx() {
    Ctx c(kDrvSettings);
    c.Set(kMode, 1).Set(kColour, 0).Set(kMedia, 1).Set(kBorderless, 0).Set(kLevel, 2);
    c.Set(kModeItem, 1).Set(kPaper, 9).Set(kLayout, 0);
    return c;
}

TEST_F(SequenceContent, PageStartExample) {
    Ctx c = PageCtx();
    const Answer a = Drv(0x1019, c);
    ASSERT_EQ(a.sizeResult, QDB_MORE_DATA);
    ASSERT_EQ(a.result, QDB_OK);
    // 6 + 52 + 51 + 6 + 1: start command, print mode, page format, head of the last command and
    // its media byte.
    EXPECT_EQ(a.cbNeeded, 116u);
    EXPECT_EQ(a.bytes, Join({kEscBStart, kStandardLevel2, kA4, kEscLHead, {0x00}}));
}

TEST_F(SequenceContent, PageStartVariants) {
    std::vector<uint8_t> a4Layout5 = kA4; // printable length 702/60 and 7016/600 inch
    // Payload numbers are stored high byte first: offsets 5 and 6 go from 02 AB (683) to 02 BE
    // (702), offsets 33 and 34 from 1A AB (6827) to 1B 68 (7016).
    a4Layout5[5] = 0x02;
    a4Layout5[6] = 0xBE;
    a4Layout5[33] = 0x1B;
    a4Layout5[34] = 0x68;
    struct Case {
        const char *what;
        int32_t paper, layout, media;
        std::vector<uint8_t> expected;
    };
    // Medium 3 loses the print-mode block in both layouts, but only in layout 0 does the final
    // media byte vanish too; layout 5 still ends in 0B.
    const Case cases[] = {
        {"A3 has no page-format command", 8, 0, 1,
         Join({kEscBStart, kStandardLevel2, kEscLHead, {0x00}})},
        {"layout 5", 9, 5, 1, Join({kEscBStart, kStandardLevel2, a4Layout5, kEscLHead, {0x0B}})},
        {"layout 5 takes its media byte whatever the medium", 9, 5, 3,
         Join({kEscBStart, a4Layout5, kEscLHead, {0x0B}})},
        {"a medium neither tree knows", 9, 0, 3, Join({kEscBStart, kA4, kEscLHead})},
        {"user-defined size 100 x 150 mm", 256, 0, 1,
         Join({kEscBStart, kStandardLevel2, kUser100x150, kEscLHead, {0x00}})},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Ctx c = PageCtx();
        c.Set(kPaper, k.paper).Set(kLayout, k.layout).Set(kMedia, k.media);
        c.Set(kUserWidth, 10000).Set(kUserLength, 15000);
        const Answer a = Drv(0x1019, c);
        ASSERT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.cbNeeded, k.expected.size());
        EXPECT_EQ(a.bytes, k.expected);
    }
    // Checks the table rather than the library: the A3 sequence is the example less its 51-byte
    // page format, 65 bytes.
    EXPECT_EQ(cases[0].expected.size(), 116u - 51u);
}

// The print-mode tree reads setting 81 and the page-format generator needs
// 53 settings; an unknown medium spares the print-mode tree.
TEST_F(SequenceContent, PageStartWithShortContexts) {
    struct Case {
        size_t settings;
        int32_t media, paper;
        QDB_RESULT result;
    };
    // A count of 81 ends at index 80, one short of setting 81. With medium 3 that setting is not
    // needed, so the last two rows isolate the generator's own limit, 52 against 53, even though
    // the paper size itself sits at 29 and 30.
    const Case cases[] = {
        {40, 1, 9, QDB_BAD_SETTING},
        {81, 1, 9, QDB_BAD_SETTING},
        {52, 3, 256, QDB_BAD_SETTING},
        {53, 3, 256, QDB_OK},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.settings << " settings");
        Ctx c = PageCtx();
        c.Set(kMedia, k.media).Set(kPaper, k.paper).Set(kUserWidth, 10000).Set(kUserLength, 15000);
        c.values.resize(k.settings);
        QDB_SIZE_ARG cb = kNeededMark;
        std::vector<uint8_t> buf(256, 0xEE);
        EXPECT_EQ(QDB_AccessDrvDataBase(0x1019, c.ctx(), 256, buf.data(), &cb), k.result);
        if (k.result == QDB_OK) {
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + cb),
                      Join({kEscBStart, kUser100x150, kEscLHead}));
        } else {
            EXPECT_EQ(cb, kNeededMark);
            EXPECT_EQ(buf, std::vector<uint8_t>(256, 0xEE));
        }
    }
}

// Job start: the clock text, the parallel-port text chosen by the printer's
// VekUI_CustomECPMode value, and the option command when setting 79 has bit
// 23.
struct JobCase {
    const char *what;
    // What the printer's stored value holds: the dword below, eight zero bytes, or nothing. In
    // these cases only a dword of 0 leads to the nibble text; 1, an absent value and the eight
    // bytes all give ECP.
    enum { kDword, kBytes, kAbsent } store;
    uint32_t dword;
    int32_t flags, optionValue;
    bool nibble;
    std::vector<uint8_t> option;
};

const std::vector<uint8_t> kNibble =
    ControlText({"ControlMode=Common", "SelectParallel=Nibble"}, true);
const std::vector<uint8_t> kEcp = ControlText({"ControlMode=Common", "SelectParallel=ECP"}, true);

// 0x00D00000 has bit 23 set, while 0x00700000 fills bits 20 to 22 and leaves 23 clear, so no
// option command follows. The option value goes out high byte first: 0x1234 becomes 12 34.
const JobCase kJobCases[] = {
    {"nibble mode and an option", JobCase::kDword, 0, 0x00D00000, 0x1234, true,
     Hex("1B 28 24 07 00 01 00 01 12 34 00 11")},
    {"nibble mode without bit 23", JobCase::kDword, 0, 0x00700000, 0, true, {}},
    {"ECP mode value 1", JobCase::kDword, 1, 0, 0, false, {}},
    {"no stored value", JobCase::kAbsent, 0, 0x00800000, 0, false,
     Hex("1B 28 24 07 00 01 00 01 00 00 00 01")},
    {"an 8-byte value cannot be read", JobCase::kBytes, 0, 0, 0, false, {}},
};

Ctx JobCtx(const TempSpool &spool, const JobCase &k) {
    const std::string printer = "Job printer";
    spool.AddPrinter(printer);
    if (k.store == JobCase::kDword) spool.SetDword(printer, "VekUI_CustomECPMode", k.dword);
    if (k.store == JobCase::kBytes)
        spool.SetValue(printer, "VekUI_CustomECPMode", std::vector<uint8_t>(8, 0));
    Ctx c(kDrvSettings);
    c.Set(kOptionFlags, k.flags).Set(kOptionValue, k.optionValue);
    c.Printer(Utf16(printer));
    return c;
}

TEST_F(SequenceContent, JobStartWithFixedClock) {
    SetLocalTime(2001, 3, 2, 9, 5, 7);
    const std::vector<uint8_t> clock =
        ControlText({"ControlMode=Common", "SetTime=20010302090507"}, false);
    ASSERT_EQ(clock.size(), 65u);
    for (const JobCase &k : kJobCases) {
        SCOPED_TRACE(k.what);
        // A new spool for each case keeps a stored value from reaching the later case that expects
        // none.
        TempSpool spool;
        Ctx c = JobCtx(spool, k);
        const Answer a = Drv(0x1018, c);
        ASSERT_EQ(a.result, QDB_OK);
        const auto expected = Join({clock, k.nibble ? kNibble : kEcp, k.option});
        EXPECT_EQ(a.cbNeeded, expected.size());
        EXPECT_EQ(a.bytes, expected);
    }
}

TEST_F(SequenceContent, JobStartWithTheRealClock) {
    TempSpool spool;
    Ctx c = JobCtx(spool, kJobCases[0]);
    const Answer a = Drv(0x1018, c);
    ASSERT_EQ(a.result, QDB_OK);
    ASSERT_EQ(a.bytes.size(), 148u);
    std::vector<uint8_t> masked = a.bytes;
    // The 14 digits start at 7 (prefix) + 9 (KXLSTART line) + 19 (ControlMode line) + 8 (SetTime=)
    // = 43 and end before 57. Overwriting them with zeros lets the rest be compared exactly at any
    // time of day.
    for (size_t i = 43; i < 57; ++i) {
        EXPECT_TRUE(a.bytes[i] >= '0' && a.bytes[i] <= '9') << "offset " << i;
        masked[i] = '0';
    }
    const auto clock = ControlText({"ControlMode=Common", "SetTime=00000000000000"}, false);
    EXPECT_EQ(masked, Join({clock, kNibble, kJobCases[0].option}));
}

TEST_F(SequenceContent, JobStartFailures) {
    TempSpool spool;
    spool.AddPrinter("Job printer");
    struct Case {
        const char *what;
        const char *printer; // nullptr: no printer name
        size_t settings;
        int32_t flags;
        QDB_RESULT result;
    };
    const Case cases[] = {
        {"no printer", nullptr, kDrvSettings, 0, QDB_NO_CONTEXT},
        {"a printer that cannot be opened", "Nobody", kDrvSettings, 0, QDB_NO_CONTEXT},
        {"the option gate reads setting 79", "Job printer", 79, 0, QDB_BAD_SETTING},
        {"the option command reads setting 80", "Job printer", 80, 0x800000, QDB_BAD_SETTING},
        {"no option asked: 80 settings suffice", "Job printer", 80, 0, QDB_OK},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Ctx c(k.settings);
        if (k.settings > kOptionFlags) c.Set(kOptionFlags, k.flags);
        if (k.printer) c.Printer(Utf16(k.printer));
        QDB_SIZE_ARG cb = kNeededMark;
        std::vector<uint8_t> buf(256, 0xEE);
        EXPECT_EQ(QDB_AccessDrvDataBase(0x1018, c.ctx(), 256, buf.data(), &cb), k.result);
        if (k.result == QDB_OK) {
            // 65 bytes of clock text and 68 of ECP text: this printer has no stored mode value,
            // and bit 23 is clear.
            EXPECT_EQ(cb, 133u);
        } else {
            EXPECT_EQ(cb, kNeededMark);
            EXPECT_EQ(buf, std::vector<uint8_t>(256, 0xEE));
        }
    }
}

TEST_F(SequenceContent, SingleCommandsNeedNoSettings) {
    struct Case {
        uint32_t key;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0x101A, Hex("1B 28 71 01 00 00")},
        {0x101B, Hex("1B 40")},
        {0x101C, Hex("1B 28 62 01 00 00")},
        {0x101D, Hex("1B 28 65 02 00 00 01 0C")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.key);
        Ctx none(0);
        const Answer a = Drv(k.key, none);
        ASSERT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.bytes, k.bytes);
        Ctx full = PageCtx();
        EXPECT_EQ(Drv(k.key, full).bytes, k.bytes);
    }
}

// Every sequence: a buffer one byte short is left untouched; a larger one
// receives exactly the sequence and the needed size is its length.
TEST_F(SequenceContent, TwoCallConventionOnEverySequence) {
    // The job-start sequence is fetched several times below; a running clock could change its text
    // between calls and break the comparison.
    SetLocalTime(2001, 3, 2, 9, 5, 7);
    TempSpool spool;
    for (uint32_t key : {0x1018u, 0x1019u, 0x101Au, 0x101Bu, 0x101Cu, 0x101Du}) {
        SCOPED_TRACE(testing::Message() << std::hex << key);
        Ctx c = key == 0x1018 ? JobCtx(spool, kJobCases[0]) : PageCtx();
        const Answer a = Drv(key, c);
        ASSERT_EQ(a.sizeResult, QDB_MORE_DATA);
        ASSERT_EQ(a.result, QDB_OK);
        // Keeps cbNeeded - 1 below from going under zero.
        ASSERT_GT(a.cbNeeded, 0u);

        // Eight spare bytes of EE reveal a write past the reported length.
        std::vector<uint8_t> buf(a.cbNeeded + 8, 0xEE);
        QDB_SIZE_ARG cb = kNeededMark;
        EXPECT_EQ(QDB_AccessDrvDataBase(key, c.ctx(), a.cbNeeded - 1, buf.data(), &cb),
                  QDB_MORE_DATA);
        EXPECT_EQ(cb, a.cbNeeded);
        EXPECT_EQ(buf, std::vector<uint8_t>(a.cbNeeded + 8, 0xEE));

        cb = kNeededMark;
        EXPECT_EQ(QDB_AccessDrvDataBase(key, c.ctx(), a.cbNeeded + 8, buf.data(), &cb), QDB_OK);
        EXPECT_EQ(cb, a.cbNeeded);
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + a.cbNeeded), a.bytes);
        EXPECT_EQ(std::vector<uint8_t>(buf.begin() + a.cbNeeded, buf.end()),
                  std::vector<uint8_t>(8, 0xEE));
    }
}

} // namespace
