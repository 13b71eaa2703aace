// Broken sources and damaged image files are refused with a message, never
// a crash (the sanitizer builds run these too).
#ifdef QDB_HAVE_COMPILER

#include "compiler_sources.h"
#include "qdbc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Counting starts at 1, so the position after a final newline is a line of its own: "a\n" has 2
// lines. An error at the end of the input may name that line.
int LineCount(const std::string &s) {
    int lines = 1;
    for (char c : s)
        lines += c == '\n';
    return lines;
}

// Compiles; on success the dump must reproduce the image.
void CompileAndCheck(const std::string &source) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::CompileText(source, image, errors, "m.qdb")) {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].file, "m.qdb");
        EXPECT_GE(errors[0].line, 0);
        EXPECT_LE(errors[0].line, LineCount(source));
        return;
    }
    std::string text;
    bool exact = false;
    // A mutated source may still be valid. It is then not enough that it compiles, as its image
    // must also be one the dump can reproduce.
    ASSERT_TRUE(qdbc::DumpImage(image.image, text, exact, errors)) << source;
    EXPECT_TRUE(exact) << source;
}

TEST(CompilerRobustness, EveryPrefixOfASourceIsCompiledOrRefused) {
    const std::string source = qdb::test::kEveryConstruct;
    // Both ends are included: length 0 is the empty source, and the full length is the complete
    // one.
    for (size_t n = 0; n <= source.size(); ++n) {
        SCOPED_TRACE(n);
        CompileAndCheck(source.substr(0, n));
        // A fatal assertion inside the helper ends only the helper, so the loop has to ask for it
        // and stop; otherwise one fault would be reported for every later prefix.
        if (HasFatalFailure()) return;
    }
}

TEST(CompilerRobustness, MutatedSourcesAreCompiledOrRefused) {
    const std::string source = qdb::test::kEveryConstruct;
    // The characters are mostly the punctuation of the language, with quotes, the comment sign,
    // the backslash and a newline, since these change how everything after them is read.
    static constexpr char kAlphabet[] = "{}[]()@,:=&.-\"'x#019aFz \n\\";
    // The seed is fixed and the numbers are reduced with % rather than a standard distribution,
    // whose results differ between libraries, so each run makes the same sources.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 2000; ++round) {
        std::string s = source;
        int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % s.size();
            // The size of the array counts its terminating NUL, which must not be picked.
            char c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
            // An edit replaces, inserts or erases one character. At most three are erased per
            // round, so the text never becomes empty and the remainder by its size stays defined.
            switch (rng() % 3) {
            case 0: s[at] = c; break;
            case 1: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            default: s.erase(at, 1); break;
            }
        }
        SCOPED_TRACE(s);
        CompileAndCheck(s);
        if (HasFatalFailure()) return;
    }
}

// Braces and raster commands nest in the text itself. The chains of subtrees and lets are flat
// text in which each statement refers to the next one, so their depth shows only when the
// references are followed and needs a limit there too.
TEST(CompilerRobustness, DeepNestingIsRefused) {
    struct Deep {
        const char *what;
        std::string source;
    };
    std::string chain;
    for (int i = 0; i < 3000; ++i)
        chain += "node n" + std::to_string(i) + " = { @n" + std::to_string(i + 1) + " }\n";
    // The chain ends in a valid leaf and a key that uses it, which leaves its depth as the only
    // fault. The lets end the same way.
    chain += "node n3000 = int8 0x0003 [1]\nkey 0x0003 = @n0\n";
    std::string lets;
    for (int i = 0; i < 3000; ++i)
        lets += "let l" + std::to_string(i) + " = [ l" + std::to_string(i + 1) + " ]\n";
    lets += "let l3000 = [ 1 ]\nkey 0x0003 = bytes [ l0 ]\n";
    std::string escs;
    for (int i = 0; i < 20000; ++i)
        escs += "esc('a', ";
    const Deep kDeep[] = {
        {"braces", "key 0x0003 = " + std::string(100000, '{')},
        {"raster commands", "key 0x0003 = bytes [ " + escs + " ]"},
        {"named subtrees", chain},
        {"lets", lets},
    };
    for (const Deep &d : kDeep) {
        SCOPED_TRACE(d.what);
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(qdbc::CompileText(d.source, image, errors));
        ASSERT_FALSE(errors.empty());
        // The braces and the raster commands are never closed either, but the depth has to be the
        // first error, which shows that reading stopped at the limit and not at the end of the
        // text.
        EXPECT_NE(errors[0].message.find("too deeply"), std::string::npos) << errors[0].message;
    }
}

TEST(CompilerRobustness, DamagedImageFilesAreRefusedOrHandled) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileText(qdb::test::kEveryConstruct, image, errors));
    const std::string data = qdbc::SerializeImage(image.image);

    // The bound is exclusive because the full data is valid. Every shorter piece, the empty one
    // included, must be refused with a message.
    for (size_t n = 0; n < data.size(); ++n) {
        qdbc::CompiledImage read;
        std::string error;
        EXPECT_FALSE(qdbc::DeserializeImage(std::string_view(data).substr(0, n), read, error)) << n;
        EXPECT_FALSE(error.empty());
    }

    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string d = data;
        int flips = 1 + static_cast<int>(rng() % 4);
        // The first 8 bytes are left alone, so the damage falls in what follows them. A random
        // byte can equal the one it replaces, and thus a round may leave the data unchanged.
        for (int f = 0; f < flips; ++f)
            d[8 + rng() % (d.size() - 8)] = static_cast<char>(rng());
        qdbc::CompiledImage read;
        std::string error;
        // Being refused and being accepted are both allowed, since a changed value can still form
        // a readable image.
        if (!qdbc::DeserializeImage(d, read, error)) continue;
        // Whatever the damage, checking, counting and dumping stay in bounds.
        (void)qdbc::CheckImage(read.image);
        (void)qdbc::ComputeStats(read.image);
        std::string text;
        bool exact = false;
        std::vector<qdbc::Diagnostic> dumpErrors;
        // The dump may fail on a damaged image, but then it has to say why, and a success must
        // produce text.
        if (qdbc::DumpImage(read.image, text, exact, dumpErrors)) {
            EXPECT_FALSE(text.empty());
        } else {
            EXPECT_FALSE(dumpErrors.empty());
        }
    }
}

} // namespace

#endif // QDB_HAVE_COMPILER
