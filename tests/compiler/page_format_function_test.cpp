// page_format(width, length[, layout][, left_margin, bottom_margin]) and
// page_format_borderless(width, length) in the sources: the bytes the
// page-format generator builds for that paper (or for its wider margins, or
// borderless), refused for a size that describes no paper or for margins
// the command cannot carry, and written back by the dump.
#ifdef QDB_HAVE_COMPILER

#include "engine/engine.h"
#include "qdbc.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdb::test::Ctx;

// Every source that goes through here is also dumped, and the dump must be exact, so a test of the
// stored bytes is a test of the dump too. The caller gets the dump text through the second
// parameter. A source that does not compile gives an empty vector.
std::vector<uint8_t> StoredBytes(const std::string &source, std::string &dump) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_TRUE(qdbc::CompileText(source, image, errors)) << errors[0].message;
    if (!errors.empty()) return {};
    bool exact = false;
    EXPECT_TRUE(qdbc::DumpImage(image.image, dump, exact, errors));
    EXPECT_TRUE(exact);
    // The root of the first key is read as a leaf without any lookup. This holds only for sources
    // with a single key whose tree is one plain bytes leaf; a switch at the root would have its
    // argument taken for a byte offset.
    const DB_NODE leaf = image.image.pNodes[image.image.pKeyNodes[0]];
    const uint8_t *p = image.image.pBytes + qdb::NodeArg(leaf);
    // The bytes are copied out because the pool belongs to the local image and goes away with it.
    return {p, p + qdb::NodeLo(leaf)};
}

// The generator takes its input from settings: 29 is the width, 30 the length and 52 the layout.
// The context has 53 entries so that index 52 exists. The buffer is as long as the whole command,
// 51 bytes: 46 bytes of fields, as the literals further down spell them out, and 5 that the
// command puts before them.
std::vector<uint8_t> Generated(int32_t width, int32_t length, int32_t layout) {
    Ctx c(53);
    c.Set(29, width).Set(30, length).Set(52, layout);
    std::vector<uint8_t> buf(51);
    uint32_t cb = 0;
    EXPECT_EQ(
        qdb::GenerateValue(qdb::BuiltinImage(), qdb::GEN_PAGE_FORMAT, c.ctx(), 51, buf.data(), &cb),
        QDB_OK);
    return buf;
}

TEST(PageFormatFunction, StoresWhatTheGeneratorBuildsAndDumpsBack) {
    struct Case {
        const char *call;
        int32_t width, length, layout;
    };
    // The first call leaves the layout out and is compared with layout 0, which fixes the default.
    const Case kCases[] = {
        {"page_format(21000, 29700)", 21000, 29700, 0},
        {"page_format(14800, 21000, 5)", 14800, 21000, 5},
        {"page_format(10476, 24130, 5)", 10476, 24130, 5},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.call);
        std::string dump;
        // The left side comes from the compiler and the right side from the generator of the
        // built-in image, so the two ways to the command cannot drift apart unnoticed.
        EXPECT_EQ(StoredBytes(std::string("key 0x1001 = bytes [") + c.call + "]\n", dump),
                  Generated(c.width, c.length, c.layout));
        EXPECT_NE(dump.find(c.call), std::string::npos) << dump;
    }
    // Any other byte in the command: written as a raster command, not as
    // page_format.
    std::string dump;
    // The patch sets the byte at 12 to 7 in an otherwise valid command. The dump may use the short
    // form only if it gives back exactly the stored bytes, so it has to fall back to the escape
    // form here.
    const std::vector<uint8_t> shifted = StoredBytes("let cmd = [page_format(21000, 29700)]\n"
                                                     "key 0x1001 = bytes [patch(cmd, 12: 7)]\n",
                                                     dump);
    // The unchanged length shows that the patch replaced a byte and did not insert one.
    ASSERT_EQ(shifted.size(), 51u);
    EXPECT_EQ(dump.find("page_format"), std::string::npos) << dump;
    EXPECT_NE(dump.find("esc('p'"), std::string::npos) << dump;
}

