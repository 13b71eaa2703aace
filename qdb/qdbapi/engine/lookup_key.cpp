// lookup_key.cpp - finds a key's tree and walks it.
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "engine/verified_walk.h"

namespace qdb {
namespace {

constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The first entry equal to the key, scanning from the start.
uint32_t ScanKeys(const DB_IMAGE &image, uint16_t key16) {
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        if (static_cast<uint16_t>(image.pKeys[i]) == key16) return i;
    }
    return kNoEntry;
}

// The entry equal to the key in a strictly ascending table, by halving: the
// only equal entry, so the one the scan would find.
uint32_t SearchAscendingKeys(const DB_IMAGE &image, uint16_t key16) {
    uint32_t first = 0;
    uint32_t count = image.cKeys;
    while (count > 1) {
        const uint32_t half = count / 2;
        if (static_cast<uint16_t>(image.pKeys[first + half]) <= key16) first += half;
        count -= half;
    }
    return static_cast<uint16_t>(image.pKeys[first]) == key16 ? first : kNoEntry;
}

} // namespace

// The built-in image, and only that object, was proved well formed when it
// was compiled and takes the fast path; every other image, a copy of its
// directory included, takes the checked one.
bool IsVerifiedImage(const DB_IMAGE &image) {
    return &image == &BuiltinImage();
}

QDB_RESULT FindKeyNode(const DB_IMAGE &image, uint32_t key, uint32_t *pNodeIndex) {
    if (IsVerifiedImage(image)) return BuiltinFindKeyNode(key, pNodeIndex);
    if (image.pKeys == nullptr || image.pKeyNodes == nullptr || image.cKeys == 0)
        return ReportCorrupt();
    const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
    const uint32_t i =
        image.fKeysAscending ? SearchAscendingKeys(image, key16) : ScanKeys(image, key16);
    if (i == kNoEntry) return QDB_NO_KEY;
    const uint32_t node = image.pKeyNodes[i];
    if (!IsNodeIndex(image, node)) return ReportCorrupt();
    *pNodeIndex = node;
    return QDB_OK;
}

QDB_RESULT LookupKey(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx, DB_NODE *pLeaf) {
    if (IsVerifiedImage(image)) return BuiltinLookupKey(key, ctx, pLeaf);
    if (pLeaf == nullptr) return QDB_ERROR;
    uint32_t root = 0;
    QDB_RESULT r = FindKeyNode(image, key, &root);
    if (r != QDB_OK) return r;
    return EvaluateNode(image, key, ctx, image.pNodes[root], pLeaf);
}

namespace {

// Out of line, so that the fast path's caller keeps a small frame.
[[gnu::noinline]] QDB_RESULT CheckedLookupAndFetch(const DB_IMAGE &image, uint32_t key,
                                                   const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                                   void *pBuf, uint32_t *pcbNeeded) {
    DB_NODE leaf{};
    const QDB_RESULT r = LookupKey(image, key, ctx, &leaf);
    if (r != QDB_OK) return r;
    return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
}

} // namespace

QDB_RESULT LookupAndFetch(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                          uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    if (IsVerifiedImage(image)) return BuiltinLookupAndFetch(key, ctx, cbBuf, pBuf, pcbNeeded);
    return CheckedLookupAndFetch(image, key, ctx, cbBuf, pBuf, pcbNeeded);
}

QDB_RESULT EvaluateNodeAt(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                          uint32_t index, DB_NODE *pLeaf) {
    if (IsVerifiedImage(image)) return BuiltinEvaluateAt(key, ctx, index, pLeaf);
    if (!IsNodeIndex(image, index)) return ReportCorrupt();
    return EvaluateNode(image, key, ctx, image.pNodes[index], pLeaf);
}

} // namespace qdb
