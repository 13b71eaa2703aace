// value_kind.h - what an answer holds, so that it can be decoded: the leaf
// kind of a plain lookup (looked up through the engine under the query's
// context), or the shape of the Drv compound answers, known by key.
#ifndef QDBQ_VALUE_KIND_H
#define QDBQ_VALUE_KIND_H

#include "engine/db_image.h"
#include "families.h"
#include "qdbapi.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qdbq {

enum class ValueShape : uint8_t { Unknown, Numbers, Text, Bytes, Items, PrintMode };

// How the Drv dispatcher answers a key.
enum class Compound : uint8_t { None, TreeList, MapList, LevelList, Sequence, PrintMode };

// Numbers with a known record layout.
enum class Decoration : uint8_t { None, PrintableArea, PageLength, StatusRecord };

// A Drv list key: the setting its items are values of, and its default key
// (0 for none).
struct ListKeyInfo {
    uint16_t key;
    Compound how;
    uint16_t setting;
    uint16_t defaultKey;
};

inline constexpr ListKeyInfo kListKeys[] = {
    {0x100C, Compound::TreeList, 4, 0x5003},  {0x100D, Compound::MapList, 4, 0x5003},
    {0x100E, Compound::TreeList, 5, 0x5004},  {0x100F, Compound::MapList, 5, 0x5004},
    {0x1010, Compound::TreeList, 28, 0},      {0x1011, Compound::TreeList, 28, 0},
    {0x1012, Compound::TreeList, 7, 0x5002},  {0x1013, Compound::MapList, 7, 0x5002},
    {0x1014, Compound::TreeList, 6, 0x500D},  {0x1016, Compound::LevelList, 8, 0x5005},
    {0x1017, Compound::LevelList, 8, 0x5005}, {0x104D, Compound::TreeList, 81, 0x5010},
    {0x104E, Compound::TreeList, 81, 0x5010}, {0x1051, Compound::TreeList, 5, 0},
    {0x1054, Compound::TreeList, 28, 0x5011},
};

inline constexpr uint16_t kFirstSequenceKey = 0x1018;
inline constexpr uint16_t kLastSequenceKey = 0x101D;
inline constexpr uint16_t kPrintModeKey = 0x101E;
inline constexpr uint16_t kFragmentKey = 0x5008;

const ListKeyInfo *FindListKey(uint16_t key);
Compound CompoundOf(FamilyId family, uint16_t key);

struct ValueKind {
    ValueShape shape = ValueShape::Unknown;
    Compound compound = Compound::None;
    Decoration decoration = Decoration::None;
    bool leafKnown = false; // leaf holds the plain lookup's leaf
    DB_NODE leaf{};
};

// `work` is the query's working context (printer opened as the entry point
// would open it).
ValueKind DetermineValueKind(const DB_IMAGE &image, FamilyId family, uint16_t key,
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
