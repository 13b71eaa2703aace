// key_walks.h - what a key's answer is made of: its own tree, the trees of
// a compound answer's steps (list attributes, membership and default, the
// entries of a command sequence), or the print-mode selectors.
#ifndef QDBQ_KEY_WALKS_H
#define QDBQ_KEY_WALKS_H

#include "drv/list_keys.h"
#include "engine/db_image.h"
#include "engine/key_families.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qdbq {

enum class Shape : uint8_t { Plain, List, Sequence, PrintMode };

Shape ShapeOf(qdb::Family family, uint16_t key);

// The root node of a key's tree, or none.
std::optional<uint32_t> KeyRoot(const DB_IMAGE &image, uint32_t key);

// The keys whose trees a list walks besides its own.
std::vector<uint16_t> ListStepKeys(const qdb::ListKeyInfo &info);

// The entries of a command sequence in the sequence node list.
struct SequenceEntries {
    uint32_t start = 0;
    uint32_t count = 0;
};
std::optional<SequenceEntries> FindSequenceEntries(const DB_IMAGE &image, uint16_t key);

// The node indices every walk of the key may start from.
std::vector<uint32_t> KeyRoots(const DB_IMAGE &image, qdb::Family family, uint16_t key);

// The settings a print-mode selector compares, with the field that holds
// each value.
struct SelectorField {
    uint32_t setting;
    int16_t DB_MODE_SELECTOR::*field;
};
inline constexpr SelectorField kSelectorFields[] = {
    {4, &DB_MODE_SELECTOR::nSetting4}, {9, &DB_MODE_SELECTOR::nSetting9},
    {5, &DB_MODE_SELECTOR::nSetting5}, {8, &DB_MODE_SELECTOR::nSetting8},
    {6, &DB_MODE_SELECTOR::nSetting6}, {81, &DB_MODE_SELECTOR::nSetting81},
};

} // namespace qdbq

#endif // QDBQ_KEY_WALKS_H
