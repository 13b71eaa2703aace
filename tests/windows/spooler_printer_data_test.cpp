// Printer data through the system's spooler: a printer of the test's own,
// its VekUI_CustomECPMode value written as the spooler stores it, and Drv key
// 0x1018 answering with the parallel-port text that the value selects. The
// library opens the printer by the name in the context, or uses the caller's
// handle.
#include "qdbapi.h"
#include "query_helpers.h"
#include "windows_spooler.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qdb::test::Answer;
using qdb::test::Ctx;
using qdb::test::Query;

constexpr wchar_t kValueName[] = L"VekUI_CustomECPMode";
constexpr uint32_t kKeyValueNames = 0x0008; // Root: printer-data value name by item
constexpr uint32_t kItemCustomEcpMode = 2;  // its item number
constexpr uint32_t kKeyStartOfJob = 0x1018; // Drv: clock, parallel port, option
// The length adds up as 7 header bytes, 28 for the two opening lines, 8 for "SetTime=", 14 for the
// date and what follows it, and 8 for the closing "\nKXLEND\n", which makes 65. The parallel-port
// header starts at exactly this offset.
constexpr size_t kClockTextSize = 65;
constexpr uint32_t kSettingOptionFlags = 79;
constexpr size_t kSettingsForOption = 81;

const std::string kNibbleText = "KXLSTART\nControlMode=Common\nSelectParallel=Nibble\nKXLEND\n";
const std::string kEcpText = "KXLSTART\nControlMode=Common\nSelectParallel=ECP\nKXLEND\n";
// The explicit length keeps the embedded zero bytes. Built from the bare literal, the string would
// stop at the first one and hold 4 bytes instead of 7.
const std::string kHeadOpen("\x1B\x5B\x4B\x02\x00\x00\x1F", 7);
const std::string kHeadClose("\x1B\x5B\x4B\x02\x00\x00\x0F", 7);

// A local printer named for the running test, so that parallel test
// processes never share printer data.
std::wstring AddPrinterForThisTest() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Gives, for example, "qdb SpoolerPrinterData.OptionCommandFollowsWithBit23". Test names are
    // plain identifiers, so widening them char by char loses nothing.
    const std::string ascii = std::string("qdb ") + test->test_suite_name() + "." + test->name();
    const std::wstring name(ascii.begin(), ascii.end());
    HANDLE printer = qdb::test::AddTestPrinter(name);
    // The new handle is closed at once because SetUp opens its own with the access it needs. A
    // printer of this name that already exists is accepted, so one left by an interrupted run is
    // reused; any other failure returns an empty name.
    if (printer != nullptr)
        ClosePrinter(printer);
    else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
        return std::wstring();
    return name;
}

std::u16string Utf16(const std::wstring &text) {
    return std::u16string(text.begin(), text.end());
}

std::string Bytes(const Answer &answer) {
    return std::string(answer.bytes.begin(), answer.bytes.end());
}

class SpoolerPrinterData : public ::testing::Test {
  protected:
    // A failed ASSERT leaves SetUp at once, and the test body is then skipped while TearDown still
    // runs.
    void SetUp() override {
        ASSERT_TRUE(qdb::test::AddTestDriver()) << "AddPrinterDriverExW failed: " << GetLastError();
        printerName = AddPrinterForThisTest();
        ASSERT_FALSE(printerName.empty()) << "AddPrinterW failed: " << GetLastError();
        // Full access is requested because the same handle later writes and removes printer data
        // and deletes the printer.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(printerName.data(), &admin, &defaults))
            << "OpenPrinterW failed: " << GetLastError();
    }
    void TearDown() override {
        // Null when SetUp stopped before the printer was opened.
        if (admin == nullptr) return;
        // Deletion works through the open handle, so it has to come before ClosePrinter.
        DeletePrinter(admin);
        ClosePrinter(admin);
    }

