// explain.h - how the library reached an answer: the library's own query
// run with a recording trace sink, so that every tree walk is shown step by
// step and the Drv compound queries show their list steps, sequence
// entries and selector tries; where and why a walk stopped.
#ifndef QDBQ_EXPLAIN_H
#define QDBQ_EXPLAIN_H

#include "engine/key_families.h"
#include "json_writer.h"
#include "walk_trace.h"

#include <string>
#include <vector>

namespace qdbq {

struct Explanation {
    std::vector<std::string> notes;
    std::vector<WalkRecord> walks;
    std::vector<size_t> walksBeforeNote; // note i stands after the first walksBeforeNote[i] walks
};

// Runs the query as the library does under `work` (the working context,
// printer opened), with a buffer of cbBuf bytes or none, and records it.
Explanation ExplainQuery(const DB_IMAGE &image, qdb::Family family, uint16_t key,
                         const QDB_CONTEXT &work, uint32_t cbBuf, bool withBuffer);

void RenderExplanationText(const DB_IMAGE &image, const Explanation &explanation, std::string &out);
void RenderExplanationJson(const DB_IMAGE &image, const Explanation &explanation, JsonWriter &w);

} // namespace qdbq

#endif // QDBQ_EXPLAIN_H
