// stats.cpp - counts of an image: nodes by kind, pools, keys per family.
#include "qdbc.h"

#include <algorithm>

namespace qdbc {
namespace {

// Puts each key in exactly one bucket, so the family counts and `keysOther` add up to `cKeys`.
// With a null key table they all keep their initial values.
void CountKeys(const DB_IMAGE &im, ImageStats &s) {
    if (im.pKeys == nullptr) return;
    for (uint32_t i = 0; i < im.cKeys; ++i) {
        qdb::Family family{};
        if (qdb::FindFamilyOfKey(static_cast<uint16_t>(im.pKeys[i]), &family))
            ++s.keysByFamily[static_cast<size_t>(family)];
        else
            ++s.keysOther;
    }
}

void Line(std::string &out, const char *label, const std::string &value) {
    std::string l = label;
    // Only pads: without the test, `resize` would cut a longer label. "  no family" has 11
    // characters and gets 17 spaces, so its value starts in column 30.
    if (l.size() < 28) l.resize(28, ' ');
    out += l + " " + value + "\n";
}

} // namespace

ImageStats ComputeStats(const DB_IMAGE &im) {
    ImageStats s;
    // A null node table counts as zero nodes whatever `cNodes` says, which keeps both loops below
    // off the pointer.
    s.nodes = im.pNodes ? im.cNodes : 0;
    std::vector<uint8_t> descriptor(s.nodes, 0);
    for (uint32_t i = 0; i < s.nodes; ++i) {
        const DB_NODE &n = im.pNodes[i];
        uint8_t kind = qdb::NodeKindOf(n);
        if (kind < qdb::KIND_COUNT)
            ++s.nodesByKind[kind];
        else
            ++s.invalidKinds;
        // The data of a string case is a node index. The bound keeps a bad index from writing
        // outside `descriptor`.
        if (kind == qdb::NODE_CASE_STRING && qdb::NodeData(n) < s.nodes)
            descriptor[qdb::NodeData(n)] = 1;
    }
    // Needs a second pass, because a string case may stand after the node it marks. A descriptor
    // shared by several cases counts once and stays out of `largestLeaf`, though `nodesByKind`
    // includes it.
    for (uint32_t i = 0; i < s.nodes; ++i) {
        const DB_NODE &n = im.pNodes[i];
        const qdb::KindInfo *info = qdb::FindKindInfo(qdb::NodeKindOf(n));
        if (descriptor[i])
            ++s.stringDescriptors;
        else if (info && info->fLeaf && info->pool != qdb::Pool::None)
            s.largestLeaf = std::max(s.largestLeaf, qdb::NodeLo(n));
    }
    // `FormatStats` reads `counts` by the same index into `kImageCounts`.
    for (size_t c = 0; c < qdb::kImageCountCount; ++c)
        s.counts[c] = im.*qdb::kImageCounts[c].count;
    CountKeys(im, s);
    // Only these two figures are kept from the verdict; the stats don't record whether the image
    // passed.
    const ImageCheck check = VerifyImageChecked(im);
    s.longestPath = check.verdict.longestPath;
    s.worstWalk = check.verdict.worstWalk;
    return s;
}

namespace {

void FormatKinds(const ImageStats &s, std::string &out) {
    auto n = [](uint32_t v) { return std::to_string(v); };
    // Kind 0 is left out here and added to the invalid ones below: 2 nodes of kind 0 and 1 out of
    // range print as 3.
    for (uint8_t k = 1; k < qdb::KIND_COUNT; ++k) {
        std::string value = n(s.nodesByKind[k]);
        if (k == qdb::LEAF_BYTES) value += " (" + n(s.stringDescriptors) + " string descriptors)";
        Line(out, (std::string("  ") + qdb::kKindInfo[k].pszName).c_str(), value);
    }
    if (s.nodesByKind[0] + s.invalidKinds > 0)
        Line(out, "  invalid kinds", n(s.nodesByKind[0] + s.invalidKinds));
}

// In the order of their key ranges.
void FormatFamilies(const ImageStats &s, std::string &out) {
    for (uint32_t key = qdb::kFirstKey; key <= qdb::kLastKey; ++key) {
        qdb::Family f{};
        // Prints a family only at the first key of its range, so once, even with a count of zero.
        // A range starting at 100 prints at 100 and is skipped at 101.
        if (!qdb::FindFamilyOfKey(key, &f) || qdb::RangeOf(f).first != key) continue;
        Line(out, (std::string("  ") + qdb::InfoOf(f).pszTitle).c_str(),
             std::to_string(s.keysByFamily[static_cast<size_t>(f)]));
    }
    if (s.keysOther > 0) Line(out, "  no family", std::to_string(s.keysOther));
}

} // namespace

std::string FormatStats(const ImageStats &s) {
    std::string out;
    auto n = [](uint32_t v) { return std::to_string(v); };
    // Every count of the directory in its order; the nodes by kind and the
    // keys by family below their totals.
    for (size_t c = 0; c < qdb::kImageCountCount; ++c) {
        const qdb::ImageCount &count = qdb::kImageCounts[c];
        const bool nodes = count.count == &DB_IMAGE::cNodes;
        // Uses `s.nodes`, so the total agrees with the kinds listed below it even when the node
        // table is null.
        Line(out, count.pszLabel, n(nodes ? s.nodes : s.counts[c]));
        if (nodes) FormatKinds(s, out);
        if (count.count == &DB_IMAGE::cKeys) FormatFamilies(s, out);
    }
    Line(out, "largest leaf (elements)", n(s.largestLeaf));
    Line(out, "longest path (nodes)", n(s.longestPath));
    Line(out, "worst walk (node visits)", std::to_string(s.worstWalk));
    Line(out, "walk budget (node visits)", std::to_string(qdb::kWalkBudget));
    return out;
}

} // namespace qdbc
