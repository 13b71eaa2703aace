// The answer tables of the built-in image against the checked walk on a
// copy of its directory (a copy never takes a table or the fast path).
// Two independent sweeps per tabled key, and per entry of a tabled command
// sequence (against that entry's walk for the fragment key, with the whole
// sequence's exchange beside it), and for the print-mode record (against
// the selector its query's scan finds):
//   - every combination of the table's own raw classes, each at both ends
//     of its interval (and absent), through the table and through the
//     exchange the entry points make;
//   - every value the key's trees test, read from the trees here and not
//     from the tables, with its neighbours (+-1), every combination of a
//     mask's bits and texts next to each compared text, each against every
//     combination of the other inputs' classes: a class the generator
//     drew wrongly, or an input it missed, shows up here.
#include "drv/compound_keys.h"
#include "drv/drv_query.h"
#include "drv/list_keys.h"
#include "drv/print_mode_impl.h"
#include "engine/answer_tables.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qdb;

// One value an input takes in a probe: absent, a setting value or a text.
struct Probe {
    bool absent = false;
    int32_t value = 0;
    std::string text;
};

struct InputRef {
    bool isString;
    uint32_t index;
    auto operator<=>(const InputRef &) const = default;
};

// A context with the probes' values, or false when no context has them all
// (an absent entry below a present one).
struct ProbeContext {
    std::vector<int32_t> settings;
    std::vector<std::string> strings;
    std::vector<const char *> pointers;
    QDB_CONTEXT ctx{};
};

bool MakeContext(const std::vector<InputRef> &refs, const std::vector<Probe> &probes,
                 ProbeContext &pc) {
    uint32_t count[2] = {0, 0};
    uint32_t firstAbsent[2] = {UINT32_MAX, UINT32_MAX};
    for (size_t i = 0; i < refs.size(); ++i) {
        const int s = refs[i].isString ? 1 : 0;
        if (probes[i].absent) {
            firstAbsent[s] = std::min(firstAbsent[s], refs[i].index);
        } else {
            count[s] = std::max(count[s], refs[i].index + 1);
        }
    }
    for (int s = 0; s < 2; ++s) {
        if (firstAbsent[s] < count[s]) return false;
        if (firstAbsent[s] != UINT32_MAX) count[s] = firstAbsent[s];
    }
    pc.settings.assign(count[0] + 1, 0);
    pc.strings.assign(count[1] + 1, std::string());
    for (size_t i = 0; i < refs.size(); ++i) {
        if (probes[i].absent) continue;
        if (refs[i].isString) {
            pc.strings[refs[i].index] = probes[i].text;
        } else {
            pc.settings[refs[i].index] = probes[i].value;
        }
    }
    pc.pointers.clear();
    for (const std::string &s : pc.strings)
        pc.pointers.push_back(s.c_str());
    pc.ctx = QDB_CONTEXT{};
    pc.ctx.cValues = count[0];
    pc.ctx.pValues = pc.settings.data();
    pc.ctx.cStrings = count[1];
    pc.ctx.ppStrings = pc.pointers.data();
    return true;
}

// Calls fn for every combination of the probe lists.
template <typename Fn>
void ForEachCombination(const std::vector<std::vector<Probe>> &lists, std::vector<Probe> &pick,
                        size_t i, Fn &fn) {
    if (i == lists.size()) {
        fn(pick);
        return;
    }
    for (const Probe &p : lists[i]) {
        pick[i] = p;
        ForEachCombination(lists, pick, i + 1, fn);
    }
}

