// The build-time proof of an image and the fast path it admits: the proof
// rejects each kind of malformation the fast walker relies on being absent,
// and the built-in image's fast path answers as the checked walker does on
// a copy of the same directory (a copy never takes the fast path).
#include "engine/context_access.h"
#include "engine/engine.h"
#include "engine/verified_image.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace qdb;

constexpr int16_t kOneKey[] = {0x0002};
constexpr uint32_t kRootZero[] = {0};
constexpr uint8_t kBytes[] = {'a', 'b', 0};

constexpr DB_IMAGE ImageOf(const DB_NODE *pNodes, uint32_t cNodes) {
    DB_IMAGE image{};
    image.pNodes = pNodes;
    image.cNodes = cNodes;
    image.pKeys = kOneKey;
    image.pKeyNodes = kRootZero;
    image.cKeys = 1;
    image.pBytes = kBytes;
    image.cBytes = 3;
    image.fKeysAscending = true;
    return image;
}

// A sequence of a switch on setting 0 (cases 1 and 2, each a text leaf).
constexpr DB_NODE kGood[] = {
    MakeNode(NODE_SEQUENCE, 1, 0, 1),       MakeNode(NODE_SWITCH_SETTING, 2, 0, 2),
    MakeNodeData(NODE_CASE_EQUAL, 4, 1),    MakeNodeData(NODE_CASE_EQUAL, 5, 2),
    MakeNode(LEAF_WIDE_TEXT, 0, 0x0002, 3), MakeNode(LEAF_WIDE_TEXT, 0, 0x0002, 2),
};
static_assert(ImageWellFormed<6>(ImageOf(kGood, 6)));

// A child that loops back to its parent.
constexpr DB_NODE kCycle[] = {MakeNode(NODE_SEQUENCE, 1, 0, 1), MakeNode(NODE_SEQUENCE, 0, 0, 1)};
static_assert(!ImageWellFormed<2>(ImageOf(kCycle, 2)));

// A child index past the table.
constexpr DB_NODE kOutOfRange[] = {MakeNode(NODE_SEQUENCE, 1, 0, 5),
                                   MakeNode(LEAF_WIDE_TEXT, 0, 2, 3)};
static_assert(!ImageWellFormed<2>(ImageOf(kOutOfRange, 2)));

// A case where a child belongs, and a leaf as a case.
constexpr DB_NODE kCaseAsChild[] = {MakeNode(NODE_SEQUENCE, 1, 0, 1),
                                    MakeNodeData(NODE_CASE_EQUAL, 2, 1),
                                    MakeNode(LEAF_WIDE_TEXT, 0, 2, 3)};
static_assert(!ImageWellFormed<3>(ImageOf(kCaseAsChild, 3)));
constexpr DB_NODE kLeafAsCase[] = {MakeNode(NODE_SWITCH_SETTING, 1, 0, 1),
                                   MakeNode(LEAF_WIDE_TEXT, 0, 2, 3)};
static_assert(!ImageWellFormed<2>(ImageOf(kLeafAsCase, 2)));

// Two when branches with one value: the fast walker's early stop needs
// them distinct.
constexpr DB_NODE kRepeatedWhen[] = {MakeNode(NODE_IF_SETTING, 1, 0, 2),
                                     MakeNode(NODE_WHEN, 3, 7, 1), MakeNode(NODE_WHEN, 3, 7, 1),
                                     MakeNode(LEAF_WIDE_TEXT, 0, 2, 3)};
static_assert(!ImageWellFormed<4>(ImageOf(kRepeatedWhen, 4)));

// A leaf whose value runs past its pool, a range case past the int pool, a
// masked switch without its mask.
constexpr DB_NODE kLeafPastPool[] = {MakeNode(LEAF_WIDE_TEXT, 1, 2, 3)};
static_assert(!ImageWellFormed<1>(ImageOf(kLeafPastPool, 1)));
constexpr DB_NODE kRangePastPool[] = {MakeNode(NODE_SWITCH_SETTING, 1, 0, 1),
                                      MakeNodeData(NODE_CASE_RANGE, 2, 0),
                                      MakeNode(LEAF_WIDE_TEXT, 0, 2, 3)};
static_assert(!ImageWellFormed<3>(ImageOf(kRangePastPool, 3)));
constexpr DB_NODE kNoMask[] = {MakeNode(NODE_SWITCH_MASKED, 1, 0, 1),
                               MakeNode(LEAF_WIDE_TEXT, 0, 2, 3)};
static_assert(!ImageWellFormed<2>(ImageOf(kNoMask, 2)));

// Deeper than the frame stack of the fast walker.
constexpr std::array<DB_NODE, kMaxVerifiedDepth + 1> DeepChain() {
    std::array<DB_NODE, kMaxVerifiedDepth + 1> nodes{};
    for (uint32_t i = 0; i < kMaxVerifiedDepth; ++i)
        nodes[i] = MakeNode(NODE_SEQUENCE, i + 1, 0, 1);
    nodes[kMaxVerifiedDepth] = MakeNode(LEAF_WIDE_TEXT, 0, 2, 3);
    return nodes;
}
constexpr auto kDeep = DeepChain();
static_assert(!ImageWellFormed<kMaxVerifiedDepth + 1>(ImageOf(kDeep.data(),
                                                              kMaxVerifiedDepth + 1)));

// Keys not ascending.
constexpr int16_t kTwoKeys[] = {0x0003, 0x0002};
constexpr uint32_t kTwoRoots[] = {0, 0};
constexpr DB_IMAGE UnsortedKeys() {
    DB_IMAGE image = ImageOf(kGood, 6);
    image.pKeys = kTwoKeys;
    image.pKeyNodes = kTwoRoots;
    image.cKeys = 2;
    return image;
}
static_assert(!ImageWellFormed<6>(UnsortedKeys()));

// The key index finds every key of the built-in image and nothing else.
TEST(VerifiedImage, BuiltinFastPathAnswersAsTheCheckedWalker) {
    const DB_IMAGE &builtin = BuiltinImage();
    const DB_IMAGE copy = builtin; // another object: the checked walker
    std::vector<qdb::test::Ctx> contexts;
    for (int32_t a = -1; a < 12; ++a) {
        qdb::test::Ctx c(96);
        c.Set(4, 1).Set(9, 0).Set(5, a).Set(8, 2).Set(6, 1).Set(28, a < 0 ? 9 : a * 3);
        c.Set(0, a * 13).Set(1, a).Set(7, a).Set(52, a % 6);
        c.Str(0, "SSR").Str(1, a % 2 ? "UK" : "CL").Str(5, "NO");
        contexts.push_back(c);
    }
    contexts.emplace_back(0);
    for (uint32_t key = 0; key <= 0xFFFF; ++key) {
        uint32_t fastRoot = 0, checkedRoot = 0;
        ASSERT_EQ(FindKeyNode(builtin, key, &fastRoot), FindKeyNode(copy, key, &checkedRoot))
            << key;
        if (FindKeyNode(copy, key, &checkedRoot) != QDB_OK) continue;
        EXPECT_EQ(fastRoot, checkedRoot) << key;
        for (qdb::test::Ctx &c : contexts) {
            DB_NODE fast{0xAAAAAAAAu, 0xAAAAAAAAu}, checked{0xAAAAAAAAu, 0xAAAAAAAAu};
            ASSERT_EQ(LookupKey(builtin, key, c.ctx(), &fast),
                      LookupKey(copy, key, c.ctx(), &checked))
                << key;
            EXPECT_EQ(std::memcmp(&fast, &checked, sizeof fast), 0) << key;
        }
    }
}

} // namespace
