// One rule for what follows a node, shared by the walk, the image checker,
// the statistics and the dump: a case kind reached as a node is walked as
// the evaluator walks it (the equal and default cases as a run of children,
// arg first, lo count), the checker reports it yet checks what the walk
// reads, and the dump, having no source form for it, refuses it.
#ifdef QDB_HAVE_COMPILER

#include "engine/engine.h"
#include "engine/node_successors.h"
#include "image_builder.h"
#include "qdbc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qdb;

bool HasFinding(const std::vector<qdbc::Diagnostic> &findings, const std::string &text) {
    for (const qdbc::Diagnostic &d : findings) {
        if (d.message.find(text) != std::string::npos) return true;
    }
    return false;
}

// Key 0x0002's root is an equal case (target 1, compared value 2): as a
// node it leads to nodes 1 and 2, the second of which answers the key.
test::ImageBuilder CaseAsRoot(uint32_t compared) {
    test::ImageBuilder b;
    b.bytes = {7, 9};
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 1, compared));
    b.Add(MakeNode(LEAF_UINT8, 0, 0x0001, 1));
    b.Add(MakeNode(LEAF_UINT8, 1, 0x0002, 1));
    b.Key(0x0002, 0);
    return b;
}

TEST(Successors, CaseKindReachedAsNodeFollowsTheEvaluatorsRule) {
    const test::ImageBuilder b = CaseAsRoot(2);
    const DB_IMAGE image = b.Image();

    const SuccessorRun run = NodeSuccessors(image, image.pNodes[0]);
    EXPECT_EQ(run.shape, Successors::Children);
    EXPECT_EQ(run.first, 1u);
    EXPECT_EQ(run.count, 2u);

    QDB_CONTEXT ctx{};
    DB_NODE leaf{};
    ASSERT_EQ(LookupKey(image, 0x0002, &ctx, &leaf), QDB_OK);
    EXPECT_EQ(NodeArg(leaf), 1u);

    // Reported, but its children count as reached and the walk's depth
    // counts them.
    const std::vector<qdbc::Diagnostic> findings = qdbc::CheckImage(image);
    EXPECT_TRUE(HasFinding(findings, "case kind outside a case position"));
    EXPECT_FALSE(HasFinding(findings, "not reachable"));
    EXPECT_EQ(qdbc::ComputeStats(image).longestPath, 2u);

    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_FALSE(qdbc::DumpImage(image, text, exact, errors));
    EXPECT_TRUE(HasFinding(errors, "NODE_CASE_EQUAL cannot stand as a node"));
}

TEST(Successors, RunsPastTheTableAreFoundWhereTheWalkWouldRead) {
    // Compared value 5: the run 1..5 leaves the three-node table; the walk
    // answers from node 2 before it gets there, the checker finds the run.
    const test::ImageBuilder b = CaseAsRoot(5);
    const DB_IMAGE image = b.Image();
    QDB_CONTEXT ctx{};
    DB_NODE leaf{};
    EXPECT_EQ(LookupKey(image, 0x0002, &ctx, &leaf), QDB_OK);
    EXPECT_EQ(LookupKey(image, 0x0003, &ctx, &leaf), QDB_NO_KEY);
    EXPECT_TRUE(HasFinding(qdbc::CheckImage(image), "children run past the node table"));
    EXPECT_EQ(qdbc::ComputeStats(image).longestPath, 1u);
}

TEST(Successors, MaskedSwitchWithoutItsMaskHasNoRun) {
    test::ImageBuilder b;
    b.Add(MakeNode(NODE_SWITCH_MASKED, 1, 4, 1));
    b.Add(MakeNode(LEAF_UINT8, 0, 0x0001, 1)); // not a NODE_MASK
    b.bytes = {1};
    b.Key(0x0001, 0);
    const DB_IMAGE image = b.Image();
    EXPECT_FALSE(NodeSuccessors(image, image.pNodes[0]).fValid);

    int32_t values[5] = {};
    QDB_CONTEXT ctx{};
    ctx.cValues = 5;
    ctx.pValues = values;
    DB_NODE leaf{};
    EXPECT_EQ(LookupKey(image, 0x0001, &ctx, &leaf), QDB_ERROR);
    EXPECT_TRUE(HasFinding(qdbc::CheckImage(image), "must point at a NODE_MASK"));
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_FALSE(qdbc::DumpImage(image, text, exact, errors));
    EXPECT_TRUE(HasFinding(errors, "without its NODE_MASK"));
}

} // namespace

#endif // QDB_HAVE_COMPILER
