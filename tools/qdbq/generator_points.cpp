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

// The boundary points of one setting a generator reads.
std::vector<int32_t> PointsOf(uint32_t setting) {
    switch (setting) {
    case qdb::kUserWidthSetting:
    case qdb::kAreaWidthSetting:
        return {kMargins, kMargins + 1, kA4Width, kWidestLimited, kWidestLimited + 1};
    case qdb::kUserLengthSetting:
    case qdb::kAreaLengthSetting:
        return {0,
                1,
                kEdges,
                kEdges + 1,
                kA4Length,
                kMaxLength,
                kMaxLength + 1,
                kEdges + kMaxLength,
                kEdges + kMaxLength + 1};
    case qdb::kLayoutSetting: return {0, qdb::kFullLengthLayout};
    case qdb::kOptionFlagsSetting:
        return {0,
                qdb::kOptionBit20,
                qdb::kOptionBit21,
                qdb::kOptionBit22,
                qdb::kOptionBit23,
                qdb::kOptionBit20 | qdb::kOptionBit21 | qdb::kOptionBit22 | qdb::kOptionBit23};
    case qdb::kOptionValueSetting: return {0, 1, qdb::kOptionValueMask, qdb::kOptionValueMask + 1};
    default: return {};
    }
}

} // namespace

// The settings come from the library's generator table.
std::vector<GeneratorRead> GeneratorReads(uint32_t subtype) {
    std::vector<GeneratorRead> reads;
    const qdb::GeneratorInfo *pInfo = qdb::FindGeneratorInfo(subtype);
    if (pInfo == nullptr) return reads;
    for (const uint16_t setting : pInfo->settings.aIndex)
        if (setting != qdb::kNoGeneratorSetting) reads.push_back({setting, PointsOf(setting)});
    return reads;
}

std::vector<int32_t> QuietPeriodPoints() {
    return {0, static_cast<int32_t>(static_cast<uint32_t>(qdb::kLastMinuteOfDay) << 16),
            qdb::kLastMinuteOfDay};
}

} // namespace qdbq