    // Replaces whatever value is stored, with the type and size given. The name is copied first
    // because the spooler call takes a non-const pointer.
    void Store(DWORD type, const std::vector<uint8_t> &bytes) {
        std::wstring value(kValueName);
        ASSERT_EQ(SetPrinterDataW(admin, value.data(), type, const_cast<BYTE *>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Writes the low byte first, as Windows stores a REG_DWORD: 1 becomes {1, 0, 0, 0}.
    void StoreDword(uint32_t value) {
        Store(REG_DWORD, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    }
    void Remove() {
        ASSERT_EQ(qdb::test::RemovePrinterValue(admin, printerName, kValueName),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }

    // Key 0x1018 for the printer named in the context, setting 79 as given.
    Answer QueryStartOfJob(uint32_t optionFlags) {
        Ctx ctx(kSettingsForOption);
        ctx.Set(kSettingOptionFlags, static_cast<int32_t>(optionFlags));
        ctx.Printer(Utf16(printerName));
        return Query(QDB_AccessDrvDataBase, kKeyStartOfJob, ctx.ctx());
    }

    std::wstring printerName;
    HANDLE admin = nullptr;
};

// The parallel-port text of a 0x1018 answer, framed, right after the clock
// text; "" when the answer holds neither variant there.
std::string ParallelPortText(const Answer &answer) {
    // Needs an answer of at least 65 bytes, since compare throws std::out_of_range for an offset
    // past the end. Bytes after the closing header are ignored, so the text is also found when an
    // option command follows it.
    const std::string bytes = Bytes(answer);
    for (const std::string &text : {kNibbleText, kEcpText}) {
        const std::string framed = kHeadOpen + text + kHeadClose;
        if (bytes.compare(kClockTextSize, framed.size(), framed) == 0) return text;
    }
    return std::string();
}

TEST(SpoolerWithoutPrinter, ValueNameComesFromTheRootTable) {
    Ctx ctx;
    ctx.Set(0, kItemCustomEcpMode);
    const Answer name = Query(QDB_AccessRootDataBase, kKeyValueNames, ctx.ctx());
    ASSERT_EQ(name.result, QDB_OK);
    const std::wstring expected(kValueName);
    // The answer includes the terminating null, so the expected text must carry one too.
    EXPECT_EQ(name.Text(), std::u16string(expected.begin(), expected.end()) + u'\0');
}

TEST_F(SpoolerPrinterData, StoredValueSelectsTheParallelPortText) {
    struct Case {
        const char *what;
        DWORD type;
        std::vector<uint8_t> bytes;
        const std::string &text;
    };
    // Four zero bytes select Nibble whether typed as DWORD or binary. A nonzero DWORD, or zeros of
    // the wrong size, select ECP.
    const Case cases[] = {
        {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, kNibbleText},
        {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, kEcpText},
        {"4-byte binary 0", REG_BINARY, {0, 0, 0, 0}, kNibbleText},
        {"8-byte binary 0", REG_BINARY, {0, 0, 0, 0, 0, 0, 0, 0}, kEcpText},
    };
    // The cases share one printer and each overwrites the last value, so every query must see the
    // value just stored.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.type, c.bytes);
        const Answer answer = QueryStartOfJob(0);
        ASSERT_EQ(answer.result, QDB_OK);
        // For Nibble this is 65 + 7 + 57 + 7 = 136 bytes, for ECP 133.
        EXPECT_EQ(answer.cbNeeded,
                  kClockTextSize + kHeadOpen.size() + c.text.size() + kHeadClose.size());
        EXPECT_EQ(ParallelPortText(answer), c.text);
    }
    // With no value stored the answer falls back to ECP. That is why the other tests store 0: a
    // Nibble text proves the value was really read.
    Remove();
    const Answer removed = QueryStartOfJob(0);
    ASSERT_EQ(removed.result, QDB_OK);
    EXPECT_EQ(ParallelPortText(removed), kEcpText);
}

TEST_F(SpoolerPrinterData, OptionCommandFollowsWithBit23) {
    StoreDword(0);
    // 0x800000 is bit 23 alone.
    const Answer answer = QueryStartOfJob(0x800000);
    ASSERT_EQ(answer.result, QDB_OK);
    // The 136 bytes of the Nibble answer plus a 12-byte option command, whose first three bytes
    // are checked below.
    EXPECT_EQ(answer.cbNeeded, 148u);
    EXPECT_EQ(ParallelPortText(answer), kNibbleText);
    EXPECT_EQ(Bytes(answer).substr(answer.bytes.size() - 12, 3), "\x1B($");
}

// The clock text leading the answer carries the system's local date.
TEST_F(SpoolerPrinterData, ClockTextCarriesTheLocalDate) {
    StoreDword(0);
    const auto today = [] {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
        return std::string(digits);
    };
    // The date is taken on both sides of the query, so a run that crosses midnight still passes.
    const std::string before = today();
    const Answer answer = QueryStartOfJob(0);
    const std::string after = today();
    ASSERT_EQ(answer.result, QDB_OK);
    const std::string bytes = Bytes(answer);
    EXPECT_EQ(bytes.substr(0, 35), kHeadOpen + "KXLSTART\nControlMode=Common\n");
    EXPECT_EQ(bytes.substr(35, 8), "SetTime=");
    // Only the 8 date digits at 43 to 50 are compared; the 6 bytes up to offset 57 are left
    // unchecked because they may change between calls.
    const std::string date = bytes.substr(43, 8);
    EXPECT_TRUE(date == before || date == after) << date << " is not " << before;
    EXPECT_EQ(bytes.substr(57, 8), "\nKXLEND\n");
}

TEST_F(SpoolerPrinterData, CallersHandleIsUsedAndLeftOpen) {
    StoreDword(0);
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(printerName.data(), &printer, nullptr));
    Ctx ctx(kSettingsForOption);
    // No printer name is set here, so the handle is the context's only link to the printer.
    ctx.hPrinter = printer;
    const Answer answer = Query(QDB_AccessDrvDataBase, kKeyStartOfJob, ctx.ctx());
    ASSERT_EQ(answer.result, QDB_OK);
    EXPECT_EQ(ParallelPortText(answer), kNibbleText);
    // Still open: the spooler serves the value through the same handle.
    DWORD type = 0, value = 1, needed = 0;
    std::wstring name(kValueName);
    EXPECT_EQ(GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(&value),
                              sizeof value, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    // The variable started at 1, so 0 shows that the call really filled it.
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST(SpoolerWithoutPrinter, UnknownPrinterNameGivesNoContext) {
    Ctx ctx(kSettingsForOption);
    ctx.Printer(u"qdb printer that does not exist");
    // A marker value: it must come back unchanged, showing that the failed call leaves the size
    // alone.
    QDB_SIZE_ARG cb = 5;
    EXPECT_EQ(QDB_AccessDrvDataBase(kKeyStartOfJob, ctx.ctx(), 0, nullptr, &cb), QDB_NO_CONTEXT);
    EXPECT_EQ(cb, 5u);
    // A query that reads no printer data still answers.
    EXPECT_EQ(Query(QDB_AccessRootDataBase, 0x0002, ctx.ctx()).result, QDB_OK);
}

} // namespace
