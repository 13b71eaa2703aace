// answer_tables_build.cpp - the answer tables of an image: the inputs each
// key's tree tests, their classes, and the checked walk's outcome in every
// combination of classes.
#include "answer_tables_build.h"

#include "region_classes.h"

#include "drv/compound_keys.h"
#include "drv/drv_query.h"
#include "drv/drv_query_impl.h"
#include "drv/list_keys.h"
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"

#include <climits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <variant>

namespace qdbc {
namespace {

// What a key's trees test on its settings and strings, as the shared
// region classes take them.
struct KeyTests {
    std::map<uint32_t, qdb_tools::ValueTests> settings;
    std::map<uint32_t, qdb_tools::StringTests> strings;
    std::map<std::string, std::pair<uint32_t, uint32_t>> textAt; // (offset, length) in the pool
    bool environment = false; // printer data or the country: not tabled
};

void NoteCases(const DB_IMAGE &image, uint32_t first, uint32_t count, qdb_tools::ValueTests &tests,
               std::optional<uint32_t> mask) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!qdb::IsNodeIndex(image, first + i)) continue;
        const DB_NODE c = image.pNodes[first + i];
        const auto value = static_cast<int32_t>(qdb::NodeData(c));
        if (qdb::NodeKindOf(c) == qdb::NODE_CASE_EQUAL) {
            if (mask) {
                tests.masked.insert({*mask, value});
            } else {
                tests.equals.insert(value);
            }
        } else if (qdb::NodeKindOf(c) == qdb::NODE_CASE_RANGE) {
            const uint32_t p = qdb::NodeData(c);
            if (p + 1 < image.cInts) tests.ranges.insert({image.pInts[p], image.pInts[p + 1]});
        }
    }
}

void NoteNode(const DB_IMAGE &image, const DB_NODE &node, KeyTests &tests) {
    const uint32_t hi = qdb::NodeHi(node);
    const uint32_t first = qdb::NodeArg(node);
    const uint32_t count = qdb::NodeLo(node);
    switch (qdb::NodeKindOf(node)) {
    case qdb::NODE_IF_SETTING: {
        qdb_tools::ValueTests &s = tests.settings[hi];
        for (uint32_t i = 0; i < count; ++i) {
            if (!qdb::IsNodeIndex(image, first + i)) continue;
            const DB_NODE child = image.pNodes[first + i];
            if (qdb::NodeKindOf(child) == qdb::NODE_WHEN)
                s.equals.insert(static_cast<int32_t>(qdb::NodeHi(child)));
        }
        break;
    }
    case qdb::NODE_SWITCH_SETTING:
        NoteCases(image, first, count, tests.settings[hi], std::nullopt);
        break;
    case qdb::NODE_SWITCH_MASKED:
        if (qdb::IsNodeIndex(image, first) &&
            qdb::NodeKindOf(image.pNodes[first]) == qdb::NODE_MASK) {
            const DB_NODE mask = image.pNodes[first];
            NoteCases(image, qdb::NodeArg(mask), count, tests.settings[hi], qdb::NodeData(mask));
        }
        break;
    case qdb::NODE_SWITCH_STRING: {
        qdb_tools::StringTests &texts = tests.strings[hi];
        for (uint32_t i = 0; i < count; ++i) {
            if (!qdb::IsNodeIndex(image, first + i)) continue;
            const DB_NODE c = image.pNodes[first + i];
            if (qdb::NodeKindOf(c) != qdb::NODE_CASE_STRING) continue;
            const uint32_t d = qdb::NodeData(c);
            if (!qdb::IsNodeIndex(image, d)) continue;
            const uint32_t offset = qdb::NodeArg(image.pNodes[d]);
            const uint32_t length = qdb::NodeLo(image.pNodes[d]);
            if (uint64_t{offset} + length > image.cbStrings) continue;
            std::string text(image.pStrings + offset, length);
            tests.textAt.try_emplace(text, offset, length);
            texts.equals.insert(std::move(text));
        }
        break;
    }
    case qdb::NODE_SWITCH_PRINTER_DATA:
    case qdb::NODE_SWITCH_COUNTRY: tests.environment = true; break;
    default: break;
    }
}

// Every node a walk from `root` may reach, as the library's successor table
// gives them, with the tests found on the way.
void ScanInto(const DB_IMAGE &image, uint32_t root, KeyTests &tests) {
    std::vector<bool> seen(image.cNodes, false);
    std::vector<uint32_t> todo{root};
    while (!todo.empty()) {
        const uint32_t index = todo.back();
        todo.pop_back();
        if (!qdb::IsNodeIndex(image, index) || seen[index]) continue;
        seen[index] = true;
        const DB_NODE node = image.pNodes[index];
        NoteNode(image, node, tests);
        const qdb::SuccessorRun run = qdb::NodeSuccessors(image, node);
        for (uint32_t i = 0; i < run.count; ++i) {
            uint32_t next = 0;
            if (qdb::SuccessorAt(image, run, i, &next)) todo.push_back(next);
        }
    }
}

KeyTests ScanKey(const DB_IMAGE &image, uint32_t root) {
    KeyTests tests;
    ScanInto(image, root, tests);
    return tests;
}

// One input with its values and a witness per raw class (class 0, absent,
// has none; a class no value falls in has none either): the witness of the
// region class the raw class lies in.
struct Input {
    qdb::TableInput head{};
    std::vector<int32_t> values;
    std::vector<std::optional<int32_t>> settingWitness; // per raw class
    std::vector<std::optional<std::string>> stringWitness;
};

// The witness of the region class whose tests come out as at v.
std::optional<int32_t> ClassWitness(const qdb_tools::ValueTests &tests,
                                    const qdb_tools::ValueClassSet &classes, int32_t v) {
    const std::vector<bool> outcomes = qdb_tools::TestOutcomes(tests, v);
    for (const qdb_tools::ValueClass &c : classes.classes)
        if (!c.absent && c.outcomes == outcomes) return c.witness;
    return std::nullopt;
}