// The table's raw classes of one input, each at both ends of its interval.
std::vector<Probe> TableProbes(const AnswerTables &t, const TableInput &in, bool bothEnds) {
    std::vector<Probe> probes{{true, 0, {}}};
    const int32_t *v = t.pValues + in.firstValue;
    switch (in.kind) {
    case TableInputKind::Interval: {
        int64_t lo = INT32_MIN;
        for (uint32_t j = 0; j <= in.valueCount; ++j) {
            const int64_t hi = j < in.valueCount ? int64_t{v[j]} - 1 : INT32_MAX;
            probes.push_back({false, static_cast<int32_t>(lo), {}});
            if (bothEnds && hi != lo) probes.push_back({false, static_cast<int32_t>(hi), {}});
            lo = hi + 1;
        }
        break;
    }
    case TableInputKind::Masked:
        for (uint32_t j = 0; j < in.valueCount; ++j)
            probes.push_back({false, v[j], {}});
        probes.push_back(
            {false, static_cast<int32_t>(~InputMask(t, in)), {}}); // masked bits all clear
        probes.push_back({false, -1, {}});
        break;
    case TableInputKind::String: {
        const DB_IMAGE &image = BuiltinImage();
        for (uint32_t j = 0; j < in.valueCount; ++j)
            probes.push_back(
                {false, 0,
                 std::string(image.pStrings + v[2 * j], static_cast<size_t>(v[2 * j + 1]))});
        probes.push_back({false, 0, "no such text"});
        probes.push_back({false, 0, ""});
        break;
    }
    }
    return probes;
}

// The values the key's trees test, read from the nodes.
struct TreeTests {
    std::map<uint32_t, std::set<int64_t>> values;    // settings
    std::map<uint32_t, std::set<uint32_t>> masks;    // settings
    std::map<uint32_t, std::set<std::string>> texts; // strings
};

void NoteValueCases(const DB_IMAGE &image, uint32_t first, uint32_t count, uint32_t setting,
                    TreeTests &tests) {
    for (uint32_t i = 0; i < count; ++i) {
        const DB_NODE c = image.pNodes[first + i];
        if (NodeKindOf(c) == NODE_CASE_EQUAL) {
            tests.values[setting].insert(static_cast<int32_t>(NodeData(c)));
        } else if (NodeKindOf(c) == NODE_CASE_RANGE) {
            tests.values[setting].insert(image.pInts[NodeData(c)]);
            tests.values[setting].insert(image.pInts[NodeData(c) + 1]);
        } else {
            tests.values[setting];
        }
    }
}

void ScanTreesInto(const DB_IMAGE &image, uint32_t root, TreeTests &tests) {
    std::vector<bool> seen(image.cNodes, false);
    std::vector<uint32_t> todo{root};
    while (!todo.empty()) {
        const uint32_t index = todo.back();
        todo.pop_back();
        if (seen[index]) continue;
        seen[index] = true;
        const DB_NODE n = image.pNodes[index];
        switch (NodeKindOf(n)) {
        case NODE_IF_SETTING:
            tests.values[NodeHi(n)];
            for (uint32_t i = 0; i < NodeLo(n); ++i) {
                const DB_NODE child = image.pNodes[NodeArg(n) + i];
                if (NodeKindOf(child) == NODE_WHEN) tests.values[NodeHi(n)].insert(NodeHi(child));
            }
            break;
        case NODE_SWITCH_SETTING:
            NoteValueCases(image, NodeArg(n), NodeLo(n), NodeHi(n), tests);
            break;
        case NODE_SWITCH_MASKED: {
            const DB_NODE mask = image.pNodes[NodeArg(n)];
            tests.masks[NodeHi(n)].insert(NodeData(mask));
            NoteValueCases(image, NodeArg(mask), NodeLo(n), NodeHi(n), tests);
            break;
        }
        case NODE_SWITCH_STRING:
            tests.texts[NodeHi(n)];
            for (uint32_t i = 0; i < NodeLo(n); ++i) {
                const DB_NODE c = image.pNodes[NodeArg(n) + i];
                if (NodeKindOf(c) != NODE_CASE_STRING) continue;
                const DB_NODE d = image.pNodes[NodeData(c)];
                tests.texts[NodeHi(n)].insert(std::string(image.pStrings + NodeArg(d), NodeLo(d)));
            }
            break;
        default: break;
        }
        const SuccessorRun run = NodeSuccessors(image, n);
        for (uint32_t i = 0; i < run.count; ++i) {
            uint32_t next = 0;
            if (SuccessorAt(image, run, i, &next)) todo.push_back(next);
        }
    }
}

