// The image verifier through its report hook: each crafted image breaks one
// rule, and the verifier names that fault first, at the node that breaks
// it; the worst walk it reports counts what a walk can visit.
#include "engine/image_verifier.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qdb;

struct Finding {
    ImageFault fault;
    uint32_t node;
};

std::vector<Finding> Verify(const DB_IMAGE &image, ImageVerdict *pVerdict = nullptr) {
    std::vector<Finding> findings;
    std::vector<VerifyNode> nodes(image.pNodes != nullptr ? image.cNodes : 0);
    const ImageVerdict verdict = VerifyImage(image, nodes.data(), [&](const ImageFinding &f) {
        findings.push_back({f.fault, f.node});
        return true;
    });
    EXPECT_EQ(verdict.fOk, findings.empty());
    EXPECT_EQ(verdict.cFaults, findings.size());
    if (pVerdict != nullptr) *pVerdict = verdict;
    return findings;
}

// One key 0x1001 at node 0; `nodes` follow.
DB_IMAGE ImageOf(test::ImageBuilder &b, std::vector<DB_NODE> nodes) {
    for (const DB_NODE &n : nodes)
        b.Add(n);
    b.Key(0x1001, 0);
    b.bytes = {1, 2};
    b.ints = {1, 5};
    b.strings = "AB";
    return b.Image();
}

TEST(ImageVerifier, NamesEachFaultAtItsNode) {
    const DB_NODE leaf = MakeNode(LEAF_INT8, 0, 0x1001, 1);
    struct Case {
        const char *what;
        std::vector<DB_NODE> nodes;
        ImageFault fault;
        uint32_t node;
    };
    const Case kCases[] = {
        {"a cycle",
         {MakeNode(NODE_SEQUENCE, 1, 0, 1), MakeNode(NODE_SEQUENCE, 0, 0, 1)},
         ImageFault::Cycle,
         0},
        {"children past the table",
         {MakeNode(NODE_SEQUENCE, 0, 0, 3)},
         ImageFault::ChildrenPastTable,
         0},
        {"a case as a child",
         {MakeNode(NODE_SEQUENCE, 1, 0, 1), MakeNodeData(NODE_CASE_EQUAL, 2, 1), leaf},
         ImageFault::CaseAsNode,
         1},
        {"a string case in a value switch",
         {MakeNode(NODE_SWITCH_SETTING, 1, 0, 1), MakeNodeData(NODE_CASE_STRING, 2, 3), leaf,
          MakeNode(LEAF_BYTES, 0, 0, 2)},
         ImageFault::NotValueCase,
         1},
        {"a range past the int pool",
         {MakeNode(NODE_SWITCH_SETTING, 1, 0, 1), MakeNodeData(NODE_CASE_RANGE, 2, 1), leaf},
         ImageFault::RangePastInts,
         1},
        {"a when outside a condition",
         {MakeNode(NODE_SEQUENCE, 1, 0, 1), MakeNode(NODE_WHEN, 2, 1, 1), leaf},
         ImageFault::WhenOutsideIf,
         1},
        {"repeated when values",
         {MakeNode(NODE_IF_SETTING, 1, 0, 2), MakeNode(NODE_WHEN, 3, 7, 1),
          MakeNode(NODE_WHEN, 3, 7, 1), leaf},
         ImageFault::RepeatedWhen,
         0},
        {"a masked switch without its mask",
         {MakeNode(NODE_SWITCH_MASKED, 1, 0, 1), leaf},
         ImageFault::NotAMask,
         1},
        {"a leaf past its pool", {MakeNode(LEAF_INT8, 1, 0x1001, 2)}, ImageFault::LeafPastPool, 0},
        {"a descriptor past the string pool",
         {MakeNode(NODE_SWITCH_STRING, 1, 0, 1), MakeNodeData(NODE_CASE_STRING, 2, 3), leaf,
          MakeNode(LEAF_BYTES, 1, 0, 2)},
         ImageFault::DescriptorPastPool,
         3},
        {"an unknown generator",
         {MakeNode(LEAF_GENERATED, 0, 0x1001, 9)},
         ImageFault::UnknownGenerator,
         0},
        {"a node no walk reaches", {leaf, leaf}, ImageFault::Unreachable, 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        test::ImageBuilder b;
        const std::vector<Finding> findings = Verify(ImageOf(b, c.nodes));
        // First the fault itself; what it leaves unreached may follow.
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings[0].fault, c.fault);
        EXPECT_EQ(findings[0].node, c.node);
    }
}

// A key table entry must lie in a family's range: the first number of each
// range (0x1000 ... 0x6000) and numbers past the last family are in none.
TEST(ImageVerifier, RefusesKeysOfNoFamily) {
    for (const uint16_t key : {0x0000, 0x1000, 0x2000, 0x3000, 0x4000, 0x6000, 0x7000}) {
        SCOPED_TRACE(key);
        test::ImageBuilder b;
        b.Add(MakeNode(LEAF_INT8, 0, key, 1));
        b.Key(key, 0);
        b.bytes = {1, 2};
        b.ints = {1, 5};
        b.strings = "AB";
        const std::vector<Finding> findings = Verify(b.Image());
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings[0].fault, ImageFault::KeyOutOfRange);
    }
    test::ImageBuilder b;
    b.Add(MakeNode(LEAF_INT8, 0, 0x5000, 1));
    b.Key(0x5000, 0);
    b.bytes = {1, 2};
    b.ints = {1, 5};
    b.strings = "AB";
    EXPECT_TRUE(Verify(b.Image()).empty()); // the internal range starts at 0x5000
}

// The worst walk counts every path through a shared subtree, takes one
// case of a switch and one when branch of a condition, and the path the
// longest chain of evaluated nodes.
TEST(ImageVerifier, CountsTheWorstWalkOverSharedSubtrees) {
    test::ImageBuilder b;
    const DB_IMAGE image =
        ImageOf(b, {
                       MakeNode(NODE_SEQUENCE, 1, 0, 3),       // 0: the switch twice, the condition
                       MakeNode(NODE_SWITCH_SETTING, 4, 0, 2), // 1
                       MakeNode(NODE_SWITCH_SETTING, 4, 0, 2), // 2: a copy, sharing the cases
                       MakeNode(NODE_IF_SETTING, 6, 0, 2),     // 3
                       MakeNodeData(NODE_CASE_EQUAL, 8, 1),    // 4: -> the three leaves
                       MakeNodeData(NODE_CASE_DEFAULT, 11, 0), // 5: -> one leaf
                       MakeNode(NODE_WHEN, 8, 1, 1),           // 6: -> the three leaves
                       MakeNode(NODE_WHEN, 11, 2, 1),          // 7: one leaf
                       MakeNode(NODE_SEQUENCE, 9, 0, 3),       // 8
                       MakeNode(LEAF_INT8, 0, 0x1001, 1),      // 9
                       MakeNode(LEAF_INT8, 0, 0x1002, 1),      // 10
                       MakeNode(LEAF_INT8, 0, 0x1003, 1),      // 11
                   });
    ImageVerdict verdict{};
    EXPECT_TRUE(Verify(image, &verdict).empty());
    // 8 is 4 visits; each switch 1 + 4; the condition 1 + its when (1 + 4).
    EXPECT_EQ(verdict.worstWalk, 1 + 5 + 5 + 6u);
    EXPECT_EQ(verdict.longestPath, 5u); // 0, 3, 6, 8 and a leaf
}

} // namespace
