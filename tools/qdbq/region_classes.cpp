// region_classes.cpp - an input's classes for the region walks: the exact
// classes of the shared class search (region_classes.h in tools/common),
// with the generator points after them and the strings described.
#include "region_plan.h"

#include "text_format.h"

namespace qdbq {

std::vector<InputClass> ValueClasses(const Tests &tests, bool &inconclusive) {
    const qdb_tools::ValueTests &v = tests.values;
    const bool treeTests =
        !v.equals.empty() || !v.ranges.empty() || !v.masked.empty() || !v.maskedRanges.empty();
    std::vector<InputClass> classes;
    // Without tree tests the one "any value" class adds nothing to points.
    if (treeTests || tests.points.empty()) {
        const qdb_tools::ValueClassSet set = qdb_tools::ComputeValueClasses(v);
        inconclusive = inconclusive || set.inconclusive;
        for (const qdb_tools::ValueClass &c : set.classes)
            classes.push_back({c.witness, {}, false, c.description, false});
    }
    // Generator points: each tried as it is, marked as a point.
    for (const int32_t p : tests.points)
        classes.push_back({p, {}, false, Format("= %d (point)", p), true});
    return classes;
}

std::vector<InputClass> StringClasses(const Tests &tests) {
    std::vector<InputClass> classes;
    for (const qdb_tools::StringClass &c : qdb_tools::ComputeStringClasses(tests.strings)) {
        std::string description;
        if (c.equalTo) {
            description = "= " + QuoteText(*c.equalTo);
        } else if (tests.strings.equals.empty()) {
            description = "any text";
        } else {
            description = "none of";
            size_t i = 0;
            for (const std::string &s : tests.strings.equals)
                description += (i++ > 0 ? ", " : " ") + QuoteText(s);
        }
        classes.push_back({0, c.witness, false, std::move(description), false});
    }
    return classes;
}

} // namespace qdbq
