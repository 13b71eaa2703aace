// image_builder.h - crafted images for engine tests. Fill the vectors, then
// call Image(); the DB_IMAGE points into the vectors, so keep the builder
// alive and unchanged while the image is used. An empty vector gives an
// absent member (null pointer, count 0).
#ifndef QDB_TESTS_IMAGE_BUILDER_H
#define QDB_TESTS_IMAGE_BUILDER_H

#include "engine/db_image.h"

#include <string>
#include <type_traits>
#include <vector>

namespace qdb::test {

struct ImageBuilder {
    // One vector a table of the directory, named as it names them; the
    // string pool as a string.
    template <typename T>
    using Table = std::conditional_t<std::is_same_v<T, char>, std::string, std::vector<T>>;
#define QDB_TEST_TABLE(Type, pointer, count, name, label, pool) Table<Type> name;
    QDB_IMAGE_DIRECTORY(QDB_TEST_TABLE, QDB_SKIP_COUNT)
#undef QDB_TEST_TABLE

    // Appends a node and returns its index.
    uint32_t Add(DB_NODE n) {
        nodes.push_back(n);
        return static_cast<uint32_t>(nodes.size() - 1);
    }
    void Key(uint16_t key, uint32_t node) {
        keys.push_back(static_cast<int16_t>(key));
        keyNodes.push_back(node);
    }
    // Appends bytes to the byte pool and returns their offset.
    uint32_t Bytes(const std::vector<uint8_t> &b) {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), b.begin(), b.end());
        return at;
    }
    // Appends a text and its NUL to the byte pool (a wide-text leaf's value).
    uint32_t Text(const std::string &s) {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
    // Appends a string-case text to the string pool and returns its offset.
    uint32_t String(const std::string &s) {
        auto at = static_cast<uint32_t>(strings.size());
        strings += s;
        return at;
    }

    // A group's count is the size of its first table.
    DB_IMAGE Image() const {
        DB_IMAGE im{};
        bool counted[kImageCountCount] = {};
        ForEachOwnedTable(*this, [&](const auto &v, auto table) {
            im.*table.pointer = v.empty() ? nullptr : v.data();
            for (size_t c = 0; c < kImageCountCount; ++c) {
                if (kImageCounts[c].count != table.count || counted[c]) continue;
                im.*table.count = static_cast<uint32_t>(v.size());
                counted[c] = true;
            }
        });
        return im;
    }
};

} // namespace qdb::test

#endif // QDB_TESTS_IMAGE_BUILDER_H
