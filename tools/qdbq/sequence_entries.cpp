// sequence_entries.cpp - the entries of a command sequence that answered
// nothing, as the library's own assembly walked them.
#include "sequence_entries.h"

#include "node_text.h"
#include "text_format.h"
#include "value_kind.h"
#include "walk_trace.h"

#include "drv/drv_query_impl.h"

namespace qdbq {

std::vector<EmptyEntry> FindEmptySequenceEntries(const DB_IMAGE &image, uint16_t key,
                                                 const QDB_CONTEXT &work) {
    std::vector<EmptyEntry> empty;
    if (CompoundOf(qdb::Family::Drv, key) != Compound::Sequence) return empty;
    // The library's own assembly, recorded: a sizing call walks every entry.
    RecordingTrace trace;
    uint32_t needed = 0;
    (void)qdb::AssembleCommandSequence(image, key, &work, 0, nullptr, &needed, trace);
    for (const WalkRecord &walk : trace.walks) {
        if (walk.entry && walk.result == QDB_NOT_FOUND)
            empty.push_back({*walk.entry + 1, walk.root});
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
