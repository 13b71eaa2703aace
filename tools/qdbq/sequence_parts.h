// sequence_parts.h - a part of a command sequence's answer: some of its
// entries, joined as the library joins them. The whole-database diff
// compares sequences entry by entry, so that the regions of the entries
// add instead of multiplying.
#ifndef QDBQ_SEQUENCE_PARTS_H
#define QDBQ_SEQUENCE_PARTS_H

#include "answers.h"
#include "regions.h"

#include <cstdint>
#include <optional>

namespace qdbq {

// The number of entries of sequence `key`, or none for a key that is no
// sequence of the image.
std::optional<uint32_t> SequenceEntryCount(const DB_IMAGE &image, uint16_t key);

// The answer of the part's entries under `ctx` (its printer opened), as the
// library's assembly gives it for a sequence of only those entries.
Answer AskSequencePart(const DB_IMAGE &image, uint16_t key, const KeyPart &part,
                       const QDB_CONTEXT &ctx);

} // namespace qdbq

#endif // QDBQ_SEQUENCE_PARTS_H
