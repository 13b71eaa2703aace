// engine.h - key lookup, tree evaluation, value fetch, scratch contexts and
// environment reads. Every function takes the image it works on, so tests
// and tools can run the engine on images other than the built-in one.
#ifndef QDB_ENGINE_ENGINE_H
#define QDB_ENGINE_ENGINE_H

#include "engine/db_image.h"
#include "engine/key_families.h"
#include "qdbapi.h"

namespace qdb {

// Finds the key's root node: the first key-table entry equal to the key's
// low 16 bits. QDB_ERROR for an absent or empty key table or an index past
// the node table, QDB_NO_KEY for a key that is not entered.
[[nodiscard]] QDB_RESULT FindKeyNode(const DB_IMAGE &image, uint32_t key, uint32_t *pNodeIndex);

// Finds the key's tree (FindKeyNode) and walks it.
[[nodiscard]] QDB_RESULT LookupKey(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                   DB_NODE *pLeaf);

// Walks one node under the context; *pLeaf is written only with QDB_OK.
[[nodiscard]] QDB_RESULT EvaluateNode(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                      DB_NODE node, DB_NODE *pLeaf);

// Walks node `index` of the table; the same as EvaluateNode on that node,
// on the fast path where the image is the verified built-in one.
[[nodiscard]] QDB_RESULT EvaluateNodeAt(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                        uint32_t index, DB_NODE *pLeaf);

// Walks node `index` of the built-in image recording the walk through
// `trace`: the proved walk the library's own queries run there (a node a
// walk cannot start at, the checked one). *pLeaf is written only with
// QDB_OK.
struct HookTrace;
[[nodiscard]] QDB_RESULT BuiltinEvaluateRecorded(uint32_t key, const QDB_CONTEXT *ctx,
                                                 uint32_t index, DB_NODE *pLeaf, HookTrace &trace);

// Is this the built-in image, proved well formed when it was compiled (and
// so owed the fast path and the facts the proof establishes)? Only that one
// object is: a copy of its directory is not.
[[nodiscard]] bool IsVerifiedImage(const DB_IMAGE &image);

// Builds a generated leaf's value (subtype: GeneratorSubtype) under the
// two-call convention; QDB_NOT_FOUND for a number that names no generator.
// A generator that asks the database asks `image`. Defined with the
// generators, which the engine reaches only through this declaration.
[[nodiscard]] QDB_RESULT GenerateValue(const DB_IMAGE &image, uint16_t subtype,
                                       const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                       uint32_t *pcbNeeded);

// Sizes, converts and copies a leaf's value under the two-call convention.
// A generated leaf's is FetchGeneratedValue's.
[[nodiscard]] QDB_RESULT FetchLeafValue(const DB_IMAGE &image, const QDB_CONTEXT *ctx,
                                        uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded,
                                        DB_NODE leaf);

// The value of a generated leaf of the subtype under the two-call
// convention, as FetchLeafValue fetches it (pcbNeeded not null).
[[nodiscard]] QDB_RESULT FetchGeneratedValue(const DB_IMAGE &image, uint16_t subtype,
                                             const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                                             uint32_t *pcbNeeded);

// LookupKey, then FetchLeafValue of the leaf it found: on the verified
// image in one call of the fast path.
[[nodiscard]] QDB_RESULT LookupAndFetch(const DB_IMAGE &image, uint32_t key, const QDB_CONTEXT *ctx,
                                        uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded);

// One fixed block holding the record, its settings and its string array,
// shaped as the family's contexts are. Entries not copied from the source
// are zero. Null for a family without contexts of its own (Internal) or
// when memory cannot be had.
[[nodiscard]] QDB_CONTEXT *AllocScratchContext(Family family, const QDB_CONTEXT *pSource);
void FreeScratchContext(QDB_CONTEXT *pScratch);

// Writable views of a scratch context's own arrays (never of a caller's).
int32_t *ScratchSettings(QDB_CONTEXT *pScratch);

// 0 read, 1 no handle or the spooler could not deliver, -1 wrong leaf,
// missing out-parameter or failed allocation. The word is zero before the read.
[[nodiscard]] int ReadPrinterDataDword(const DB_IMAGE &image, QDB_HANDLE hPrinter, DB_NODE nameLeaf,
                                       uint32_t *pValue);

// 0 with the user's telephone country code, or -1.
[[nodiscard]] int GetLocaleCountryCode(uint32_t selector, int32_t *pValue);

} // namespace qdb

#endif // QDB_ENGINE_ENGINE_H
