// cli_options.cpp - number parsing, context options, context building.
#include "cli_options.h"

#include "qdbapi_decode.h"
#include "qdbc.h"
#include "schema_names.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace qdbq {
namespace {

// Turns command-line arguments into a context record that a query can use. TakeContextOption
// collects the options one at a time without checking them against each other; ResolveSettingNames
// then replaces setting names by indexes, and BuildQueryContext applies counts and ranges and
// fills the buffers. The record it builds points into those same buffers, so QueryContext has to
// stay in place while the record is used. ParseInteger underlies every number read here.
bool ParseCount(std::string_view text, uint32_t &out) {
    int64_t v = 0;
    if (!ParseInteger(text, 0, kMaxContextEntries, v)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// "N=REST": the setting and what follows the first '='. A setting is
// named by its index or by its name in the schema (paper_code), which is
// looked up once the family is known.
bool SplitSettingAssignment(std::string_view text, SettingAssignment &out, std::string_view &rest) {
    const size_t eq = text.find('=');
    // An empty name is refused here because ResolveSettingNames takes an empty name to mean that
    // the index is already known.
    if (eq == std::string_view::npos || eq == 0) return false;
    const std::string_view name = text.substr(0, eq);
    int64_t v = 0;
    // Whatever is not a number in range is kept as a name, so "-1=5" passes here and fails later
    // as an unknown setting.
    if (ParseInteger(name, 0, UINT32_MAX, v)) {
        out.index = static_cast<uint32_t>(v);
    } else {
        out.name = std::string(name);
    }
    rest = text.substr(eq + 1);
    return true;
}

// Looks the name up in one family, or, without one, in the only family
// that declares it; the message says where else the name is declared.
bool ResolveSettingName(SettingAssignment &s, std::optional<uint8_t> family, std::string &error) {
    std::string others; // "drv, sm"
    size_t declaring = 0;
    std::optional<uint32_t> index;
    for (size_t i = 0; i < std::size(qdbc::kSettingFamilies); ++i) {
        const auto f = static_cast<uint8_t>(i);
        const std::optional<uint32_t> found = FindSettingByName(f, s.name);
        if (!found) continue;
        others += (others.empty() ? "" : ", ") + std::string(qdbc::kSettingFamilies[f]);
        ++declaring;
        // Without a family each match overwrites index, so its value counts only if a single
        // family declares the name; the test below checks that.
        if (!family || *family == f) index = found;
    }
    if (index && (family || declaring == 1)) {
        s.index = *index;
        s.name.clear();
        return true;
    }
    if (!family && declaring > 1) {
        error = "setting '" + s.name + "' is declared by several families (" + others +
                "): give its index";
    } else if (declaring > 0) {
        // family has a value in this branch: without one, a single declaring family has already
        // returned true and several took the branch above.
        error = "unknown setting '" + s.name + "' for " + qdbc::kSettingFamilies[*family] +
                " keys (it is a setting of " + others + ")";
    } else {
        error = "unknown setting '" + s.name + "' (a number or a setting name of the schema; " +
                "see qdbq settings)";
    }
    return false;
}

// Unlike SplitSettingAssignment, this takes only a numeric index. The split is at the first '=',
// so the text after it may be empty or contain more of them: "2=a=b" gives index 2 and "a=b".
bool SplitAssignment(std::string_view text, uint32_t &index, std::string_view &rest) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    int64_t v = 0;
    if (!ParseInteger(text.substr(0, eq), 0, UINT32_MAX, v)) return false;
    index = static_cast<uint32_t>(v);
    rest = text.substr(eq + 1);
    return true;
}

int TakeValueOption(std::span<const std::string_view> args, size_t i, std::string_view &value,
                    std::string &error) {
    if (i + 1 >= args.size()) {
        error = std::string(args[i]) + " needs a value";
        return -1;
    }
    value = args[i + 1];
    return 2;
}

} // namespace

// Reads an optional sign, then decimal or 0x digits, and leaves out untouched on failure. The sign
// is taken off before the prefix is looked for, so "-0x10" gives -16.
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t &out) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is read as decimal, stops at the x and
    // fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The digits must reach the end of the text, so "12a" is refused, as is a number too large for
    // 64 bits.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    // Keeps the magnitude well within int64_t, so neither the cast nor the negation below can
    // overflow.
    if (magnitude > (uint64_t{1} << 62)) return false;
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v < min || v > max) return false;
    out = v;
    return true;
}