// Raw classes: the segments between the cut points of the equal and range
// tests, each with the witness of its region class.
std::optional<Input> IntervalInput(uint32_t setting, const qdb_tools::ValueTests &tests) {
    const qdb_tools::ValueClassSet classes = qdb_tools::ComputeValueClasses(tests);
    if (classes.inconclusive) return std::nullopt;
    std::set<int64_t> cuts;
    for (const int32_t e : tests.equals) {
        cuts.insert(e);
        cuts.insert(int64_t{e} + 1);
    }
    for (const auto &[lo, hi] : tests.ranges) {
        cuts.insert(lo);
        cuts.insert(int64_t{hi} + 1);
    }
    Input in;
    in.head.kind = qdb::TableInputKind::Interval;
    in.head.index = static_cast<uint16_t>(setting);
    for (const int64_t c : cuts)
        if (c > INT32_MIN && c <= INT32_MAX) in.values.push_back(static_cast<int32_t>(c));
    in.settingWitness.emplace_back(); // absent
    in.settingWitness.push_back(ClassWitness(tests, classes, INT32_MIN));
    for (const int32_t c : in.values)
        in.settingWitness.push_back(ClassWitness(tests, classes, c));
    in.head.valueCount = static_cast<uint16_t>(in.values.size());
    return in;
}

// Raw classes: one per compared value of the one mask, then none of them,
// each with the witness of the region class of that outcome.
std::optional<Input> MaskedInput(uint32_t setting, const qdb_tools::ValueTests &tests) {
    const qdb_tools::ValueClassSet classes = qdb_tools::ComputeValueClasses(tests);
    if (classes.inconclusive) return std::nullopt;
    Input in;
    in.head.kind = qdb::TableInputKind::Masked;
    in.head.index = static_cast<uint16_t>(setting);
    for (const auto &[mask, c] : tests.masked)
        in.values.push_back(c);
    const size_t count = in.values.size();
    in.settingWitness.assign(count + 2, std::nullopt);
    for (const qdb_tools::ValueClass &c : classes.classes) {
        if (c.absent) continue;
        size_t raw = count + 1; // none
        for (size_t j = 0; j < c.outcomes.size(); ++j)
            if (c.outcomes[j]) raw = j + 1;
        in.settingWitness[raw] = c.witness;
    }
    in.head.valueCount = static_cast<uint16_t>(count);
    in.values.push_back(static_cast<int32_t>(tests.masked.begin()->first)); // the mask
    return in;
}

// Raw classes: one per compared text, then none of them.
Input StringInput(uint32_t index, const qdb_tools::StringTests &tests,
                  const std::map<std::string, std::pair<uint32_t, uint32_t>> &textAt) {
    Input in;
    in.head.kind = qdb::TableInputKind::String;
    in.head.index = static_cast<uint16_t>(index);
    in.stringWitness.emplace_back(); // absent
    for (const qdb_tools::StringClass &c : qdb_tools::ComputeStringClasses(tests)) {
        if (c.absent) continue;
        if (c.equalTo) {
            const auto &[offset, length] = textAt.at(*c.equalTo);
            in.values.push_back(static_cast<int32_t>(offset));
            in.values.push_back(static_cast<int32_t>(length));
        }
        in.stringWitness.emplace_back(c.witness);
    }
    in.head.valueCount = static_cast<uint16_t>(in.values.size() / 2);
    return in;
}

// The inputs of a key in table order (settings ascending, then strings), or
// nothing when the key is not tabled.
std::optional<std::vector<Input>> KeyInputs(const KeyTests &tests) {
    if (tests.environment) return std::nullopt;
    std::vector<Input> inputs;
    for (const auto &[setting, t] : tests.settings) {
        if (setting > 0xFFFFu || !t.maskedRanges.empty()) return std::nullopt;
        std::set<uint32_t> masks;
        for (const auto &[mask, c] : t.masked)
            masks.insert(mask);
        std::optional<Input> in;
        if (masks.empty()) {
            in = IntervalInput(setting, t);
        } else if (masks.size() == 1 && t.equals.empty() && t.ranges.empty()) {
            in = MaskedInput(setting, t);
        }
        if (!in) return std::nullopt; // value and masked tests on one setting, or too many classes
        inputs.push_back(std::move(*in));
    }
    for (const auto &[index, t] : tests.strings) {
        if (index > 0xFFFFu) return std::nullopt;
        inputs.push_back(StringInput(index, t, tests.textAt));
    }
    return inputs;
}

uint64_t CellCount(const std::vector<Input> &inputs) {
    uint64_t n = 1;
    for (const Input &in : inputs) {
        n *= in.settingWitness.size() + in.stringWitness.size();
        if (n > kMaxRawCellsPerKey) return n;
    }
    return n;
}

// The witness context of one combination of classes, or nothing when no
// context has them all (an absent setting below a present one, a class no
// value reaches).
struct Witness {
    std::vector<int32_t> settings;
    std::vector<std::string> strings;
    std::vector<const char *> pointers;
    QDB_CONTEXT ctx{};
};

bool MakeWitness(const std::vector<Input> &inputs, const std::vector<uint32_t> &classes,
                 Witness &w) {
    uint32_t settingCount = 0, stringCount = 0;
    uint32_t firstAbsentSetting = UINT32_MAX, firstAbsentString = UINT32_MAX;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const bool isString = inputs[i].head.kind == qdb::TableInputKind::String;
        const uint32_t index = inputs[i].head.index;
        if (classes[i] == 0) {
            uint32_t &absent = isString ? firstAbsentString : firstAbsentSetting;
            absent = std::min(absent, index);
        } else {
            uint32_t &count = isString ? stringCount : settingCount;
            count = std::max(count, index + 1);
        }
    }
    if (firstAbsentSetting < settingCount || firstAbsentString < stringCount) return false;
    if (firstAbsentSetting != UINT32_MAX) settingCount = firstAbsentSetting;
    if (firstAbsentString != UINT32_MAX) stringCount = firstAbsentString;
    w.settings.assign(settingCount + 1, 0); // never empty: the array is present
    w.strings.assign(stringCount + 1, std::string());
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (classes[i] == 0) continue;
        const Input &in = inputs[i];
        if (in.head.kind == qdb::TableInputKind::String) {
            if (!in.stringWitness[classes[i]]) return false;
            w.strings[in.head.index] = *in.stringWitness[classes[i]];
        } else {
            if (!in.settingWitness[classes[i]]) return false;
            w.settings[in.head.index] = *in.settingWitness[classes[i]];
        }
    }
    w.pointers.clear();
    for (const std::string &s : w.strings)
        w.pointers.push_back(s.c_str());
    w.ctx = QDB_CONTEXT{};
    w.ctx.cValues = settingCount;
    w.ctx.pValues = w.settings.data();
    w.ctx.cStrings = stringCount;
    w.ctx.ppStrings = w.pointers.data();
    return true;
}

