// explain.h - how the library reaches an answer: the tree walks a query
// makes, recorded step by step, with notes on the compound Drv queries, and
// where and why a walk stopped.
#ifndef QDBQ_EXPLAIN_H
#define QDBQ_EXPLAIN_H

#include "families.h"
#include "json_writer.h"
#include "walk_trace.h"

#include <string>
#include <vector>

namespace qdbq {

struct Explanation {
    std::vector<std::string> notes; // before the walks
    std::vector<WalkRecord> walks;
};

// `work` is the working context the library's query sees (printer opened).
Explanation ExplainQuery(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                         const QDB_CONTEXT &work);

// Walks `key` from the key table under `ctx`, recording every step.
WalkRecord WalkKey(const DB_IMAGE &image, uint16_t key, const QDB_CONTEXT &ctx, std::string title);

// Why a walk ended without a leaf: one line per place it stopped.
std::vector<std::string> StopReasons(const DB_IMAGE &image, const WalkRecord &walk);

void RenderExplanationText(const DB_IMAGE &image, const Explanation &explanation, std::string &out);
void RenderExplanationJson(const DB_IMAGE &image, const Explanation &explanation, JsonWriter &w);

// "NODE_SWITCH_SETTING on setting 9, 2 cases" and the like.
std::string DescribeNode(const DB_IMAGE &image, const DB_NODE &node);
// A short view of a leaf's value, fetched by the library's own fetch
// (generated leaves name their subtype).
std::string PreviewLeafValue(const DB_IMAGE &image, const DB_NODE &leaf);
// "case 5", "default", "case 1..2147483647", "case \"CL\"".
std::string DescribeCase(const DB_IMAGE &image, const DB_NODE &caseNode, bool hexValues = false);

} // namespace qdbq

#endif // QDBQ_EXPLAIN_H
