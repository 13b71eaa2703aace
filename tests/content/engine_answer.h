// engine_answer.h - asks the built-in image for a key through the engine
// itself (lookup or evaluation of a given node, then the two-call fetch),
// so internal keys and subtrees can be asked too.
#ifndef QDB_TESTS_CONTENT_ENGINE_ANSWER_H
#define QDB_TESTS_CONTENT_ENGINE_ANSWER_H

#include "engine/engine.h"
#include "query_helpers.h"

namespace qdb::test {

// An answer and the leaf it was fetched from.
struct EngineAnswer : Answer {
    DB_NODE leaf{};
};

// The node a key's table entry names; a node of kind 0 when the key is absent.
inline DB_NODE KeyRootNode(const DB_IMAGE &image, uint16_t key) {
    for (uint32_t i = 0; i < image.cKeys; ++i)
        if (static_cast<uint16_t>(image.pKeys[i]) == key && image.pKeyNodes[i] < image.cNodes)
            return image.pNodes[image.pKeyNodes[i]];
    return DB_NODE{0, 0};
}

inline EngineAnswer FetchAnswer(const DB_IMAGE &image, const QDB_CONTEXT *ctx, DB_NODE leaf) {
    EngineAnswer a;
    static_cast<Answer &>(a) = Collect([&](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
        return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
    });
    a.leaf = leaf;
    return a;
}

// Evaluates node for key under ctx and fetches the leaf's value.
inline EngineAnswer AskNode(DB_NODE node, uint16_t key, const QDB_CONTEXT *ctx) {
    const DB_IMAGE &image = BuiltinImage();
    EngineAnswer a;
    a.result = EvaluateNode(image, key, ctx, node, &a.leaf);
    if (a.result != QDB_OK) return a;
    return FetchAnswer(image, ctx, a.leaf);
}

// Looks the key up in the key table and fetches its value.
inline EngineAnswer AskKey(uint16_t key, const QDB_CONTEXT *ctx) {
    const DB_IMAGE &image = BuiltinImage();
    EngineAnswer a;
    a.result = LookupKey(image, key, ctx, &a.leaf);
    if (a.result != QDB_OK) return a;
    return FetchAnswer(image, ctx, a.leaf);
}

} // namespace qdb::test

#endif // QDB_TESTS_CONTENT_ENGINE_ANSWER_H
