// test_main.cpp - runs every test on a freshly reset scripted platform and
// fails the run when a test leaves a block allocated.
#include "scripted_platform.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct LeakCheck : testing::EmptyTestEventListener {
    int leakingTests = 0;
    void OnTestStart(const testing::TestInfo & /*info*/) override { qdb::test::ResetPlatform(); }
    void OnTestEnd(const testing::TestInfo &info) override {
        const long live = qdb::test::LiveBlocks();
        if (live == 0) return;
        ++leakingTests;
        std::printf("[  LEAK    ] %s.%s left %ld block(s) allocated\n", info.test_suite_name(),
                    info.name(), live);
    }
};

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    auto *pCheck = new LeakCheck; // owned by the listener list
    testing::UnitTest::GetInstance()->listeners().Append(pCheck);
    const int result = RUN_ALL_TESTS();
    return result != 0 || pCheck->leakingTests != 0 ? 1 : 0;
}
