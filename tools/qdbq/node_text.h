// node_text.h - nodes, cases and leaf values as the explanation and the
// tree views write them.
#ifndef QDBQ_NODE_TEXT_H
#define QDBQ_NODE_TEXT_H

#include "engine/db_image.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qdbq {

// The kind table's name, or "kind N (invalid)".
std::string KindName(uint8_t kind);
bool IsLeafKind(uint8_t kind);
// Does the node lead on through cases (a switch of any kind)?
bool LeadsThroughCases(const DB_IMAGE &image, const DB_NODE &node);
// The mask of a masked switch, if readable.
std::optional<uint32_t> MaskOf(const DB_IMAGE &image, const DB_NODE &node);

// "page_format (subtype 1)", or "subtype 9 (no generator)".
std::string GeneratorText(uint32_t subtype);

// A setting's value; large ones also in hex (flag words).
std::string ValueText(int64_t value);

// "NODE_SWITCH_SETTING on setting 9, 2 cases" and the like.
std::string DescribeNode(const DB_IMAGE &image, const DB_NODE &node);
// "case 5", "default", "case 1..2147483647", "case \"CL\"".
std::string DescribeCase(const DB_IMAGE &image, const DB_NODE &caseNode, bool hexValues = false);
// The cases of a switch without their "case" word: "0, 1, default".
std::string ListCases(const DB_IMAGE &image, const DB_NODE &node);
// The values of the NODE_WHEN children of a condition node: "1, 2".
std::string ListWhenValues(const DB_IMAGE &image, const DB_NODE &node);
// A short view of a leaf's value, fetched by the library's own fetch
// (generated leaves name their subtype).
std::string PreviewLeafValue(const DB_IMAGE &image, const DB_NODE &leaf);

} // namespace qdbq

#endif // QDBQ_NODE_TEXT_H
