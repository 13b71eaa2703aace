// qdbq export and the capability part of qdbq diff: a change of the
// schema's facts or names changes the exported description, which the diff
// reports as a difference although no answer differs.
#if defined(QDBQ_EXECUTABLE) && defined(QDBC_EXECUTABLE) && defined(QDB_HAVE_COMPILER)

#include "tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qdb::test {
namespace {

constexpr const char *kQdbq = QDBQ_EXECUTABLE;

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A copy of the shipped sources with one text of the schema replaced.
std::string ChangedSources(const TempDir &dir, const std::string &from, const std::string &to) {
    for (const auto &e : std::filesystem::directory_iterator(QDB_DATA_DIR)) {
        if (e.path().extension() != ".qdb") continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        if (e.path().filename() == "schema.qdb") {
            const size_t at = s.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) s.replace(at, from.size(), to);
        }
        dir.Write(e.path().filename().string(), s);
    }
    return dir.path;
}

TEST(QdbqExport, DiffReportsChangesOfTheExportedDescription) {
    struct Case {
        const char *what, *from, *to;
        std::vector<const char *> lines;
    };
    const Case cases[] = {
        {"a paper's PWG name",
         "\"na_index-4x6_4x6in\"",
         "\"na_4x6_4x6in\"",
         {"media-supported lost na_index-4x6_4x6in\n", "media-supported gained na_4x6_4x6in\n",
          "media-col-database entry na_4x6_4x6in_borderless_stationery added\n"}},
        {"a level's quality",
         "declare fact level 3 \"normal\"",
         "declare fact level 3 \"high\"",
         {"print-quality-default changed for media type 2: 4 -> 5\n",
          "print-quality-supported for media type 263 gained 5\n"}},
        {"a media-type keyword",
         "declare fact media_type 263 \"envelope\"",
         "declare fact media_type 263 \"envelope-plain\"",
         {"media-type-supported lost envelope\n", "media-type-supported gained envelope-plain\n",
          "media-type changed for media type 263: envelope -> envelope-plain\n"}},
        {"the maker",
         "declare fact manufacturer \"QDB Project\"",
         "declare fact manufacturer \"QDB Works\"",
         {"printer-make-and-model changed: QDB Project QDB Printer -> QDB Works QDB Printer\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ToolRun run = RunTool(kQdbq, {"diff", "builtin", ChangedSources(dir, c.from, c.to)});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.out, "no answer differs")) << run.out;
        for (const char *line : c.lines)
            EXPECT_TRUE(Contains(run.out, line)) << line << run.out;
    }
    const ToolRun same = RunTool(kQdbq, {"diff", "builtin", QDB_DATA_DIR});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_FALSE(Contains(same.out, "exported description")) << same.out;
}

TEST(QdbqExport, RefusesWhatItCannotExport) {
    TempDir dir;
    const std::string image = dir.path + "/shipped.qdbimg";
    ASSERT_EQ(RunTool(QDBC_EXECUTABLE, {"--image", image, QDB_DATA_DIR}).status, 0);
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"export", "ipp", image}, "carries no schema facts"},
        {{"export", "pdf"}, "export writes 'ppd' or 'ipp', not 'pdf'"},
        {{"export", "ipp", "builtin", "builtin"}, "export takes one database"},
    };
    for (const auto &c : cases) {
        const ToolRun run = RunTool(kQdbq, c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }
    // The export of the built-in database and of its sources is the same.
    EXPECT_EQ(RunTool(kQdbq, {"export", "ipp"}).out,
              RunTool(kQdbq, {"export", "ipp", QDB_DATA_DIR}).out);
}

} // namespace
} // namespace qdb::test

#endif
