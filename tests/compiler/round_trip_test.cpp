// The dump writes sources that compile back to the same image, and the
// built-in image is what the compiler makes of the data directory.
#ifdef QDB_HAVE_COMPILER

#include "compiler_sources.h"
#include "qdbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DataFiles() {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(QDB_DATA_DIR)) {
        if (entry.path().extension() == ".qdb") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Errors(const std::vector<qdbc::Diagnostic> &errors) {
    std::string s;
    for (const qdbc::Diagnostic &d : errors)
        s += qdbc::FormatDiagnostic(d) + "\n";
    return s;
}

// Dump, compile the dump, compare; the second dump equals the first.
void ExpectRoundTrip(const DB_IMAGE &image) {
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::DumpImage(image, text, exact, errors)) << Errors(errors);
    qdbc::CompiledImage again;
    ASSERT_TRUE(qdbc::CompileText(text, again, errors, "dump.qdb")) << Errors(errors) << text;
    EXPECT_TRUE(qdbc::ImagesEqual(image, again.image)) << text;
    EXPECT_TRUE(exact);
    std::string second;
    ASSERT_TRUE(qdbc::DumpImage(again.image, second, exact, errors)) << Errors(errors);
    EXPECT_EQ(text, second);
}

TEST(CompilerRoundTrip, DataDirectoryDumpsToTheSameImage) {
    std::vector<std::string> files = DataFiles();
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
    EXPECT_TRUE(qdbc::ImagesEqual(image.image, qdb::BuiltinImage()));
}

TEST(CompilerRoundTrip, EveryConstructDumpsToTheSameImage) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileText(qdb::test::kEveryConstruct, image, errors)) << Errors(errors);
    ExpectRoundTrip(image.image);
}

TEST(CompilerRoundTrip, BinaryImageFileKeepsEveryTable) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileText(qdb::test::kEveryConstruct, image, errors)) << Errors(errors);
    std::string path = testing::TempDir() + "/qdbc_round_trip.qdbimg";
    ASSERT_TRUE(qdbc::WriteImageFile(path, image.image, errors)) << Errors(errors);
    qdbc::CompiledImage read;
    ASSERT_TRUE(qdbc::ReadImageFile(path, read, errors)) << Errors(errors);
    std::filesystem::remove(path);
    EXPECT_TRUE(qdbc::ImagesEqual(image.image, read.image));
    EXPECT_EQ(read.image.cModeRecordsA, 2u);
    EXPECT_EQ(read.image.cSeqNodes, 6u);
}

} // namespace

#endif // QDB_HAVE_COMPILER
