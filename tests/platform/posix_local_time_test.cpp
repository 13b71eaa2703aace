// The Linux stand-in's clock: a time it cannot convert reads as a failed
// clock read (all zero), which the clock text refuses.
#include "engine/engine.h"
#include "platform/posix_local_time.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace qdb::test {
namespace {

TEST(PosixLocalTime, ConvertsAndRefusesYearsThatDoNotFit) {
    SYSTEMTIME t{};
    ASSERT_TRUE(posix::ConvertLocalTime(86400 * 365, 250, &t));
    EXPECT_TRUE(t.wYear == 1970 || t.wYear == 1971) << t.wYear;
    EXPECT_GE(t.wMonth, 1);
    EXPECT_GE(t.wDay, 1);
    EXPECT_EQ(t.wMilliseconds, 250);

    // Year 2^31 and beyond, where localtime_r fails, and a year past 65535.
    for (const time_t seconds : {time_t{1} << 56, time_t{67767976233532800}, time_t{1} << 41}) {
        t = SYSTEMTIME{1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_FALSE(posix::ConvertLocalTime(seconds, 0, &t)) << seconds;
        EXPECT_EQ(t.wMonth, 0) << seconds;
        EXPECT_EQ(t.wDay, 0) << seconds;
        EXPECT_EQ(t.wYear, 0) << seconds;
    }
}

// What GetLocalTime gives after a failed read: the clock text is an error,
// never a text with month or day 00, and the buffer stays untouched.
TEST(PosixLocalTime, FailedClockReadGivesNoClockText) {
    SetLocalTime(0, 0, 0, 0, 0, 0);
    std::vector<uint8_t> buf(65, 0xCC);
    uint32_t cb = 0;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, nullptr, 65, buf.data(), &cb),
              QDB_ERROR);
    EXPECT_EQ(buf, std::vector<uint8_t>(65, 0xCC));
    SetLocalTime(2001, 3, 2, 9, 5, 7);
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, nullptr, 65, buf.data(), &cb), QDB_OK);
}

} // namespace
} // namespace qdb::test