bool ParseKey(std::string_view text, uint16_t &key) {
    int64_t v = 0;
    if (!ParseInteger(text, 0, 0xFFFF, v)) return false;
    key = static_cast<uint16_t>(v);
    return true;
}

// Returns how many arguments were used: 1 for a flag, 2 for an option with its value, 0 when the
// argument is not a context option and the caller may try it elsewhere, and -1 with error set.
int TakeContextOption(std::span<const std::string_view> args, size_t i, ContextOptions &options,
                      std::string &error) {
    const std::string_view arg = args[i];
    std::string_view value;
    if (arg == "--no-settings") {
        options.noSettings = true;
        return 1;
    }
    if (arg != "--set" && arg != "--string" && arg != "--null-string" && arg != "--settings" &&
        arg != "--strings" && arg != "--printer")
        return 0;
    const int taken = TakeValueOption(args, i, value, error);
    if (taken < 0) return taken;

    if (arg == "--set") {
        SettingAssignment assignment{0, 0};
        std::string_view rest;
        int64_t v = 0;
        if (!SplitSettingAssignment(value, assignment, rest)) {
            error = "malformed --set " + std::string(value) + " (expected N=V or NAME=V)";
            return -1;
        }
        // Values up to 0xFFFFFFFF are taken as the 32 bits of the setting.
        if (!ParseInteger(rest, INT32_MIN, UINT32_MAX, v)) {
            error = "malformed number '" + std::string(rest) + "' in --set " + std::string(value);
            return -1;
        }
        // Going through uint32_t keeps the bit pattern: 4294967295 and -1 both store -1.
        assignment.value = static_cast<int32_t>(static_cast<uint32_t>(v));
        options.settings.push_back(std::move(assignment));
    } else if (arg == "--string" || arg == "--null-string") {
        uint32_t index = 0;
        std::string_view rest;
        if (arg == "--null-string") {
            int64_t v = 0;
            if (!ParseInteger(value, 0, UINT32_MAX, v)) {
                error = "malformed string index '" + std::string(value) + "'";
                return -1;
            }
            // The null flag sets this apart from "--string N=", which gives an empty but present
            // string.
            options.strings.push_back({static_cast<uint32_t>(v), std::string(), true});
        } else {
            if (!SplitAssignment(value, index, rest)) {
                error = "malformed --string " + std::string(value) + " (expected N=TEXT)";
                return -1;
            }
            options.strings.push_back({index, std::string(rest), false});
        }
    } else if (arg == "--settings" || arg == "--strings") {
        uint32_t count = 0;
        if (!ParseCount(value, count)) {
            error = "malformed count '" + std::string(value) + "' for " + std::string(arg) +
                    " (0 to " + std::to_string(kMaxContextEntries) + ")";
            return -1;
        }
        (arg == "--settings" ? options.settingCount : options.stringCount) = count;
    } else {
        options.printer = std::string(value);
    }
    return taken;
}

// Works on the options in place. Names have to be resolved before duplicates are dropped, since
// the same setting may be given once by name and once by index. Resolved names are cleared, so a
// second call skips them.
bool ResolveSettingNames(ContextOptions &options, std::optional<uint8_t> family,
                         std::string &error) {
    for (SettingAssignment &s : options.settings) {
        if (!s.name.empty() && !ResolveSettingName(s, family, error)) return false;
    }
    // The last value of a setting wins, in the place it was given last.
    std::vector<SettingAssignment> kept;
    // Going backwards meets the last value of a setting first. From 3=1, 5=2, 3=7 it keeps 3=7 and
    // 5=2, and the reversed copy below restores the order 5=2, 3=7.
    for (auto it = options.settings.rbegin(); it != options.settings.rend(); ++it) {
        const bool later = std::any_of(kept.begin(), kept.end(), [&](const SettingAssignment &k) {
            return k.index == it->index;
        });
        if (!later) kept.push_back(*it);
    }
    options.settings.assign(kept.rbegin(), kept.rend());
    return true;
}

