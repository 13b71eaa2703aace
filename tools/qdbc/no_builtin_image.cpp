// no_builtin_image.cpp - the compiler runs the library's engine on the
// images it builds, before any built-in image exists. Its engine has an
// empty built-in image: no image the compiler works on is that object, so
// every walk takes the checked path and none of these is reached.
#include "engine/answer_tables.h"
#include "engine/verified_walk.h"

namespace qdb {
namespace {

constexpr DB_IMAGE kNoImage{};
constexpr AnswerTables kNoTables{};

} // namespace

const DB_IMAGE &BuiltinImage() {
    return kNoImage;
}
const AnswerTables &BuiltinAnswerTables() {
    return kNoTables;
}

QDB_RESULT BuiltinAnswerFromTable(const DB_IMAGE & /*image*/, const TabledKey & /*entry*/,
                                  const QDB_CONTEXT & /*ctx*/, uint32_t /*cbBuf*/, void * /*pBuf*/,
                                  uint32_t * /*pcbNeeded*/) {
    return QDB_ERROR;
}
TableAnswerFn BuiltinTableAnswer(uint32_t /*key*/) {
    return nullptr;
}
uint32_t BuiltinTablePathBytes() {
    return 0;
}
QDB_RESULT BuiltinFindKeyNode(uint32_t /*key*/, uint32_t * /*pNodeIndex*/) {
    return QDB_ERROR;
}
QDB_RESULT BuiltinLookupKey(uint32_t /*key*/, const QDB_CONTEXT * /*ctx*/, DB_NODE * /*pLeaf*/) {
    return QDB_ERROR;
}
QDB_RESULT BuiltinEvaluateAt(uint32_t /*key*/, const QDB_CONTEXT * /*ctx*/, uint32_t /*index*/,
                             DB_NODE * /*pLeaf*/) {
    return QDB_ERROR;
}
QDB_RESULT BuiltinEvaluateRecorded(uint32_t /*key*/, const QDB_CONTEXT * /*ctx*/,
                                   uint32_t /*index*/, DB_NODE * /*pLeaf*/, HookTrace & /*trace*/) {
    return QDB_ERROR;
}
QDB_RESULT BuiltinLookupAndFetch(uint32_t /*key*/, const QDB_CONTEXT * /*ctx*/, uint32_t /*cbBuf*/,
                                 void * /*pBuf*/, uint32_t * /*pcbNeeded*/) {
    return QDB_ERROR;
}
uint32_t BuiltinFastPathBytes() {
    return 0;
}

} // namespace qdb
