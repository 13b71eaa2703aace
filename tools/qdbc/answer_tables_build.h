// answer_tables_build.h - the answer tables of an image (engine/answer_tables.h),
// computed by running the library's checked walk once per combination of
// input classes, and written as C++ for the built-in image.
#ifndef QDBC_ANSWER_TABLES_BUILD_H
#define QDBC_ANSWER_TABLES_BUILD_H

#include "engine/answer_tables.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qdbc {

struct BuiltAnswerTables {
    std::vector<qdb::TableInput> inputs;
    std::vector<int32_t> values;
    std::vector<qdb::TableSet> sets;
    std::vector<qdb::TabledKey> keys;
    std::vector<uint8_t> cells;
    std::vector<uint16_t> answers;
    std::vector<uint8_t> classMap;
    std::vector<qdb::TableKeySpan> spans;
    std::vector<uint8_t> slots;
    std::vector<qdb::TableFill> fills;
    std::vector<qdb::FillRun> fillRuns;
    std::vector<uint8_t> fillBytes;
    std::vector<qdb::TabledKey> entries;
    std::vector<qdb::TableSequence> sequences;
};

// The most combinations of raw classes walked for one key, and the most
// bytes of cells its table may take once classes the key does not tell
// apart are merged and, where that is smaller, its cells are split into
// blocks stored once (TabledKey::splitAt); a key beyond either is left to
// the walk.
inline constexpr uint32_t kMaxRawCellsPerKey = 1u << 20;
inline constexpr uint32_t kMaxCellsPerKey = 4096;

// An interval input with at least kMinDirectCuts cuts within
// kMaxDirectValues values is classified there by a direct byte map.
inline constexpr size_t kMinDirectCuts = 1;
inline constexpr int64_t kMaxDirectValues = 512;

// Tables for every key of the image whose tree reads only settings and
// context strings, and for every Drv list key whose trees (its own, its
// attribute, membership and default keys') do, with no generated leaf: its
// whole answer recorded as the query's effects on the buffer, and for every
// command sequence whose entries' trees do, one table per entry; each tests
// each setting either by value or under one mask, within the limits above.
// False (error set) when a walk's outcome does not fit a cell or the tables
// outgrow their indices.
[[nodiscard]] bool BuildAnswerTables(const DB_IMAGE &image, BuiltAnswerTables &out,
                                     std::string &error);

// The view of built tables that the library's lookup reads.
qdb::AnswerTables ViewAnswerTables(const BuiltAnswerTables &built);

// The source defining BuiltinAnswerTables() for these tables.
std::string AnswerTablesToCpp(const BuiltAnswerTables &built, uint32_t nodeCount,
                              std::span<const std::string> sourceNames);

} // namespace qdbc

#endif // QDBC_ANSWER_TABLES_BUILD_H
