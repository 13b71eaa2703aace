// region_plan.cpp - the scan of a key's trees for split points.
#include "region_plan.h"

#include "cli_options.h"
#include "generator_points.h"
#include "key_walks.h"
#include "region_printers.h"

#include "engine/engine.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"
#include "generators/generators.h"

#include <algorithm>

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

void NoteSettingIndex(Plan &plan, uint32_t index) {
    // An index becomes a count here: reading setting 81 needs 82 values. The maximum only grows,
    // so nodes can be scanned in any order.
    plan.settingsNeeded = std::max(plan.settingsNeeded, index + 1);
}

// Records the tests of the cases first .. first+count-1 on `id`.
void ScanValueCases(const DB_IMAGE &image, uint32_t first, uint32_t count, const InputId &id,
                    std::optional<uint32_t> mask, Plan &plan, std::vector<uint32_t> &todo) {
    // Indexing the map creates the entry even when no case below can be read, so the input still
    // gets its classes in BuildClasses.
    Tests &tests = plan.tests[id];
    for (uint32_t i = 0; i < count; ++i) {
        if (!qdb::IsNodeIndex(image, first + i)) continue;
        const DB_NODE c = image.pNodes[first + i];
        const auto value = static_cast<int32_t>(qdb::NodeData(c));
        switch (qdb::NodeKindOf(c)) {
        case qdb::NODE_CASE_EQUAL:
            if (mask) {
                tests.values.masked.insert({*mask, value});
            } else {
                tests.values.equals.insert(value);
            }
            break;
        case qdb::NODE_CASE_RANGE: {
            const uint32_t p = qdb::NodeData(c);
            // The case holds the position of two consecutive integers. With 10 integers, position
            // 8 reads 8 and 9, while position 9 is turned away. This break leaves only the switch,
            // so the case's tree is still queued below.
            if (image.pInts == nullptr || p + 1 >= image.cInts) break;
            if (mask) {
                tests.values.maskedRanges.insert({*mask, image.pInts[p], image.pInts[p + 1]});
            } else {
                tests.values.ranges.insert({image.pInts[p], image.pInts[p + 1]});
            }
            break;
        }
        default: break;
        }
        // Every readable case node queues its target, including kinds that record no test, because
        // the tree behind it may test other inputs.
        todo.push_back(qdb::NodeArg(c));
    }
}

// Records what one node tests and queues the nodes it leads to. Kinds that queue their own
// targets, or have none, return; kinds that break out of the switch have their successors queued
// by the shared call at the end.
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
                tests.values.equals.insert(static_cast<int32_t>(qdb::NodeHi(child)));
        }
        break;
    }
    case qdb::NODE_SWITCH_SETTING:
        NoteSettingIndex(plan, hi);
        ScanValueCases(image, first, count, {InputKind::Setting, hi}, std::nullopt, plan, todo);
        return;
    // A masked switch points at a mask node, not at its cases. The mask node gives the mask and
    // the first case's index, while the number of cases still comes from the switch.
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
        // Names the input without adding a test; BuildClasses then splits it into a printer and no
        // printer.
        plan.tests[{InputKind::Printer, 0}];
        ScanValueCases(image, first, count,
                       {InputKind::PrinterData, hi, PrinterValueIndex(plan, image, hi)},
                       std::nullopt, plan, todo);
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
                tests.strings.equals.insert(StringCaseText(image, c));
            todo.push_back(qdb::NodeArg(c));
        }
        return;
    }
    case qdb::LEAF_GENERATED:
        // A generator reads settings in code, so no case node shows its boundaries. They are kept
        // apart from the tree tests because ValueClasses makes a class of each point as it stands.
        for (const GeneratorRead &read : GeneratorReads(qdb::NodeLo(node))) {
            NoteSettingIndex(plan, read.setting);
            plan.tests[{InputKind::Setting, read.setting}].points.insert(read.points.begin(),
                                                                         read.points.end());
        }
        if (const qdb::GeneratorInfo *pInfo = qdb::FindGeneratorInfo(qdb::NodeLo(node));
            pInfo != nullptr && pInfo->printerDataItem != qdb::kNoPrinterDataItem) {
            plan.tests[{InputKind::Printer, 0}];
            const auto item = static_cast<uint32_t>(pInfo->printerDataItem);
            const std::vector<int32_t> points = QuietPeriodPoints();
            // The generator names the value through the built-in image.
            const InputId id{InputKind::PrinterData, item,
                             PrinterValueIndex(plan, qdb::BuiltinImage(), item)};
            plan.tests[id].points.insert(points.begin(), points.end());
        }
        return;
    default: break;
    }
    ForEachSuccessor(image, node, [&](uint32_t next) { todo.push_back(next); });
}

