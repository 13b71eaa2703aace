// region_plan.h - the split points of a key's inputs, collected from every
// tree its walks may take in every image, and the classes of values they
// divide each input into.
#ifndef QDBQ_REGION_PLAN_H
#define QDBQ_REGION_PLAN_H

#include "cli_options.h"
#include "region_classes.h"
#include "regions.h"

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qdbq {

struct Tests {
    qdb_tools::ValueTests values;
    std::set<int32_t> points; // a generator's boundary points
    qdb_tools::StringTests strings;
};

struct Plan {
    std::map<InputId, Tests> tests;
    std::map<InputId, std::vector<InputClass>> classes;
    uint32_t settingsNeeded = kDefaultSettingCount;
    uint32_t stringsNeeded = 0;
    // Some input had more classes than the class search takes: its classes
    // are not all there, and the key cannot be compared whole.
    bool inconclusive = false;
    std::vector<PrinterValue> printerValues;
    std::map<std::pair<const DB_IMAGE *, uint32_t>, uint32_t> printerValueOf; // image, item
};

// The index of the stored value `item` is read as in `image`, added to the
// plan on first use.
uint32_t PrinterValueIndex(Plan &plan, const DB_IMAGE &image, uint32_t item);

Plan MakePlan(std::span<const DB_IMAGE *const> images, qdb::Family family, uint16_t key,
              const KeyPart &part = kWholeKey);

// The classes of one input's values (the exact classes of the shared class
// search, then the generator points); `inconclusive` set when the search
// reached its cap.
std::vector<InputClass> ValueClasses(const Tests &tests, bool &inconclusive);
std::vector<InputClass> StringClasses(const Tests &tests);

// The text a string case compares with.
std::string StringCaseText(const DB_IMAGE &image, const DB_NODE &caseNode);

} // namespace qdbq

#endif // QDBQ_REGION_PLAN_H
