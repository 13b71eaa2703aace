// generator_inputs.h - the settings and stored items the generators read, and
// the parts of them that count. The query tool's region enumeration reads the
// same facts to choose its boundary points.
#ifndef QDB_GENERATORS_GENERATOR_INPUTS_H
#define QDB_GENERATORS_GENERATOR_INPUTS_H

#include "qdbapi_keys.h"

#include <cstdint>

namespace qdb {

// The user-defined paper size: the page-format command, the page length and
// the printable-area record of the user-defined size.
inline constexpr uint32_t kUserWidthSetting = QDB_DRV_SETTING_USER_PAPER_WIDTH;
inline constexpr uint32_t kUserLengthSetting = QDB_DRV_SETTING_USER_PAPER_LENGTH;
// The paper of the printable-area record of key 0x1032.
inline constexpr uint32_t kAreaWidthSetting = QDB_DRV_SETTING_AREA_PAPER_WIDTH;
inline constexpr uint32_t kAreaLengthSetting = QDB_DRV_SETTING_AREA_PAPER_LENGTH;
// The layout, which every paper generator reads (kFullLengthLayout: no top
// and bottom margins).
inline constexpr uint32_t kLayoutSetting = QDB_DRV_SETTING_LAYOUT;

// The option command: flag bits 20 to 23 of the flag word, the low 16 bits of
// the value.
inline constexpr uint32_t kOptionFlagsSetting = QDB_DRV_SETTING_OPTION_FLAGS;
inline constexpr uint32_t kOptionValueSetting = QDB_DRV_SETTING_OPTION_VALUE;
inline constexpr uint32_t kOptionBit20 = 0x100000;
inline constexpr uint32_t kOptionBit21 = 0x200000;
inline constexpr uint32_t kOptionBit22 = 0x400000;
inline constexpr uint32_t kOptionBit23 = 0x800000;
inline constexpr uint32_t kOptionValueMask = 0xFFFF;

// The quiet-mode text: the Root item whose stored value is the quiet period,
// start minute in the low half and end minute in the high half.
inline constexpr int32_t kQuietPeriodItem = 154;
inline constexpr int32_t kLastMinuteOfDay = 23 * 60 + 59;

} // namespace qdb

#endif // QDB_GENERATORS_GENERATOR_INPUTS_H
