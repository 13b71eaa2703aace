// region_commands.h - the commands built on region enumeration: the
// whole-database comparison and the coverage report.
#ifndef QDBQ_REGION_COMMANDS_H
#define QDBQ_REGION_COMMANDS_H

#include "image_source.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qdbq {

// qdbq diff A B without context options: every key over every region.
// `walkAll` walks also the keys whose trees are the same in both (to time
// or check the enumeration itself).
int RunWholeDiff(const LoadedImage &a, const LoadedImage &b, bool json, bool walkAll);

// The counts of a whole-database comparison, without the report (the
// benchmark's).
struct WholeDiffCounts {
    size_t keys = 0;
    size_t sameTrees = 0;
    uint64_t regions = 0;
    size_t differingKeys = 0;
};
[[nodiscard]] bool CountWholeDiff(const LoadedImage &a, const LoadedImage &b, bool walkAll,
                                  WholeDiffCounts &out, std::string &error);

// qdbq coverage [DATABASE] [--json]
int RunCoverage(std::span<const std::string_view> args);

} // namespace qdbq

#endif // QDBQ_REGION_COMMANDS_H
