// builtin_image.cpp - the built-in image and its fast path. The image is
// constant data that qdbc writes from qdb/qdbapi/data (builtin_image_data.h
// in the build tree); here it is proved well formed while compiling
// (fast::Tables, verified_image.h) and the tree walk is instantiated on it
// with the proved policy of verified_walk.h. The engine's lookup
// (engine/lookup_key.cpp) comes here for this one image object and takes
// the checked policy for any other.
#include "builtin_image_data.h"
#include "engine/verified_walk.h"

namespace qdb {

using builtin::kImage;

const DB_IMAGE &BuiltinImage() {
    return kImage;
}

QDB_RESULT BuiltinFindKeyNode(uint32_t key, uint32_t *pNodeIndex) {
    return fast::FindKey<kImage>(key, pNodeIndex);
}

QDB_RESULT BuiltinLookupKey(uint32_t key, const QDB_CONTEXT *ctx, DB_NODE *pLeaf) {
    return fast::LookupKey<kImage>(key, ctx, pLeaf);
}

QDB_RESULT BuiltinEvaluateAt(uint32_t key, const QDB_CONTEXT *ctx, uint32_t index, DB_NODE *pLeaf) {
    return fast::EvaluateAt<kImage>(key, ctx, index, pLeaf);
}

QDB_RESULT BuiltinEvaluateRecorded(uint32_t key, const QDB_CONTEXT *ctx, uint32_t index,
                                   DB_NODE *pLeaf, HookTrace &trace) {
    if (index >= kImage.cNodes || pLeaf == nullptr || ctx == nullptr) return QDB_ERROR;
    const DB_NODE node = kImage.pNodes[index];
    if (!IsEvaluableKind(NodeKindOf(node)))
        return WalkTree(CheckedImage{kImage}, key, *ctx, node, index, pLeaf, trace);
    return WalkTree(fast::ProvedImage<kImage>{}, key, *ctx, node, index, pLeaf, trace);
}

QDB_RESULT BuiltinLookupAndFetch(uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                 uint32_t *pcbNeeded) {
    return fast::LookupAndFetch<kImage>(key, ctx, cbBuf, pBuf, pcbNeeded);
}

uint32_t BuiltinFastPathBytes() {
    return fast::Tables<kImage>::kBytes;
}

} // namespace qdb
