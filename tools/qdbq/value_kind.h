// value_kind.h - what an answer holds, so that it can be decoded: the leaf
// kind of a plain lookup (looked up through the engine under the query's
// context), or the shape of the Drv compound answers, known from the
// library's tables of compound keys.
#ifndef QDBQ_VALUE_KIND_H
#define QDBQ_VALUE_KIND_H

#include "drv/compound_keys.h"
#include "engine/db_image.h"
#include "engine/key_families.h"
#include "qdbapi.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qdbq {

enum class ValueShape : uint8_t { Unknown, Numbers, Text, Bytes, Items, PrintMode };

// How the Drv dispatcher answers a key, with the list keys told apart by
// their raw-list source and default rule.
enum class Compound : uint8_t { None, TreeList, MapList, LevelList, Sequence, PrintMode };

// Numbers with a known record layout.
enum class Decoration : uint8_t { None, PrintableArea, PageLength, StatusRecord };

Compound CompoundOf(qdb::Family family, uint16_t key);

struct ValueKind {
    ValueShape shape = ValueShape::Unknown;
    Compound compound = Compound::None;
    Decoration decoration = Decoration::None;
    bool paperItems = false; // an item list of paper codes (shown with their PWG names)
    bool leafKnown = false;  // leaf holds the plain lookup's leaf
    DB_NODE leaf{};
};

// `work` is the query's working context (printer opened as the entry point
// would open it).
ValueKind DetermineValueKind(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                             const QDB_CONTEXT &work);

// The item-name map group of a setting; the sequence-table row of a key.
std::optional<uint32_t> FindMapGroup(const DB_IMAGE &image, uint16_t setting);
std::optional<uint32_t> FindSequenceRow(const DB_IMAGE &image, uint16_t key);
bool HasPrintModeTables(const DB_IMAGE &image);
// Does the image answer the Drv key by a compound query without a tree?
bool IsCompoundPresent(const DB_IMAGE &image, uint16_t key);
// Every key the image answers (key table, sequences, map lists, the
// print-mode record), ascending.
std::vector<uint16_t> CollectKeys(const DB_IMAGE &image);

} // namespace qdbq

#endif // QDBQ_VALUE_KIND_H
