// key_walks.cpp - the roots and tables a key's answer comes from.
#include "key_walks.h"

#include "value_kind.h"

#include "drv/compound_keys.h"
#include "engine/engine.h"
#include "engine/image_checks.h"

namespace qdbq {

// Finds the tree nodes from which the answer to a key is built. KeyRoots joins the rest: it lets
// ShapeOf class the key, then collects the key's own root, the roots of a list's step keys or the
// stored entries of a command sequence. Keys outside the Drv family are Plain, and so are Drv
// lookups. No state is kept between calls.
Shape ShapeOf(qdb::Family family, uint16_t key) {
    if (family != qdb::Family::Drv) return Shape::Plain;
    switch (qdb::DrvAnswerOf(key)) {
    case qdb::DrvAnswer::List: return Shape::List;
    case qdb::DrvAnswer::Sequence: return Shape::Sequence;
    case qdb::DrvAnswer::PrintMode: return Shape::PrintMode;
    case qdb::DrvAnswer::Lookup: break;
    }
    return Shape::Plain;
}

std::optional<uint32_t> KeyRoot(const DB_IMAGE &image, uint32_t key) {
    uint32_t index = 0;
    if (qdb::FindKeyNode(image, key, &index) != QDB_OK) return std::nullopt;
    return index;
}

std::vector<uint16_t> ListStepKeys(const qdb::ListKeyInfo &info) {
    std::vector<uint16_t> keys;
    for (const qdb::AttributeFetch &attr : info.attrs.fetches)
        if (attr.key != qdb::kNoKey) keys.push_back(attr.key);
    if (info.membershipKey != qdb::kNoKey) keys.push_back(info.membershipKey);
    if (info.defaultKey != qdb::kNoKey) keys.push_back(info.defaultKey);
    return keys;
}

std::optional<SequenceEntries> FindSequenceEntries(const DB_IMAGE &image, uint16_t key) {
    const std::optional<uint32_t> row = FindSequenceRow(image, key);
    if (!row || image.pSeqStarts == nullptr || image.pSeqCounts == nullptr) return std::nullopt;
    const int32_t start = image.pSeqStarts[*row];
    const uint32_t count = image.pSeqCounts[*row];
    // The sum is made in 64 bits so that it cannot wrap past the check. A run may end exactly at
    // the end of the list: start 3 with count 2 fits 5 nodes.
    if (start < 0 || uint64_t{static_cast<uint32_t>(start)} + count > image.cSeqNodes ||
        image.pSeqNodes == nullptr)
        return std::nullopt;
    return SequenceEntries{static_cast<uint32_t>(start), count};
}

std::vector<uint32_t> KeyRoots(const DB_IMAGE &image, qdb::Family family, uint16_t key) {
    std::vector<uint32_t> roots;
    auto add = [&](uint32_t k) {
        if (const std::optional<uint32_t> root = KeyRoot(image, k)) roots.push_back(*root);
    };
    switch (ShapeOf(family, key)) {
    case Shape::Plain: add(key); break;
    case Shape::List: {
        // Dereferenced unchecked, so a key classed as List must have its entry in the list table.
        const qdb::ListKeyInfo &info = *qdb::FindListKey(key);
        // Only a Tree source has a tree under the list's own key; other sources contribute just
        // their steps.
        if (info.source == qdb::ListSource::Tree) add(key);
        for (const uint16_t k : ListStepKeys(info))
            add(k);
        break;
    }
    case Shape::Sequence:
        if (const std::optional<SequenceEntries> e = FindSequenceEntries(image, key)) {
            for (uint32_t i = 0; i < e->count; ++i)
                roots.push_back(image.pSeqNodes[e->start + i]);
        }
        break;
    case Shape::PrintMode: break;
    }
    // Keys without a tree are left out and repeated roots are kept. A print-mode key gives an
    // empty result.
    return roots;
}

} // namespace qdbq
