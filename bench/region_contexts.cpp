// region_contexts.cpp - the context of every region of every key of the
// built-in database, from the query tool's region enumeration (the regions
// `qdbq coverage` and `qdbq diff` compare), one line each, for the probe's
// instruction sweep:
//
//   KEY  SETTING-COUNT  V0,V1,...  STRING-COUNT  HEX0,HEX1,...
//
// strings hex-encoded (an empty field for an absent string list). A command
// sequence is enumerated entry by entry, as the tool compares it, and the
// contexts of its entries are listed together; a context listed twice for a
// key is listed once. Regions that open a printer need the tool's temporary
// printer store and are left out: a last line "printer-regions N" counts
// them, and "inconclusive-keys N" the keys whose classes are not all there.
#include "families.h"
#include "image_source.h"
#include "key_walks.h"
#include "regions.h"
#include "sequence_parts.h"
#include "value_kind.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

std::string Hex(const std::string &text) {
    std::string out;
    for (const unsigned char c : text) {
        char two[3];
        (void)std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

std::string ContextLine(uint16_t key, const QDB_CONTEXT &ctx) {
    std::string line = std::to_string(key) + "\t" + std::to_string(ctx.cValues) + "\t";
    for (uint32_t i = 0; i < ctx.cValues; ++i)
        line += (i > 0 ? "," : "") + std::to_string(ctx.pValues[i]);
    line += "\t" + std::to_string(ctx.cStrings) + "\t";
    for (uint32_t i = 0; i < ctx.cStrings; ++i)
        line += (i > 0 ? "," : "") + Hex(ctx.ppStrings[i] != nullptr ? ctx.ppStrings[i] : "");
    return line;
}

} // namespace

int main() {
    qdbq::LoadedImage loaded;
    std::string error;
    if (!qdbq::LoadImageSource(qdbq::kBuiltinName, loaded, error)) {
        (void)std::fprintf(stderr, "region_contexts: %s\n", error.c_str());
        return 2;
    }
    const DB_IMAGE &image = qdbq::ImageOf(loaded);
    const DB_IMAGE *images[] = {&image};
    qdbq::PrinterStore printers;
    qdbq::EnumerationStats stats;
    unsigned long printerRegions = 0;
    for (const uint16_t key : qdbq::CollectKeys(image)) {
        const qdbq::FamilyInfo *pFamily = qdbq::FindFamilyOfKey(key);
        if (pFamily == nullptr) continue;
        const auto entries = qdbq::ShapeOf(pFamily->id, key) == qdbq::Shape::Sequence
                                 ? qdbq::SequenceEntryCount(image, key)
                                 : std::nullopt;
        const uint32_t parts = entries && *entries > 1 ? *entries : 1;
        std::set<std::string> lines;
        for (uint32_t e = 0; e < parts; ++e) {
            const qdbq::KeyPart part = parts > 1 ? qdbq::KeyPart{false, e, e} : qdbq::kWholeKey;
            const bool ok = qdbq::EnumerateRegions(
                images, pFamily->id, key, part,
                [&](const qdbq::Region &region, const QDB_CONTEXT &ctx, const qdbq::RegionContext &,
                    const qdbq::RegionReach &) {
                    if (region.printer.value_or(false) || ctx.hPrinter != nullptr ||
                        ctx.pPrinterName != nullptr)
                        ++printerRegions;
                    else
                        lines.insert(ContextLine(key, ctx));
                    return true;
                },
                printers, stats, error);
            if (!ok) {
                qdbq::RemovePrinterStore(printers);
                (void)std::fprintf(stderr, "region_contexts: %s\n", error.c_str());
                return 2;
            }
        }
        for (const std::string &line : lines)
            (void)std::printf("%s\n", line.c_str());
    }
    qdbq::RemovePrinterStore(printers);
    (void)std::printf("printer-regions\t%lu\n", printerRegions);
    (void)std::printf("inconclusive-keys\t%zu\n", stats.inconclusiveKeys.size());
    return 0;
}
