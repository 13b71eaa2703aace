// The database compiler near and beyond its nesting limit and its walk
// budget: whatever it compiles dumps back to source that compiles to the
// same image, and an image nested deeper than any source could be is
// refused by the dump instead of exhausting the stack.
#if QDB_HAVE_COMPILER

#include "qdbc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// n named subtrees, each holding the next inside `wrap`, ending in a leaf.
std::string Chain(int n, const std::function<std::string(const std::string &)> &wrap) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "node a" + std::to_string(i) + " = " + wrap("@a" + std::to_string(i + 1)) + "\n";
    if (text.find("@shared") != std::string::npos) text += "node shared = int8 0x1001 [2]\n";
    return text + "node a" + std::to_string(n) + " = int8 0x1001 [1]\nkey 0x1001 = @a0\n";
}

TEST(CompilerDepth, WhatCompilesNearTheLimitDumpsExactly) {
    const std::function<std::string(const std::string &)> shapes[] = {
        [](const std::string &next) { return "{ " + next + " }"; },
        [](const std::string &next) { return "switch setting 1 { case 1: " + next + " }"; },
        [](const std::string &next) { return "if setting 2 { when 3 { " + next + " } }"; },
        // a subtree shared by every level: the dump writes references to it
        [](const std::string &next) { return "if setting 2 { when 3 { " + next + " } @shared }"; },
    };
    int compiled = 0;
    for (size_t s = 0; s < std::size(shapes); ++s) {
        // Chains of one or two visits per level: the walk budget ends the
        // longer ones before the nesting limit does.
        for (int n = 60; n <= 260; n += 5) {
            SCOPED_TRACE(testing::Message() << "shape " << s << ", " << n << " subtrees");
            const std::string source = Chain(n, shapes[s]);
            qdbc::CompiledImage image;
            std::vector<qdbc::Diagnostic> errors;
            if (!qdbc::CompileText(source, image, errors)) {
                ASSERT_FALSE(errors.empty());
                const std::string &why = errors[0].message;
                EXPECT_TRUE(why.find("too deeply") != std::string::npos ||
                            why.find("more than the budget") != std::string::npos)
                    << qdbc::FormatDiagnostic(errors[0]);
                continue;
            }
            ++compiled;
            std::string text;
            bool exact = false;
            ASSERT_TRUE(qdbc::DumpImage(image.image, text, exact, errors));
            EXPECT_TRUE(exact);
        }
    }
    EXPECT_GT(compiled, 0);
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
    EXPECT_NE(errors.front().message.find("too deeply"), std::string::npos);
}

} // namespace

#endif // QDB_HAVE_COMPILER
