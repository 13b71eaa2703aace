// engine_answer.h - asks the built-in image for a key through the engine
// itself (lookup or evaluation of a given node, then the two-call fetch),
// so internal keys and subtrees can be asked too.
#ifndef QDB_TESTS_CONTENT_ENGINE_ANSWER_H
#define QDB_TESTS_CONTENT_ENGINE_ANSWER_H

#include "engine/engine.h"

#include <cstring>
#include <vector>

namespace qdb::test {

struct EngineAnswer {
    QDB_RESULT result = QDB_ERROR; // first result other than QDB_OK, or QDB_OK
    DB_NODE leaf{};
    std::vector<uint8_t> bytes;
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v(bytes.size() / 4);
        if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }
};

// The node a key's table entry names; a node of kind 0 when the key is absent.
inline DB_NODE KeyRootNode(const DB_IMAGE &image, uint16_t key) {
    for (uint32_t i = 0; i < image.cKeys; ++i)
        if (static_cast<uint16_t>(image.pKeys[i]) == key && image.pKeyNodes[i] < image.cNodes)
            return image.pNodes[image.pKeyNodes[i]];
    return DB_NODE{0, 0};
}

inline EngineAnswer FetchAnswer(const DB_IMAGE &image, const QDB_CONTEXT *ctx, EngineAnswer a) {
    uint32_t cb = 0;
    a.result = FetchLeafValue(image, ctx, 0, nullptr, &cb, a.leaf);
    if (a.result != QDB_MORE_DATA) return a;
    a.bytes.assign(cb + 1, 0);
    a.result = FetchLeafValue(image, ctx, cb, a.bytes.data(), &cb, a.leaf);
    a.bytes.resize(cb);
    return a;
}

// Evaluates node for key under ctx and fetches the leaf's value.
inline EngineAnswer AskNode(DB_NODE node, uint16_t key, const QDB_CONTEXT *ctx) {
    const DB_IMAGE &image = BuiltinImage();
    EngineAnswer a;
    a.result = EvaluateNode(image, key, ctx, node, &a.leaf);
    if (a.result != QDB_OK) return a;
    return FetchAnswer(image, ctx, a);
}

// Looks the key up in the key table and fetches its value.
inline EngineAnswer AskKey(uint16_t key, const QDB_CONTEXT *ctx) {
    const DB_IMAGE &image = BuiltinImage();
    EngineAnswer a;
    a.result = LookupKey(image, key, ctx, &a.leaf);
    if (a.result != QDB_OK) return a;
    return FetchAnswer(image, ctx, a);
}

} // namespace qdb::test

#endif // QDB_TESTS_CONTENT_ENGINE_ANSWER_H
