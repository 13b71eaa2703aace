// drv_test_support.h - tree-building shorthands and the two-call exchange on
// DrvQuery for the Drv compound-query tests, which run it on crafted images.
#ifndef QDB_TESTS_DRV_TEST_SUPPORT_H
#define QDB_TESTS_DRV_TEST_SUPPORT_H

#include "drv/drv_query.h"
#include "image_builder.h"
#include "query_helpers.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace qdb::test {

// Builds small query trees inside an ImageBuilder and turns DrvQuery's answers into values a test
// can compare. The leaf helpers append values to a pool and return the index of the node that
// describes them; Seq and Switch take such indices, so a tree grows from its leaves up. AskDrv
// runs the size call and the filling call on the finished image, and Rows cuts a list answer into
// records.
inline constexpr uint32_t kUnset = kSizeUnwritten;

// The values go into the same byte pool that BytesLeaf uses; the cast keeps the bits, so -4 is
// stored as 0xFC.
inline uint32_t Int8Leaf(ImageBuilder &b, uint16_t key, const std::vector<int8_t> &values) {
    std::vector<uint8_t> raw;
    for (int8_t v : values)
        raw.push_back(static_cast<uint8_t>(v));
    const uint32_t at = b.Bytes(raw);
    return b.Add(MakeNode(LEAF_INT8, at, key, static_cast<uint32_t>(values.size())));
}

inline uint32_t Int16Leaf(ImageBuilder &b, uint16_t key, const std::vector<int16_t> &values) {
    // An index into shorts, counted in values rather than bytes, and taken before the values are
    // appended.
    const auto at = static_cast<uint32_t>(b.shorts.size());
    for (int16_t v : values)
        b.shorts.push_back(static_cast<uint16_t>(v));
    return b.Add(MakeNode(LEAF_INT16, at, key, static_cast<uint32_t>(values.size())));
}

inline uint32_t Int32Leaf(ImageBuilder &b, uint16_t key, const std::vector<int32_t> &values) {
    const auto at = static_cast<uint32_t>(b.ints.size());
    b.ints.insert(b.ints.end(), values.begin(), values.end());
    return b.Add(MakeNode(LEAF_INT32, at, key, static_cast<uint32_t>(values.size())));
}

// An empty vector gives a node with count 0: a fragment that is found but has no bytes.
inline uint32_t BytesLeaf(ImageBuilder &b, uint16_t key, const std::vector<uint8_t> &bytes) {
    const uint32_t at = b.Bytes(bytes);
    return b.Add(MakeNode(LEAF_BYTES, at, key, static_cast<uint32_t>(bytes.size())));
}

// A sequence over copies of the given nodes (children must be consecutive).
inline uint32_t Seq(ImageBuilder &b, const std::vector<uint32_t> &children) {
    // With 7 nodes present, children {3, 5} give a sequence at 7 pointing to 8, with copies at 8
    // and 9. Links are absolute indices, so a copied switch still reaches its own cases.
    const auto at = static_cast<uint32_t>(b.nodes.size());
    b.Add(MakeNode(NODE_SEQUENCE, at + 1, 0, static_cast<uint32_t>(children.size())));
    for (uint32_t c : children) {
        // Copied out first, because Add grows b.nodes and may move the element a reference would
        // point to.
        const DB_NODE copy = b.nodes[c];
        b.Add(copy);
    }
    return at;
}

// A switch on a setting with equal cases, in order.
inline uint32_t Switch(ImageBuilder &b, uint16_t setting,
                       const std::vector<std::pair<int32_t, uint32_t>> &cases) {
    // The case targets were built while the arguments were evaluated, so the cases follow the
    // switch node without a gap.
    const auto at = static_cast<uint32_t>(b.nodes.size());
    b.Add(MakeNode(NODE_SWITCH_SETTING, at + 1, setting, static_cast<uint32_t>(cases.size())));
    for (const auto &[value, target] : cases)
        b.Add(MakeNodeData(NODE_CASE_EQUAL, target, static_cast<uint32_t>(value)));
    return at;
}

inline void MapGroupOf(ImageBuilder &b, uint16_t setting,
                       const std::vector<std::pair<uint16_t, uint32_t>> &entries) {
    b.mapSettingIds.push_back(setting);
    b.mapCounts.push_back(static_cast<uint16_t>(entries.size()));
    // Items of all groups lie end to end: after a group of 5, the next one starts at 5.
    b.mapStarts.push_back(static_cast<uint32_t>(b.mapItemIds.size()));
    for (const auto &[item, name] : entries) {
        b.mapItemIds.push_back(item);
        b.mapNameIds.push_back(name);
    }
}

using DrvAnswer = Answer;

// The two-call exchange on DrvQuery; the filling buffer holds fill.
inline DrvAnswer AskDrv(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                        uint8_t fill = 0) {
    return Collect(
        [&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return DrvQuery(image, key, ctx, cbBuf, pBuf, pcbNeeded);
        },
        fill);
}

using ItemRow = std::array<int32_t, 5>; // lValue, lNameId, lAttr1, lAttr2, lDefault

inline std::vector<ItemRow> Rows(const std::vector<uint8_t> &bytes) {
    std::vector<ItemRow> rows(bytes.size() / sizeof(ItemRow));
    // Copying avoids reading the byte buffer through an int32_t pointer. Bytes after the last
    // whole record are dropped.
    if (!rows.empty()) std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(ItemRow));
    return rows;
}

} // namespace qdb::test

#endif // QDB_TESTS_DRV_TEST_SUPPORT_H
