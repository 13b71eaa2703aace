// evaluate_node.cpp - the library's instance of the tree walker.
#include "engine/evaluate_node_impl.h"

namespace qdb {

QDB_RESULT EvaluateNode(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx, DB_NODE node,
                        DB_NODE *pLeaf) {
    NoTrace trace;
    return EvaluateNodeTraced(image, key, ctx, node, kNoNodeIndex, pLeaf, trace);
}

} // namespace qdb
