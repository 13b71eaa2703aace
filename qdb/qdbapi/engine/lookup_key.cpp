// lookup_key.cpp - finds a key's tree and walks it.
#include "engine/engine.h"
#include "engine/image_checks.h"

namespace qdb {

QDB_RESULT FindKeyNode(const DB_IMAGE &image, uint32_t key, uint32_t *pNodeIndex) {
    if (image.pKeys == nullptr || image.pKeyNodes == nullptr || image.cKeys == 0)
        return ReportCorrupt();
    const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        if (static_cast<uint16_t>(image.pKeys[i]) != key16) continue;
        const uint32_t node = image.pKeyNodes[i];
        if (!IsNodeIndex(image, node)) return ReportCorrupt();
        *pNodeIndex = node;
        return QDB_OK;
    }
    return QDB_NO_KEY;
}

QDB_RESULT LookupKey(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx, DB_NODE *pLeaf) {
    if (pLeaf == nullptr) return QDB_ERROR;
    uint32_t root = 0;
    QDB_RESULT r = FindKeyNode(image, key, &root);
    if (r != QDB_OK) return r;
    return EvaluateNode(image, key, ctx, image.pNodes[root], pLeaf);
}

} // namespace qdb