// Every tested value and its neighbours, every combination of a mask's
// bits (with and without the bits outside it), and texts beside each text.
std::vector<Probe> TreeProbes(const TreeTests &tests, const InputRef &ref) {
    std::vector<Probe> probes{{true, 0, {}}};
    if (ref.isString) {
        probes.push_back({false, 0, ""});
        for (const std::string &t : tests.texts.at(ref.index)) {
            probes.push_back({false, 0, t});
            probes.push_back({false, 0, t + "x"});
            if (!t.empty()) probes.push_back({false, 0, t.substr(0, t.size() - 1)});
        }
        return probes;
    }
    std::set<int64_t> values{0};
    for (const int64_t v : tests.values.at(ref.index))
        for (int64_t d = -1; d <= 1; ++d)
            values.insert(v + d);
    if (const auto it = tests.masks.find(ref.index); it != tests.masks.end()) {
        for (const uint32_t mask : it->second) {
            EXPECT_LE(std::popcount(mask), 16) << "a mask too wide to try every combination";
            // Every subset of the mask's bits, alone and with every other bit set.
            for (uint32_t sub = mask;; sub = (sub - 1) & mask) {
                values.insert(static_cast<int32_t>(sub));
                values.insert(static_cast<int32_t>(sub | ~mask));
                if (sub == 0) break;
            }
        }
    }
    for (const int64_t v : values)
        if (v >= INT32_MIN && v <= INT32_MAX)
            probes.push_back({false, static_cast<int32_t>(v), {}});
    return probes;
}

// One table to prove: a key's, or an entry's of a tabled sequence (node:
// the entry node, walked for the fragment key).
struct Proved {
    const TabledKey *pTable;
    uint32_t key;
    std::optional<uint32_t> node;
};

std::vector<Proved> ProvedTables(const AnswerTables &t, const DB_IMAGE &image) {
    std::vector<Proved> all;
    for (uint32_t k = 0; k < t.cKeys; ++k) {
        const TabledKey &entry = t.pKeys[k];
        if (!IsSequenceTable(entry)) {
            all.push_back({&entry, entry.key, std::nullopt});
            continue;
        }
        const TableSequence &seq = t.pSequences[entry.compound - 1];
        uint32_t s = 0;
        while (s < image.cSeqs && image.pSeqKeys[s] != entry.key)
            ++s;
        EXPECT_LT(s, image.cSeqs) << "key 0x" << std::hex << entry.key;
        EXPECT_EQ(seq.entryCount, image.pSeqCounts[s]) << "key 0x" << std::hex << entry.key;
        for (uint32_t i = 0; s < image.cSeqs && i < seq.entryCount; ++i)
            all.push_back({&t.pEntries[seq.firstEntry + i], entry.key,
                           image.pSeqNodes[image.pSeqStarts[s] + i]});
    }
    return all;
}

std::vector<InputRef> TableRefs(const AnswerTables &t, const TabledKey &entry) {
    std::vector<InputRef> refs;
    const TableSet &set = t.pSets[entry.set];
    for (uint32_t i = 0; i < set.inputCount; ++i) {
        const TableInput &in = t.pInputs[set.firstInput + i];
        refs.push_back({in.kind == TableInputKind::String, in.index});
    }
    return refs;
}

// The exchange of a key through the checked path: a list key's whole query,
// any other key's lookup and fetch.
QDB_RESULT CheckedExchange(const DB_IMAGE &copy, uint32_t key, const QDB_CONTEXT &ctx,
                           uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    return DrvAnswerOf(key) == DrvAnswer::Lookup
               ? LookupAndFetch(copy, key, &ctx, cbBuf, pBuf, pcbNeeded)
               : DrvQuery(copy, key, &ctx, cbBuf, pBuf, pcbNeeded);
}

// A buffer of n bytes whose every byte depends on its position and the seed,
// so a byte written that should be kept shows up.
std::vector<uint8_t> Prefilled(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed ^ (i * 11u));
    return b;
}

