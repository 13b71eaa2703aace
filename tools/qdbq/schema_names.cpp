// schema_names.cpp - looks names up in the schema tables written by qdbc.
#include "schema_names.h"

#include "engine/engine.h"
#include "key_descriptions.h"
#include "qdbc.h"

#include <cstring>
#include <iterator>

namespace qdbq {
namespace {

// IsPaperCodeSetting matches this exactly, underscore included; SettingLabel is what turns
// underscores into spaces for display.
constexpr const char *kPaperCodeName = "paper_code";

// The image is compared by address, so even an identical copy of the built-in one gets null, and
// with it the plain forms. An index alone does not identify a setting: the family derived from the
// key must match too.
const qdb::SettingName *FindSetting(const DB_IMAGE &image, uint16_t key, uint32_t index) {
    if (&image != &qdb::BuiltinImage()) return nullptr;
    const char *family = qdbc::kSettingFamilies[qdbc::SettingFamilyOfKey(key)];
    for (const qdb::SettingName &s : qdb::BuiltinSettingNames()) {
        if (s.index == index && std::strcmp(s.family, family) == 0) return &s;
    }
    return nullptr;
}

} // namespace

std::optional<uint32_t> FindSettingByName(uint8_t family, std::string_view name) {
    // The family comes from the caller and indexes kSettingFamilies below, so an out-of-range one
    // ends here.
    if (family >= std::size(qdbc::kSettingFamilies)) return std::nullopt;
    for (const qdb::SettingName &s : qdb::BuiltinSettingNames()) {
        if (name == s.name && std::strcmp(s.family, qdbc::kSettingFamilies[family]) == 0)
            return s.index;
    }
    return std::nullopt;
}

std::string SettingLabel(const DB_IMAGE &image, uint16_t key, uint32_t index) {
    std::string label = "setting " + std::to_string(index);
    const qdb::SettingName *s = FindSetting(image, key, index);
    if (s == nullptr) return label;
    // Works on a copy, so the table's own name keeps its underscores.
    std::string words = s->name;
    for (char &c : words)
        if (c == '_') c = ' ';
    return label + " (" + words + ")";
}

const char *PaperNameOf(int64_t code) {
    for (const qdb::PaperName &p : qdb::BuiltinPaperNames()) {
        if (p.code == code) return p.pwg;
    }
    return nullptr;
}

bool IsPaperCodeSetting(const DB_IMAGE &image, uint16_t key, uint32_t index) {
    const qdb::SettingName *s = FindSetting(image, key, index);
    return s != nullptr && std::strcmp(s->name, kPaperCodeName) == 0;
}

// The leading space lets AnalyzeWalk append the result directly after the value, and an unnamed
// code adds nothing.
std::string PaperNote(const DB_IMAGE &image, uint16_t key, uint32_t index, int64_t value) {
    if (!IsPaperCodeSetting(image, key, index)) return {};
    const char *pwg = PaperNameOf(value);
    return pwg != nullptr ? std::string(" (") + pwg + ")" : std::string();
}

} // namespace qdbq
