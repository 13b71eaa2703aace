// regions.cpp - region enumeration: walks that fork on the first input they
// read without a class, and the contexts built from a choice of classes.
#include "regions.h"

#include "cli_options.h"
#include "generator_points.h"
#include "key_walks.h"
#include "printer_session.h"
#include "region_plan.h"
#include "region_printers.h"
#include "schema_names.h"
#include "text_format.h"

#include "drv/compound_keys.h"
#include "drv/drv_query_impl.h"
#include "drv/list_keys.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"

#include <algorithm>
#include <cstring>

namespace qdbq {
namespace {

// Finds the contexts under which a key's answer can differ by running the library's own walks and
// forking on what they read. EnumerateRegions keeps a stack of partly chosen regions. BuildContext
// turns the top one into a context, ProbeImage walks it in the images given, and ProbeSink passes
// the reads to Note, which holds the first one without a class as pending. Split then replaces the
// region by one copy per class, and these are walked from the start. A region whose round leaves
// nothing pending goes to the visitor. One Probe serves the images of a round, so they fork
// together.
bool BuildContext(const Region &region, PrinterStore &printers, RegionContext &out,
                  std::string &error) {
    out.settings.assign(region.settingCount, 0);
    // Split chooses values only for indices below fewestSettings and does not cut the count below
    // that, so for its regions this test passes. Settings not yet read stay 0.
    for (const auto &[index, value] : region.settings)
        if (index < region.settingCount) out.settings[index] = value;
    out.strings.assign(region.stringCount, std::string());
    for (const auto &[index, text] : region.strings)
        if (index < region.stringCount) out.strings[index] = text;
    // Pointers are taken once the strings have their final text, since assigning to a string can
    // move its characters.
    out.stringPointers.clear();
    for (const std::string &s : out.strings)
        out.stringPointers.push_back(s.c_str());
    out.printerName.clear();
    out.printerNameUtf8.clear();
    // A printer not yet read and a region with none look the same here: the name stays empty and
    // the record's pointer null.
    if (region.printer.value_or(false)) {
        const std::optional<std::string> name = RegionPrinter(region, printers, error);
        if (!name) return false;
        out.printerNameUtf8 = *name;
        out.printerName.assign(name->begin(), name->end()); // ASCII
    }
    // The record borrows from the vectors and the name in `out`, so it holds until `out` is built
    // again, moved or destroyed.
    out.record = QDB_CONTEXT{};
    out.record.cValues = static_cast<QDB_DWORD>(out.settings.size());
    out.record.pValues = out.settings.empty() ? nullptr : out.settings.data();
    out.record.cStrings = static_cast<QDB_DWORD>(out.stringPointers.size());
    out.record.ppStrings = out.stringPointers.empty() ? nullptr : out.stringPointers.data();
    out.record.pPrinterName = out.printerName.empty()
                                  ? nullptr
                                  : reinterpret_cast<const QDB_WCHAR *>(out.printerName.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Walks that note what they read.

struct Pending {
    InputId id;
    bool presence; // the count decides first: is the entry there at all?
};

// State of one round of walks over the images. It refers to the region and the plan without
// copying them, and EnumerateRegions fills it by position, so the member order matters.
struct Probe {
    Region &region;
    Plan &plan;
    std::span<const DB_IMAGE *const> images;
    size_t imageIndex = 0;
    std::optional<Pending> pending;
    RegionReach reach;
    bool clock = false;
    bool country = false;
    std::vector<uint8_t> buffer; // a list's items, filled by the query
};

// Records a read; the first one the region has no class for is pending.
void Note(Probe &probe, const InputId &id, bool presenceOnly = false) {
    const Region &region = probe.region;
    probe.reach.inputs.insert(id);
    // The first unchosen read wins. Later ones may lie on a path taken only because that input
    // still has its default value, so splitting on them could add needless regions.
    if (probe.pending) return;
    std::optional<Pending> &pending = probe.pending;
    switch (id.kind) {
    case InputKind::Setting:
        // Between the two bounds the setting may or may not be there, so presence is asked before
        // value. At or above mostSettings it is known to be absent and there is nothing to choose.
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
        if (!region.printerData.contains(id.value)) pending = Pending{id, false};
        break;
    }
}

// A printer-data read needs the printer first, then the item's value, as
// the walking image names it.
void NotePrinterData(Probe &probe, uint32_t item, const DB_IMAGE &image) {
    // While the printer is unchosen it is what becomes pending, and the item waits for a later
    // round in the region with a printer. With no printer there is no stored value to choose.
    Note(probe, {InputKind::Printer, 0});
    if (probe.region.printer.value_or(false))
        Note(probe, {InputKind::PrinterData, item, PrinterValueIndex(probe.plan, image, item)});
}

// A generated value is computed in code, so the walk shows no reads for it. The settings and the
// stored value it depends on are noted here from tables, settings first.
void NoteGenerated(Probe &probe, const DB_NODE &leaf) {
    if (qdb::NodeKindOf(leaf) != qdb::LEAF_GENERATED) return;
    const uint32_t subtype = qdb::NodeLo(leaf);
    for (const GeneratorRead &read : GeneratorReads(subtype))
        Note(probe, {InputKind::Setting, read.setting});
    const qdb::GeneratorInfo *pInfo = qdb::FindGeneratorInfo(subtype);
    if (pInfo == nullptr) return;
    if (pInfo->fClock) probe.clock = true;
    // The generator names the value through the built-in image.
    if (pInfo->printerDataItem != qdb::kNoPrinterDataItem)
        NotePrinterData(probe, static_cast<uint32_t>(pInfo->printerDataItem), qdb::BuiltinImage());
}

// The sink the library's own query runs with: every read of its walks goes
// to the probe. The attribute step asks under a scratch context whose list
// setting the library has set to the item, so that setting's reads there
// are the step's own, not the caller's.
struct ProbeSink : qdb::NoTrace {
    Probe &probe;
    const qdb::ListKeyInfo *pList = nullptr; // the list asked, if any
    std::optional<uint32_t> fixedSetting;    // a scratch setting the step itself sets
    bool inValueName = false;                // the walk for a printer-data value name
    uint32_t lastLeaf = qdb::kNoNodeIndex;

    // Clears what belongs to a single walk. fixedSetting is left alone because it lasts for a list
    // step, which EndListStep closes.
    void BeginWalk() {
        inValueName = false;
        lastLeaf = qdb::kNoNodeIndex;
    }
    void EnterNode(uint32_t index, const DB_NODE &node) {
        const uint8_t kind = qdb::NodeKindOf(node);
        if (kind == qdb::NODE_SWITCH_PRINTER_DATA) {
            NotePrinterData(probe, qdb::NodeHi(node), *probe.images[probe.imageIndex]);
            // Until the "printer data" event, setting and string reads serve to find the value
            // name, not the answer, so they are kept from the probe.
            inValueName = true;
        }
        // A `when` branch entered is taken, as a case is.
        if (kind == qdb::NODE_WHEN && probe.imageIndex == 0) probe.reach.cases.push_back(index);
        const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
        // LeaveNode compares with this index, so an inner node that also returns QDB_OK on the way
        // out is not taken for an answer leaf.
        if (pInfo != nullptr && pInfo->fLeaf) lastLeaf = index;
    }
    void ReadSetting(uint32_t index, bool /*present*/, int32_t /*value*/) {
        if (inValueName || (fixedSetting && *fixedSetting == index)) return;
        Note(probe, {InputKind::Setting, index});
    }
    void ReadString(uint32_t index, bool /*present*/, const char * /*text*/) {
        if (!inValueName) Note(probe, {InputKind::String, index});
    }
    void ReadEnvironment(const char *what, int /*status*/, int64_t /*value*/) {
        if (std::strcmp(what, "printer data") == 0) inValueName = false;
        if (std::strcmp(what, "country") == 0) probe.country = true;
    }
    void TakeCase(uint32_t caseIndex, const DB_NODE & /*caseNode*/) {
        // Node indices belong to one image, so the reach is kept for the first.
        if (probe.imageIndex == 0) probe.reach.cases.push_back(caseIndex);
    }
    void LeaveNode(uint32_t index, QDB_RESULT result) {
        if (index == lastLeaf && result == QDB_OK && probe.imageIndex == 0)
            probe.reach.leaves.push_back(index);
    }
    void BeginLookup(uint32_t /*key*/, uint32_t /*root*/, const QDB_CONTEXT * /*ctx*/) {
        BeginWalk();
    }
    void EndLookup(QDB_RESULT result, const DB_NODE &leaf) {
        if (result == QDB_OK) NoteGenerated(probe, leaf);
    }
    // The attribute setting is noted for presence alone: this forks the settings count, not the
    // value.
    void BeginListStep(qdb::ListStep step) {
        // The step first checks that the list's setting is there at all.
        if (step == qdb::ListStep::Attributes && pList != nullptr)
            Note(probe, {InputKind::Setting, pList->attrSetting}, true);
    }
    // Until the step ends, reads of the list's setting see the item the library put there and must
    // not fork the caller's value.
    void ListItem(uint32_t /*item*/, int32_t /*value*/) {
        if (pList != nullptr) fixedSetting = pList->attrSetting;
    }
    void EndListStep(qdb::ListStep /*step*/, QDB_RESULT /*result*/) { fixedSetting.reset(); }
    void BeginSequenceEntry(uint32_t /*entry*/, uint32_t /*node*/) { BeginWalk(); }
    void EndSequenceEntry(uint32_t /*entry*/, QDB_RESULT result, const DB_NODE &leaf) {
        if (result == QDB_OK) NoteGenerated(probe, leaf);
    }
    // Presence is settled for the whole set before a value is split. With settings 4 and 9 both in
    // doubt, rounds along the present branch ask whether 4 is there, whether 9 is there, then 4's
    // value, then 9's.
    void ReadSelectorSettings(const uint32_t *pSettings, uint32_t count) {
        const std::span<const uint32_t> settings(pSettings, count);
        for (const uint32_t setting : settings)
            Note(probe, {InputKind::Setting, setting}, true);
        for (const uint32_t setting : settings)
            Note(probe, {InputKind::Setting, setting});
    }
};

// Walks the part's entries as the library's assembly does: each for a
// fragment leaf, until one fails for another reason than finding none.
void ProbeSequencePart(const DB_IMAGE &image, uint16_t key, const KeyPart &part,
                       const QDB_CONTEXT &ctx, ProbeSink &sink) {
    const std::optional<SequenceEntries> entries = FindSequenceEntries(image, key);
    if (!entries) return;
    for (uint32_t i = part.first; i <= part.last && i < entries->count; ++i) {
        const uint32_t node = image.pSeqNodes[entries->start + i];
        if (node >= image.cNodes) return;
        sink.BeginSequenceEntry(i, node);
        DB_NODE leaf{};
        const QDB_RESULT r =
            qdb::EvaluateNodeWith(image, qdb::kFragmentKey, &ctx, node, &leaf, sink);
        sink.EndSequenceEntry(i, r, leaf);
        if (r != QDB_OK && r != QDB_NOT_FOUND) return;
    }
}

// Runs the library's own query for the key with the probe's sink. A list
// fills its items only into a buffer that holds them all, so its size is
// asked first, untraced.
void ProbeImage(const DB_IMAGE &image, qdb::Family family, uint16_t key, const KeyPart &part,
                const QDB_CONTEXT &ctx, Probe &probe) {
    ProbeSink sink{{}, probe, nullptr, std::nullopt, false, qdb::kNoNodeIndex};
    if (!part.whole) {
        ProbeSequencePart(image, key, part, ctx, sink);
        return;
    }
    if (family != qdb::Family::Drv) {
        DB_NODE leaf{};
        (void)qdb::LookupKeyWith(image, key, &ctx, &leaf, sink);
        return;
    }
    sink.pList = qdb::FindListKey(key);
    uint32_t needed = 0;
    if (sink.pList != nullptr) {
        qdb::NoTrace none;
        // QDB_MORE_DATA is the expected reply to a buffer of size 0 and leaves the byte count in
        // `needed`. After another result the count is not relied on, and the traced query gets
        // size 0 and a null pointer.
        if (qdb::DrvQueryTraced(image, key, &ctx, 0, nullptr, &needed, none) != QDB_MORE_DATA)
            needed = 0;
    }
    probe.buffer.assign(needed, 0);
    (void)qdb::DrvQueryTraced(image, key, &ctx, needed,
                              probe.buffer.empty() ? nullptr : probe.buffer.data(), &needed, sink);
}

// The regions one pending input splits a region into, in class order.
std::vector<Region> Split(const Region &region, const Pending &pending, Plan &plan) {
    std::vector<Region> out;
    const uint32_t i = pending.id.index;
    if (pending.presence) {
        // For setting 4 with bounds 0 and 10, the present side gets fewestSettings 5 and keeps the
        // count 10, while the absent side gets mostSettings and the count both 4. No value is
        // chosen yet, so the present side is split again when the value is read.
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
    // Without a class the loop below would make no region and these contexts would drop out of the
    // enumeration, so one class with value 0 represents them.
    if (classes.empty()) classes.push_back({0, {}, false, "any value", false});
    for (const InputClass &c : classes) {
        Region r = region;
        // Points into the plan, a local of EnumerateRegions, so a visitor that keeps a copy of the
        // region must not follow this pointer after the enumeration has returned.
        r.classes[pending.id] = &c;
        r.pointsOnly = r.pointsOnly || c.point;
        switch (pending.id.kind) {
        case InputKind::Setting: r.settings[i] = c.value; break;
        case InputKind::String: r.strings[i] = c.text; break;
        case InputKind::Printer: r.printer = !c.absent; break;
        case InputKind::PrinterData:
            r.printerData[pending.id.value] =
                c.absent ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(c.value));
            break;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// " as \"Name\"" when the images read the item under more than one value
// name, so that the region says which one the printer holds.
std::string ValueNameNote(const Region &region, uint32_t item, uint32_t value) {
    if (region.pPrinterValues == nullptr) return {};
    const std::vector<PrinterValue> &values = *region.pPrinterValues;
    // One entry for the item means one name, so there is nothing to tell apart. With two entries,
    // the name at index `value` is added.
    const auto names = std::count_if(values.begin(), values.end(),
                                     [&](const PrinterValue &v) { return v.item == item; });
    return names > 1 && value < values.size() ? " as " + QuoteText(values[value].name)
                                              : std::string();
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
    // The map is ordered by InputId, so the parts come out as settings, strings, printer and
    // printer data, by index within a kind, whatever order the walks read them in.
    for (const auto &[id, pClass] : region.classes) {
        if (id.kind == InputKind::Printer) {
            parts.push_back(pClass->description);
            continue;
        }
        std::string part = InputName(id, image, key) + ValueNameNote(region, id.index, id.value) +
                           " " + pClass->description;
        // A class of exactly one value can be looked up as a paper; a range or an exclusion has no
        // single value.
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
    // Zeros are left out, since a setting that is not listed is 0 anyway.
    for (const auto &[index, value] : region.settings)
        if (index < region.settingCount && value != 0) add(Format("--set %u=%d", index, value));
    if (region.settingCount != kDefaultSettingCount)
        add(Format("--settings %u", region.settingCount));
    for (const auto &[index, s] : region.strings)
        if (index < region.stringCount) add(Format("--string %u=", index) + QuoteText(s));
    if (region.stringCount > 0) add(Format("--strings %u", region.stringCount));
    if (!printerName.empty()) {
        add("--printer " + printerName);
        // Stored values are written in brackets, as notes rather than options. The keys index
        // pPrinterValues, which must be set when printerData has entries.
        for (const auto &[index, value] : region.printerData) {
            const uint32_t item = (*region.pPrinterValues)[index].item;
            const std::string label =
                Format("printer data %u", item) + ValueNameNote(region, item, index);
            add(value ? "(" + label + Format(" = 0x%08x)", *value) : "(" + label + " not stored)");
        }
    }
    return text.empty() ? Format("(the default context: %u settings of 0)", kDefaultSettingCount)
                        : text;
}

bool EnumerateRegions(std::span<const DB_IMAGE *const> images, qdb::Family family, uint16_t key,
                      const KeyPart &part, const RegionVisitor &visit, PrinterStore &printers,
                      EnumerationStats &stats, std::string &error) {
    Plan plan = MakePlan(images, family, key, part);
    if (plan.inconclusive) stats.inconclusiveKeys.push_back(key);
    Region start;
    // Starts with the counts the plan asks for but with both lower bounds 0, so the first read of
    // a setting or string forks on presence.
    start.mostSettings = plan.settingsNeeded;
    start.settingCount = plan.settingsNeeded;
    start.mostStrings = plan.stringsNeeded;
    start.stringCount = plan.stringsNeeded;
    start.pPrinterValues = &plan.printerValues;
    std::vector<Region> todo{std::move(start)};
    uint64_t regions = 0;
    // Reused from round to round: the next one overwrites what a visitor was given, so it must
    // copy what it keeps.
    RegionContext rc;
    while (!todo.empty()) {
        Region region = std::move(todo.back());
        todo.pop_back();
        if (!BuildContext(region, printers, rc, error)) return false;
        PrinterSession session = OpenPrinterSession(rc.record);
        Probe probe{region, plan, images, 0, std::nullopt, {}, false, false, {}};
        for (size_t i = 0; i < images.size(); ++i) {
            probe.imageIndex = i;
            ProbeImage(*images[i], family, key, part, session.work, probe);
        }
        ClosePrinterSession(session);
        ++stats.walks;
        stats.readsClock = stats.readsClock || probe.clock;
        stats.readsCountry = stats.readsCountry || probe.country;
        if (probe.pending) {
            std::vector<Region> parts = Split(region, *probe.pending, plan);
            // Pushed in reverse so that the first class is popped first. The search then runs
            // depth first in class order, which gives the visitor its fixed order.
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                todo.push_back(std::move(*it));
            continue;
        }
        // Counted before the visit, so kMaxRegionsPerKey regions are visited and the next one
        // marks the key as truncated instead.
        if (++regions > kMaxRegionsPerKey) {
            stats.truncatedKeys.push_back(key);
            break;
        }
        ++stats.regions;
        stats.generatorPoints = stats.generatorPoints || region.pointsOnly;
        if (!visit(region, rc.record, rc, probe.reach)) break;
    }
    // True also after a truncation or a visitor's stop; false is kept for a printer that could not
    // be made.
    return true;
}

} // namespace qdbq
