// The option command ESC ( $ from settings 79 and 80.
#include "engine/engine.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

namespace qdb::test {
namespace {

struct OptionCase {
    uint32_t flags; // setting 79
    // Only the low 16 bits reach the command, high byte first in bytes 8 and 9: 0x7ABC5678 gives
    // 56 78.
    int32_t value;  // setting 80
    const char *hex;
};

// Bit 23 gives byte 7; byte 11 has bit 0 when bits 20 and 22 agree, bit 4
// from bit 22 and bit 6 from bit 21; other bits of setting 79 count for nothing.
const OptionCase kOptionCases[] = {
    {0x00D00000, 0x1234, "1B 28 24 07 00 01 00 01 12 34 00 11"},
    {0x00000000, 0x0000, "1B 28 24 07 00 01 00 00 00 00 00 01"},
    {0x00100000, 0x0000, "1B 28 24 07 00 01 00 00 00 00 00 00"},
    {0x00200000, 0x0000, "1B 28 24 07 00 01 00 00 00 00 00 41"},
    {0x00400000, 0x0000, "1B 28 24 07 00 01 00 00 00 00 00 10"},
    {0x00800000, 0x0000, "1B 28 24 07 00 01 00 01 00 00 00 01"},
    {0xFF0FFFFF, 0x0000, "1B 28 24 07 00 01 00 00 00 00 00 01"},
    {0xFFFFFFFF, -1, "1B 28 24 07 00 01 00 01 FF FF 00 51"},
    {0x00000000, 0x7ABC5678, "1B 28 24 07 00 01 00 00 56 78 00 01"},
};

TEST(OptionCommand, BitsOfTheFlagWordAndTheValue) {
    for (const OptionCase &oc : kOptionCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << oc.flags << " " << oc.value);
        // Setting 80 is the highest index read, so 81 values are the smallest context that works.
        Ctx c(81);
        c.Set(79, static_cast<int32_t>(oc.flags)).Set(80, oc.value);
        uint32_t cb = 0;
        // The size call must report 12 bytes before the second call fills a buffer of exactly that
        // size.
        ASSERT_EQ(GenerateValue(BuiltinImage(), GEN_OPTION_COMMAND, c.ctx(), 0, nullptr, &cb),
                  QDB_MORE_DATA);
        ASSERT_EQ(cb, 12u);
        std::vector<uint8_t> buf(12);
        ASSERT_EQ(GenerateValue(BuiltinImage(), GEN_OPTION_COMMAND, c.ctx(), 12, buf.data(), &cb),
                  QDB_OK);
        // For flags 0x00D00000, bits 23, 22 and 20 are set: byte 7 is 01, and byte 11 is 01 (bits
        // 20 and 22 agree) plus 10 (bit 22), giving 11.
        EXPECT_EQ(buf, Hex(oc.hex));
    }
}

TEST(OptionCommand, NeedsEightyOneSettings) {
    // Indexes end at 79 here, so setting 79 exists but setting 80 does not.
    Ctx c(80);
    uint32_t cb = 0xDEADBEEF;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_OPTION_COMMAND, c.ctx(), 0, nullptr, &cb),
              QDB_BAD_SETTING);
    // A count of 100 passes the length rule, but without an array there are still no settings to
    // read.
    QDB_CONTEXT noArray{};
    noArray.cValues = 100;
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_OPTION_COMMAND, &noArray, 0, nullptr, &cb),
              QDB_BAD_SETTING);
    // A null context gives QDB_ERROR, unlike a context with too few settings.
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_OPTION_COMMAND, nullptr, 0, nullptr, &cb),
              QDB_ERROR);
    // The word is never reset between the three calls, so this one check shows that none of them
    // wrote a size.
    EXPECT_EQ(cb, 0xDEADBEEF);

    Ctx enough(81);
    // With enough settings, a buffer one byte short gets the full size and is left unwritten.
    std::vector<uint8_t> buf(11, 0xCC);
    EXPECT_EQ(GenerateValue(BuiltinImage(), GEN_OPTION_COMMAND, enough.ctx(), 11, buf.data(), &cb),
              QDB_MORE_DATA);
    EXPECT_EQ(cb, 12u);
    EXPECT_EQ(buf, std::vector<uint8_t>(11, 0xCC));
}

} // namespace
} // namespace qdb::test
