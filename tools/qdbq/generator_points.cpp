// generator_points.cpp - the boundaries of the paper generators (from the
// library's paper geometry), of the option command's flag bits and of the
// quiet period.
#include "generator_points.h"

#include "generators/generator_inputs.h"
#include "generators/generators.h"
#include "generators/paper_geometry.h"

namespace qdbq {
namespace {

constexpr int32_t kMargins = qdb::kLeftMargin + qdb::kRightMargin;
constexpr int32_t kEdges = qdb::kTopMargin + qdb::kBottomMargin;
constexpr int32_t kMaxLength = qdb::kMaxPrintableLength;
constexpr int32_t kWidestLimited = qdb::kMaxPrintableWidth + kMargins;
constexpr int32_t kA4Width = 4961;
constexpr int32_t kA4Length = 7016;

std::vector<GeneratorRead> PaperReads(uint32_t widthSetting, uint32_t lengthSetting) {
    return {
        {widthSetting, {kMargins, kMargins + 1, kA4Width, kWidestLimited, kWidestLimited + 1}},
        {lengthSetting,
         {0, 1, kEdges, kEdges + 1, kA4Length, kMaxLength, kMaxLength + 1, kEdges + kMaxLength,
          kEdges + kMaxLength + 1}},
        {qdb::kLayoutSetting, {0, qdb::kFullLengthLayout}},
    };
}

} // namespace

std::vector<GeneratorRead> GeneratorReads(uint32_t subtype) {
    switch (subtype) {
    case qdb::GEN_PAGE_FORMAT:
    case qdb::GEN_PRINTABLE_AREA_USER:
    case qdb::GEN_PAGE_LENGTH: return PaperReads(qdb::kUserWidthSetting, qdb::kUserLengthSetting);
    case qdb::GEN_PRINTABLE_AREA_PAPER:
        return PaperReads(qdb::kAreaWidthSetting, qdb::kAreaLengthSetting);
    case qdb::GEN_OPTION_COMMAND:
        return {
            {qdb::kOptionFlagsSetting,
             {0, qdb::kOptionBit20, qdb::kOptionBit21, qdb::kOptionBit22, qdb::kOptionBit23,
              qdb::kOptionBit20 | qdb::kOptionBit21 | qdb::kOptionBit22 | qdb::kOptionBit23}},
            {qdb::kOptionValueSetting, {0, 1, qdb::kOptionValueMask, qdb::kOptionValueMask + 1}}};
    default: return {};
    }
}

std::vector<int32_t> QuietPeriodPoints() {
    return {0, static_cast<int32_t>(static_cast<uint32_t>(qdb::kLastMinuteOfDay) << 16),
            qdb::kLastMinuteOfDay};
}

} // namespace qdbq
