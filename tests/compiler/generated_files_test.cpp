// The committed files made from the schema (the public qdbapi_keys.h, the key
// reference and the library's private header of internal keys) are what the
// compiler makes from the sources today.
#ifdef QDB_HAVE_COMPILER

#include "qdbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lists the full paths of the .qdb files directly in the data folder, without descending into
// subfolders. A directory iterator gives entries in no specified order, so the sort is what hands
// CompileFiles the same sequence on every machine.
std::vector<std::string> DataFiles() {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(QDB_DATA_DIR)) {
        if (e.path().extension() == ".qdb") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Returns the whole file as one string. The open is not checked: a file that is missing yields an
// empty string, so it shows up in the comparisons below as a mismatch and not as a read error.
std::string ReadFile(const std::string &path) {
    // Binary mode keeps line endings as they are on disk, so the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GeneratedFiles, HeaderAndKeyReferenceAreCurrent) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileFiles(DataFiles(), image, errors));
    // The generated files are looked up from the parent of the data folder, with the internal
    // header one level down in drv.
    const std::string dir = std::string(QDB_DATA_DIR) + "/..";
    EXPECT_EQ(ReadFile(dir + "/qdbapi_keys.h"), qdbc::SchemaToHeader(image.schema))
        << "qdbapi_keys.h is stale: cmake --build BUILD --target qdb_update_generated";
    EXPECT_EQ(ReadFile(dir + "/qdbapi_keys.hpp"), qdbc::SchemaToCppKeys(image.schema))
        << "qdbapi_keys.hpp is stale: cmake --build BUILD --target qdb_update_generated";
    EXPECT_EQ(ReadFile(dir + "/KEYS.md"), qdbc::SchemaToReference(image.schema))
        << "KEYS.md is stale: cmake --build BUILD --target qdb_update_generated";
    EXPECT_EQ(ReadFile(dir + "/drv/internal_keys.h"), qdbc::SchemaToInternalHeader(image.schema))
        << "drv/internal_keys.h is stale: cmake --build BUILD --target qdb_update_generated";
}

// Every key of the image is declared, and so described.
TEST(GeneratedFiles, SchemaNamesEveryKey) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileFiles(DataFiles(), image, errors));
    const qdbc::Schema &schema = image.schema;
    // This direction only proves that keys in the image are declared. A declared key that no
    // source enters would still pass the loop.
    for (uint32_t i = 0; i < image.image.cKeys; ++i) {
        const auto key = static_cast<uint16_t>(image.image.pKeys[i]);
        EXPECT_TRUE(std::any_of(schema.keys.begin(), schema.keys.end(),
                                [&](const qdbc::KeyDecl &d) { return d.key == key; }))
            << key;
    }
    // Compares counts only: one note for each declared key, whatever the note says.
    EXPECT_EQ(image.notes.size(), schema.keys.size());
}

} // namespace

#endif // QDB_HAVE_COMPILER
