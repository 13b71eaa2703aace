// stored_value.h - a stored leaf's value under the two-call convention:
// numbers as 32-bit integers whatever the stored width, text as UTF-16 with
// its NUL, bytes unchanged. Inline so that the built-in image's fast path
// sizes and copies a value in the same call that found it.
#ifndef QDB_ENGINE_STORED_VALUE_H
#define QDB_ENGINE_STORED_VALUE_H

#include "engine/db_image.h"
#include "engine/image_checks.h"
#include "qdbapi.h"

#include <cstring>

namespace qdb {
namespace stored {

// The pool a stored leaf reads, as raw bytes, and its element count.
struct PoolView {
    const uint8_t *pData;
    uint32_t count;
};

inline PoolView PoolOf(const DB_IMAGE &image, Pool pool) {
    switch (pool) {
    case Pool::Bytes: return {image.pBytes, image.cBytes};
    case Pool::Shorts: return {reinterpret_cast<const uint8_t *>(image.pShorts), image.cShorts};
    case Pool::Ints: return {reinterpret_cast<const uint8_t *>(image.pInts), image.cInts};
    case Pool::None: break;
    }
    return {nullptr, 0};
}

// Elements stored as `Stored`, answered as 32-bit integers in the machine's
// order, sign- or zero-extended by the stored type.
template <typename Stored, typename Answer>
void CopyWidened(const uint8_t *pElements, uint32_t count, uint8_t *pOut) {
    for (uint32_t i = 0; i < count; ++i) {
        Stored stored{};
        std::memcpy(&stored, pElements + size_t{i} * sizeof(Stored), sizeof stored);
        // Sign-extending a signed byte is the purpose of this conversion.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
        const auto answer = static_cast<Answer>(stored);
        std::memcpy(pOut + size_t{i} * sizeof(Answer), &answer, sizeof answer);
    }
}

// Single-byte text answered as UTF-16, low byte first.
inline void CopyWidenedText(const uint8_t *pElements, uint32_t count, uint8_t *pOut) {
    for (uint32_t i = 0; i < count; ++i) {
        pOut[2 * size_t{i}] = pElements[i];
        pOut[2 * size_t{i} + 1] = 0;
    }
}

// The conversion of `count` elements of kind `info` from the pool to the
// answer, one loop per kind of conversion chosen before the copy rather
// than per element; false for a kind with no conversion. Inline, so that
// a caller with a constant kind keeps only its own loop.
[[gnu::always_inline]] inline bool CopyElements(const KindInfo &info, const uint8_t *pElements,
                                                uint32_t count, uint8_t *pOut) {
    if (info.cbAnswer == info.cbElement) {
        if (count > 0) std::memcpy(pOut, pElements, size_t{count} * info.cbElement);
    } else if (info.cbAnswer == 2) {
        CopyWidenedText(pElements, count, pOut);
    } else if (info.cbElement == 1) {
        if (info.fSigned)
            CopyWidened<int8_t, int32_t>(pElements, count, pOut);
        else
            CopyWidened<uint8_t, uint32_t>(pElements, count, pOut);
    } else if (info.cbElement == 2) {
        if (info.fSigned)
            CopyWidened<int16_t, int32_t>(pElements, count, pOut);
        else
            CopyWidened<uint16_t, uint32_t>(pElements, count, pOut);
    } else {
        return false;
    }
    return true;
}

inline QDB_RESULT CopyStoredValue(const DB_IMAGE &image, const KindInfo &info, DB_NODE leaf,
                                  uint8_t *pOut) {
    const PoolView pool = PoolOf(image, info.pool);
    const uint32_t first = NodeArg(leaf);
    const uint32_t count = NodeLo(leaf);
    if (pool.pData == nullptr || !IsWithin(first, count, pool.count)) return ReportCorrupt();
    const uint8_t *pElements = pool.pData + size_t{first} * info.cbElement;
    return CopyElements(info, pElements, count, pOut) ? QDB_OK : ReportCorrupt();
}

} // namespace stored

// A stored (not generated) leaf of kind `info`: its size, and its value
// where the buffer holds it.
inline QDB_RESULT FetchStoredLeaf(const DB_IMAGE &image, const KindInfo &info, DB_NODE leaf,
                                  uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
    const uint32_t cbValue = NodeLo(leaf) * uint32_t{info.cbAnswer};
    if (pBuf == nullptr || cbBuf < cbValue) {
        *pcbNeeded = cbValue;
        return QDB_MORE_DATA;
    }
    const QDB_RESULT r = stored::CopyStoredValue(image, info, leaf, static_cast<uint8_t *>(pBuf));
    if (r != QDB_OK) return r;
    *pcbNeeded = cbValue;
    return QDB_OK;
}

} // namespace qdb

#endif // QDB_ENGINE_STORED_VALUE_H
