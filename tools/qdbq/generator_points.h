// generator_points.h - what generated values read in code rather than in
// trees, and the points at which region enumeration tries each input: both
// sides of every boundary the generator tests.
#ifndef QDBQ_GENERATOR_POINTS_H
#define QDBQ_GENERATOR_POINTS_H

#include "generators/generator_inputs.h"

#include <cstdint>
#include <vector>

namespace qdbq {

struct GeneratorRead {
    uint32_t setting;
    std::vector<int32_t> points;
};

// The settings a generator subtype reads, with their points.
std::vector<GeneratorRead> GeneratorReads(uint32_t subtype);

// The boundary points of the stored quiet period, which the quiet-mode text
// reads (with the clock).
std::vector<int32_t> QuietPeriodPoints();

} // namespace qdbq

#endif // QDBQ_GENERATOR_POINTS_H