bool BuildQueryContext(const ContextOptions &given, QueryContext &out, std::string &error) {
    // Resolving changes the options, so it is done on a copy. No family is known here: a name that
    // several families declare is an error unless the caller has already resolved it with
    // ResolveSettingNames.
    ContextOptions options = given;
    if (!ResolveSettingNames(options, std::nullopt, error)) return false;
    if (options.noSettings && !options.settings.empty()) {
        error = "--no-settings leaves no setting for --set";
        return false;
    }
    // --no-settings overrides a count given with --settings.
    const uint32_t settingCount =
        options.noSettings ? 0 : options.settingCount.value_or(kDefaultSettingCount);
    out.settings.assign(settingCount, 0);
    for (const SettingAssignment &s : options.settings) {
        if (s.index >= settingCount) {
            error = "setting index " + std::to_string(s.index) +
                    " out of range: the context holds " + std::to_string(settingCount) +
                    " settings (see --settings)";
            return false;
        }
        out.settings[s.index] = s.value;
    }

    uint32_t stringCount = 0;
    for (const StringAssignment &s : options.strings) {
        // Checked before the addition below, which would wrap to 0 for an index of UINT32_MAX.
        if (s.index >= kMaxContextEntries) {
            error = "string index " + std::to_string(s.index) + " out of range (at most " +
                    std::to_string(kMaxContextEntries - 1) + ")";
            return false;
        }
        // Without --strings the context is just large enough for the highest index: strings 0 and
        // 4 make a count of 5.
        stringCount = std::max(stringCount, s.index + 1);
    }
    if (options.stringCount) {
        for (const StringAssignment &s : options.strings) {
            if (s.index >= *options.stringCount) {
                error = "string index " + std::to_string(s.index) +
                        " out of range: the context holds " + std::to_string(*options.stringCount) +
                        " strings (see --strings)";
                return false;
            }
        }
        stringCount = *options.stringCount;
    }
    out.strings.assign(stringCount, std::string());
    // Indexes that no option names stay null rather than becoming empty strings. In the loop below
    // the last option for an index wins.
    std::vector<bool> isNull(stringCount, true);
    for (const StringAssignment &s : options.strings) {
        out.strings[s.index] = s.text;
        isNull[s.index] = s.null;
    }
    // The pointers are taken only after all texts are in place, because a later assignment to a
    // string could move its characters.
    out.stringPointers.assign(stringCount, nullptr);
    for (uint32_t i = 0; i < stringCount; ++i)
        out.stringPointers[i] = isNull[i] ? nullptr : out.strings[i].c_str();

    if (options.printer) {
        if (!qdbapi::decode::Utf8ToUtf16(*options.printer, out.printerName)) {
            error = "printer name is not valid UTF-8";
            return false;
        }
        out.printerName.push_back(u'\0');
    }

    out.record = QDB_CONTEXT{};
    out.record.cValues = settingCount;
    out.record.pValues = options.noSettings ? nullptr : out.settings.data();
    out.record.cStrings = stringCount;
    out.record.ppStrings = stringCount > 0 ? out.stringPointers.data() : nullptr;
    out.record.pPrinterName = options.printer ? out.printerName.c_str() : nullptr;
    return true;
}

// Overwrites the value in the buffer that record.pValues points to, so a built context can be
// reused for another value without rebuilding. An index beyond the context is ignored.
void ReplaceSetting(QueryContext &ctx, uint32_t index, int32_t value) {
    if (index < ctx.settings.size()) ctx.settings[index] = value;
}

} // namespace qdbq
