// The clock-setting control text.
#include "engine/engine.h"
#include "generators/generators.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qdb::test {
namespace {

// The expected text is a fixed seven-byte prefix followed by the body, copied byte for byte
// without a terminating zero.
std::vector<uint8_t> ControlText(const std::string &body) {
    std::vector<uint8_t> b = {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x00, 0x1F};
    for (char ch : body)
        b.push_back(static_cast<uint8_t>(ch));
    return b;
}

struct ClockText : ::testing::Test {
    void SetUp() override { ResetPlatform(); }
    // Resetting afterwards too keeps a scripted time from reaching later tests.
    void TearDown() override { ResetPlatform(); }
};

TEST_F(ClockText, CarriesTheLocalTimeAsFourteenDigits) {
    // Month, day, hour, minute and second are all single digits, so the stamp 20010302090507 shows
    // each padded to two.
    SetLocalTime(2001, 3, 2, 9, 5, 7);
    std::vector<uint8_t> buf(70, 0xCC);
    uint32_t cb = 0;
    ASSERT_EQ(GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, nullptr, 70, buf.data(), &cb), QDB_OK);
    EXPECT_EQ(cb, 65u);
    auto expected = ControlText("KXLSTART\nControlMode=Common\nSetTime=20010302090507\nKXLEND\n");
    ASSERT_EQ(expected.size(), 65u);
    // The 7 prefix bytes and 58 body bytes make 65; padding to 70 with the fill byte lets one
    // comparison also prove that the last five bytes stay unwritten.
    expected.resize(70, 0xCC);
    EXPECT_EQ(buf, expected);
}

TEST_F(ClockText, SizingDoesNotReadTheClock) {
    uint32_t cb = 0;
    // One byte short of the 65 needed, so this call must stop at the size check as well.
    std::vector<uint8_t> buf(64, 0xCC);
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, nullptr, 0, nullptr, &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(cb, 65u);
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, nullptr, 64, buf.data(), &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(ClockReads(), 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xCC));
}

TEST_F(ClockText, StampOfTheWrongLengthIsAnError) {
    uint32_t cb = 0;
    // The unary plus turns both lambdas into plain function pointers, giving the list a single
    // element type. Year 10000 and month 100 each make the stamp fifteen digits long.
    for (auto set : {+[] { SetLocalTime(10000, 1, 1, 0, 0, 0); },
                     +[] { SetLocalTime(2001, 100, 1, 0, 0, 0); }}) {
        set();
        // The buffer is exactly large enough, so the error comes from the stamp and not from the
        // size.
        std::vector<uint8_t> buf(65, 0xCC);
        EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_CLOCK_TEXT, nullptr, 65, buf.data(), &cb),
                  QDB_ERROR);
        EXPECT_EQ(buf, std::vector<uint8_t>(65, 0xCC));
    }
    EXPECT_EQ(MakeClockText(nullptr, 65, nullptr, nullptr), QDB_ERROR);
}

} // namespace
} // namespace qdb::test
