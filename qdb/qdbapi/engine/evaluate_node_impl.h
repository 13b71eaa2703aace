// evaluate_node_impl.h - the checked instances of the tree walk
// (tree_walk.h) for any image, with a trace sink: the library's own with
// NoTrace, a tool's with a recorder.
#ifndef QDB_ENGINE_EVALUATE_NODE_IMPL_H
#define QDB_ENGINE_EVALUATE_NODE_IMPL_H

#include "engine/engine.h"
#include "engine/tree_walk.h"

namespace qdb {

// EvaluateNode with a trace sink; `index` is the node's table index when
// known (for the trace only).
template <typename Trace>
QDB_RESULT EvaluateNodeTraced(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                              DB_NODE node, uint32_t index, DB_NODE *pLeaf, Trace &trace) {
    if (pLeaf == nullptr || ctx == nullptr) return QDB_ERROR;
    return WalkTree(CheckedImage{image}, key, *ctx, node, index, pLeaf, trace);
}

// Node `index` of the image walked with a recording sink: on the built-in
// image the proved walk the library runs there, on any other the checked
// one.
template <typename Trace>
QDB_RESULT EvaluateRecorded(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                            uint32_t index, DB_NODE *pLeaf, Trace &trace) {
    if (IsVerifiedImage(image)) {
        const WalkHooks hooks = HooksOf(trace);
        HookTrace hookTrace{{}, &hooks};
        return BuiltinEvaluateRecorded(key, ctx, index, pLeaf, hookTrace);
    }
    return EvaluateNodeTraced(image, key, ctx, image.pNodes[index], index, pLeaf, trace);
}

// The walks of a compound query. With NoTrace they are the library's own
// LookupKey and EvaluateNodeAt, so the exported path runs exactly those; a
// recording sink records the same walk.
template <typename Trace>
QDB_RESULT LookupKeyWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                         DB_NODE *pLeaf, Trace &trace) {
    if (pLeaf == nullptr) return QDB_ERROR;
    uint32_t root = 0;
    QDB_RESULT r = FindKeyNode(image, key, &root);
    trace.BeginLookup(key & 0xFFFFu, r == QDB_OK ? root : kNoNodeIndex, ctx);
    if (r == QDB_OK) r = EvaluateRecorded(image, key, ctx, root, pLeaf, trace);
    trace.EndLookup(r, r == QDB_OK ? *pLeaf : DB_NODE{});
    return r;
}

inline QDB_RESULT LookupKeyWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                DB_NODE *pLeaf, NoTrace & /*trace*/) {
    return LookupKey(image, key, ctx, pLeaf);
}

template <typename Trace>
QDB_RESULT EvaluateNodeWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                            uint32_t index, DB_NODE *pLeaf, Trace &trace) {
    return EvaluateRecorded(image, key, ctx, index, pLeaf, trace);
}

inline QDB_RESULT EvaluateNodeWith(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   uint32_t index, DB_NODE *pLeaf, NoTrace & /*trace*/) {
    return EvaluateNodeAt(image, key, ctx, index, pLeaf);
}

} // namespace qdb

#endif // QDB_ENGINE_EVALUATE_NODE_IMPL_H
