// region_plan.h - the split points of a key's inputs, collected from every
// tree its walks may take in every image, and the classes of values they
// divide each input into.
#ifndef QDBQ_REGION_PLAN_H
#define QDBQ_REGION_PLAN_H

#include "cli_options.h"
#include "regions.h"

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qdbq {

struct Tests {
    std::set<int32_t> equals;
    std::set<std::pair<int32_t, int32_t>> ranges;
    std::set<std::pair<uint32_t, int32_t>> masked; // mask, compared value
    std::set<int32_t> points;                      // a generator's boundary points
    std::set<std::string> strings;
};

struct Plan {
    std::map<InputId, Tests> tests;
    std::map<InputId, std::vector<InputClass>> classes;
    uint32_t settingsNeeded = kDefaultSettingCount;
    uint32_t stringsNeeded = 0;
};

Plan MakePlan(std::span<const DB_IMAGE *const> images, qdb::Family family, uint16_t key);

// The classes of one input's values.
std::vector<InputClass> ValueClasses(const Tests &tests);
std::vector<InputClass> StringClasses(const Tests &tests);

// The text a string case compares with.
std::string StringCaseText(const DB_IMAGE &image, const DB_NODE &caseNode);

} // namespace qdbq

#endif // QDBQ_REGION_PLAN_H
