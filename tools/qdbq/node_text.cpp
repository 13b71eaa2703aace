// node_text.cpp - node, case and leaf descriptions.
#include "node_text.h"

#include "decode_records.h"
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"
#include "qdbapi.hpp"
#include "text_format.h"

#include <algorithm>
#include <span>
#include <vector>

namespace qdbq {
namespace {

using qdb::NodeArg;
using qdb::NodeData;
using qdb::NodeHi;
using qdb::NodeKindOf;
using qdb::NodeLo;

// Turns nodes, cases and leaf values of a database image into short English text. DescribeNode and
// DescribeCase choose the wording by node kind, and ListCases builds on DescribeCase to put a
// whole switch on one line. Successors come from the engine's NodeSuccessors, and PreviewLeafValue
// fetches through the engine too. Damaged references mostly become phrases such as "invalid index"
// or "case (bad range)", so a broken image can still be shown. The three limits here keep long
// lists and values to one readable line.
constexpr size_t kMaxCasesListed = 12;
constexpr size_t kPreviewNumbers = 8;
constexpr size_t kPreviewBytes = 12;

std::string CaseCount(const DB_NODE &node) {
    return Format("%u case%s", NodeLo(node), NodeLo(node) == 1 ? "" : "s");
}

} // namespace

std::string KindName(uint8_t kind) {
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    return pInfo != nullptr ? pInfo->pszName : Format("kind %u (invalid)", kind);
}

bool IsLeafKind(uint8_t kind) {
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    // An unknown kind counts as no leaf.
    return pInfo != nullptr && pInfo->fLeaf;
}

bool LeadsThroughCases(const DB_IMAGE &image, const DB_NODE &node) {
    return qdb::LeadsThroughCases(qdb::NodeSuccessors(image, node));
}

std::optional<uint32_t> MaskOf(const DB_IMAGE &image, const DB_NODE &node) {
    const qdb::SuccessorRun run = qdb::NodeSuccessors(image, node);
    if (run.shape != qdb::Successors::MaskedCases || !run.fValid) return std::nullopt;
    // The run gives the mask as a node index, not as the mask itself; the bits are that node's
    // data word. The index is used only after the run was found valid.
    return NodeData(image.pNodes[run.mask]);
}

std::string GeneratorText(uint32_t subtype) {
    const char *pszName = qdb::FindGeneratorName(subtype);
    return pszName != nullptr ? Format("%s (subtype %u)", pszName, subtype)
                              : Format("subtype %u (no generator)", subtype);
}

std::string ValueText(int64_t value) {
    // Values of up to 16 bits in size stay plain: 65535 prints as "65535", but 65536 as "65536
    // (0x10000)". The hex part keeps the low 32 bits only, so -2147483647 shows 0x80000001 and not
    // a sign-extended 64-bit number.
    if (value > -0x10000 && value < 0x10000) return std::to_string(value);
    return Format("%lld (0x%llX)", static_cast<long long>(value),
                  static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
}

std::string ListCases(const DB_IMAGE &image, const DB_NODE &node) {
    const qdb::SuccessorRun run = qdb::NodeSuccessors(image, node);
    if (!run.fValid) return "cases unreadable";
    // Masked cases compare bit patterns, which read better in hex.
    const bool hex = run.shape == qdb::Successors::MaskedCases;
    std::string out;
    for (uint32_t i = 0; i < run.count; ++i) {
        // Reached only when more than 12 cases exist: a switch with 20 lists 12 and ends in ", ...
        // (20 in all)", while one with exactly 12 gets no such ending.
        if (i == kMaxCasesListed) {
            out += Format(", ... (%u in all)", run.count);
            break;
        }
        if (i > 0) out += ", ";
        const uint32_t index = run.first + i;
        std::string text = qdb::IsNodeIndex(image, index)
                               ? DescribeCase(image, image.pNodes[index], hex)
                               : "invalid index";
        // Only a leading "case " goes, so "case 5" becomes "5"; "default", "invalid index" and the
        // text for a wrong kind stay whole.
        if (text.rfind("case ", 0) == 0) text.erase(0, 5);
        out += text;
    }
    return out.empty() ? "no cases" : out;
}

// The values of the NODE_WHEN children of a condition node.
std::string ListWhenValues(const DB_IMAGE &image, const DB_NODE &node) {
    std::string out;
    const qdb::SuccessorRun run = qdb::NodeSuccessors(image, node);
    for (uint32_t i = 0; i < run.count; ++i) {
        const uint32_t index = run.first + i;
        // The indices only rise, so nothing useful follows the first one outside the image.
        if (!qdb::IsNodeIndex(image, index)) break;
        const DB_NODE child = image.pNodes[index];
        // A condition node may have other children than NODE_WHEN; they are passed over and add no
        // comma.
        if (NodeKindOf(child) != qdb::NODE_WHEN) continue;
        out += (out.empty() ? "" : ", ") + std::to_string(NodeHi(child));
    }
    return out;
}

// A short view of a stored leaf's value, fetched by the library.
std::string PreviewLeafValue(const DB_IMAGE &image, const DB_NODE &leaf) {
    const uint8_t kind = NodeKindOf(leaf);
    // A generated leaf has no stored value to show: its low word is a generator's subtype, so it
    // is named and not fetched.
    if (kind == qdb::LEAF_GENERATED) return "generated, " + GeneratorText(NodeLo(leaf));
    // An empty context is enough, since a stored leaf's value does not come from settings.
    const QDB_CONTEXT none{};
    const qdbapi::Answer answer =
        qdbapi::Exchange([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
            return qdb::FetchLeafValue(image, &none, cbBuf, pBuf, pcbNeeded, leaf);
        });
    // The first call is expected to answer QDB_MORE_DATA with the size. Any other result counts as
    // unreadable, while a failure after that point is reported as a value outside its pool.
    if (answer.log.calls[0].result != QDB_MORE_DATA) return "value unreadable";
    if (answer.result != QDB_OK) return "value outside its pool";
    const std::vector<uint8_t> &value = answer.bytes;
    if (kind == qdb::LEAF_WIDE_TEXT || kind == qdb::LEAF_WIDE_TEXT16)
        return QuoteText(ToUtf8(DecodeText(value).text));
    if (kind == qdb::LEAF_BYTES) {
        // The min keeps the span within the value, since taking more elements than a span holds is
        // undefined.
        std::string text = HexBytes(std::span(value).first(std::min(value.size(), kPreviewBytes)));
        if (value.size() > kPreviewBytes) text += Format(" ... (%zu bytes)", value.size());
        return "[" + text + "]";
    }
    const std::vector<int32_t> numbers = DecodeNumbers(value);
    std::string text = "[";
    for (size_t i = 0; i < std::min(numbers.size(), kPreviewNumbers); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(numbers[i]);
    // With 10 numbers the text holds the first 8 and then ", ... (10)", the count being the total
    // and not the rest.
    if (numbers.size() > kPreviewNumbers) text += Format(", ... (%zu)", numbers.size());
    return text + "]";
}

std::string DescribeNode(const DB_IMAGE &image, const DB_NODE &node) {
    // The kind decides what the two halves of the node mean. The high one is a key for leaves, but
    // a setting, string or item number for switches; the low one is a count, except for a
    // generated leaf, where it is the subtype.
    const uint8_t kind = NodeKindOf(node);
    std::string name = KindName(kind);
    switch (kind) {
    case qdb::LEAF_BYTES:
        return name + Format(" for key %s, %u byte%s", KeyText(NodeHi(node)).c_str(), NodeLo(node),
                             NodeLo(node) == 1 ? "" : "s");
    case qdb::LEAF_WIDE_TEXT:
    case qdb::LEAF_WIDE_TEXT16:
        return name + Format(" for key %s, %u UTF-16 units with the NUL",
                             KeyText(NodeHi(node)).c_str(), NodeLo(node));
    case qdb::LEAF_INT32:
    case qdb::LEAF_INT8:
    case qdb::LEAF_INT16:
    case qdb::LEAF_UINT8:
    case qdb::LEAF_UINT16:
        return name + Format(" for key %s, %u element%s", KeyText(NodeHi(node)).c_str(),
                             NodeLo(node), NodeLo(node) == 1 ? "" : "s");
    case qdb::LEAF_GENERATED:
        return name + Format(" for key %s, ", KeyText(NodeHi(node)).c_str()) +
               GeneratorText(NodeLo(node));
    case qdb::NODE_SEQUENCE:
    case qdb::NODE_WHEN:
    case qdb::NODE_CASE_EQUAL:
    case qdb::NODE_CASE_DEFAULT: {
        std::string head = name;
        if (kind == qdb::NODE_WHEN) head += Format(" %u", NodeHi(node));
        return head + Format(", %u child%s", NodeLo(node), NodeLo(node) == 1 ? "" : "ren");
    }
    case qdb::NODE_IF_SETTING:
        return name + Format(" on setting %u, %u child%s", NodeHi(node), NodeLo(node),
                             NodeLo(node) == 1 ? "" : "ren");
    case qdb::NODE_SWITCH_SETTING:
        return name + Format(" on setting %u, %s", NodeHi(node), CaseCount(node).c_str());
    case qdb::NODE_SWITCH_MASKED: {
        const std::optional<uint32_t> bits = MaskOf(image, node);
        // An unreadable mask shows as "?" so that the rest of the node is still described.
        const std::string mask = bits ? Format("0x%X", *bits) : "?";
        return name + Format(" on setting %u & %s, %s", NodeHi(node), mask.c_str(),
                             CaseCount(node).c_str());
    }
    case qdb::NODE_SWITCH_STRING:
        return name + Format(" on context string %u, %s", NodeHi(node), CaseCount(node).c_str());
    case qdb::NODE_SWITCH_PRINTER_DATA:
        return name + Format(" on printer-data item %u (named by Root key %s), %s", NodeHi(node),
                             KeyText(qdb::kValueNamesKey).c_str(), CaseCount(node).c_str());
    case qdb::NODE_SWITCH_COUNTRY:
        return name + Format(" on the locale's country code, %s", CaseCount(node).c_str());
    // Kinds without details of their own, invalid ones included, show their name alone.
    default: return name;
    }
}

std::string DescribeCase(const DB_IMAGE &image, const DB_NODE &caseNode, bool hexValues) {
    switch (NodeKindOf(caseNode)) {
    case qdb::NODE_CASE_EQUAL:
        // The same data word reads in two ways: 0xFFFFFFFF is "case 0xFFFFFFFF" in hex and "case
        // -1" as a signed number.
        return hexValues ? Format("case 0x%X", NodeData(caseNode))
                         : Format("case %d", static_cast<int32_t>(NodeData(caseNode)));
    case qdb::NODE_CASE_DEFAULT: return "default";
    case qdb::NODE_CASE_RANGE: {
        const uint32_t i = NodeData(caseNode);
        // The data word indexes the lower bound and the upper bound is the next integer, so both
        // must lie in the pool: index 4 needs at least 6 integers. The 64-bit sum keeps the
        // largest index from wrapping to 0.
        if (image.pInts == nullptr || uint64_t{i} + 1 >= image.cInts) return "case (bad range)";
        return Format("case %d..%d", image.pInts[i], image.pInts[i + 1]);
    }
    case qdb::NODE_CASE_STRING: {
        // A string case holds its text at one remove: the data word is the index of a LEAF_BYTES
        // node, whose argument is the offset in the string pool and whose low word is the length.
        // Each step is checked before the next one uses it.
        const uint32_t d = NodeData(caseNode);
        if (!qdb::IsNodeIndex(image, d)) return "case (bad string)";
        const DB_NODE desc = image.pNodes[d];
        if (NodeKindOf(desc) != qdb::LEAF_BYTES || image.pStrings == nullptr ||
            uint64_t{NodeArg(desc)} + NodeLo(desc) > image.cbStrings)
            return "case (bad string)";
        return "case " + QuoteText(std::string_view(image.pStrings + NodeArg(desc), NodeLo(desc)));
    }
    // Reached for a damaged switch whose successor is no case node; the kind's name shows what
    // stands there instead.
    default: return KindName(NodeKindOf(caseNode)) + " in a case position";
    }
}

} // namespace qdbq