// The table's answer and the checked walk's, and the exchange through the
// table (as the entry points make it for a tabled key) and through the
// checked path, agree under one context: result, needed size and every
// byte of pre-filled buffers one byte short, exact and longer than needed.
void ExpectSameAnswer(const DB_IMAGE &copy, const Proved &proved, const QDB_CONTEXT &ctx,
                      uint64_t &checked) {
    const AnswerTables &t = BuiltinAnswerTables();
    const DB_IMAGE &image = BuiltinImage();
    const uint16_t answer = TableAnswer(t, image, *proved.pTable, ctx);
    const uint32_t key = proved.key;
    if (proved.pTable->compound == kPrintModeTable) {
        // The selector the print-mode query's own scan finds.
        uint32_t index = 0;
        NoTrace trace;
        const QDB_RESULT r = !HasSelectorSettings(ctx) ? QDB_BAD_SETTING
                                                       : FindModeSelector(copy, ctx, &index, trace);
        ASSERT_EQ(answer, r == QDB_OK ? index : ResultCell(r)) << "key 0x" << std::hex << key;
    } else if (proved.node || DrvAnswerOf(key) == DrvAnswer::Lookup) {
        DB_NODE walked{};
        const QDB_RESULT r = proved.node
                                 ? EvaluateNodeAt(copy, kFragmentKey, &ctx, *proved.node, &walked)
                                 : LookupKey(copy, key, &ctx, &walked);
        if (IsResultCell(answer)) {
            ASSERT_EQ(CellResult(answer), r) << "key 0x" << std::hex << key;
        } else {
            ASSERT_FALSE(IsFillCell(answer)) << "key 0x" << std::hex << key;
            ASSERT_EQ(r, QDB_OK) << "key 0x" << std::hex << key;
            ASSERT_EQ(image.pNodes[answer].dwHead, walked.dwHead) << "key 0x" << std::hex << key;
            ASSERT_EQ(image.pNodes[answer].dwData, walked.dwData) << "key 0x" << std::hex << key;
        }
    } else {
        ASSERT_TRUE(IsFillCell(answer) || IsResultCell(answer)) << "key 0x" << std::hex << key;
    }
    // The key's exchange: a sequence's joins every entry's answer.
    const TabledKey *pKey = FindTabledKey(t, key);
    ASSERT_NE(pKey, nullptr);
    const TabledKey &entry = *pKey;
    uint32_t sizeTable = 0x5A5A5A5Au, sizeWalk = 0x5A5A5A5Au;
    ASSERT_EQ(BuiltinAnswerFromTable(image, entry, ctx, 0, nullptr, &sizeTable),
              CheckedExchange(copy, entry.key, ctx, 0, nullptr, &sizeWalk))
        << "key 0x" << std::hex << entry.key;
    ASSERT_EQ(sizeTable, sizeWalk);
    if (sizeWalk >= 4096) {
        ++checked;
        return;
    }
    const uint32_t need = sizeWalk;
    for (const uint32_t cb : {need == 0 ? 0u : need - 1, need, need + 1})
        for (const uint8_t seed : {uint8_t{0x00}, uint8_t{0xA5}}) {
            std::vector<uint8_t> a = Prefilled(need + 8, seed), b = a;
            uint32_t nTable = 0x5A5A5A5Au, nWalk = 0x5A5A5A5Au;
            ASSERT_EQ(BuiltinAnswerFromTable(image, entry, ctx, cb, a.data(), &nTable),
                      CheckedExchange(copy, entry.key, ctx, cb, b.data(), &nWalk))
                << "key 0x" << std::hex << entry.key << " size " << std::dec << cb;
            ASSERT_EQ(a, b) << "key 0x" << std::hex << entry.key << " size " << std::dec << cb;
            ASSERT_EQ(nTable, nWalk);
        }
    ++checked;
}

// The keys whose trees a key's answer walks: its own, and a list key's
// attribute, membership and default keys.
std::vector<uint32_t> AnsweringKeys(uint32_t key) {
    std::vector<uint32_t> keys{key};
    if (const ListKeyInfo *pInfo = FindListKey(key)) {
        if (pInfo->source == ListSource::Map) keys.clear();
        for (const uint16_t k : {pInfo->attrs.fetches[0].key, pInfo->attrs.fetches[1].key,
                                 pInfo->membershipKey, pInfo->defaultKey})
            if (k != kNoKey) keys.push_back(k);
    }
    return keys;
}

TEST(AnswerTables, InBoundsOfTheBuiltinImage) {
    const AnswerTables &t = BuiltinAnswerTables();
    EXPECT_TRUE(AnswerTablesInBounds(t, BuiltinImage().cNodes));
    EXPECT_GT(t.cKeys, 0u);
    // A key the tables do not hold, and one the image does not hold.
    EXPECT_EQ(FindTabledKey(t, 0x0001), nullptr);
    EXPECT_EQ(FindTabledKey(t, 0xFFFF), nullptr);
}

