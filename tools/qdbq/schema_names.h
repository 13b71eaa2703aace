// schema_names.h - the built-in schema's names for the query tool: setting
// names for --set and the walks, the PWG media names of the paper codes.
#ifndef QDBQ_SCHEMA_NAMES_H
#define QDBQ_SCHEMA_NAMES_H

#include "engine/db_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdbq {

// The index of the setting of a family (an index into
// qdbc::kSettingFamilies) with this name, or none.
std::optional<uint32_t> FindSettingByName(uint8_t family, std::string_view name);

// The names describe the built-in database: for any other image (--db)
// the functions below give the plain forms.

// "setting 28 (paper code)" for a setting that the family of `key` names,
// else "setting 28".
std::string SettingLabel(const DB_IMAGE &image, uint16_t key, uint32_t index);

// The PWG media name of a paper code, or null.
const char *PaperNameOf(int64_t code);

// Whether `index` is the paper-code setting of the family of `key`.
bool IsPaperCodeSetting(const DB_IMAGE &image, uint16_t key, uint32_t index);

// " (iso_a4_210x297mm)" when the setting is the paper code and the value a
// named paper, else empty.
std::string PaperNote(const DB_IMAGE &image, uint16_t key, uint32_t index, int64_t value);

} // namespace qdbq

#endif // QDBQ_SCHEMA_NAMES_H
