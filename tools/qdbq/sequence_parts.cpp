// sequence_parts.cpp - a run of a sequence's entries, found, sized and
// copied by the library's own passes.
#include "sequence_parts.h"

#include "key_walks.h"

#include "drv/command_sequence_impl.h"

#include <vector>

namespace qdbq {

std::optional<uint32_t> SequenceEntryCount(const DB_IMAGE &image, uint16_t key) {
    const std::optional<SequenceEntries> entries = FindSequenceEntries(image, key);
    if (!entries) return std::nullopt;
    return entries->count;
}

// Runs the library's find, size and copy passes in that order: the first fills the slots that the
// other two read, and the second gives the buffer size for the third.
Answer AskSequencePart(const DB_IMAGE &image, uint16_t key, const KeyPart &part,
                       const QDB_CONTEXT &ctx) {
    Answer answer;
    const std::optional<SequenceEntries> entries = FindSequenceEntries(image, key);
    // Both ends are zero-based and inclusive; with first <= last, checking last alone bounds both.
    if (!entries || part.last < part.first || part.last >= entries->count) {
        answer.result = QDB_NOT_FOUND;
        return answer;
    }
    // With start 40, first 2 and last 4, the row starts at 42 and counts 3 entries.
    const qdb::SequenceRow row{static_cast<int32_t>(entries->start + part.first),
                               part.last - part.first + 1};
    std::vector<DB_NODE> slots(row.count);
    qdb::NoTrace none;
    answer.result = qdb::FindFragments(image, &ctx, row, slots.data(), none);
    uint32_t total = 0;
    if (answer.result == QDB_OK)
        answer.result = qdb::SizeFragments(image, &ctx, slots.data(), row.count, &total);
    if (answer.result != QDB_OK) return answer;
    answer.needed = total;
    answer.bytes.assign(total, 0);
    uint32_t written = 0;
    answer.result = qdb::CopyFragments(image, &ctx, slots.data(), row.count, total,
                                       answer.bytes.data(), &written);
    // Trims to the bytes really written; a failed copy leaves no bytes, though needed keeps the
    // computed size.
    answer.bytes.resize(answer.result == QDB_OK ? written : 0);
    return answer;
}

} // namespace qdbq