TEST(AnswerTables, EveryClassCombinationAnswersAsTheWalk) {
    const AnswerTables &t = BuiltinAnswerTables();
    const DB_IMAGE copy = BuiltinImage();
    uint64_t checked = 0;
    for (uint32_t k = 0; k < t.cKeys; ++k)
        ASSERT_EQ(FindTabledKey(t, t.pKeys[k].key), &t.pKeys[k]);
    for (const Proved &proved : ProvedTables(t, copy)) {
        const TabledKey &entry = *proved.pTable;
        const TableSet &set = t.pSets[entry.set];
        const std::vector<InputRef> refs = TableRefs(t, entry);
        std::vector<std::vector<Probe>> lists;
        for (uint32_t i = 0; i < set.inputCount; ++i)
            lists.push_back(TableProbes(t, t.pInputs[set.firstInput + i], true));
        std::vector<Probe> pick(lists.size());
        ProbeContext pc;
        auto check = [&](const std::vector<Probe> &probes) {
            if (::testing::Test::HasFatalFailure()) return;
            if (MakeContext(refs, probes, pc)) ExpectSameAnswer(copy, proved, pc.ctx, checked);
        };
        ForEachCombination(lists, pick, 0, check);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(checked, t.cKeys);
}

TEST(AnswerTables, EveryTreeBoundaryAnswersAsTheWalk) {
    const AnswerTables &t = BuiltinAnswerTables();
    const DB_IMAGE &image = BuiltinImage();
    const DB_IMAGE copy = image;
    uint64_t checked = 0;
    for (const Proved &proved : ProvedTables(t, copy)) {
        const TabledKey &entry = *proved.pTable;
        uint32_t root = 0;
        TreeTests tests;
        if (proved.node) {
            ScanTreesInto(image, *proved.node, tests);
        } else if (entry.compound == kPrintModeTable) {
            // The print-mode record tests the selectors' values.
            for (uint32_t i = 0; i < image.cModeSelectors; ++i) {
                const DB_MODE_SELECTOR &sel = image.pModeSelectors[i];
                const int32_t values[] = {sel.nSetting4, sel.nSetting9, sel.nSetting5,
                                          sel.nSetting8, sel.nSetting6, sel.nSetting81};
                for (size_t v = 0; v < std::size(kSelectorSettings); ++v)
                    tests.values[kSelectorSettings[v]].insert(values[v]);
            }
        } else {
            for (const uint32_t key : AnsweringKeys(proved.key))
                if (FindKeyNode(copy, key, &root) == QDB_OK) ScanTreesInto(image, root, tests);
        }
        // A list's attribute step needs its item setting present.
        if (const ListKeyInfo *pInfo = FindListKey(proved.key);
            pInfo != nullptr && pInfo->attrSetting != kNoSetting)
            (void)tests.values[pInfo->attrSetting];
        // The table classifies exactly the inputs the trees test.
        std::set<InputRef> treeInputs;
        for (const auto &[s, v] : tests.values)
            treeInputs.insert({false, s});
        for (const auto &[s, v] : tests.texts)
            treeInputs.insert({true, s});
        const std::vector<InputRef> refs = TableRefs(t, entry);
        ASSERT_EQ(std::set<InputRef>(refs.begin(), refs.end()), treeInputs)
            << "key 0x" << std::hex << proved.key;
        const TableSet &set = t.pSets[entry.set];
        for (size_t vary = 0; vary < refs.size(); ++vary) {
            std::vector<std::vector<Probe>> lists;
            for (uint32_t i = 0; i < set.inputCount; ++i)
                lists.push_back(i == vary ? TreeProbes(tests, refs[i])
                                          : TableProbes(t, t.pInputs[set.firstInput + i], false));
            std::vector<Probe> pick(lists.size());
            ProbeContext pc;
            auto check = [&](const std::vector<Probe> &probes) {
                if (::testing::Test::HasFatalFailure()) return;
                if (MakeContext(refs, probes, pc)) ExpectSameAnswer(copy, proved, pc.ctx, checked);
            };
            ForEachCombination(lists, pick, 0, check);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(checked, t.cKeys);
}

// The classes of a present entry do not depend on entries the key does not
// read: an absent settings array, a null string entry and a context with
// every setting present answer as the walk.
TEST(AnswerTables, AbsentArraysAndNullStringsAnswerAsTheWalk) {
    const AnswerTables &t = BuiltinAnswerTables();
    const DB_IMAGE copy = BuiltinImage();
    std::vector<int32_t> settings(256, 1);
    const char *strings[8] = {};
    uint64_t checked = 0;
    for (const Proved &proved : ProvedTables(t, copy)) {
        QDB_CONTEXT none{};
        none.cValues = 200; // with a null array: no settings at all
        none.cStrings = 8;
        ExpectSameAnswer(copy, proved, none, checked);
        QDB_CONTEXT full{};
        full.cValues = static_cast<QDB_DWORD>(settings.size());
        full.pValues = settings.data();
        full.cStrings = 8;
        full.ppStrings = strings; // every entry null: read as ""
        ExpectSameAnswer(copy, proved, full, checked);
        if (HasFatalFailure()) return;
    }
}

// A key that no table holds but the table path answers has a single-leaf
// tree: its constant or generated answer, sized and copied as the walk's,
// under any context, for every key word with those low 16 bits.
TEST(AnswerTables, ConstantKeysAnswerAsTheWalk) {
    const AnswerTables &t = BuiltinAnswerTables();
    const DB_IMAGE &image = BuiltinImage();
    const DB_IMAGE copy = image;
    std::vector<int32_t> settings(256, 3);
    QDB_CONTEXT full{};
    full.cValues = static_cast<QDB_DWORD>(settings.size());
    full.pValues = settings.data();
    // Every paper setting a generated constant reads describes a paper.
    std::vector<int32_t> paperSettings(256, 30000);
    QDB_CONTEXT paper{};
    paper.cValues = static_cast<QDB_DWORD>(paperSettings.size());
    paper.pValues = paperSettings.data();
    uint32_t constants = 0;
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        const auto key16 = static_cast<uint16_t>(image.pKeys[i]);
        const TableAnswerFn answer = BuiltinTableAnswer(key16);
        if (FindTabledKey(t, key16) != nullptr) {
            EXPECT_NE(answer, nullptr);
            continue;
        }
        if (answer == nullptr) continue;
        ++constants;
        for (const uint32_t key : {uint32_t{key16}, key16 | 0xABCD0000u})
            for (const QDB_CONTEXT &ctx : {QDB_CONTEXT{}, full, paper}) {
                uint32_t need = 0x5A5A5A5Au, needWalk = 0x5A5A5A5Au;
                const QDB_RESULT sized = answer(key, ctx, 0, nullptr, &need);
                ASSERT_EQ(sized, CheckedExchange(copy, key, ctx, 0, nullptr, &needWalk))
                    << "key 0x" << std::hex << key;
                ASSERT_EQ(need, needWalk) << "key 0x" << std::hex << key;
                // A size call that fails leaves the needed size as it was: the
                // buffers are then a few bytes, not that many.
                const uint32_t known = sized == QDB_OK || sized == QDB_MORE_DATA ? need : 16;
                for (const uint32_t cb : {known == 0 ? 0u : known - 1, known, known + 1}) {
                    std::vector<uint8_t> a = Prefilled(known + 8, 0xA5), b = a;
                    uint32_t n = 0x5A5A5A5Au, nWalk = 0x5A5A5A5Au;
                    ASSERT_EQ(answer(key, ctx, cb, a.data(), &n),
                              CheckedExchange(copy, key, ctx, cb, b.data(), &nWalk))
                        << "key 0x" << std::hex << key << " size " << std::dec << cb;
                    ASSERT_EQ(a, b) << "key 0x" << std::hex << key << " size " << std::dec << cb;
                    ASSERT_EQ(n, nWalk);
                }
            }
    }
    // The image's many single-leaf keys: the test is not vacuous.
    EXPECT_GT(constants, 50u);
    EXPECT_EQ(BuiltinTableAnswer(0x0001), nullptr);
}

} // namespace
