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
#include <memory>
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

// Two keys of one tree walked together answer as two lookups; any other
// image, a copy of the built-in directory included, is never walked so.
TEST(VerifiedImage, PairedLookupsAnswerAsTwoLookups) {
    const DB_IMAGE &builtin = BuiltinImage();
    const DB_IMAGE copy = builtin;
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < builtin.cKeys; ++i)
        keys.push_back(static_cast<uint16_t>(builtin.pKeys[i]));
    int paired = 0;
    for (int32_t level = -1; level < 8; ++level) {
        qdb::test::Ctx c(96);
        c.Set(4, 1).Set(9, level % 2).Set(5, 1).Set(8, level).Set(6, 1).Set(28, 9);
        for (uint32_t k0 : keys)
            for (uint32_t k1 : keys) {
                DB_NODE leaves[2] = {};
                QDB_RESULT results[2] = {};
                ASSERT_FALSE(LookupKeyPair(copy, k0, k1, c.ctx(), leaves, results));
                if (!LookupKeyPair(builtin, k0, k1, c.ctx(), leaves, results)) continue;
                ++paired;
                const uint32_t pair[2] = {k0, k1};
                for (int k = 0; k < 2; ++k) {
                    DB_NODE leaf{};
                    ASSERT_EQ(results[k], LookupKey(builtin, pair[k], c.ctx(), &leaf)) << pair[k];
                    if (results[k] == QDB_OK) {
                        EXPECT_EQ(std::memcmp(&leaves[k], &leaf, sizeof leaf), 0) << pair[k];
                    }
                }
            }
    }
    EXPECT_GT(paired, 0); // the attribute keys of the mode and level lists share a tree
}

// What the per-item walks hand over, item by item.
struct ItemRecord {
    std::vector<int32_t> values;
    std::vector<DB_NODE> leaves;
    std::vector<QDB_RESULT> results;
    uint32_t stopAt = 0xFFFFFFFFu; // the item whose take answers QDB_ERROR
};

int32_t RecordedValue(void *pUser, uint32_t item) {
    return static_cast<ItemRecord *>(pUser)->values[item];
}

QDB_RESULT RecordItem(void *pUser, uint32_t item, const DB_NODE *pLeaves,
                      const QDB_RESULT *pResults) {
    auto &record = *static_cast<ItemRecord *>(pUser);
    for (int k = 0; k < 2; ++k) {
        record.leaves.push_back(pResults[k] == QDB_OK ? pLeaves[k] : DB_NODE{});
        record.results.push_back(pResults[k]);
    }
    return item == record.stopAt ? QDB_ERROR : QDB_OK;
}

// The walks of a list's items, each starting where the first item's walk
// first read the item's setting, answer as one lookup per item and key, for
// every pair of keys sharing a tree and every setting the items may be of
// (repeated and unknown values included); the first refused item ends the
// list; a copy of the built-in directory is never walked so.
TEST(VerifiedImage, ItemWalksAnswerAsOneLookupEach) {
    const DB_IMAGE &builtin = BuiltinImage();
    const DB_IMAGE copy = builtin;
    qdb::test::Ctx base(96);
    base.Set(4, 1).Set(9, 0).Set(5, 1).Set(81, 0).Set(8, 2).Set(6, 1).Set(28, 9).Set(52, 0);
    const std::unique_ptr<QDB_CONTEXT, void (*)(QDB_CONTEXT *)> scratch(
        AllocScratchContext(Family::Drv, base.ctx()), FreeScratchContext);
    QDB_CONTEXT *pScratch = scratch.get();
    ASSERT_NE(pScratch, nullptr);
    const std::vector<int32_t> values = {0, 1, 2, 3, 5, 9, 11, 2, 0, -1, 7, 40, 4, 1};
    const uint32_t count = static_cast<uint32_t>(values.size());
    int walked = 0;
    for (uint32_t e0 = 0; e0 < builtin.cKeys; ++e0)
        for (uint32_t e1 = 0; e1 < builtin.cKeys; ++e1) {
            const uint32_t keys[2] = {static_cast<uint16_t>(builtin.pKeys[e0]),
                                      static_cast<uint16_t>(builtin.pKeys[e1])};
            if (builtin.pKeyNodes[e0] != builtin.pKeyNodes[e1]) continue;
            for (const uint32_t setting : {4u, 5u, 8u, 9u, 28u, 81u}) {
                ItemRecord record{values, {}, {}, e0 == e1 ? 5u : 0xFFFFFFFFu};
                const ItemVisitor visit{&record, RecordedValue, RecordItem};
                QDB_RESULT r = QDB_OK;
                ASSERT_FALSE(LookupItemKeys(copy, keys, 2, pScratch, setting, count, visit, &r));
                if (!LookupItemKeys(builtin, keys, 2, pScratch, setting, count, visit, &r))
                    continue;
                ++walked;
                const uint32_t taken = record.stopAt < count ? record.stopAt + 1 : count;
                EXPECT_EQ(r, taken < count ? QDB_ERROR : QDB_OK);
                ASSERT_EQ(record.results.size(), size_t{taken} * 2);
                for (uint32_t i = 0; i < taken; ++i) {
                    ScratchSettings(pScratch)[setting] = values[i];
                    for (int k = 0; k < 2; ++k) {
                        DB_NODE leaf{};
                        const QDB_RESULT expected = LookupKey(builtin, keys[k], pScratch, &leaf);
                        ASSERT_EQ(record.results[2 * i + k], expected)
                            << keys[k] << " setting " << setting << " item " << i;
                        if (expected == QDB_OK) {
                            EXPECT_EQ(std::memcmp(&record.leaves[2 * i + k], &leaf, sizeof leaf), 0)
                                << keys[k] << " setting " << setting << " item " << i;
                        }
                    }
                }
                ScratchSettings(pScratch)[setting] = SettingAt(*base.ctx(), setting);
            }
        }
    EXPECT_GT(walked, 0);
}

} // namespace
