// walk_count.cpp - how many nodes the walk of each plain representative
// query enters (leaves included, cases scanned not counted), from the
// library's own walker with a counting trace.
//
//   qdb_walk_count      prints: name  nodes-entered-per-walk
#include "bench_queries.h"
#include "engine/evaluate_node_impl.h"

#include <cstdio>

namespace {

struct CountingTrace : qdb::NoTrace {
    unsigned cNodes = 0;
    void EnterNode(uint32_t /*index*/, const DB_NODE & /*node*/) { ++cNodes; }
};

} // namespace

int main() {
    const DB_IMAGE &image = qdb::BuiltinImage();
    for (const qdb::bench::BenchQuery &q : qdb::bench::RepresentativeQueries()) {
        if (q.shape != qdb::bench::QueryShape::Plain) continue;
        uint32_t root = 0;
        if (qdb::FindKeyNode(image, q.key, &root) != QDB_OK) {
            std::printf("%s\t0\n", q.pszName);
            continue;
        }
        CountingTrace trace;
        DB_NODE leaf{};
        (void)qdb::EvaluateNodeTraced(image, q.key, q.pContext, image.pNodes[root], root, &leaf,
                                      trace);
        std::printf("%s\t%u\n", q.pszName, trace.cNodes);
    }
    return 0;
}
