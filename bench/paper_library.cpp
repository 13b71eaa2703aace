// paper_library.cpp - the paper questions answered by the library, each
// value through the two-call exchange a driver uses.
#include "paper_questions.h"

namespace qdb::bench {
namespace {

// One two-call exchange for an integer answer of `count` elements, in raw C
// calls on purpose: the comparison with the peer is the library's own cost.
QDB_RESULT AskIntegers(QueryFunction pfnDrv, uint32_t key, const QDB_CONTEXT *pContext,
                       int32_t *pValues, uint32_t count) {
    uint32_t cbNeeded = 0;
    QDB_RESULT r = pfnDrv(key, pContext, 0, nullptr, &cbNeeded);
    if (r != QDB_MORE_DATA) return r;
    if (cbNeeded != count * sizeof(int32_t)) return QDB_ERROR;
    return pfnDrv(key, pContext, cbNeeded, pValues, &cbNeeded);
}

// One call with a buffer of the answer's size.
QDB_RESULT AskIntegersOnce(QueryFunction pfnDrv, uint32_t key, const QDB_CONTEXT *pContext,
                           int32_t *pValues, uint32_t count) {
    uint32_t cbNeeded = 0;
    return pfnDrv(key, pContext, count * sizeof(int32_t), pValues, &cbNeeded);
}

} // namespace

LibraryPaperAnswer AskLibraryFixedPaperOnce(QueryFunction pfnDrv, const QDB_CONTEXT *pContext) {
    LibraryPaperAnswer a{};
    a.result = AskIntegersOnce(pfnDrv, 0x1003, pContext, &a.aValues[0], 2);
    if (a.result == QDB_OK) a.result = AskIntegersOnce(pfnDrv, 0x1001, pContext, &a.aValues[2], 2);
    if (a.result == QDB_OK) a.result = AskIntegersOnce(pfnDrv, 0x1002, pContext, &a.aValues[4], 2);
    return a;
}

LibraryPaperAnswer AskLibraryCustomPaperOnce(QueryFunction pfnDrv, const QDB_CONTEXT *pContext) {
    LibraryPaperAnswer a{};
    a.result = AskIntegersOnce(pfnDrv, 0x1004, pContext, &a.aValues[0], 4);
    return a;
}

LibraryPaperAnswer AskLibraryFixedPaper(QueryFunction pfnDrv, const QDB_CONTEXT *pContext) {
    LibraryPaperAnswer a{};
    a.result = AskIntegers(pfnDrv, 0x1003, pContext, &a.aValues[0], 2);
    if (a.result == QDB_OK) a.result = AskIntegers(pfnDrv, 0x1001, pContext, &a.aValues[2], 2);
    if (a.result == QDB_OK) a.result = AskIntegers(pfnDrv, 0x1002, pContext, &a.aValues[4], 2);
    return a;
}

LibraryPaperAnswer AskLibraryCustomPaper(QueryFunction pfnDrv, const QDB_CONTEXT *pContext) {
    LibraryPaperAnswer a{};
    a.result = AskIntegers(pfnDrv, 0x1004, pContext, &a.aValues[0], 4);
    return a;
}

} // namespace qdb::bench