// The raw classes of a row, first input most significant.
void RowClasses(const std::vector<Input> &inputs, uint32_t row, std::vector<uint32_t> &classes) {
    for (size_t i = inputs.size(); i-- > 0;) {
        const uint32_t n = qdb::RawClassCount(inputs[i].head);
        classes[i] = row % n;
        row /= n;
    }
}

// The first node index of every leaf, by its two words.
std::map<std::pair<uint32_t, uint32_t>, uint32_t> LeafIndex(const DB_IMAGE &image) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> index;
    for (uint32_t i = 0; i < image.cNodes; ++i)
        index.try_emplace({image.pNodes[i].dwHead, image.pNodes[i].dwData}, i);
    return index;
}

// The walk's outcome in every combination of raw classes: the key's
// lookup, or with `entryNode` a node index, that node's walk for the key
// (a command sequence's entry, walked for the fragment key).
bool RawCells(const DB_IMAGE &image, uint16_t key, const std::vector<Input> &inputs,
              const std::map<std::pair<uint32_t, uint32_t>, uint32_t> &leaves,
              std::vector<uint16_t> &cells, std::string &error,
              std::optional<uint32_t> entryNode = std::nullopt) {
    const auto total = static_cast<uint32_t>(CellCount(inputs));
    cells.assign(total, qdb::ResultCell(QDB_ERROR)); // rows no context reaches keep this
    std::vector<uint32_t> classes(inputs.size(), 0);
    Witness w;
    for (uint32_t row = 0; row < total; ++row) {
        RowClasses(inputs, row, classes);
        if (!MakeWitness(inputs, classes, w)) continue;
        DB_NODE leaf{};
        const QDB_RESULT r = entryNode ? qdb::EvaluateNodeAt(image, key, &w.ctx, *entryNode, &leaf)
                                       : qdb::LookupKey(image, key, &w.ctx, &leaf);
        if (r != QDB_OK) {
            if (qdb::CellResult(qdb::ResultCell(r)) != r) {
                error = "a walk's result does not fit an answer-table cell";
                return false;
            }
            cells[row] = qdb::ResultCell(r);
            continue;
        }
        const auto it = leaves.find({leaf.dwHead, leaf.dwData});
        if (it == leaves.end() || it->second >= qdb::kCellResult) {
            error = "a walk's leaf has no node index that fits an answer-table cell";
            return false;
        }
        cells[row] = static_cast<uint16_t>(it->second);
    }
    return true;
}

struct SetKeys {
    std::vector<Input> inputs;
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> keys; // key, raw cells
};

// Raw classes of one input that no key of the set tells apart, with every
// other input on the representatives kept so far: reps[i] lists one raw
// class per class, classOf[i] maps every raw class to its class.
struct Merge {
    std::vector<std::vector<uint32_t>> reps;
    std::vector<std::vector<uint8_t>> classOf;
};

uint32_t RawRow(const std::vector<Input> &inputs, const std::vector<uint32_t> &raw) {
    uint32_t row = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
        row = row * qdb::RawClassCount(inputs[i].head) + raw[i];
    return row;
}

// Calls fn(raw) for every combination of representatives, input `skip`
// left as it is in raw.
template <typename Fn>
void ForEachOther(const Merge &m, size_t skip, std::vector<uint32_t> &raw, size_t i, Fn &fn) {
    if (i == m.reps.size()) {
        fn(raw);
        return;
    }
    if (i == skip) {
        ForEachOther(m, skip, raw, i + 1, fn);
        return;
    }
    for (const uint32_t r : m.reps[i]) {
        raw[i] = r;
        ForEachOther(m, skip, raw, i + 1, fn);
    }
}

bool Alike(const SetKeys &set, const Merge &m, size_t input, uint32_t a, uint32_t b) {
    std::vector<uint32_t> raw(set.inputs.size(), 0);
    bool alike = true;
    auto compare = [&](std::vector<uint32_t> &combo) {
        if (!alike) return;
        combo[input] = a;
        const uint32_t rowA = RawRow(set.inputs, combo);
        combo[input] = b;
        const uint32_t rowB = RawRow(set.inputs, combo);
        for (const auto &key : set.keys)
            if (key.second[rowA] != key.second[rowB]) alike = false;
    };
    ForEachOther(m, input, raw, 0, compare);
    return alike;
}

bool MergeClasses(const SetKeys &set, Merge &m) {
    const size_t n = set.inputs.size();
    m.reps.assign(n, {});
    m.classOf.assign(n, {});
    for (size_t i = 0; i < n; ++i)
        for (uint32_t r = 0; r < qdb::RawClassCount(set.inputs[i].head); ++r)
            m.reps[i].push_back(r);
    for (size_t i = 0; i < n; ++i) {
        std::vector<uint32_t> kept;
        for (const uint32_t r : m.reps[i]) {
            uint8_t cls = 0;
            bool found = false;
            for (; cls < kept.size() && !found; ++cls)
                found = Alike(set, m, i, kept[cls], r);
            if (found) {
                m.classOf[i].push_back(static_cast<uint8_t>(cls - 1));
                continue;
            }
            if (kept.size() >= 0xFF) return false;
            m.classOf[i].push_back(static_cast<uint8_t>(kept.size()));
            kept.push_back(r);
        }
        m.reps[i] = std::move(kept);
    }
    return true;
}

uint64_t MergedCellCount(const Merge &m) {
    uint64_t n = 1;
    for (const auto &r : m.reps)
        n *= r.size();
    return n;
}

