// The database compiler on sources and images nested far deeper than any
// database: each stage refuses them with a diagnostic instead of running out
// of stack (found by fuzzing the compiler).
#if QDB_HAVE_COMPILER

#include "qdbc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string &piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Named subtrees (or lets) each referring to the next, n links long.
std::string NodeChain(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "node a" + std::to_string(i) + " = { @a" + std::to_string(i + 1) + " }\n";
    return text + "node a" + std::to_string(n) + " = int8 0x1001 [1]\nkey 0x1001 = @a0\n";
}

std::string LetChain(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "let b" + std::to_string(i) + " = [ b" + std::to_string(i + 1) + " ]\n";
    return text + "let b" + std::to_string(n) + " = [ 1 ]\nkey 0x1001 = bytes [ b0 ]\n";
}

TEST(CompilerDepth, DeepSourcesAreRefusedWithADiagnostic) {
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    };
    const int deep = 20000;
    const Case cases[] = {
        {"nested sequences", "key 0x1001 = " + Repeat("{ ", deep) + "int8 [1]" + Repeat(" }", deep),
         "nested more than 256 levels deep"},
        {"nested switches",
         "key 0x1001 = " + Repeat("switch setting 1 { case 1: ", deep) + "int8 [1]" +
             Repeat(" }", deep),
         "nested more than 256 levels deep"},
        {"nested byte functions",
         "key 0x1001 = bytes [ " + Repeat("esc('a', ", deep) + "1" + Repeat(")", deep) + " ]",
         "nested more than 256 levels deep"},
        {"a chain of named subtrees", NodeChain(deep),
         "nodes nested more than 256 levels deep (through named subtrees)"},
        {"a chain of lets", LetChain(deep),
         "byte values nested more than 256 levels deep (through lets)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        qdbc::CompiledImage out;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(qdbc::CompileText(k.text, out, errors));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front().message, k.message);
    }
}

TEST(CompilerDepth, TreesWithinTheLimitCompile) {
    for (const std::string &text :
         {"key 0x1001 = " + Repeat("{ ", 200) + "int8 [1]" + Repeat(" }", 200), NodeChain(100),
          LetChain(200)}) {
        qdbc::CompiledImage out;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_TRUE(qdbc::CompileText(text, out, errors))
            << (errors.empty() ? "" : qdbc::FormatDiagnostic(errors.front()));
    }
}

// An image file may hold any graph: a chain of 100000 one-child sequences.
TEST(CompilerDepth, DeepImagesAreNotDumped) {
    qdbc::CompiledImage deep;
    const uint32_t n = 100000;
    for (uint32_t i = 0; i < n; ++i)
        deep.tables.nodes.push_back(qdb::MakeNode(qdb::NODE_SEQUENCE, i + 1, 0, 1));
    deep.tables.nodes.push_back(qdb::MakeNode(qdb::LEAF_BYTES, 0, 0x1001, 0));
    deep.tables.keys.push_back(0x1001);
    deep.tables.keyNodes.push_back(0);
    qdbc::BindImage(deep);
    std::string text;
    bool exact = true;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_FALSE(qdbc::DumpImage(deep.image, text, exact, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().message.find("nested more than 256 levels deep"), std::string::npos);
}

} // namespace

#endif // QDB_HAVE_COMPILER
