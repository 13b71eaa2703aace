// regions.cpp - region enumeration: split points from the trees, walks that
// fork on the first input they read without a class, contexts built from a
// choice of classes.
#include "regions.h"

#include "printer_session.h"
#include "schema_names.h"
#include "text_format.h"
#include "value_kind.h"

#include "cli_options.h"
#include "drv/compound_keys.h"
#include "drv/list_keys.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"
#include "generators/generators.h"
#include "generators/paper_geometry.h"
#include "platform/posix_spooler_store.h"
#include "qdbapi.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace qdbq {
namespace {

// ---------------------------------------------------------------------------
// Successors of a node for the scans: children, or the targets of its
// cases, as the library's successor table gives them.
template <typename Fn> void ForEachSuccessor(const DB_IMAGE &image, const DB_NODE &node, Fn fn) {
    const qdb::SuccessorRun run = qdb::NodeSuccessors(image, node);
    for (uint32_t i = 0; i < run.count; ++i) {
        uint32_t next = 0;
        if (qdb::SuccessorAt(image, run, i, &next)) fn(next);
    }
}

// ---------------------------------------------------------------------------
// Split points.

struct Tests {
    std::set<int32_t> equals;
    std::set<std::pair<int32_t, int32_t>> ranges;
    std::set<std::pair<uint32_t, int32_t>> masked; // mask, compared value
    std::set<int32_t> points;                      // a generator's boundary points
    std::set<std::string> strings;
};

// The settings and stored items generated values read, with points on both
// sides of every boundary the generator tests.
struct GeneratorRead {
    uint32_t setting;
    std::vector<int32_t> points;
};

constexpr int32_t kMargins = qdb::kLeftMargin + qdb::kRightMargin;
constexpr int32_t kEdges = qdb::kTopMargin + qdb::kBottomMargin;
constexpr int32_t kMaxLength = qdb::kMaxPrintableLength;
constexpr int32_t kWidestLimited = qdb::kMaxPrintableWidth + kMargins;
constexpr int32_t kA4Width = 4961;
constexpr int32_t kA4Length = 7016;

std::vector<GeneratorRead> PaperReads(uint32_t widthSetting, uint32_t lengthSetting) {
    return {
        {widthSetting, {kMargins, kMargins + 1, kA4Width, kWidestLimited, kWidestLimited + 1}},
        {lengthSetting,
         {0, 1, kEdges, kEdges + 1, kA4Length, kMaxLength, kMaxLength + 1, kEdges + kMaxLength,
          kEdges + kMaxLength + 1}},
        {qdb::kLayoutSetting, {0, qdb::kFullLengthLayout}},
    };
}

// The option command reads flag bits 20 to 23 of setting 79 and the low 16
// bits of setting 80.
constexpr uint32_t kOptionFlagsSetting = 79;
constexpr uint32_t kOptionValueSetting = 80;
// The quiet-mode text reads the stored quiet period (start minute in the
// low half, end minute in the high half) and the clock.
constexpr uint32_t kQuietPeriodItem = 154;
constexpr int32_t kLastMinute = 23 * 60 + 59;

std::vector<GeneratorRead> GeneratorReads(uint32_t subtype) {
    switch (subtype) {
    case qdb::GEN_PAGE_FORMAT:
    case qdb::GEN_PRINTABLE_AREA_USER:
    case qdb::GEN_PAGE_LENGTH: return PaperReads(29, 30);
    case qdb::GEN_PRINTABLE_AREA_PAPER: return PaperReads(25, 26);
    case qdb::GEN_OPTION_COMMAND:
        return {{kOptionFlagsSetting, {0, 0x100000, 0x200000, 0x400000, 0x800000, 0xF00000}},
                {kOptionValueSetting, {0, 1, 0xFFFF, 0x10000}}};
    default: return {};
    }
}

std::vector<int32_t> QuietPeriodPoints() {
    return {0, static_cast<int32_t>(static_cast<uint32_t>(kLastMinute) << 16), kLastMinute};
}

struct Plan {
    std::map<InputId, Tests> tests;
    std::map<InputId, std::vector<InputClass>> classes;
    uint32_t settingsNeeded = kDefaultSettingCount;
    uint32_t stringsNeeded = 0;
};

std::string StringCaseText(const DB_IMAGE &image, const DB_NODE &caseNode) {
    const uint32_t descIndex = qdb::NodeData(caseNode);
    if (!qdb::IsNodeIndex(image, descIndex)) return {};
    const DB_NODE desc = image.pNodes[descIndex];
    const uint64_t end = uint64_t{qdb::NodeArg(desc)} + qdb::NodeLo(desc);
    if (image.pStrings == nullptr || end > image.cbStrings) return {};
    return {image.pStrings + qdb::NodeArg(desc), qdb::NodeLo(desc)};
}

void NoteSettingIndex(Plan &plan, uint32_t index) {
    plan.settingsNeeded = std::max(plan.settingsNeeded, index + 1);
}

// Records the tests of the cases first .. first+count-1 on `id`.
void ScanValueCases(const DB_IMAGE &image, uint32_t first, uint32_t count, const InputId &id,
                    std::optional<uint32_t> mask, Plan &plan, std::vector<uint32_t> &todo) {
    Tests &tests = plan.tests[id];
    for (uint32_t i = 0; i < count; ++i) {
        if (!qdb::IsNodeIndex(image, first + i)) continue;
        const DB_NODE c = image.pNodes[first + i];
        const auto value = static_cast<int32_t>(qdb::NodeData(c));
        switch (qdb::NodeKindOf(c)) {
        case qdb::NODE_CASE_EQUAL:
            if (mask) {
                tests.masked.insert({*mask, value});
            } else {
                tests.equals.insert(value);
            }
            break;
        case qdb::NODE_CASE_RANGE: {
            const uint32_t p = qdb::NodeData(c);
            if (image.pInts != nullptr && p + 1 < image.cInts)
                tests.ranges.insert({image.pInts[p], image.pInts[p + 1]});
            break;
        }
        default: break;
        }
        todo.push_back(qdb::NodeArg(c));
    }
}

void ScanNode(const DB_IMAGE &image, uint32_t index, Plan &plan, std::vector<uint32_t> &todo) {
    const DB_NODE node = image.pNodes[index];
    const uint32_t hi = qdb::NodeHi(node);
    const uint32_t first = qdb::NodeArg(node);
    const uint32_t count = qdb::NodeLo(node);
    switch (qdb::NodeKindOf(node)) {
    case qdb::NODE_IF_SETTING: {
        NoteSettingIndex(plan, hi);
        Tests &tests = plan.tests[{InputKind::Setting, hi}];
        for (uint32_t i = 0; i < count; ++i) {
            if (!qdb::IsNodeIndex(image, first + i)) continue;
            const DB_NODE child = image.pNodes[first + i];
            if (qdb::NodeKindOf(child) == qdb::NODE_WHEN)
                tests.equals.insert(static_cast<int32_t>(qdb::NodeHi(child)));
        }
        break;
    }
    case qdb::NODE_SWITCH_SETTING:
        NoteSettingIndex(plan, hi);
        ScanValueCases(image, first, count, {InputKind::Setting, hi}, std::nullopt, plan, todo);
        return;
    case qdb::NODE_SWITCH_MASKED: {
        NoteSettingIndex(plan, hi);
        if (!qdb::IsNodeIndex(image, first)) return;
        const DB_NODE mask = image.pNodes[first];
        if (qdb::NodeKindOf(mask) != qdb::NODE_MASK) return;
        ScanValueCases(image, qdb::NodeArg(mask), count, {InputKind::Setting, hi},
                       qdb::NodeData(mask), plan, todo);
        return;
    }
    case qdb::NODE_SWITCH_PRINTER_DATA:
        plan.tests[{InputKind::Printer, 0}];
        ScanValueCases(image, first, count, {InputKind::PrinterData, hi}, std::nullopt, plan, todo);
        return;
    case qdb::NODE_SWITCH_COUNTRY:
        // Read from the system, not from the context: only its cases' trees.
        for (uint32_t i = 0; i < count; ++i)
            if (qdb::IsNodeIndex(image, first + i))
                todo.push_back(qdb::NodeArg(image.pNodes[first + i]));
        return;
    case qdb::NODE_SWITCH_STRING: {
        plan.stringsNeeded = std::max(plan.stringsNeeded, hi + 1);
        Tests &tests = plan.tests[{InputKind::String, hi}];
        for (uint32_t i = 0; i < count; ++i) {
            if (!qdb::IsNodeIndex(image, first + i)) continue;
            const DB_NODE c = image.pNodes[first + i];
            if (qdb::NodeKindOf(c) == qdb::NODE_CASE_STRING)
                tests.strings.insert(StringCaseText(image, c));
            todo.push_back(qdb::NodeArg(c));
        }
        return;
    }
    case qdb::LEAF_GENERATED:
        for (const GeneratorRead &read : GeneratorReads(qdb::NodeLo(node))) {
            NoteSettingIndex(plan, read.setting);
            plan.tests[{InputKind::Setting, read.setting}].points.insert(read.points.begin(),
                                                                         read.points.end());
        }
        if (qdb::NodeLo(node) == qdb::GEN_QUIET_MODE) {
            plan.tests[{InputKind::Printer, 0}];
            const std::vector<int32_t> points = QuietPeriodPoints();
            plan.tests[{InputKind::PrinterData, kQuietPeriodItem}].points.insert(points.begin(),
                                                                                 points.end());
        }
        return;
    default: break;
    }
    ForEachSuccessor(image, node, [&](uint32_t next) { todo.push_back(next); });
}

void ScanTree(const DB_IMAGE &image, uint32_t root, std::vector<bool> &seen, Plan &plan) {
    std::vector<uint32_t> todo{root};
    while (!todo.empty()) {
        const uint32_t index = todo.back();
        todo.pop_back();
        if (!qdb::IsNodeIndex(image, index) || seen[index]) continue;
        seen[index] = true;
        ScanNode(image, index, plan, todo);
    }
}

// ---------------------------------------------------------------------------
// What a key's answer is made of.

enum class Shape : uint8_t { Plain, List, Sequence, PrintMode };

Shape ShapeOf(qdb::Family family, uint16_t key) {
    if (family != qdb::Family::Drv) return Shape::Plain;
    switch (qdb::DrvAnswerOf(key)) {
    case qdb::DrvAnswer::List: return Shape::List;
    case qdb::DrvAnswer::Sequence: return Shape::Sequence;
    case qdb::DrvAnswer::PrintMode: return Shape::PrintMode;
    case qdb::DrvAnswer::Lookup: break;
    }
    return Shape::Plain;
}

std::optional<uint32_t> KeyRoot(const DB_IMAGE &image, uint32_t key) {
    uint32_t index = 0;
    if (qdb::FindKeyNode(image, key, &index) != QDB_OK) return std::nullopt;
    return index;
}

// The keys whose trees a list walks besides its own.
std::vector<uint16_t> ListStepKeys(const qdb::ListKeyInfo &info) {
    std::vector<uint16_t> keys;
    for (const qdb::AttributeFetch &attr : info.attrs.fetches)
        if (attr.key != qdb::kNoKey) keys.push_back(attr.key);
    if (info.membershipKey != qdb::kNoKey) keys.push_back(info.membershipKey);
    if (info.defaultKey != qdb::kNoKey) keys.push_back(info.defaultKey);
    return keys;
}

struct SequenceEntries {
    uint32_t start = 0;
    uint32_t count = 0;
};

std::optional<SequenceEntries> FindSequenceEntries(const DB_IMAGE &image, uint16_t key) {
    const std::optional<uint32_t> row = FindSequenceRow(image, key);
    if (!row || image.pSeqStarts == nullptr || image.pSeqCounts == nullptr) return std::nullopt;
    const int32_t start = image.pSeqStarts[*row];
    const uint32_t count = image.pSeqCounts[*row];
    if (start < 0 || uint64_t{static_cast<uint32_t>(start)} + count > image.cSeqNodes ||
        image.pSeqNodes == nullptr)
        return std::nullopt;
    return SequenceEntries{static_cast<uint32_t>(start), count};
}

// The node indices every walk of the key may start from.
std::vector<uint32_t> KeyRoots(const DB_IMAGE &image, qdb::Family family, uint16_t key) {
    std::vector<uint32_t> roots;
    auto add = [&](uint32_t k) {
        if (const std::optional<uint32_t> root = KeyRoot(image, k)) roots.push_back(*root);
    };
    switch (ShapeOf(family, key)) {
    case Shape::Plain: add(key); break;
    case Shape::List: {
        const qdb::ListKeyInfo &info = *qdb::FindListKey(key);
        if (info.source == qdb::ListSource::Tree) add(key);
        for (const uint16_t k : ListStepKeys(info))
            add(k);
        break;
    }
    case Shape::Sequence:
        if (const std::optional<SequenceEntries> e = FindSequenceEntries(image, key)) {
            for (uint32_t i = 0; i < e->count; ++i)
                roots.push_back(image.pSeqNodes[e->start + i]);
        }
        break;
    case Shape::PrintMode: break;
    }
    return roots;
}

// The settings a print-mode selector compares, with the field that holds
// each value.
struct SelectorField {
    uint32_t setting;
    int16_t DB_MODE_SELECTOR::*field;
};
constexpr SelectorField kSelectorFields[] = {
    {4, &DB_MODE_SELECTOR::nSetting4}, {9, &DB_MODE_SELECTOR::nSetting9},
    {5, &DB_MODE_SELECTOR::nSetting5}, {8, &DB_MODE_SELECTOR::nSetting8},
    {6, &DB_MODE_SELECTOR::nSetting6}, {81, &DB_MODE_SELECTOR::nSetting81},
};

void ScanSelectors(const DB_IMAGE &image, Plan &plan) {
    if (image.pModeSelectors == nullptr) return;
    for (const SelectorField &f : kSelectorFields) {
        NoteSettingIndex(plan, f.setting);
        Tests &tests = plan.tests[{InputKind::Setting, f.setting}];
        for (uint32_t i = 0; i < image.cModeSelectors; ++i)
            tests.equals.insert(image.pModeSelectors[i].*f.field);
    }
}

// ---------------------------------------------------------------------------
// Classes from split points.

std::string ValueText(int32_t v) {
    return Format("%d", v);
}

std::string SegmentText(int64_t lo, int64_t hi) {
    if (lo == hi) return ValueText(static_cast<int32_t>(lo));
    if (lo == INT32_MIN) return Format("..%d", static_cast<int32_t>(hi));
    if (hi == INT32_MAX) return Format("%d..", static_cast<int32_t>(lo));
    return Format("%d..%d", static_cast<int32_t>(lo), static_cast<int32_t>(hi));
}

struct Segment {
    int64_t lo;
    int64_t hi;
};

// The value of the segment nearest to zero.
int32_t NearZero(const Segment &s) {
    if (s.lo <= 0 && 0 <= s.hi) return 0;
    return static_cast<int32_t>(s.lo > 0 ? s.lo : s.hi);
}

std::vector<bool> Signature(const Tests &tests, int32_t v) {
    std::vector<bool> sig;
    for (const int32_t e : tests.equals)
        sig.push_back(v == e);
    for (const auto &[lo, hi] : tests.ranges)
        sig.push_back(lo <= v && v <= hi);
    for (const auto &[mask, c] : tests.masked)
        sig.push_back(static_cast<int32_t>(static_cast<uint32_t>(v) & mask) == c);
    return sig;
}

std::string DescribeSegments(const std::vector<Segment> &mine, const std::vector<Segment> &all) {
    if (mine.size() == all.size()) return "any value";
    if (mine.size() == 1) {
        const Segment &s = mine[0];
        return s.lo == s.hi ? "= " + ValueText(static_cast<int32_t>(s.lo))
                            : "in " + SegmentText(s.lo, s.hi);
    }
    // The rest are single values: "not 0, 1, 2".
    std::vector<const Segment *> others;
    for (const Segment &s : all) {
        const bool taken =
            std::any_of(mine.begin(), mine.end(), [&](const Segment &m) { return m.lo == s.lo; });
        if (!taken) others.push_back(&s);
    }
    const bool pointsOnly =
        std::all_of(others.begin(), others.end(), [](const Segment *s) { return s->lo == s->hi; });
    std::string text = pointsOnly ? "not " : "in ";
    const std::vector<const Segment *> listed = [&] {
        if (pointsOnly) return others;
        std::vector<const Segment *> v;
        for (const Segment &s : mine)
            v.push_back(&s);
        return v;
    }();
    for (size_t i = 0; i < listed.size(); ++i)
        text += (i > 0 ? ", " : "") + SegmentText(listed[i]->lo, listed[i]->hi);
    return text;
}

std::vector<InputClass> ValueClasses(const Tests &tests) {
    std::set<int64_t> cuts{INT32_MIN};
    auto cutAround = [&](int64_t lo, int64_t hi) {
        cuts.insert(lo);
        if (hi < INT32_MAX) cuts.insert(hi + 1);
    };
    for (const int32_t e : tests.equals)
        cutAround(e, e);
    for (const auto &[lo, hi] : tests.ranges)
        cutAround(lo, hi);
    std::vector<Segment> segments;
    for (auto it = cuts.begin(); it != cuts.end(); ++it) {
        const auto next = std::next(it);
        segments.push_back({*it, next == cuts.end() ? int64_t{INT32_MAX} : *next - 1});
    }
    // Segments with the same outcome of every test form one class.
    std::map<std::vector<bool>, std::vector<Segment>> groups;
    std::vector<std::vector<bool>> order;
    auto addValue = [&](int32_t v, const Segment &seg) {
        std::vector<bool> sig = Signature(tests, v);
        auto [it, fresh] = groups.try_emplace(sig);
        if (fresh) order.push_back(sig);
        it->second.push_back(seg);
    };
    for (const Segment &s : segments)
        addValue(NearZero(s), s);
    // A masked test is met by its compared value, and by any value whose
    // other bits are those of a listed value.
    std::map<uint32_t, std::set<int32_t>> byMask;
    for (const auto &[mask, c] : tests.masked)
        byMask[mask].insert(c);
    for (const auto &[mask, values] : byMask) {
        // And a value whose masked bits meet none of the cases.
        const uint32_t low = mask & (~mask + 1);
        for (uint32_t t = 0; t <= values.size() + 1; ++t) {
            const auto v = static_cast<int32_t>((t * low) & mask);
            if (values.contains(v)) continue;
            addValue(v, {v, v});
            break;
        }
    }
    for (const auto &[mask, c] : tests.masked) {
        addValue(c, {c, c});
        for (const int32_t e : tests.equals) {
            const auto v = static_cast<int32_t>((static_cast<uint32_t>(e) & ~mask) |
                                                (static_cast<uint32_t>(c) & mask));
            addValue(v, {v, v});
        }
    }
    std::vector<InputClass> classes;
    for (const std::vector<bool> &sig : order) {
        const std::vector<Segment> &mine = groups[sig];
        InputClass c;
        c.value = NearZero(mine[0]);
        for (const Segment &s : mine)
            if (std::llabs(NearZero(s)) < std::llabs(c.value)) c.value = NearZero(s);
        if (tests.masked.empty()) {
            c.description = DescribeSegments(mine, segments);
        } else {
            c.description = "= " + ValueText(c.value) + " (";
            for (auto it = byMask.begin(); it != byMask.end(); ++it)
                c.description +=
                    (it == byMask.begin() ? "" : ", ") +
                    Format("& 0x%X = %u", it->first, static_cast<uint32_t>(c.value) & it->first);
            c.description += ")";
        }
        classes.push_back(std::move(c));
    }
    // Generator points: each tried as it is, marked as a point.
    for (const int32_t p : tests.points) {
        InputClass c;
        c.value = p;
        c.description = "= " + ValueText(p) + " (point)";
        c.point = true;
        classes.push_back(std::move(c));
    }
    // Without tree tests the one "any value" class adds nothing to points.
    if (!tests.points.empty() && tests.equals.empty() && tests.ranges.empty() &&
        tests.masked.empty())
        classes.erase(classes.begin());
    return classes;
}

std::vector<InputClass> StringClasses(const Tests &tests) {
    std::vector<InputClass> classes;
    std::string other;
    while (tests.strings.contains(other))
        other += '?';
    for (const std::string &s : tests.strings) {
        InputClass c;
        c.text = s;
        c.description = "= " + QuoteText(s);
        classes.push_back(std::move(c));
    }
    InputClass c;
    c.text = other;
    if (tests.strings.empty()) {
        c.description = "any text";
    } else {
        c.description = "none of";
        size_t i = 0;
        for (const std::string &s : tests.strings)
            c.description += (i++ > 0 ? ", " : " ") + QuoteText(s);
    }
    classes.push_back(std::move(c));
    return classes;
}

void BuildClasses(Plan &plan) {
    for (const auto &[id, tests] : plan.tests) {
        std::vector<InputClass> &classes = plan.classes[id];
        switch (id.kind) {
        case InputKind::Setting: classes = ValueClasses(tests); break;
        case InputKind::String: classes = StringClasses(tests); break;
        case InputKind::Printer:
            classes.push_back({0, {}, false, "a printer", false});
            classes.push_back({0, {}, true, "no printer", false});
            break;
        case InputKind::PrinterData: {
            classes = ValueClasses(tests);
            classes.push_back({0, {}, true, "not stored", false});
            break;
        }
        }
    }
}

Plan MakePlan(std::span<const DB_IMAGE *const> images, qdb::Family family, uint16_t key) {
    Plan plan;
    for (const DB_IMAGE *pImage : images) {
        std::vector<bool> seen(pImage->pNodes != nullptr ? pImage->cNodes : 0, false);
        for (const uint32_t root : KeyRoots(*pImage, family, key))
            ScanTree(*pImage, root, seen, plan);
        if (ShapeOf(family, key) == Shape::PrintMode) ScanSelectors(*pImage, plan);
    }
    BuildClasses(plan);
    return plan;
}

// ---------------------------------------------------------------------------
// Printers of the regions: one folder store for the run, one printer per
// choice of stored values.

struct PrinterStore {
    std::filesystem::path dir;
    std::map<std::string, std::string> names; // choice -> printer name
};
PrinterStore *g_pStore = nullptr; // NOLINT: the tool's one temporary store

bool EnsureStore(std::string &error) {
    if (g_pStore != nullptr) return true;
    std::string pattern = (std::filesystem::temp_directory_path() / "qdbq-regions-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary printer store";
        return false;
    }
    g_pStore = new PrinterStore{pattern, {}};
    setenv("QDB_SPOOL_DIR", pattern.c_str(), 1);
    return true;
}

// The value name of a printer-data item in an image (Root key 0x0008 on a
// context whose setting 0 is the item), as a store file name.
std::optional<std::string> ValueFileName(const DB_IMAGE &image, uint32_t item) {
    const auto itemValue = static_cast<int32_t>(item);
    QDB_CONTEXT own{};
    own.cValues = 1;
    own.pValues = &itemValue;
    DB_NODE leaf{};
    if (qdb::LookupKey(image, qdb::kValueNamesKey, &own, &leaf) != QDB_OK) return std::nullopt;
    const qdbapi::Answer answer =
        qdbapi::Exchange([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return qdb::FetchLeafValue(image, &own, cbBuf, pBuf, pcbNeeded, leaf);
        });
    if (answer.result != QDB_OK || answer.bytes.size() < 2) return std::nullopt;
    std::vector<WCHAR> name(answer.bytes.size() / 2 + 1, 0);
    std::memcpy(name.data(), answer.bytes.data(), answer.bytes.size() / 2 * 2);
    char out[256];
    if (!qdb::posix::ConvertStoreName(name.data(), out, sizeof out)) return std::nullopt;
    return std::string(out);
}

bool WriteDword(const std::filesystem::path &path, uint32_t v) {
    std::ofstream file(path, std::ios::binary);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    file.write(bytes, sizeof bytes);
    return static_cast<bool>(file);
}

// The printer holding the region's stored values, made on first use.
std::optional<std::string> RegionPrinter(std::span<const DB_IMAGE *const> images,
                                         const Region &region, std::string &error) {
    if (!EnsureStore(error)) return std::nullopt;
    std::string choice;
    for (const auto &[item, value] : region.printerData)
        choice += Format("%u=", item) + (value ? Format("%u;", *value) : std::string("-;"));
    auto it = g_pStore->names.find(choice);
    if (it != g_pStore->names.end()) return it->second;
    const std::string name = Format("region-%zu", g_pStore->names.size() + 1);
    const std::filesystem::path dir = g_pStore->dir / name;
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    if (ec) {
        error = "cannot make a printer in " + g_pStore->dir.string();
        return std::nullopt;
    }
    for (const auto &[item, value] : region.printerData) {
        if (!value) continue;
        std::set<std::string> files;
        for (const DB_IMAGE *pImage : images)
            if (auto file = ValueFileName(*pImage, item)) files.insert(*file);
        // The quiet-mode text names its value through the built-in image.
        if (auto file = ValueFileName(qdb::BuiltinImage(), item)) files.insert(*file);
        for (const std::string &file : files) {
            if (!WriteDword(dir / file, *value)) {
                error = "cannot write printer data in " + dir.string();
                return std::nullopt;
            }
        }
    }
    g_pStore->names.emplace(choice, name);
    return name;
}

bool BuildContext(std::span<const DB_IMAGE *const> images, const Region &region, RegionContext &out,
                  std::string &error) {
    out.settings.assign(region.settingCount, 0);
    for (const auto &[index, value] : region.settings)
        if (index < region.settingCount) out.settings[index] = value;
    out.strings.assign(region.stringCount, std::string());
    for (const auto &[index, text] : region.strings)
        if (index < region.stringCount) out.strings[index] = text;
    out.stringPointers.clear();
    for (const std::string &s : out.strings)
        out.stringPointers.push_back(s.c_str());
    out.printerName.clear();
    out.printerNameUtf8.clear();
    if (region.printer.value_or(false)) {
        const std::optional<std::string> name = RegionPrinter(images, region, error);
        if (!name) return false;
        out.printerNameUtf8 = *name;
        out.printerName.assign(name->begin(), name->end()); // ASCII
    }
    out.record = QDB_CONTEXT{};
    out.record.cValues = static_cast<DWORD>(out.settings.size());
    out.record.pValues = out.settings.empty() ? nullptr : out.settings.data();
    out.record.cStrings = static_cast<DWORD>(out.stringPointers.size());
    out.record.ppStrings = out.stringPointers.empty() ? nullptr : out.stringPointers.data();
    out.record.pPrinterName = out.printerName.empty()
                                  ? nullptr
                                  : reinterpret_cast<const WCHAR *>(out.printerName.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Walks that note what they read.

struct Pending {
    InputId id;
    bool presence; // the count decides first: is the entry there at all?
};

struct Probe {
    Region &region;
    size_t imageIndex = 0;
    std::optional<Pending> pending;
    RegionReach reach;
    bool clock = false;
    bool country = false;

    // Records a read; the first one the region has no class for is pending.
    void Note(const InputId &id, bool presenceOnly = false) {
        reach.inputs.insert(id);
        if (pending) return;
        switch (id.kind) {
        case InputKind::Setting:
            if (id.index >= region.fewestSettings && id.index < region.mostSettings) {
                pending = Pending{id, true};
            } else if (!presenceOnly && id.index < region.fewestSettings &&
                       !region.settings.contains(id.index)) {
                pending = Pending{id, false};
            }
            break;
        case InputKind::String:
            if (id.index >= region.fewestStrings && id.index < region.mostStrings) {
                pending = Pending{id, true};
            } else if (id.index < region.fewestStrings && !region.strings.contains(id.index)) {
                pending = Pending{id, false};
            }
            break;
        case InputKind::Printer:
            if (!region.printer) pending = Pending{id, false};
            break;
        case InputKind::PrinterData:
            if (!region.printerData.contains(id.index)) pending = Pending{id, false};
            break;
        }
    }
    void NotePrinterData(uint32_t item) {
        Note({InputKind::Printer, 0});
        if (region.printer.value_or(false)) Note({InputKind::PrinterData, item});
    }
};

struct ProbeSink : qdb::NoTrace {
    Probe &probe;
    std::optional<uint32_t> fixedSetting; // a scratch setting the step itself sets
    bool inValueName = false;             // the walk for a printer-data value name
    uint32_t lastLeaf = qdb::kNoNodeIndex;

    void EnterNode(uint32_t index, const DB_NODE &node) {
        const uint8_t kind = qdb::NodeKindOf(node);
        if (kind == qdb::NODE_SWITCH_PRINTER_DATA) {
            probe.NotePrinterData(qdb::NodeHi(node));
            inValueName = true;
        }
        const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
        if (pInfo != nullptr && pInfo->fLeaf) lastLeaf = index;
    }
    void ReadSetting(uint32_t index, bool /*present*/, int32_t /*value*/) {
        if (inValueName || (fixedSetting && *fixedSetting == index)) return;
        probe.Note({InputKind::Setting, index});
    }
    void ReadString(uint32_t index, bool /*present*/, const char * /*text*/) {
        if (!inValueName) probe.Note({InputKind::String, index});
    }
    void ReadEnvironment(const char *what, int /*status*/, int64_t /*value*/) {
        if (std::strcmp(what, "printer data") == 0) inValueName = false;
        if (std::strcmp(what, "country") == 0) probe.country = true;
    }
    void TakeCase(uint32_t caseIndex, const DB_NODE & /*caseNode*/) {
        if (probe.imageIndex == 0) probe.reach.cases.push_back(caseIndex);
    }
    void LeaveNode(uint32_t index, QDB_RESULT result) {
        if (index == lastLeaf && result == QDB_OK && probe.imageIndex == 0)
            probe.reach.leaves.push_back(index);
    }
};

void NoteGenerated(Probe &probe, const DB_NODE &leaf) {
    if (qdb::NodeKindOf(leaf) != qdb::LEAF_GENERATED) return;
    const uint32_t subtype = qdb::NodeLo(leaf);
    for (const GeneratorRead &read : GeneratorReads(subtype))
        probe.Note({InputKind::Setting, read.setting});
    if (subtype == qdb::GEN_CLOCK_TEXT) probe.clock = true;
    if (subtype == qdb::GEN_QUIET_MODE) {
        probe.clock = true;
        probe.NotePrinterData(kQuietPeriodItem);
    }
}

QDB_RESULT WalkNode(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT &ctx, uint32_t index,
                    Probe &probe, std::optional<uint32_t> fixedSetting, DB_NODE *pLeaf) {
    if (!qdb::IsNodeIndex(image, index)) return QDB_ERROR;
    ProbeSink sink{{}, probe, fixedSetting};
    const QDB_RESULT r =
        qdb::EvaluateNodeTraced(image, key, &ctx, image.pNodes[index], index, pLeaf, sink);
    if (r == QDB_OK) NoteGenerated(probe, *pLeaf);
    return r;
}

QDB_RESULT WalkKey(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT &ctx, Probe &probe,
                   std::optional<uint32_t> fixedSetting, DB_NODE *pLeaf) {
    const std::optional<uint32_t> root = KeyRoot(image, key);
    if (!root) return QDB_NO_KEY;
    return WalkNode(image, key, ctx, *root, probe, fixedSetting, pLeaf);
}

// The raw items of a list: its leaf's integers, or its map group.
std::vector<int32_t> RawItems(const DB_IMAGE &image, const qdb::ListKeyInfo &info,
                              const QDB_CONTEXT &ctx, Probe &probe) {
    std::vector<int32_t> items;
    if (info.source == qdb::ListSource::Map) {
        const std::optional<uint32_t> group = FindMapGroup(image, info.nameSetting);
        if (!group || image.pMapStarts == nullptr || image.pMapCounts == nullptr ||
            image.pMapItemIds == nullptr)
            return items;
        const uint32_t start = image.pMapStarts[*group];
        for (uint32_t m = 0; m < image.pMapCounts[*group]; ++m)
            if (uint64_t{start} + m < image.cMapItems)
                items.push_back(image.pMapItemIds[start + m]);
        return items;
    }
    DB_NODE leaf{};
    if (WalkKey(image, info.key, ctx, probe, std::nullopt, &leaf) != QDB_OK) return items;
    const qdbapi::Answer answer =
        qdbapi::Exchange([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return qdb::FetchLeafValue(image, &ctx, cbBuf, pBuf, pcbNeeded, leaf);
        });
    if (const qdbapi::Value<qdbapi::NumberView> numbers = qdbapi::Numbers(answer)) {
        for (size_t i = 0; i < numbers.value.size(); ++i)
            items.push_back(numbers.value[i]);
    }
    return items;
}

void ProbeList(const DB_IMAGE &image, const qdb::ListKeyInfo &info, const QDB_CONTEXT &ctx,
               Probe &probe) {
    DB_NODE leaf{};
    const std::vector<int32_t> items = RawItems(image, info, ctx, probe);
    if (info.attrSetting != qdb::kNoSetting) {
        probe.Note({InputKind::Setting, info.attrSetting}, true);
        if (info.attrSetting < ctx.cValues && ctx.pValues != nullptr) {
            std::vector<int32_t> scratch(ctx.pValues, ctx.pValues + ctx.cValues);
            QDB_CONTEXT own = ctx;
            own.pValues = scratch.data();
            for (const int32_t item : items) {
                scratch[info.attrSetting] = item;
                for (const qdb::AttributeFetch &attr : info.attrs.fetches)
                    if (attr.key != qdb::kNoKey)
                        (void)WalkKey(image, attr.key, own, probe, info.attrSetting, &leaf);
            }
        }
    }
    if (info.membershipKey != qdb::kNoKey)
        (void)WalkKey(image, info.membershipKey, ctx, probe, std::nullopt, &leaf);
    if (info.defaultKey != qdb::kNoKey)
        (void)WalkKey(image, info.defaultKey, ctx, probe, std::nullopt, &leaf);
}

void ProbeImage(const DB_IMAGE &image, qdb::Family family, uint16_t key, const QDB_CONTEXT &ctx,
                Probe &probe) {
    DB_NODE leaf{};
    switch (ShapeOf(family, key)) {
    case Shape::Plain: (void)WalkKey(image, key, ctx, probe, std::nullopt, &leaf); break;
    case Shape::List: ProbeList(image, *qdb::FindListKey(key), ctx, probe); break;
    case Shape::Sequence:
        if (const std::optional<SequenceEntries> e = FindSequenceEntries(image, key)) {
            for (uint32_t i = 0; i < e->count; ++i)
                (void)WalkNode(image, qdb::kFragmentKey, ctx, image.pSeqNodes[e->start + i], probe,
                               std::nullopt, &leaf);
        }
        break;
    case Shape::PrintMode:
        for (const SelectorField &f : kSelectorFields)
            probe.Note({InputKind::Setting, f.setting}, true);
        for (const SelectorField &f : kSelectorFields)
            probe.Note({InputKind::Setting, f.setting});
        break;
    }
}

// The regions one pending input splits a region into, in class order.
std::vector<Region> Split(const Region &region, const Pending &pending, Plan &plan) {
    std::vector<Region> out;
    const uint32_t i = pending.id.index;
    if (pending.presence) {
        Region present = region;
        Region absent = region;
        if (pending.id.kind == InputKind::Setting) {
            present.fewestSettings = i + 1;
            absent.mostSettings = i;
            absent.settingCount = i;
            absent.fewerSettings = true;
        } else {
            present.fewestStrings = i + 1;
            absent.mostStrings = i;
            absent.stringCount = i;
            absent.fewerStrings = true;
        }
        out.push_back(std::move(present));
        out.push_back(std::move(absent));
        return out;
    }
    std::vector<InputClass> &classes = plan.classes[pending.id];
    if (classes.empty()) classes.push_back({0, {}, false, "any value", false});
    for (const InputClass &c : classes) {
        Region r = region;
        r.classes[pending.id] = &c;
        r.pointsOnly = r.pointsOnly || c.point;
        switch (pending.id.kind) {
        case InputKind::Setting: r.settings[i] = c.value; break;
        case InputKind::String: r.strings[i] = c.text; break;
        case InputKind::Printer: r.printer = !c.absent; break;
        case InputKind::PrinterData:
            r.printerData[i] =
                c.absent ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(c.value));
            break;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Tree equality.

struct TreeCompare {
    const DB_IMAGE &a;
    const DB_IMAGE &b;
    std::set<std::pair<uint32_t, uint32_t>> done;
};

template <typename T>
bool SameElements(const T *pa, uint32_t ca, uint32_t ia, const T *pb, uint32_t cb, uint32_t ib,
                  uint32_t n) {
    if (n == 0) return true;
    if (pa == nullptr || pb == nullptr) return false;
    if (uint64_t{ia} + n > ca || uint64_t{ib} + n > cb) return false;
    return std::equal(pa + ia, pa + ia + n, pb + ib);
}

bool SameLeafValue(const DB_IMAGE &a, const DB_NODE &na, const DB_IMAGE &b, const DB_NODE &nb) {
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(qdb::NodeKindOf(na));
    const uint32_t n = qdb::NodeLo(na);
    const uint32_t ia = qdb::NodeArg(na);
    const uint32_t ib = qdb::NodeArg(nb);
    switch (pInfo->pool) {
    case qdb::Pool::Bytes:
        return SameElements(a.pBytes, a.cBytes, ia, b.pBytes, b.cBytes, ib, n * pInfo->cbElement);
    case qdb::Pool::Shorts:
        return SameElements(a.pShorts, a.cShorts, ia, b.pShorts, b.cShorts, ib, n);
    case qdb::Pool::Ints: return SameElements(a.pInts, a.cInts, ia, b.pInts, b.cInts, ib, n);
    case qdb::Pool::None: return true;
    }
    return false;
}

bool SameNode(TreeCompare &t, uint32_t ia, uint32_t ib, unsigned depth);

bool SameRuns(TreeCompare &t, uint32_t fa, uint32_t fb, uint32_t n, unsigned depth) {
    for (uint32_t i = 0; i < n; ++i)
        if (!SameNode(t, fa + i, fb + i, depth + 1)) return false;
    return true;
}

bool SameNode(TreeCompare &t, uint32_t ia, uint32_t ib, unsigned depth) {
    if (depth > qdb::kMaxWalkDepth) return false;
    if (!qdb::IsNodeIndex(t.a, ia) || !qdb::IsNodeIndex(t.b, ib)) return false;
    if (!t.done.insert({ia, ib}).second) return true;
    const DB_NODE na = t.a.pNodes[ia];
    const DB_NODE nb = t.b.pNodes[ib];
    const uint8_t kind = qdb::NodeKindOf(na);
    if (kind != qdb::NodeKindOf(nb)) return false;
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    if (pInfo == nullptr) return false;
    if (pInfo->fLeaf)
        return qdb::NodeData(na) == qdb::NodeData(nb) && SameLeafValue(t.a, na, t.b, nb);
    const uint32_t fa = qdb::NodeArg(na);
    const uint32_t fb = qdb::NodeArg(nb);
    switch (kind) {
    case qdb::NODE_CASE_EQUAL:
    case qdb::NODE_CASE_DEFAULT:
    case qdb::NODE_MASK:
        return qdb::NodeData(na) == qdb::NodeData(nb) &&
               (kind == qdb::NODE_MASK ? true : SameNode(t, fa, fb, depth + 1));
    case qdb::NODE_CASE_RANGE:
        return SameElements(t.a.pInts, t.a.cInts, qdb::NodeData(na), t.b.pInts, t.b.cInts,
                            qdb::NodeData(nb), 2) &&
               SameNode(t, fa, fb, depth + 1);
    case qdb::NODE_CASE_STRING:
        return StringCaseText(t.a, na) == StringCaseText(t.b, nb) && SameNode(t, fa, fb, depth + 1);
    case qdb::NODE_SWITCH_MASKED: {
        if (qdb::NodeData(na) != qdb::NodeData(nb) || !SameNode(t, fa, fb, depth + 1)) return false;
        const DB_NODE ma = t.a.pNodes[fa];
        const DB_NODE mb = t.b.pNodes[fb];
        return SameRuns(t, qdb::NodeArg(ma), qdb::NodeArg(mb), qdb::NodeLo(na), depth);
    }
    default:
        return qdb::NodeData(na) == qdb::NodeData(nb) &&
               SameRuns(t, fa, fb, qdb::NodeLo(na), depth);
    }
}

bool SameRoot(TreeCompare &t, uint32_t key) {
    const std::optional<uint32_t> ra = KeyRoot(t.a, key);
    const std::optional<uint32_t> rb = KeyRoot(t.b, key);
    if (!ra || !rb) return !ra && !rb;
    return SameNode(t, *ra, *rb, 0);
}

bool SameMapGroup(const DB_IMAGE &a, const DB_IMAGE &b, uint16_t setting) {
    const std::optional<uint32_t> ga = FindMapGroup(a, setting);
    const std::optional<uint32_t> gb = FindMapGroup(b, setting);
    if (!ga || !gb) return !ga && !gb;
    const uint32_t n = a.pMapCounts[*ga];
    return n == b.pMapCounts[*gb] &&
           SameElements(a.pMapItemIds, a.cMapItems, a.pMapStarts[*ga], b.pMapItemIds, b.cMapItems,
                        b.pMapStarts[*gb], n) &&
           SameElements(a.pMapNameIds, a.cMapItems, a.pMapStarts[*ga], b.pMapNameIds, b.cMapItems,
                        b.pMapStarts[*gb], n);
}

bool SamePrintModeTables(const DB_IMAGE &a, const DB_IMAGE &b) {
    auto same = [](const auto *pa, uint32_t ca, const auto *pb, uint32_t cb) {
        return ca == cb && (ca == 0 || (pa != nullptr && pb != nullptr &&
                                        std::memcmp(pa, pb, ca * sizeof(*pa)) == 0));
    };
    return same(a.pModeSelectors, a.cModeSelectors, b.pModeSelectors, b.cModeSelectors) &&
           same(a.pModeRecordsA, a.cModeRecordsA, b.pModeRecordsA, b.cModeRecordsA) &&
           same(a.pModeRecordsB, a.cModeRecordsB, b.pModeRecordsB, b.cModeRecordsB) &&
           same(a.pModeRecordsC, a.cModeRecordsC, b.pModeRecordsC, b.cModeRecordsC) &&
           same(a.pModeRecordsD, a.cModeRecordsD, b.pModeRecordsD, b.cModeRecordsD);
}

} // namespace

std::string InputName(const InputId &id, const DB_IMAGE &image, uint16_t key) {
    switch (id.kind) {
    case InputKind::Setting: return SettingLabel(image, key, id.index);
    case InputKind::String: return Format("string %u", id.index);
    case InputKind::Printer: return "the printer";
    case InputKind::PrinterData: return Format("printer data %u", id.index);
    }
    return {};
}

std::string DescribeRegion(const Region &region, const DB_IMAGE &image, uint16_t key) {
    std::vector<std::string> parts;
    for (const auto &[id, pClass] : region.classes) {
        if (id.kind == InputKind::Printer) {
            parts.push_back(pClass->description);
            continue;
        }
        std::string part = InputName(id, image, key) + " " + pClass->description;
        if (id.kind == InputKind::Setting && pClass->description.starts_with("= "))
            part += PaperNote(image, key, id.index, pClass->value);
        parts.push_back(std::move(part));
    }
    if (region.fewerSettings) parts.push_back(Format("at most %u settings", region.settingCount));
    if (region.fewerStrings) parts.push_back(Format("at most %u strings", region.stringCount));
    if (parts.empty()) return "every context";
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? ", " : "") + parts[i];
    return text;
}

std::string RegionOptions(const Region &region, const std::string &printerName) {
    std::string text;
    auto add = [&](const std::string &part) { text += (text.empty() ? "" : " ") + part; };
    for (const auto &[index, value] : region.settings)
        if (index < region.settingCount && value != 0) add(Format("--set %u=%d", index, value));
    if (region.settingCount != kDefaultSettingCount)
        add(Format("--settings %u", region.settingCount));
    for (const auto &[index, s] : region.strings)
        if (index < region.stringCount) add(Format("--string %u=", index) + QuoteText(s));
    if (region.stringCount > 0) add(Format("--strings %u", region.stringCount));
    if (!printerName.empty()) {
        add("--printer " + printerName);
        for (const auto &[item, value] : region.printerData)
            add(value ? Format("(printer data %u = 0x%08x)", item, *value)
                      : Format("(printer data %u not stored)", item));
    }
    return text.empty() ? "(the default context: 82 settings of 0)" : text;
}

bool EnumerateRegions(std::span<const DB_IMAGE *const> images, qdb::Family family, uint16_t key,
                      const RegionVisitor &visit, EnumerationStats &stats, std::string &error) {
    Plan plan = MakePlan(images, family, key);
    Region start;
    start.mostSettings = plan.settingsNeeded;
    start.settingCount = plan.settingsNeeded;
    start.mostStrings = plan.stringsNeeded;
    start.stringCount = plan.stringsNeeded;
    std::vector<Region> todo{std::move(start)};
    RegionContext rc;
    while (!todo.empty()) {
        Region region = std::move(todo.back());
        todo.pop_back();
        if (!BuildContext(images, region, rc, error)) return false;
        PrinterSession session = OpenPrinterSession(rc.record);
        Probe probe{region, 0, std::nullopt, {}, false, false};
        for (size_t i = 0; i < images.size(); ++i) {
            probe.imageIndex = i;
            ProbeImage(*images[i], family, key, session.work, probe);
        }
        ClosePrinterSession(session);
        ++stats.walks;
        stats.readsClock = stats.readsClock || probe.clock;
        stats.readsCountry = stats.readsCountry || probe.country;
        if (probe.pending) {
            std::vector<Region> parts = Split(region, *probe.pending, plan);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                todo.push_back(std::move(*it));
            continue;
        }
        ++stats.regions;
        stats.generatorPoints = stats.generatorPoints || region.pointsOnly;
        if (!visit(region, rc.record, rc, probe.reach)) break;
    }
    return true;
}

bool SameKeyTrees(const DB_IMAGE &a, const DB_IMAGE &b, qdb::Family family, uint16_t key) {
    TreeCompare t{a, b, {}};
    bool readsPrinterData = false;
    {
        const DB_IMAGE *images[] = {&a};
        const Plan plan = MakePlan(images, family, key);
        readsPrinterData = plan.tests.contains({InputKind::Printer, 0});
    }
    // Printer-data switches name their values through Root key 0x0008.
    if (readsPrinterData && !SameRoot(t, qdb::kValueNamesKey)) return false;
    switch (ShapeOf(family, key)) {
    case Shape::Plain: return SameRoot(t, key);
    case Shape::List: {
        const qdb::ListKeyInfo &info = *qdb::FindListKey(key);
        if (info.source == qdb::ListSource::Tree && !SameRoot(t, key)) return false;
        if (info.nameSetting != qdb::kNoSetting && !SameMapGroup(a, b, info.nameSetting))
            return false;
        for (const uint16_t k : ListStepKeys(info))
            if (!SameRoot(t, k)) return false;
        return true;
    }
    case Shape::Sequence: {
        const std::optional<SequenceEntries> ea = FindSequenceEntries(a, key);
        const std::optional<SequenceEntries> eb = FindSequenceEntries(b, key);
        if (!ea || !eb) return !ea && !eb;
        if (ea->count != eb->count) return false;
        for (uint32_t i = 0; i < ea->count; ++i)
            if (!SameNode(t, a.pSeqNodes[ea->start + i], b.pSeqNodes[eb->start + i], 0))
                return false;
        return true;
    }
    case Shape::PrintMode: return SamePrintModeTables(a, b);
    }
    return false;
}

void RemoveRegionPrinters() {
    if (g_pStore == nullptr) return;
    std::error_code ec;
    std::filesystem::remove_all(g_pStore->dir, ec);
    delete g_pStore;
    g_pStore = nullptr;
}

} // namespace qdbq
