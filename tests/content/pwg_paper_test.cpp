// Every fixed paper of the database is named by the PWG 5101.1 media name
// of its size, as the printing system's PWG table knows it.
#ifdef QDB_HAVE_COMPILER

#include "engine_answer.h"
#include "qdbapi_keys.h"
#include "qdbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef QDB_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace qdb::test {
namespace {

constexpr uint16_t kEveryPaperKey = 0x1011; // every paper code of the paper tree
constexpr uint16_t kPaperSizeKey = 0x1003;  // width, length in 1/100 mm
constexpr uint32_t kPaperCodeSetting = 28;

std::vector<qdbc::PaperDecl> DeclaredPapers() {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(QDB_DATA_DIR)) {
        if (e.path().extension() == ".qdb") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_TRUE(qdbc::CompileFiles(files, image, errors));
    return image.schema.papers;
}

// The size the database gives a paper code; empty for a paper without a
// fixed size (the user-defined one).
std::vector<int32_t> PaperSize(int32_t code) {
    Ctx c(QDB_DRV_SETTING_COUNT);
    c.Set(kPaperCodeSetting, code);
    const EngineAnswer a = AskKey(kPaperSizeKey, c.ctx());
    return a.result == QDB_OK ? a.Ints() : std::vector<int32_t>{};
}

TEST(PwgPaperNames, EveryFixedPaperHasOneName) {
    Ctx none(QDB_DRV_SETTING_COUNT);
    const EngineAnswer list = AskKey(kEveryPaperKey, none.ctx());
    ASSERT_EQ(list.result, QDB_OK);
    const std::vector<qdbc::PaperDecl> papers = DeclaredPapers();
    size_t fixed = 0;
    for (const int32_t code : list.Ints()) {
        const bool named = std::any_of(papers.begin(), papers.end(),
                                       [&](const qdbc::PaperDecl &p) { return p.code == code; });
        if (PaperSize(code).empty()) {
            EXPECT_FALSE(named) << "paper " << code << " has no fixed size to name";
            continue;
        }
        ++fixed;
        EXPECT_TRUE(named) << "paper " << code << " has no PWG name";
    }
    EXPECT_EQ(papers.size(), fixed);
}

TEST(PwgPaperNames, SizesMatchThePwgTable) {
#ifndef QDB_HAVE_CUPS
    GTEST_SKIP() << "built without libcups: the PWG table is not at hand";
#else
    for (const qdbc::PaperDecl &p : DeclaredPapers()) {
        SCOPED_TRACE(p.pwg);
        const std::vector<int32_t> size = PaperSize(p.code);
        ASSERT_EQ(size.size(), 2u);
        // The name says the size the database stores (PWG sizes are in 1/100 mm too).
        const pwg_media_t *byName = pwgMediaForPWG(p.pwg.c_str());
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName->width, size[0]);
        EXPECT_EQ(byName->length, size[1]);
        // The size finds the same standard name; a custom name is used only
        // where PWG names none.
        const pwg_media_t *bySize = pwgMediaForSize(size[0], size[1]);
        ASSERT_NE(bySize, nullptr);
        if (p.pwg.rfind("custom_", 0) == 0) {
            EXPECT_EQ(std::string(bySize->pwg).rfind("custom_", 0), 0u) << bySize->pwg;
        } else {
            EXPECT_EQ(std::string(bySize->pwg), p.pwg);
        }
    }
#endif
}

} // namespace
} // namespace qdb::test

#endif // QDB_HAVE_COMPILER