// The variants against their fields written out (the printer's table of
// stored commands), and the dump gives each call back.
TEST(PageFormatFunction, VariantsStoreTheirGoldenBytesAndDumpBack) {
    struct Case {
        const char *call;
        const char *literal; // the command's parameters, field by field
    };
    // The last two fields agree with the paper size times 600 / 2540, rounded: 21590 gives 5100,
    // 27940 gives 6600, and 21000 gives 4961. A larger bottom margin lowers the printable length:
    // on Letter paper 6412 becomes 5904 when the margin goes from 500 to 2650. The first field
    // follows the length, from 642 to 591, while the fields that the left margin sets stay as they
    // are.
    const Case kCases[] = {
        {"page_format(21590, 27940, left_margin = 640)", // Letter
         "be16(642), zeros(2), be16(480), be16(7), zeros(4), be16(600), be32(151), be32(70), "
         "be32(4800), be32(6412), zeros(8), be32(5100), be32(6600)"},
        {"page_format(10476, 24130, bottom_margin = 2650)", // Envelope #10
         "be16(501), zeros(2), be16(232), be16(0), zeros(4), be16(600), be32(80), be32(70), "
         "be32(2315), be32(5004), zeros(8), be32(2475), be32(5700)"},
        {"page_format_borderless(21000, 29700)", // A4
         "be16(0), zeros(2), be16(0), be16(0), zeros(4), be16(600), be32(-47), be32(-47), "
         "be32(5079), be32(7182), zeros(8), be32(4961), be32(7016)"},
        // Both margins at once: the shift and offset of the one, the
        // printable length of the other.
        {"page_format(21590, 27940, left_margin = 640, bottom_margin = 2650)",
         "be16(591), zeros(2), be16(480), be16(7), zeros(4), be16(600), be32(151), be32(70), "
         "be32(4800), be32(5904), zeros(8), be32(5100), be32(6600)"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.call);
        std::string dump, unused;
        // Both sides are compiled and read back the same way, so a difference can lie only in the
        // command itself. The dump of the literal form is not looked at.
        EXPECT_EQ(
            StoredBytes(std::string("key 0x1001 = bytes [") + c.call + "]\n", dump),
            StoredBytes(std::string("key 0x1001 = bytes [esc('p', ") + c.literal + ")]\n", unused));
        EXPECT_NE(dump.find(c.call), std::string::npos) << dump;
    }
    // The printer's own margins, named, are the plain command.
    std::string dump;
    // 340 and 500 are the margins used when none are named. The expected dump has its closing
    // bracket right after the length, so margins equal to the defaults must not be written out.
    EXPECT_EQ(StoredBytes("key 0x1001 = bytes [page_format(21000, 29700, left_margin = 340, "
                          "bottom_margin = 500)]\n",
                          dump),
              Generated(21000, 29700, 0));
    EXPECT_NE(dump.find("page_format(21000, 29700)"), std::string::npos) << dump;
}

TEST(PageFormatFunction, RefusedArgumentsAreReportedAtTheirLine) {
    struct Case {
        const char *call;
        const char *message;
    };
    // Several rows sit one step past a limit: 339 and 499 are refused while 340 and 500 compile in
    // the test above. The two "the other of" cases are a repeated name and a positional argument
    // after a named one. The borderless form takes just two arguments, so the parser asks for the
    // bracket where a layout would stand.
    const Case kCases[] = {
        {"page_format(680, 29700)", "describes no paper"},
        {"page_format(21000, 800)", "describes no paper"},
        {"page_format(21000, 2774316, 5)", "describes no paper"},
        {"page_format(21000, 29700, left_margin = 20661)", "describes no paper"},
        {"page_format(21000, 29700, bottom_margin = 29401)", "describes no paper"},
        {"page_format_borderless(680, 29700)", "describes no paper"},
        {"page_format(21000, 29700, 5, bottom_margin = 2650)", "no effect in layout 5"},
        {"page_format(21000, 29700, left_margin = 339)", "left margin 339 out of range"},
        {"page_format(21000, 29700, left_margin = 1000001)", "out of range"},
        {"page_format(21000, 29700, bottom_margin = 499)", "bottom margin 499 out of range"},
        {"page_format(21000, 29700, left_margin = 640, left_margin = 640)", "the other of"},
        {"page_format(21000, 29700, right_margin = 640)", "left_margin or bottom_margin"},
        {"page_format(21000, 29700, left_margin = 640, 5)", "the other of"},
        {"page_format_borderless(21000, 29700, 5)", "')'"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.call);
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(
            qdbc::CompileText(std::string("# paper\nkey 0x1001 = bytes [") + c.call + "]\n", image,
                              errors, "paper.qdb"));
        ASSERT_FALSE(errors.empty());
        // A search for the last match that may begin only at position 0 is a test for a prefix.
        EXPECT_EQ(qdbc::FormatDiagnostic(errors[0]).rfind("paper.qdb:2", 0), 0u)
            << qdbc::FormatDiagnostic(errors[0]);
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos)
            << qdbc::FormatDiagnostic(errors[0]);
    }
}

} // namespace

#endif // QDB_HAVE_COMPILER