// The cells of one key over the merged classes, first input most
// significant.
std::vector<uint16_t> MergedCells(const SetKeys &set, const Merge &m,
                                  const std::vector<uint16_t> &raw) {
    std::vector<uint16_t> cells;
    std::vector<uint32_t> combo(set.inputs.size(), 0);
    auto take = [&](std::vector<uint32_t> &c) { cells.push_back(raw[RawRow(set.inputs, c)]); };
    ForEachOther(m, set.inputs.size(), combo, 0, take);
    return cells;
}

// An input set by every field of its inputs.
using SetId = std::vector<std::tuple<uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                     uint16_t, uint16_t, uint8_t>>;

// Runs of values, class maps, cells and answers, and whole input sets, are
// stored once however many keys share them.
struct Interned {
    std::map<std::vector<int32_t>, uint32_t> values;
    std::map<std::vector<uint16_t>, uint32_t> classMaps; // byte runs, widened for the map
    std::map<std::vector<uint16_t>, uint32_t> cells;
    std::map<std::vector<uint16_t>, uint32_t> answers;
    std::map<SetId, uint16_t> sets;
};

template <typename T, typename K>
uint32_t InternRun(std::map<std::vector<K>, uint32_t> &runs, std::vector<T> &pool,
                   const std::vector<T> &run) {
    const auto [it, fresh] = runs.try_emplace(std::vector<K>(run.begin(), run.end()),
                                              static_cast<uint32_t>(pool.size()));
    if (fresh) pool.insert(pool.end(), run.begin(), run.end());
    return it->second;
}

uint16_t InternSet(const std::vector<qdb::TableInput> &heads, BuiltAnswerTables &out,
                   Interned &in) {
    SetId id;
    id.reserve(heads.size());
    for (const qdb::TableInput &h : heads)
        id.emplace_back(static_cast<uint8_t>(h.kind), h.classCount, h.index, h.firstValue,
                        h.valueCount, h.firstClass, h.firstDirect, h.directCount, h.directCut);
    const auto [it, fresh] = in.sets.try_emplace(id, static_cast<uint16_t>(out.sets.size()));
    if (fresh) {
        out.sets.push_back(
            {static_cast<uint16_t>(out.inputs.size()), static_cast<uint16_t>(heads.size())});
        out.inputs.insert(out.inputs.end(), heads.begin(), heads.end());
    }
    return it->second;
}

// The raw classes of the values of a window over an interval input's
// cuts, one byte each: from one below the first cut that lies within
// kMaxDirectValues of the last, to the last cut (empty, with no window,
// when too few cuts lie in it or a raw class does not fit a byte). Raw
// classes, so that every input over the same cuts shares the window.
struct DirectMap {
    uint8_t cut = 0; // the window begins one below values[cut]
    std::vector<uint8_t> raw;
};

DirectMap DirectClasses(const Input &in) {
    DirectMap map;
    if (in.head.kind != qdb::TableInputKind::Interval || in.values.empty() ||
        qdb::RawClassCount(in.head) > 0x100)
        return map;
    size_t first = 0;
    while (int64_t{in.values.back()} - in.values[first] + 2 > kMaxDirectValues)
        ++first;
    if (in.values.size() - first < kMinDirectCuts || first > 0xFF) return map;
    map.cut = static_cast<uint8_t>(first);
    uint32_t raw = static_cast<uint32_t>(first) + 1; // the class of values[first] - 1
    const int64_t lo = int64_t{in.values[first]} - 1;
    const int64_t count = int64_t{in.values.back()} - lo + 1;
    for (int64_t at = 0; at < count; ++at) {
        while (raw - 1 < in.values.size() && in.values[raw - 1] <= lo + at)
            ++raw;
        map.raw.push_back(static_cast<uint8_t>(raw));
    }
    return map;
}

// The key's table over its merged classes, or nothing (the key stays
// walked) when it has too many cells or distinct answers for a byte.
// A key's cells split after input `at`: for each combination of the
// classes of the inputs before it, the number of its block of cells over
// the inputs from it on; equal blocks stored once, after the block numbers.
struct SplitCells {
    uint16_t at = 0;
    std::vector<uint8_t> bytes; // block numbers, then the blocks
};

std::optional<SplitCells> SplitAt(const Merge &m, const std::vector<uint8_t> &cells, size_t at) {
    size_t suffix = 1;
    for (size_t i = at; i < m.reps.size(); ++i)
        suffix *= m.reps[i].size();
    const size_t prefix = cells.size() / suffix;
    std::map<std::vector<uint16_t>, uint8_t> blocks; // byte blocks, widened for the map
    SplitCells split{static_cast<uint16_t>(at), {}};
    std::vector<uint8_t> stored;
    for (size_t p = 0; p < prefix; ++p) {
        const std::vector<uint16_t> block(cells.begin() + static_cast<std::ptrdiff_t>(p * suffix),
                                          cells.begin() +
                                              static_cast<std::ptrdiff_t>((p + 1) * suffix));
        const auto [it, fresh] = blocks.try_emplace(block, static_cast<uint8_t>(blocks.size()));
        if (fresh) {
            if (blocks.size() > 0x100) return std::nullopt;
            for (const uint16_t c : block)
                stored.push_back(static_cast<uint8_t>(c));
        }
        split.bytes.push_back(it->second);
    }
    split.bytes.insert(split.bytes.end(), stored.begin(), stored.end());
    return split;
}

// The smallest split of a key's cells, when it is smaller than the cells.
std::optional<SplitCells> BestSplit(const Merge &m, const std::vector<uint8_t> &cells) {
    std::optional<SplitCells> best;
    for (size_t at = 1; at < m.reps.size(); ++at) {
        std::optional<SplitCells> s = SplitAt(m, cells, at);
        if (s && s->bytes.size() < cells.size() && (!best || s->bytes.size() < best->bytes.size()))
            best = std::move(s);
    }
    return best;
}

