// page_format(width, length[, layout]) in the sources: the bytes the
// page-format generator builds for that paper, refused for a size that
// describes no paper, and written back by the dump.
#ifdef QDB_HAVE_COMPILER

#include "engine/engine.h"
#include "qdbc.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdb::test::Ctx;

std::vector<uint8_t> StoredBytes(const std::string &source, std::string &dump) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_TRUE(qdbc::CompileText(source, image, errors)) << errors[0].message;
    if (!errors.empty()) return {};
    bool exact = false;
    EXPECT_TRUE(qdbc::DumpImage(image.image, dump, exact, errors));
    EXPECT_TRUE(exact);
    const DB_NODE leaf = image.image.pNodes[image.image.pKeyNodes[0]];
    const uint8_t *p = image.image.pBytes + qdb::NodeArg(leaf);
    return {p, p + qdb::NodeLo(leaf)};
}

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
    const Case kCases[] = {
        {"page_format(21000, 29700)", 21000, 29700, 0},
        {"page_format(14800, 21000, 5)", 14800, 21000, 5},
        {"page_format(10476, 24130, 5)", 10476, 24130, 5},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.call);
        std::string dump;
        EXPECT_EQ(StoredBytes(std::string("key 0x1001 = bytes [") + c.call + "]\n", dump),
                  Generated(c.width, c.length, c.layout));
        EXPECT_NE(dump.find(c.call), std::string::npos) << dump;
    }
    // Any other byte in the command: written as a raster command, not as
    // page_format.
    std::string dump;
    const std::vector<uint8_t> shifted = StoredBytes("let cmd = [page_format(21000, 29700)]\n"
                                                     "key 0x1001 = bytes [patch(cmd, 12: 7)]\n",
                                                     dump);
    ASSERT_EQ(shifted.size(), 51u);
    EXPECT_EQ(dump.find("page_format"), std::string::npos) << dump;
    EXPECT_NE(dump.find("esc('p'"), std::string::npos) << dump;
}

TEST(PageFormatFunction, SizesThatDescribeNoPaperAreRefused) {
    for (const char *call :
         {"page_format(680, 29700)", "page_format(21000, 800)", "page_format(21000, 2774316, 5)"}) {
        SCOPED_TRACE(call);
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(
            qdbc::CompileText(std::string("key 0x1001 = bytes [") + call + "]\n", image, errors));
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].message.find("describes no paper"), std::string::npos)
            << errors[0].message;
    }
}

} // namespace

#endif // QDB_HAVE_COMPILER
