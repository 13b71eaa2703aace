// The differential answer check on its sample: the answers of this build
// against the listing written by the release before (reference.txt). The
// whole check runs from bench/run.sh (qdb_diffcheck check).
#include "answer_sweep.h"
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kReference[] =
#include "diffcheck_reference.inc"
    ;

TEST(DifferentialCheck, SampleAnswersMatchTheEarlierRelease) {
    qdb::test::ResetPlatform();
    const auto differences = qdb::test::sweep::CompareListing(kReference, true);
    qdb::test::ResetPlatform();
    std::string report;
    for (const std::string &d : differences)
        report += d + "\n";
    EXPECT_TRUE(differences.empty()) << differences.size() << " listing lines differ:\n" << report;
}

} // namespace