// maxCells: the most bytes of cells the key may take; a key with
// recorded answers is split wherever that is smaller.
// The key's table, its runs interned; nothing when it does not fit.
std::optional<qdb::TabledKey> AddKey(const SetKeys &set, BuiltAnswerTables &out, Interned &interned,
                                     size_t maxCells = kMaxCellsPerKey, bool preferSplit = false) {
    Merge m;
    if (!MergeClasses(set, m) || MergedCellCount(m) > kMaxRawCellsPerKey) return std::nullopt;
    const auto &[key, raw] = set.keys.front();
    std::vector<uint16_t> answers;
    std::vector<uint8_t> cells;
    for (const uint16_t cell : MergedCells(set, m, raw)) {
        size_t a = 0;
        while (a < answers.size() && answers[a] != cell)
            ++a;
        if (a == answers.size()) {
            if (answers.size() > 0xFF) return std::nullopt;
            answers.push_back(cell);
        }
        cells.push_back(static_cast<uint8_t>(a));
    }
    uint16_t splitAt = 0;
    // Split where it must be, where it is preferred, or where it saves at
    // least a quarter of the cells (one more load per query).
    if (std::optional<SplitCells> split = BestSplit(m, cells);
        split &&
        (preferSplit || cells.size() > maxCells || split->bytes.size() * 4 <= cells.size() * 3)) {
        splitAt = split->at;
        cells = std::move(split->bytes);
    }
    if (cells.size() > maxCells) return std::nullopt;
    std::vector<qdb::TableInput> heads;
    for (size_t i = 0; i < set.inputs.size(); ++i) {
        qdb::TableInput h = set.inputs[i].head;
        h.firstValue =
            static_cast<uint16_t>(InternRun(interned.values, out.values, set.inputs[i].values));
        h.firstClass =
            static_cast<uint16_t>(InternRun(interned.classMaps, out.classMap, m.classOf[i]));
        h.classCount = static_cast<uint8_t>(m.reps[i].size());
        const DirectMap direct = DirectClasses(set.inputs[i]);
        if (!direct.raw.empty()) {
            h.directCut = direct.cut;
            h.directCount = static_cast<uint16_t>(direct.raw.size());
            h.firstDirect =
                static_cast<uint16_t>(InternRun(interned.classMaps, out.classMap, direct.raw));
        }
        heads.push_back(h);
    }
    qdb::TabledKey entry{};
    entry.key = key;
    entry.set = InternSet(heads, out, interned);
    entry.firstCell = InternRun(interned.cells, out.cells, cells);
    entry.firstAnswer = static_cast<uint16_t>(InternRun(interned.answers, out.answers, answers));
    entry.answerCount = static_cast<uint16_t>(answers.size());
    entry.splitAt = splitAt;
    return entry;
}

// The key spans and slots of the tabled keys (ascending in out.keys).
void IndexKeys(BuiltAnswerTables &out) {
    out.spans.assign(out.keys.empty() ? 0 : qdb::kTableKeySpans, qdb::TableKeySpan{});
    for (uint32_t s = 0; s < out.spans.size(); ++s) {
        uint32_t first = UINT32_MAX, last = 0;
        for (const qdb::TabledKey &k : out.keys) {
            if ((k.key >> qdb::kTableKeySpanShift) != s) continue;
            first = std::min<uint32_t>(first, k.key);
            last = std::max<uint32_t>(last, k.key);
        }
        if (first == UINT32_MAX) continue;
        qdb::TableKeySpan &span = out.spans[s];
        span.base = static_cast<uint16_t>(first);
        span.count = static_cast<uint16_t>(last - first + 1);
        span.offset = static_cast<uint16_t>(out.slots.size());
        out.slots.resize(out.slots.size() + span.count, 0);
        for (size_t e = 0; e < out.keys.size(); ++e)
            if ((out.keys[e].key >> qdb::kTableKeySpanShift) == s)
                out.slots[span.offset + out.keys[e].key - first] = static_cast<uint8_t>(e + 1);
    }
}

// Recorded answers ---------------------------------------------------------
//
// A list key's answer is the query's effects on the caller's buffer, found
// by running the library's query under a witness context with buffers
// filled with two patterns that differ in every byte: a byte that comes out
// equal in both was written, one that comes out as its pattern was kept.

// The tests of every tree a list query walks, and the item setting the
// attributes step needs present (its presence alone is tested). A tree may
// hold generated leaves: a query that reaches one is not recorded
// (GeneratedLeafSeen), and which leaves a walk reaches follows from the
// classes of the inputs tested on the way.
std::optional<KeyTests> ListKeyTests(const DB_IMAGE &image, const qdb::ListKeyInfo &info) {
    KeyTests tests;
    const uint16_t keys[] = {info.source == qdb::ListSource::Tree ? info.key : qdb::kNoKey,
                             info.attrs.fetches[0].key, info.attrs.fetches[1].key,
                             info.membershipKey, info.defaultKey};
    for (const uint16_t key : keys) {
        uint32_t root = 0;
        if (key != qdb::kNoKey && qdb::FindKeyNode(image, key, &root) == QDB_OK)
            ScanInto(image, root, tests);
    }
    if (info.attrSetting != qdb::kNoSetting) (void)tests.settings[info.attrSetting];
    if (tests.environment) return std::nullopt;
    return tests;
}

// A trace that notes a generated leaf found by any lookup of a query.
struct GeneratedLeafTrace : qdb::NoTrace {
    bool seen = false;
    void EndLookup(QDB_RESULT result, const DB_NODE &leaf) {
        if (result == QDB_OK && qdb::NodeKindOf(leaf) == qdb::LEAF_GENERATED) seen = true;
    }
};

bool GeneratedLeafSeen(const DB_IMAGE &image, uint16_t key, const QDB_CONTEXT &ctx) {
    GeneratedLeafTrace trace;
    std::vector<uint8_t> buf(1u << 15);
    uint32_t needed = 0;
    (void)qdb::DrvQueryTraced(image, key, &ctx, 0, nullptr, &needed, trace);
    (void)qdb::DrvQueryTraced(image, key, &ctx, static_cast<uint32_t>(buf.size()), buf.data(),
                              &needed, trace);
    return trace.seen;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 37u + (i >> 8));
    return b;
}

// One recorded answer: the needed size, the written bytes and their runs.
struct Recorded {
    qdb::TableFill fill{};
    std::vector<qdb::FillRun> runs;
    std::vector<uint8_t> bytes;
};

