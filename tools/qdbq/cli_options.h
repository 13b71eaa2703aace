// cli_options.h - numbers and the query-context options shared by the
// query and diff commands, and the context record built from them.
#ifndef QDBQ_CLI_OPTIONS_H
#define QDBQ_CLI_OPTIONS_H

#include "qdbapi.h"
#include "qdbapi_keys.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qdbq {

// Settings a context holds unless --settings says otherwise: enough for
// every query of every family (the Drv trees read the most).
inline constexpr uint32_t kDefaultSettingCount = QDB_DRV_SETTING_COUNT;
static_assert(kDefaultSettingCount >= QDB_ROOT_SETTING_COUNT &&
              kDefaultSettingCount >= QDB_LM_SETTING_COUNT &&
              kDefaultSettingCount >= QDB_MNT_SETTING_COUNT &&
              kDefaultSettingCount >= QDB_PA_SETTING_COUNT &&
              kDefaultSettingCount >= QDB_SM_SETTING_COUNT);
// Largest count --settings and --strings accept.
inline constexpr uint32_t kMaxContextEntries = 4096;

// Decimal or 0x-hexadecimal, optionally negative, within [min, max].
[[nodiscard]] bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t &out);
// A key: 0 to 0xFFFF.
[[nodiscard]] bool ParseKey(std::string_view text, uint16_t &key);

struct SettingAssignment {
    uint32_t index;
    int32_t value;
    std::string name = {}; // given by name, not yet looked up (index unset)
};
struct StringAssignment {
    uint32_t index;
    std::string text;
    bool null; // the entry is a null pointer
};

struct ContextOptions {
    std::vector<SettingAssignment> settings;
    std::vector<StringAssignment> strings;
    std::optional<uint32_t> settingCount; // --settings N (0 with --no-settings)
    bool noSettings = false;              // pValues null
    std::optional<uint32_t> stringCount;  // --strings N
    std::optional<std::string> printer;   // --printer NAME (UTF-8)
};

// Consumes the context option at args[i] if it is one: returns the number
// of arguments taken (1 or 2), 0 when args[i] is no context option, -1 with
// `error` set when it is malformed.
int TakeContextOption(std::span<const std::string_view> args, size_t i, ContextOptions &options,
                      std::string &error);

// A context that owns everything it points to. Built in place and never
// copied or moved: the record points into the members.
struct QueryContext {
    std::vector<int32_t> settings;
    std::vector<std::string> strings;
    std::vector<const char *> stringPointers;
    std::u16string printerName;
    QDB_CONTEXT record{};

    QueryContext() = default;
    QueryContext(const QueryContext &) = delete;
    QueryContext &operator=(const QueryContext &) = delete;
};

// Looks up the settings given by name among the settings of one family
// (an index into qdbc::kSettingFamilies: the family of the key asked), or,
// without a family, among the names only one family declares. Then keeps
// the last value of each setting, where it was given last.
[[nodiscard]] bool ResolveSettingNames(ContextOptions &options, std::optional<uint8_t> family,
                                       std::string &error);

// Checks indices against the counts and fills `out` (settings still named
// are looked up without a family).
[[nodiscard]] bool BuildQueryContext(const ContextOptions &options, QueryContext &out,
                                     std::string &error);

// Sets one setting of a built context (diff enumerations); the index must
// be below the count.
void ReplaceSetting(QueryContext &ctx, uint32_t index, int32_t value);

} // namespace qdbq

#endif // QDBQ_CLI_OPTIONS_H
