// sequence_entries.cpp - walking each entry of a command sequence the way
// the library's assembly does, to find the ones that answered nothing.
#include "sequence_entries.h"

#include "explain.h"
#include "text_format.h"
#include "value_kind.h"

#include "drv/compound_keys.h"
#include "engine/engine.h"

namespace qdbq {

std::vector<EmptyEntry> FindEmptySequenceEntries(const DB_IMAGE &image, uint16_t key,
                                                 const QDB_CONTEXT &work) {
    std::vector<EmptyEntry> empty;
    if (CompoundOf(qdb::Family::Drv, key) != Compound::Sequence) return empty;
    const std::optional<uint32_t> row = FindSequenceRow(image, key);
    if (!row) return empty;
    const int64_t start = image.pSeqStarts[*row];
    for (uint32_t i = 0; i < image.pSeqCounts[*row]; ++i) {
        if (start + i < 0 || start + i >= image.cSeqNodes) break;
        const uint32_t node = image.pSeqNodes[start + i];
        if (node >= image.cNodes) break;
        DB_NODE leaf{};
        if (qdb::EvaluateNode(image, qdb::kFragmentKey, &work, image.pNodes[node], &leaf) ==
            QDB_NOT_FOUND)
            empty.push_back({i + 1, node});
    }
    return empty;
}

std::string DescribeEmptyEntries(const DB_IMAGE &image, uint16_t key,
                                 const std::vector<EmptyEntry> &entries) {
    if (entries.empty()) return {};
    const std::optional<uint32_t> row = FindSequenceRow(image, key);
    const uint32_t count = row ? image.pSeqCounts[*row] : 0;
    std::string out = Format("empty entries: %zu of %u answered nothing and are left out\n",
                             entries.size(), count);
    for (const EmptyEntry &e : entries)
        out += Format("  entry %u: %u: ", e.entry, e.node) +
               DescribeNode(image, image.pNodes[e.node]) + "\n";
    return out;
}

} // namespace qdbq