// Runs of written bytes, equal runs at a constant stride made one.
void RecordRuns(const std::vector<bool> &written, const std::vector<uint8_t> &out, Recorded &rec) {
    std::vector<std::pair<uint32_t, uint32_t>> spans; // offset, length
    for (uint32_t i = 0; i < written.size();) {
        if (!written[i]) {
            ++i;
            continue;
        }
        uint32_t j = i;
        while (j < written.size() && written[j])
            ++j;
        spans.emplace_back(i, j - i);
        for (uint32_t b = i; b < j; ++b)
            rec.bytes.push_back(out[b]);
        i = j;
    }
    for (size_t s = 0; s < spans.size();) {
        size_t e = s + 1;
        const uint32_t stride = e < spans.size() ? spans[e].first - spans[s].first : 0;
        while (e < spans.size() && spans[e].second == spans[s].second &&
               spans[e].first - spans[e - 1].first == stride && stride <= 0xFFFFu)
            ++e;
        rec.runs.push_back(
            {static_cast<uint16_t>(spans[s].first), static_cast<uint16_t>(spans[s].second),
             static_cast<uint16_t>(e - s > 1 ? stride : 0), static_cast<uint16_t>(e - s)});
        s = e;
    }
}

// The query's answer under one context: a bare result code (cell), or a
// recorded answer; nothing when its effects are not of either form.
std::optional<std::variant<uint16_t, Recorded>> RecordAnswer(const DB_IMAGE &image, uint16_t key,
                                                             const QDB_CONTEXT &ctx) {
    constexpr uint32_t kUntouched = 0xA5A5A5A5u;
    constexpr uint32_t kProbe = 1u << 15;
    if (GeneratedLeafSeen(image, key, ctx)) return std::nullopt;
    uint32_t needed = kUntouched;
    const QDB_RESULT r0 = qdb::DrvQuery(image, key, &ctx, 0, nullptr, &needed);
    if (r0 != QDB_MORE_DATA) {
        std::vector<uint8_t> a = Pattern(kProbe, 1);
        uint32_t n = kUntouched;
        if (needed != kUntouched || qdb::DrvQuery(image, key, &ctx, kProbe, a.data(), &n) != r0 ||
            n != kUntouched || a != Pattern(kProbe, 1) ||
            qdb::CellResult(qdb::ResultCell(r0)) != r0)
            return std::nullopt;
        return qdb::ResultCell(r0);
    }
    if (needed > 0xFFFFu) return std::nullopt;
    Recorded rec;
    rec.fill.cbNeeded = static_cast<uint16_t>(needed);
    // One byte short: the size again, nothing written.
    if (needed > 0) {
        std::vector<uint8_t> shortBuf = Pattern(needed - 1, 3);
        uint32_t n = kUntouched;
        if (qdb::DrvQuery(image, key, &ctx, needed - 1, shortBuf.data(), &n) != QDB_MORE_DATA ||
            n != needed || shortBuf != Pattern(needed - 1, 3))
            return std::nullopt;
    }
    const size_t cb = size_t{needed} + 16; // bytes past the answer must be kept too
    std::vector<uint8_t> a = Pattern(cb, 1), b = Pattern(cb, 0x80);
    uint32_t na = kUntouched, nb = kUntouched;
    const QDB_RESULT ra = qdb::DrvQuery(image, key, &ctx, static_cast<uint32_t>(cb), a.data(), &na);
    const QDB_RESULT rb = qdb::DrvQuery(image, key, &ctx, needed, b.data(), &nb);
    if (ra != rb || na != nb || (na != kUntouched && na != needed) || ra == QDB_MORE_DATA ||
        qdb::CellResult(qdb::ResultCell(ra)) != ra)
        return std::nullopt;
    rec.fill.result = static_cast<int8_t>(ra);
    rec.fill.fStoresNeeded = na == needed ? 1 : 0;
    const std::vector<uint8_t> pa = Pattern(cb, 1), pb = Pattern(cb, 0x80);
    std::vector<bool> written(needed, false);
    for (size_t i = 0; i < cb; ++i) {
        const bool kept = a[i] == pa[i] && (i >= needed || b[i] == pb[i]);
        if (kept) continue;
        if (i >= needed || a[i] != b[i]) return std::nullopt;
        written[i] = true;
    }
    RecordRuns(written, a, rec);
    return rec;
}

struct FillPools {
    std::map<std::vector<uint16_t>, uint32_t> bytes; // byte runs, widened for the map
    std::map<std::vector<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>>, uint32_t> runs;
    std::map<std::tuple<uint32_t, uint16_t, uint16_t, uint16_t, int8_t, uint8_t>, uint16_t> fills;
};

// The cell of a recorded answer, stored once; nothing when the pools are
// full.
std::optional<uint16_t> InternFill(Recorded &rec, BuiltAnswerTables &out, FillPools &pools) {
    const auto [bytesAt, freshBytes] =
        pools.bytes.try_emplace(std::vector<uint16_t>(rec.bytes.begin(), rec.bytes.end()),
                                static_cast<uint32_t>(out.fillBytes.size()));
    if (freshBytes) out.fillBytes.insert(out.fillBytes.end(), rec.bytes.begin(), rec.bytes.end());
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>> runKey;
    for (const qdb::FillRun &r : rec.runs)
        runKey.emplace_back(r.offset, r.length, r.stride, r.count);
    const auto [runsAt, freshRuns] =
        pools.runs.try_emplace(runKey, static_cast<uint32_t>(out.fillRuns.size()));
    if (freshRuns) out.fillRuns.insert(out.fillRuns.end(), rec.runs.begin(), rec.runs.end());
    if (runsAt->second > 0xFFFFu || rec.runs.size() > 0xFFFFu) return std::nullopt;
    rec.fill.firstByte = bytesAt->second;
    rec.fill.firstRun = static_cast<uint16_t>(runsAt->second);
    rec.fill.runCount = static_cast<uint16_t>(rec.runs.size());
    const qdb::TableFill &f = rec.fill;
    const auto [fillAt, freshFill] = pools.fills.try_emplace(
        {f.firstByte, f.cbNeeded, f.firstRun, f.runCount, f.result, f.fStoresNeeded},
        static_cast<uint16_t>(out.fills.size()));
    if (freshFill) {
        if (out.fills.size() >= qdb::kCellResult - qdb::kCellFill) return std::nullopt;
        out.fills.push_back(f);
    }
    return static_cast<uint16_t>(qdb::kCellFill + fillAt->second);
}

