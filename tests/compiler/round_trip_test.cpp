// The dump writes sources that compile back to the same image, and the
// built-in image is what the compiler makes of the data directory.
#ifdef QDB_HAVE_COMPILER

#include "compiler_sources.h"
#include "engine/engine.h"
#include "qdbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The order of a directory iterator is unspecified, so the paths are sorted to give the compiler
// the same sequence on every system. Files with another extension are ignored.
std::vector<std::string> DataFiles() {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(QDB_DATA_DIR)) {
        if (entry.path().extension() == ".qdb") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Joins the diagnostics one to a line, so that a failed assertion shows all of them and not just
// the first.
std::string Errors(const std::vector<qdbc::Diagnostic> &errors) {
    std::string s;
    for (const qdbc::Diagnostic &d : errors)
        s += qdbc::FormatDiagnostic(d) + "\n";
    return s;
}

// Dump, compile the dump, compare; the second dump equals the first.
void ExpectRoundTrip(const DB_IMAGE &image) {
    // The assertions here are fatal only to this helper. Its callers make it their last step or
    // carry on with checks that do not depend on it.
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::DumpImage(image, text, exact, errors)) << Errors(errors);
    qdbc::CompiledImage again;
    ASSERT_TRUE(qdbc::CompileText(text, again, errors, "dump.qdb")) << Errors(errors) << text;
    // The images are compared as well as the texts, because a dump that lost the same detail each
    // time would still give two equal texts.
    EXPECT_TRUE(qdbc::ImagesEqual(image, again.image)) << text;
    // This has to stand before the second dump, which writes its own result into the same flag.
    EXPECT_TRUE(exact);
    std::string second;
    ASSERT_TRUE(qdbc::DumpImage(again.image, second, exact, errors)) << Errors(errors);
    EXPECT_EQ(text, second);
}

TEST(CompilerRoundTrip, DataDirectoryDumpsToTheSameImage) {
    std::vector<std::string> files = DataFiles();
    // Without this check a wrong or empty directory would not be noticed as such.
    ASSERT_FALSE(files.empty());
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileFiles(files, image, errors)) << Errors(errors);
    EXPECT_TRUE(qdbc::CheckImage(image.image).empty());
    ExpectRoundTrip(image.image);
}

TEST(CompilerRoundTrip, BuiltinImageIsTheCompiledDataDirectory) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileFiles(DataFiles(), image, errors)) << Errors(errors);
    // The image built into the engine is compared with a fresh compile, so a data file changed
    // without renewing the built-in image makes this fail.
    EXPECT_TRUE(qdbc::ImagesEqual(image.image, qdb::BuiltinImage()));
}

TEST(CompilerRoundTrip, EveryConstructDumpsToTheSameImage) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileText(qdb::test::kEveryConstruct, image, errors)) << Errors(errors);
    ExpectRoundTrip(image.image);
}

// UTF-8 texts answer their UTF-16 units (beyond the BMP as surrogate
// pairs), whether written as characters or as escapes, and dump back exactly.
TEST(CompilerRoundTrip, Utf8TextAnswersItsUtf16Units) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    // The four texts mix plain UTF-8 with escapes: Latin characters as typed, the same ones
    // escaped next to a euro sign, one character beyond the BMP typed and one escaped, and control
    // characters with a NUL in the middle.
    ASSERT_TRUE(qdbc::CompileText("key 0x0002 = wtext \"Größe\"\n"
                                  "key 0x0003 = wtext \"Gr\\u{F6}\\u{DF}e \xE2\x82\xAC\"\n"
                                  "key 0x0004 = wtext \"\xF0\x9F\x98\x80 \\u{1F5A8}\"\n"
                                  "key 0x0005 = wtext \"tab\\t\\u{0}\\u{85}\\u{7F}\"\n",
                                  image, errors))
        << Errors(errors);
    struct Case {
        uint16_t key;
        std::u16string units; // with the NUL
        uint8_t kind;
    };
    // The expected kind depends on the largest unit: up to 0xFF the text is the narrow kind, and a
    // single unit above it, such as 0x20AC, makes the whole text the 16-bit kind. U+1F5A8 becomes
    // D83D DDA8. The NUL inside the last text is added as a character, because building a string
    // from a literal would stop there.
    const Case cases[] = {
        {0x0002, u"Gr\u00F6\u00DFe", qdb::LEAF_WIDE_TEXT},
        {0x0003, u"Gr\u00F6\u00DFe \u20AC", qdb::LEAF_WIDE_TEXT16},
        {0x0004, u"\xD83D\xDE00 \xD83D\xDDA8", qdb::LEAF_WIDE_TEXT16},
        {0x0005, std::u16string(u"tab\t") + u'\0' + u"\u0085\u007F", qdb::LEAF_WIDE_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The table lists the texts without their terminator, which the engine's answer includes.
        std::u16string expected = c.units + u'\0';
        // An empty context is enough, as each tree is a single leaf and reads no setting.
        QDB_CONTEXT ctx{};
        DB_NODE leaf{};
        ASSERT_EQ(qdb::LookupKey(image.image, c.key, &ctx, &leaf), QDB_OK);
        EXPECT_EQ(qdb::NodeKindOf(leaf), c.kind);
        // The answer takes two bytes per unit whatever the stored kind: "Größe" has 5 units and a
        // NUL, so 12 bytes are expected.
        std::vector<uint8_t> buf(expected.size() * 2);
        uint32_t needed = 0;
        ASSERT_EQ(qdb::FetchLeafValue(image.image, &ctx, static_cast<uint32_t>(buf.size()),
                                      buf.data(), &needed, leaf),
                  QDB_OK);
        ASSERT_EQ(needed, buf.size());
        std::u16string units;
        // Each unit is put together from its bytes, low byte first.
        for (size_t i = 0; i < buf.size(); i += 2)
            units.push_back(static_cast<char16_t>(buf[i] | (buf[i + 1] << 8)));
        EXPECT_EQ(units, expected);
    }
    ExpectRoundTrip(image.image);
    std::string text;
    bool exact = false;
    ASSERT_TRUE(qdbc::DumpImage(image.image, text, exact, errors));
    EXPECT_NE(text.find("wtext 0x0003 \"Größe €\""), std::string::npos) << text;
    EXPECT_NE(text.find("wtext 0x0004 \"\xF0\x9F\x98\x80 \xF0\x9F\x96\xA8\""), std::string::npos)
        << text;
}

TEST(CompilerRoundTrip, BinaryImageFileKeepsEveryTable) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileText(qdb::test::kEveryConstruct, image, errors)) << Errors(errors);
    std::string path = testing::TempDir() + "/qdbc_round_trip.qdbimg";
    ASSERT_TRUE(qdbc::WriteImageFile(path, image.image, errors)) << Errors(errors);
    qdbc::CompiledImage read;
    ASSERT_TRUE(qdbc::ReadImageFile(path, read, errors)) << Errors(errors);
    // The file goes before the comparison, so the image that was read has to hold its data itself.
    std::filesystem::remove(path);
    EXPECT_TRUE(qdbc::ImagesEqual(image.image, read.image));
    // Equality alone would also hold if a table were empty on both sides. These counts belong to
    // the shared sample source and change when its constructs do.
    EXPECT_EQ(read.image.cModeRecordsA, 2u);
    EXPECT_EQ(read.image.cSeqNodes, 6u);
}

} // namespace

#endif // QDB_HAVE_COMPILER
