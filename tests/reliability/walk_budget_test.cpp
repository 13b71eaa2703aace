// Bounded work: an image or a source whose walk could visit more nodes
// than the walk budget is refused by the verifier, with the subtree named,
// by the compiler and by both tools (exit 2 for an image file); the checked
// walker, asked on such an image anyway, gives up past the budget. A
// corrupt image file is refused in the same way, never answered.
#if QDB_HAVE_COMPILER

#include "engine/engine.h"
#include "engine/image_verifier.h"
#include "image_builder.h"
#include "qdbc.h"
#include "query_helpers.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sixty named subtrees, each holding the next twice, as a source and as a
// crafted image file; a walk of key 0x1001 under most contexts finds no
// leaf and would visit about 2^60 nodes.
const std::string kFixtures = QDB_FIXTURE_DIR;
const std::string kSource = kFixtures + "/doubling_subtrees.qdb";
const std::string kImageFile = kFixtures + "/doubling_subtrees.qdbimg";

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WalkBudget, CompilerRefusesTheDoublingSourceNamingTheSubtree) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    const std::string paths[] = {kSource};
    EXPECT_FALSE(qdbc::CompileFiles(paths, image, errors));
    ASSERT_FALSE(errors.empty());
    // d60 is a switch with one leaf (2 visits), each dI one more than twice
    // its successor: d54 is the smallest over 172.
    EXPECT_EQ(errors[0].file, kSource);
    EXPECT_NE(errors[0].message.find("subtree @d54"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("may visit 191 nodes, more than the budget of 172"),
              std::string::npos)
        << errors[0].message;
}

TEST(WalkBudget, VerifierRefusesTheCraftedImageAndTheWalkerGivesUp) {
    qdbc::CompiledImage image;
    std::string why;
    ASSERT_TRUE(qdbc::DeserializeImage(ReadAll(kImageFile), image, why)) << why;
    const qdbc::ImageCheck check = qdbc::VerifyImageChecked(image.image);
    EXPECT_FALSE(check.verdict.fOk);
    EXPECT_EQ(check.verdict.worstWalk, 3 * (uint64_t{1} << 60) - 1);
    ASSERT_FALSE(check.findings.empty());
    EXPECT_NE(check.findings[0].message.find("more than the budget"), std::string::npos);
    EXPECT_EQ(check.findings.size(), 2u) << "only the two copies of the smallest subtree";

    // Asked all the same: the checked walker stops at the budget.
    const auto start = std::chrono::steady_clock::now();
    qdb::test::Ctx ctx(4);
    DB_NODE leaf{};
    EXPECT_EQ(qdb::LookupKey(image.image, 0x1001, ctx.ctx(), &leaf), QDB_ERROR);
    ctx.Set(1, 7); // the switch's one case: the first path answers
    EXPECT_EQ(qdb::LookupKey(image.image, 0x1001, ctx.ctx(), &leaf), QDB_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The walker's count and the verifier's bound agree at the edge: a run of
// leaves for other keys costs one visit each, plus the sequence.
TEST(WalkBudget, WalkAtTheBudgetPassesAndOneMoreIsRefused) {
    for (const uint32_t leaves : {uint32_t{qdb::kWalkBudget - 1}, uint32_t{qdb::kWalkBudget}}) {
        SCOPED_TRACE(leaves);
        qdb::test::ImageBuilder b;
        b.Add(qdb::MakeNode(qdb::NODE_SEQUENCE, 1, 0, leaves));
        for (uint32_t i = 0; i < leaves; ++i)
            b.Add(qdb::MakeNode(qdb::LEAF_BYTES, 0, 0x1002, 0));
        b.Key(0x1001, 0);
        b.bytes.push_back(0);
        const DB_IMAGE image = b.Image();
        std::vector<qdb::VerifyNode> nodes(image.cNodes);
        const qdb::ImageVerdict verdict =
            qdb::VerifyImage(image, nodes.data(), [](const qdb::ImageFinding &) { return true; });
        const bool within = leaves + 1 <= qdb::kWalkBudget;
        EXPECT_EQ(verdict.worstWalk, leaves + 1);
        EXPECT_EQ(verdict.fOk, within);
        qdb::test::Ctx ctx(1);
        DB_NODE leaf{};
        EXPECT_EQ(qdb::LookupKey(image, 0x1001, ctx.ctx(), &leaf),
                  within ? QDB_NOT_FOUND : QDB_ERROR);
    }
}

#if defined(QDBQ_EXECUTABLE) && defined(QDBC_EXECUTABLE)

// The built-in image's file with one child index pointed past the table.
std::string CorruptBuiltinImageFile() {
    qdbc::CompiledImage copy;
    qdbc::CopyImage(qdb::BuiltinImage(), copy);
    for (DB_NODE &n : copy.tables.nodes)
        if (qdb::NodeKindOf(n) == qdb::NODE_SEQUENCE) {
            n = qdb::MakeNode(qdb::NODE_SEQUENCE, copy.image.cNodes - 1, 0, 2);
            break;
        }
    qdbc::BindImage(copy);
    return qdbc::SerializeImage(copy.image);
}

TEST(WalkBudget, ToolsRefuseCorruptAndOverBudgetImageFiles) {
    qdb::test::TempDir dir;
    const std::string corrupt = dir.Write("corrupt.qdbimg", CorruptBuiltinImageFile());
    struct Case {
        const char *tool;
        std::vector<std::string> args;
        const char *message;
    };
    const Case kCases[] = {
        {QDBQ_EXECUTABLE, {"drv", "0x1001", "--db", kImageFile}, "more than the budget of 172"},
        {QDBQ_EXECUTABLE, {"drv", "0x1019", "--db", corrupt}, "children run past the node table"},
        {QDBQ_EXECUTABLE, {"diff", "builtin", corrupt}, "corrupt image refused"},
        {QDBQ_EXECUTABLE, {"coverage", kImageFile}, "more than the budget"},
        {QDBC_EXECUTABLE, {"--stats", kImageFile}, "more than the budget"},
        {QDBC_EXECUTABLE, {"--dump", corrupt}, "children run past the node table"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto start = std::chrono::steady_clock::now();
        const qdb::test::ToolRun run = qdb::test::RunTool(c.tool, c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The source is refused by the compiler as sources are (exit 1).
    const qdb::test::ToolRun source =
        qdb::test::RunTool(QDBC_EXECUTABLE, {"--image", dir.path + "/out.qdbimg", kSource});
    EXPECT_EQ(source.status, 1);
    EXPECT_NE(source.err.find("doubling_subtrees.qdb:55:1: error: subtree @d54"), std::string::npos)
        << source.err;
}

#endif

} // namespace

#endif // QDB_HAVE_COMPILER