// The recorded answer in every combination of raw classes; false (nothing
// added) when one is not of a form a table holds.
bool RecordedCells(const DB_IMAGE &image, uint16_t key, const std::vector<Input> &inputs,
                   BuiltAnswerTables &out, FillPools &pools, std::vector<uint16_t> &cells) {
    const auto total = static_cast<uint32_t>(CellCount(inputs));
    cells.assign(total, qdb::ResultCell(QDB_ERROR));
    std::vector<uint32_t> classes(inputs.size(), 0);
    Witness w;
    std::vector<Recorded> recorded;
    std::vector<std::pair<uint32_t, size_t>> pending; // row, recorded answer
    for (uint32_t row = 0; row < total; ++row) {
        RowClasses(inputs, row, classes);
        if (!MakeWitness(inputs, classes, w)) continue;
        std::optional<std::variant<uint16_t, Recorded>> answer = RecordAnswer(image, key, w.ctx);
        if (!answer) return false;
        if (const uint16_t *cell = std::get_if<uint16_t>(&*answer)) {
            cells[row] = *cell;
            continue;
        }
        pending.emplace_back(row, recorded.size());
        recorded.push_back(std::move(std::get<Recorded>(*answer)));
    }
    for (const auto &[row, at] : pending) {
        const std::optional<uint16_t> cell = InternFill(recorded[at], out, pools);
        if (!cell) return false;
        cells[row] = *cell;
    }
    return true;
}

// The read-only data of the image and its tables is held within 64 KiB: a
// list key whose cells would take more than this stays with the query (the
// mode-item list 0x1014, the largest shipped, takes 330 bytes).
constexpr size_t kMaxRecordedCellsPerKey = 1024;

void AddListKeys(const DB_IMAGE &image, BuiltAnswerTables &out, Interned &interned,
                 std::map<uint16_t, qdb::TabledKey> &keys) {
    FillPools pools;
    for (const qdb::ListKeyInfo &info : qdb::kListKeys) {
        uint32_t root = 0;
        if (info.source == qdb::ListSource::Tree &&
            qdb::FindKeyNode(image, info.key, &root) != QDB_OK)
            continue;
        const std::optional<KeyTests> tests = ListKeyTests(image, info);
        if (!tests) continue;
        std::optional<std::vector<Input>> inputs = KeyInputs(*tests);
        if (!inputs || CellCount(*inputs) > kMaxRawCellsPerKey) continue;
        SetKeys set{std::move(*inputs), {}};
        std::vector<uint16_t> raw;
        // A key whose answers do not fit leaves its pools' runs behind
        // unreferenced; none of the shipped keys does.
        if (!RecordedCells(image, info.key, set.inputs, out, pools, raw)) continue;
        set.keys.emplace_back(info.key, std::move(raw));
        if (const auto entry = AddKey(set, out, interned, kMaxRecordedCellsPerKey, true))
            keys[info.key] = *entry;
    }
}

// Command sequences ---------------------------------------------------------
//
// A sequence is tabled per entry: each entry node's walk for the fragment
// key is tabled as a key's lookup is, and the query joins the fragments'
// leaves. A sequence with an entry that reads printer data or the country,
// or whose table does not fit, stays with the walking query (the tables of
// its entries tabled before it are left behind unreferenced; none of the
// shipped sequences does that).
bool AddSequences(const DB_IMAGE &image,
                  const std::map<std::pair<uint32_t, uint32_t>, uint32_t> &leaves,
                  BuiltAnswerTables &out, Interned &interned,
                  std::map<uint16_t, qdb::TabledKey> &keys, std::string &error) {
    if (image.pSeqKeys == nullptr || image.pSeqCounts == nullptr || image.pSeqStarts == nullptr ||
        image.pSeqNodes == nullptr)
        return true;
    for (uint32_t s = 0; s < image.cSeqs; ++s) {
        const uint16_t key = image.pSeqKeys[s];
        const uint32_t count = image.pSeqCounts[s];
        const int64_t start = image.pSeqStarts[s];
        // The query answers the first sequence of a key.
        if (keys.contains(key) || qdb::DrvAnswerOf(key) != qdb::DrvAnswer::Sequence || count == 0 ||
            count > qdb::kMaxTabledSequenceEntries || start < 0 || start + count > image.cSeqNodes)
            continue;
        std::vector<qdb::TabledKey> entries;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t node = image.pSeqNodes[start + i];
            if (!qdb::IsNodeIndex(image, node)) break;
            std::optional<std::vector<Input>> inputs = KeyInputs(ScanKey(image, node));
            if (!inputs || CellCount(*inputs) > kMaxRawCellsPerKey) break;
            SetKeys set{std::move(*inputs), {}};
            std::vector<uint16_t> raw;
            if (!RawCells(image, qdb::kFragmentKey, set.inputs, leaves, raw, error, node))
                return false;
            set.keys.emplace_back(key, std::move(raw));
            const std::optional<qdb::TabledKey> entry = AddKey(set, out, interned);
            if (!entry) break;
            entries.push_back(*entry);
        }
        if (entries.size() != count) continue;
        if (out.sequences.size() + 1 >= qdb::kPrintModeTable ||
            out.entries.size() + count > 0xFFFFu) {
            error = "more tabled sequence entries than their indices hold";
            return false;
        }
        out.sequences.push_back(
            {key, static_cast<uint16_t>(out.entries.size()), static_cast<uint16_t>(count), 0});
        out.entries.insert(out.entries.end(), entries.begin(), entries.end());
        qdb::TabledKey k{};
        k.key = key;
        k.compound = static_cast<uint16_t>(out.sequences.size());
        keys[key] = k;
    }
    return true;
}