// Walks with an explicit list instead of recursion, so a deep tree cannot exhaust the stack. What
// ScanNode records does not depend on the path taken, so one visit per node is enough, and shared
// subtrees or loops end at the seen mark. The index check must stay ahead of the lookup in seen,
// which has no bounds check.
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

void ScanSelectors(const DB_IMAGE &image, Plan &plan) {
    if (image.pModeSelectors == nullptr) return;
    for (const SelectorField &f : kSelectorFields) {
        NoteSettingIndex(plan, f.setting);
        Tests &tests = plan.tests[{InputKind::Setting, f.setting}];
        // Each row's value in this field counts as an equality test on the setting; values
        // repeated between rows merge in the set.
        for (uint32_t i = 0; i < image.cModeSelectors; ++i)
            tests.values.equals.insert(image.pModeSelectors[i].*f.field);
    }
}

// Runs once, after all images are scanned, so that each input has one set of classes for every
// image. For example, printer data with the single point 5 and no tree tests gets two classes: 5
// and not stored.
void BuildClasses(Plan &plan) {
    for (const auto &[id, tests] : plan.tests) {
        std::vector<InputClass> &classes = plan.classes[id];
        switch (id.kind) {
        case InputKind::Setting: classes = ValueClasses(tests, plan.inconclusive); break;
        case InputKind::String: classes = StringClasses(tests); break;
        case InputKind::Printer:
            classes.push_back({0, {}, false, "a printer", false});
            classes.push_back({0, {}, true, "no printer", false});
            break;
        case InputKind::PrinterData: {
            classes = ValueClasses(tests, plan.inconclusive);
            classes.push_back({0, {}, true, "not stored", false});
            break;
        }
        }
    }
}

} // namespace

std::string StringCaseText(const DB_IMAGE &image, const DB_NODE &caseNode) {
    const uint32_t descIndex = qdb::NodeData(caseNode);
    if (!qdb::IsNodeIndex(image, descIndex)) return {};
    const DB_NODE desc = image.pNodes[descIndex];
    // Summed in 64 bits so that a large offset plus a length cannot wrap round and pass the check.
    // Offset 10 with length 5 ends at 15 and just fits a pool of 15 bytes.
    const uint64_t end = uint64_t{qdb::NodeArg(desc)} + qdb::NodeLo(desc);
    if (image.pStrings == nullptr || end > image.cbStrings) return {};
    return {image.pStrings + qdb::NodeArg(desc), qdb::NodeLo(desc)};
}

uint32_t PrinterValueIndex(Plan &plan, const DB_IMAGE &image, uint32_t item) {
    // The 0 is a placeholder, overwritten below before it is returned. Later calls for the same
    // image and item skip the name lookup.
    const auto [it, fresh] = plan.printerValueOf.try_emplace({&image, item}, 0);
    if (!fresh) return it->second;
    PrinterValue value{item, ValueFileName(image, item).value_or(std::string())};
    // Images that store the item under the same name share one input. If two images call item 7
    // "a" and a third calls it "b", the first two get one index and the third another.
    auto same = std::find_if(
        plan.printerValues.begin(), plan.printerValues.end(),
        [&](const PrinterValue &v) { return v.item == value.item && v.name == value.name; });
    if (same == plan.printerValues.end()) {
        plan.printerValues.push_back(std::move(value));
        same = std::prev(plan.printerValues.end());
    }
    // Kept as an index, not a pointer, because appending to the vector may move its elements.
    it->second = static_cast<uint32_t>(same - plan.printerValues.begin());
    return it->second;
}

Plan MakePlan(std::span<const DB_IMAGE *const> images, qdb::Family family, uint16_t key,
              const KeyPart &part) {
    Plan plan;
    for (const DB_IMAGE *pImage : images) {
        // Node indices mean something only within their own image, so the marks start afresh for
        // each one, but are shared by all its roots.
        std::vector<bool> seen(pImage->pNodes != nullptr ? pImage->cNodes : 0, false);
        std::vector<uint32_t> roots = KeyRoots(*pImage, family, key);
        if (!part.whole) {
            // A sequence's roots are its entries, in order.
            roots.resize(std::min<size_t>(roots.size(), size_t{part.last} + 1));
            // With 10 roots and a part from 2 to 4, the list was cut to 5 and now loses its first
            // 2, leaving entries 2, 3 and 4. A part that starts past the end leaves none.
            const auto skipped =
                static_cast<std::ptrdiff_t>(std::min<size_t>(roots.size(), part.first));
            roots.erase(roots.begin(), roots.begin() + skipped);
        }
        for (const uint32_t root : roots)
            ScanTree(*pImage, root, seen, plan);
        // The selector table lies outside the trees, so its values are added separately, whichever
        // part of the key was asked for.
        if (ShapeOf(family, key) == Shape::PrintMode) ScanSelectors(*pImage, plan);
    }
    BuildClasses(plan);
    return plan;
}

} // namespace qdbq
