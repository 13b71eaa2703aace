// Every table of the directory goes through the loops over it: copied,
// compared, written to an image file and read back, and counted.
#ifdef QDB_HAVE_COMPILER

#include "image_builder.h"
#include "qdbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One element in every table, each a different non-zero value.
qdb::test::ImageBuilder EveryTableFilled() {
    qdb::test::ImageBuilder b;
    uint8_t seed = 1;
    qdb::ForEachOwnedTable(b, [&](auto &v, auto) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        T element{};
        std::memset(&element, seed++, sizeof element);
        v.push_back(element);
    });
    return b;
}

TEST(ImageDirectory, EveryTableIsCopiedComparedAndStored) {
    const qdb::test::ImageBuilder b = EveryTableFilled();
    const DB_IMAGE image = b.Image();

    qdbc::CompiledImage copy;
    qdbc::CopyImage(image, copy);
    EXPECT_TRUE(qdbc::ImagesEqual(image, copy.image));

    qdbc::CompiledImage read;
    std::string error;
    ASSERT_TRUE(qdbc::DeserializeImage(qdbc::SerializeImage(image), read, error)) << error;
    EXPECT_TRUE(qdbc::ImagesEqual(image, read.image));

    const qdbc::ImageStats stats = qdbc::ComputeStats(image);
    for (size_t c = 0; c < qdb::kImageCountCount; ++c)
        EXPECT_EQ(stats.counts[c], 1u) << qdb::kImageCounts[c].pszLabel;

    // A change in any one table is seen, and survives the image file.
    qdb::ForEachImageTable([&](auto table) {
        SCOPED_TRACE(table.pszName);
        qdbc::CompiledImage changed;
        qdbc::CopyImage(image, changed);
        qdb::ForEachOwnedTable(changed.tables, [&](auto &v, auto other) {
            if (std::strcmp(other.pszName, table.pszName) == 0)
                reinterpret_cast<unsigned char *>(v.data())[0] ^= 0x80;
        });
        EXPECT_FALSE(qdbc::ImagesEqual(image, changed.image));
        qdbc::CompiledImage back;
        ASSERT_TRUE(qdbc::DeserializeImage(qdbc::SerializeImage(changed.image), back, error));
        EXPECT_TRUE(qdbc::ImagesEqual(changed.image, back.image));
    });
}

TEST(ImageDirectory, ParallelTablesOfDifferentLengthsAreRefused) {
    qdb::test::ImageBuilder b = EveryTableFilled();
    const DB_IMAGE image = b.Image();
    std::string data = qdbc::SerializeImage(image);
    // Build the same file with one more key node than keys: the key-node
    // table's count (after the 8 magic bytes, one node, and the one key).
    const size_t keyNodesCount = 8 + (4 + 8) + (4 + 2);
    data[keyNodesCount] = 2;
    data.insert(keyNodesCount + 4 + 4, std::string(4, '\0'));
    qdbc::CompiledImage read;
    std::string error;
    EXPECT_FALSE(qdbc::DeserializeImage(data, read, error));
    EXPECT_NE(error.find("parallel tables"), std::string::npos) << error;
}

} // namespace

#endif // QDB_HAVE_COMPILER