// The print-mode record -------------------------------------------------------
//
// Tabled over the six selector settings, whose tested values are the
// selectors' own: in every combination of their classes the answer is the
// selector the query's own scan finds (FindModeSelector), QDB_NOT_FOUND, or
// QDB_BAD_SETTING where a setting is absent.
void AddPrintMode(const DB_IMAGE &image, BuiltAnswerTables &out, Interned &interned,
                  std::map<uint16_t, qdb::TabledKey> &keys) {
    if (image.pModeSelectors == nullptr || image.pModeRecordsA == nullptr ||
        image.pModeRecordsB == nullptr || image.pModeRecordsC == nullptr ||
        image.pModeRecordsD == nullptr || image.cModeSelectors >= qdb::kCellFill)
        return;
    KeyTests tests;
    for (uint32_t i = 0; i < image.cModeSelectors; ++i) {
        const DB_MODE_SELECTOR &sel = image.pModeSelectors[i];
        const int32_t values[] = {sel.nSetting4, sel.nSetting9, sel.nSetting5,
                                  sel.nSetting8, sel.nSetting6, sel.nSetting81};
        for (size_t s = 0; s < std::size(qdb::kSelectorSettings); ++s)
            tests.settings[qdb::kSelectorSettings[s]].equals.insert(values[s]);
    }
    std::optional<std::vector<Input>> inputs = KeyInputs(tests);
    if (!inputs || CellCount(*inputs) > kMaxRawCellsPerKey) return;
    SetKeys set{std::move(*inputs), {}};
    const auto total = static_cast<uint32_t>(CellCount(set.inputs));
    std::vector<uint16_t> raw(total, qdb::ResultCell(QDB_ERROR));
    std::vector<uint32_t> classes(set.inputs.size(), 0);
    Witness w;
    for (uint32_t row = 0; row < total; ++row) {
        RowClasses(set.inputs, row, classes);
        if (!MakeWitness(set.inputs, classes, w)) continue;
        uint32_t index = 0;
        qdb::NoTrace trace;
        if (!qdb::HasSelectorSettings(w.ctx)) {
            raw[row] = qdb::ResultCell(QDB_BAD_SETTING);
        } else if (const QDB_RESULT r = qdb::FindModeSelector(image, w.ctx, &index, trace);
                   r != QDB_OK) {
            raw[row] = qdb::ResultCell(r);
        } else {
            raw[row] = static_cast<uint16_t>(index);
        }
    }
    set.keys.emplace_back(qdb::kPrintModeKey, std::move(raw));
    std::optional<qdb::TabledKey> entry = AddKey(set, out, interned);
    if (!entry) return;
    entry->compound = qdb::kPrintModeTable;
    keys[qdb::kPrintModeKey] = *entry;
}

} // namespace

bool BuildAnswerTables(const DB_IMAGE &image, BuiltAnswerTables &out, std::string &error) {
    out = BuiltAnswerTables{};
    if (image.pKeys == nullptr || image.pKeyNodes == nullptr || image.pNodes == nullptr)
        return true;
    const auto leaves = LeafIndex(image);
    Interned interned;
    std::map<uint16_t, qdb::TabledKey> keys; // ascending by key
    for (uint32_t e = 0; e < image.cKeys; ++e) {
        const auto key = static_cast<uint16_t>(image.pKeys[e]);
        uint32_t root = 0;
        if (keys.contains(key) || qdb::FindKeyNode(image, key, &root) != QDB_OK) continue;
        const qdb::KindInfo *pInfo = qdb::FindKindInfo(qdb::NodeKindOf(image.pNodes[root]));
        if (pInfo == nullptr || pInfo->fLeaf) continue; // answered without a walk already
        // A list, sequence or print-mode key is answered by its compound
        // query, not by its own tree.
        if (qdb::DrvAnswerOf(key) != qdb::DrvAnswer::Lookup) continue;
        std::optional<std::vector<Input>> inputs = KeyInputs(ScanKey(image, root));
        if (!inputs || CellCount(*inputs) > kMaxRawCellsPerKey) continue;
        SetKeys set{std::move(*inputs), {}};
        std::vector<uint16_t> raw;
        if (!RawCells(image, key, set.inputs, leaves, raw, error)) return false;
        set.keys.emplace_back(key, std::move(raw));
        if (const auto entry = AddKey(set, out, interned)) keys[key] = *entry;
    }
    AddListKeys(image, out, interned, keys);
    if (!AddSequences(image, leaves, out, interned, keys, error)) return false;
    AddPrintMode(image, out, interned, keys);
    for (const auto &[key, entry] : keys)
        out.keys.push_back(entry);
    if (out.keys.size() > 0xFFu) {
        error = "more tabled keys than a key slot holds";
        return false;
    }
    IndexKeys(out);
    if (out.inputs.size() > 0xFFFFu || out.values.size() > 0xFFFFu ||
        out.classMap.size() > 0xFFFFu || out.sets.size() > 0xFFFFu ||
        out.answers.size() > 0xFFFFu) {
        error = "the answer tables outgrow their 16-bit indices";
        return false;
    }
    return true;
}

qdb::AnswerTables ViewAnswerTables(const BuiltAnswerTables &b) {
    return {b.inputs.data(),
            static_cast<uint32_t>(b.inputs.size()),
            b.values.data(),
            static_cast<uint32_t>(b.values.size()),
            b.sets.data(),
            static_cast<uint32_t>(b.sets.size()),
            b.keys.data(),
            static_cast<uint32_t>(b.keys.size()),
            b.cells.data(),
            static_cast<uint32_t>(b.cells.size()),
            b.answers.data(),
            static_cast<uint32_t>(b.answers.size()),
            b.classMap.data(),
            static_cast<uint32_t>(b.classMap.size()),
            b.spans.empty() ? nullptr : b.spans.data(),
            b.slots.data(),
            static_cast<uint32_t>(b.slots.size()),
            b.fills.data(),
            static_cast<uint32_t>(b.fills.size()),
            b.fillRuns.data(),
            static_cast<uint32_t>(b.fillRuns.size()),
            b.fillBytes.data(),
            static_cast<uint32_t>(b.fillBytes.size()),
            b.entries.data(),
            static_cast<uint32_t>(b.entries.size()),
            b.sequences.data(),
            static_cast<uint32_t>(b.sequences.size())};
}

} // namespace qdbc
