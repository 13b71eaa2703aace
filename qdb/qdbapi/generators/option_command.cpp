// option_command.cpp - the option command ESC ( $ from the option flag word
// (setting 79, bits 20 to 23) and the option value (setting 80).
#include "engine/context_access.h"
#include "generators/command_fields.h"
#include "generators/generator_inputs.h"
#include "generators/generators.h"

namespace qdb {
namespace {

// Builds a fixed-size command from two settings in the caller's context. The setting count is
// checked first, then the size is reported, and the buffer is written only once it can hold the
// whole command, so a refused call leaves it untouched.
constexpr uint32_t kMinSettings = kOptionValueSetting + 1;

constexpr uint32_t kOptionSize = kRasterFrameSize + kOptionParams; // 12

// Bit 0: bits 20 and 22 agree; bit 4: bit 22; bit 6: bit 21.
constexpr uint8_t OptionFlagByte(uint32_t flags) {
    const bool f20 = (flags & kOptionBit20) != 0;
    const bool f22 = (flags & kOptionBit22) != 0;
    const bool f21 = (flags & kOptionBit21) != 0;
    // No flags give 0x01, because two clear bits also agree; bit 20 alone gives 0x00, bit 22 alone
    // 0x10, and both together 0x11.
    return static_cast<uint8_t>((f20 == f22 ? 0x01 : 0) | (f22 ? 0x10 : 0) | (f21 ? 0x40 : 0));
}

} // namespace

QDB_RESULT MakeOptionCommand(const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                             uint32_t *pcbNeeded) {
    if (ctx == nullptr || pcbNeeded == nullptr) return QDB_ERROR;
    if (SettingCount(*ctx) < kMinSettings) return QDB_BAD_SETTING;
    *pcbNeeded = kOptionSize;
    if (pBuf == nullptr || cbBuf < kOptionSize) return QDB_MORE_DATA;

    const auto flags = static_cast<uint32_t>(SettingAt(*ctx, kOptionFlagsSetting));
    const auto value = static_cast<uint32_t>(SettingAt(*ctx, kOptionValueSetting));
    auto *p = static_cast<uint8_t *>(pBuf);
    WriteRasterFrame(p, kOptionLetter, kOptionParams);
    p[OptionAt(OPT_HEAD_0)] = 0x01;
    p[OptionAt(OPT_HEAD_1)] = 0x00;
    p[OptionAt(OPT_BIT23)] = (flags & kOptionBit23) != 0 ? 1 : 0;
    // Bits above the low 16 are dropped without an error: 0x12345 is written as the bytes 23 45.
    WriteBe16(p + OptionAt(OPT_VALUE), static_cast<uint16_t>(value & kOptionValueMask));
    p[OptionAt(OPT_RESERVED_5)] = 0x00;
    p[OptionAt(OPT_FLAGS)] = OptionFlagByte(flags);
    return QDB_OK;
}

} // namespace qdb
