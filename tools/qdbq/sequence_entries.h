// sequence_entries.h - the entries of a command sequence that gave no
// fragment under a context: the library skips them silently, so the answer
// is shorter than the sequence reads; the tool names them.
#ifndef QDBQ_SEQUENCE_ENTRIES_H
#define QDBQ_SEQUENCE_ENTRIES_H

#include "engine/db_image.h"
#include "qdbapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdbq {

struct EmptyEntry {
    uint32_t entry; // 1-based position in the sequence
    uint32_t node;  // the entry's root node
};

// The entries of sequence `key` whose walk for the fragment key answered
// QDB_NOT_FOUND under `work`; empty for a key that is no sequence.
std::vector<EmptyEntry> FindEmptySequenceEntries(const DB_IMAGE &image, uint16_t key,
                                                 const QDB_CONTEXT &work);

// "empty entries: 6 of 7 answered nothing" and one line per entry.
std::string DescribeEmptyEntries(const DB_IMAGE &image, uint16_t key,
                                 const std::vector<EmptyEntry> &entries);

} // namespace qdbq

#endif // QDBQ_SEQUENCE_ENTRIES_H
