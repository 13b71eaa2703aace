// drv_query_impl.h - the Drv compound queries, written once as templates
// over the walker's trace sink (list_query_impl.h, command_sequence_impl.h,
// print_mode_impl.h, and the dispatcher below). The library instantiates
// them with NoTrace, whose hooks are empty and whose walks are the engine's
// own LookupKey and EvaluateNode. A tool may instantiate them with a
// recording sink to see what a query did: each list step, sequence entry
// and selector try, with the walks inside them.
//
// The templates call one another through overload sets. With NoTrace a
// call resolves to the library's own out-of-line instance (the overloads
// below), so the exported path keeps the calls and the code it always had;
// with a recording sink it resolves to the template. The library's
// instances name the template explicitly: F<NoTrace>(..., trace).
#ifndef QDB_DRV_DRV_QUERY_IMPL_H
#define QDB_DRV_DRV_QUERY_IMPL_H

#include "drv/command_sequence_impl.h"
#include "drv/compound_keys.h"
#include "drv/drv_query.h"
#include "drv/drv_steps.h"
#include "drv/list_query_impl.h"
#include "drv/print_mode_impl.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"

#include <type_traits>

namespace qdb {

// The library's instances, out of line.
inline QDB_RESULT FetchItemAttributes(const DB_IMAGE &image, const ListKeyInfo &info,
                                      const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count,
                                      NoTrace & /*trace*/) {
    return FetchItemAttributes(image, info, ctx, pItems, count);
}
inline QDB_RESULT MarkMembership(const DB_IMAGE &image, uint32_t referenceKey,
                                 const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count,
                                 NoTrace & /*trace*/) {
    return MarkMembership(image, referenceKey, ctx, pItems, count);
}
inline QDB_RESULT MarkDefaultItem(const DB_IMAGE &image, uint32_t defaultKey, bool fStrict,
                                  const QDB_CONTEXT *ctx, uint8_t *pItems, uint32_t count,
                                  NoTrace & /*trace*/) {
    return MarkDefaultItem(image, defaultKey, fStrict, ctx, pItems, count);
}
inline QDB_RESULT CompleteItemList(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   void *pItems, uint32_t count, NoTrace & /*trace*/) {
    return CompleteItemList(image, key, ctx, pItems, count);
}
inline QDB_RESULT RunListQuery(const DB_IMAGE &image, const ListKeyInfo &info, uint32_t key,
                               const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                               uint32_t *pcbNeeded, NoTrace & /*trace*/) {
    return RunListQuery(image, info, key, ctx, cbBuf, pBuf, pcbNeeded);
}
inline QDB_RESULT AssembleCommandSequence(const DB_IMAGE &image, uint32_t key,
                                          const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                          uint32_t *pcbNeeded, NoTrace & /*trace*/) {
    return AssembleCommandSequence(image, key, ctx, cbBuf, pBuf, pcbNeeded);
}
inline QDB_RESULT GetPrintModeRecord(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                     void *pBuf, uint32_t *pcbNeeded, NoTrace & /*trace*/) {
    return GetPrintModeRecord(image, ctx, cbBuf, pBuf, pcbNeeded);
}

// The dispatcher: list keys, command sequences, the print-mode record, and
// a lookup and fetch for every other key.
template <typename Trace>
QDB_RESULT DrvQueryTraced(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                          uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded, Trace &trace) {
    if (ctx == nullptr) return QDB_NO_CONTEXT;
    const DrvAnswer answer = DrvAnswerOf(key);
    if (answer == DrvAnswer::List)
        return RunListQuery(image, *FindListKey(key), key, ctx, cbBuf, pBuf, pcbNeeded, trace);
    if (answer == DrvAnswer::Sequence)
        return AssembleCommandSequence(image, key, ctx, cbBuf, pBuf, pcbNeeded, trace);
    if (answer == DrvAnswer::PrintMode)
        return GetPrintModeRecord(image, ctx, cbBuf, pBuf, pcbNeeded, trace);
    if constexpr (std::is_same_v<Trace, NoTrace>) {
        return LookupAndFetch(image, key, ctx, cbBuf, pBuf, pcbNeeded);
    } else {
        DB_NODE leaf{};
        const QDB_RESULT r = LookupKeyWith(image, key, ctx, &leaf, trace);
        if (r != QDB_OK) return r;
        return FetchLeafValue(image, ctx, cbBuf, pBuf, pcbNeeded, leaf);
    }
}

} // namespace qdb

#endif // QDB_DRV_DRV_QUERY_IMPL_H
