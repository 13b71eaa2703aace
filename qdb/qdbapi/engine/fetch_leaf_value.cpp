// fetch_leaf_value.cpp - turns a leaf into the caller's bytes under the
// two-call convention: numbers as 32-bit integers whatever the stored width,
// text as UTF-16 with its NUL, bytes unchanged, generated values built.
#include "engine/engine.h"
#include "engine/image_checks.h"
#include "generators/generators.h"

#include <cstring>

namespace qdb {
namespace {

// The pool a stored leaf reads, as raw bytes, and its element count.
struct PoolView {
    const uint8_t *pData;
    uint32_t count;
};

PoolView PoolOf(const DB_IMAGE &image, Pool pool) {
    switch (pool) {
    case Pool::Bytes: return {image.pBytes, image.cBytes};
    case Pool::Shorts: return {reinterpret_cast<const uint8_t *>(image.pShorts), image.cShorts};
    case Pool::Ints: return {reinterpret_cast<const uint8_t *>(image.pInts), image.cInts};
    case Pool::None: break;
    }
    return {nullptr, 0};
}

// Element i of a pool, widened to 32 bits as the kind says.
uint32_t ReadElement(const KindInfo &info, const uint8_t *pElements, uint32_t i) {
    switch (info.cbElement) {
    case 1: {
        const uint8_t b = pElements[i];
        return info.fSigned ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)))
                            : b;
    }
    case 2: {
        uint16_t s = 0;
        std::memcpy(&s, pElements + 2 * size_t{i}, 2);
        return info.fSigned ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s)))
                            : s;
    }
    default: {
        uint32_t v = 0;
        std::memcpy(&v, pElements + 4 * size_t{i}, 4);
        return v;
    }
    }
}

// Stores one answer element of cbAnswer bytes: a byte, a UTF-16 unit (low
// byte first) or a 32-bit integer in the machine's order.
void StoreElement(uint8_t *pOut, uint8_t cbAnswer, uint32_t v) {
    switch (cbAnswer) {
    case 1: pOut[0] = static_cast<uint8_t>(v); break;
    case 2:
        pOut[0] = static_cast<uint8_t>(v & 0xFF);
        pOut[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        break;
    default: std::memcpy(pOut, &v, 4); break;
    }
}

QDB_RESULT CopyStoredValue(const DB_IMAGE &image, const KindInfo &info, DB_NODE leaf,
                           uint8_t *pOut) {
    const PoolView pool = PoolOf(image, info.pool);
    const uint32_t first = NodeArg(leaf);
    const uint32_t count = NodeLo(leaf);
    if (pool.pData == nullptr || !IsWithin(first, count, pool.count)) return ReportCorrupt();
    const uint8_t *pElements = pool.pData + size_t{first} * info.cbElement;
    for (uint32_t i = 0; i < count; ++i)
        StoreElement(pOut + size_t{i} * info.cbAnswer, info.cbAnswer,
                     ReadElement(info, pElements, i));
    return QDB_OK;
}

} // namespace

QDB_RESULT FetchLeafValue(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded, DB_NODE leaf) {
    if (pcbNeeded == nullptr) return QDB_ERROR;
    const uint8_t kind = NodeKindOf(leaf);
    const KindInfo *pInfo = FindKindInfo(kind);
    if (pInfo == nullptr || !pInfo->fLeaf) return QDB_ERROR;

    uint32_t cbValue = 0;
    if (kind == LEAF_GENERATED) {
        const auto subtype = static_cast<uint16_t>(NodeLo(leaf));
        QDB_RESULT r = GenerateValue(subtype, ctx, 0, nullptr, &cbValue);
        if (r == QDB_NOT_FOUND)
            cbValue = 0;
        else if (r != QDB_OK && r != QDB_MORE_DATA)
            return r;
    } else {
        cbValue = NodeLo(leaf) * uint32_t{pInfo->cbAnswer};
    }

    if (pBuf == nullptr || cbBuf < cbValue) {
        *pcbNeeded = cbValue;
        return QDB_MORE_DATA;
    }

    if (kind == LEAF_GENERATED) {
        uint32_t cbWritten = 0;
        QDB_RESULT r =
            GenerateValue(static_cast<uint16_t>(NodeLo(leaf)), ctx, cbBuf, pBuf, &cbWritten);
        if (r != QDB_OK) return r;
        *pcbNeeded = cbWritten;
        return QDB_OK;
    }

    QDB_RESULT r = CopyStoredValue(image, *pInfo, leaf, static_cast<uint8_t *>(pBuf));
    if (r != QDB_OK) return r;
    *pcbNeeded = cbValue;
    return QDB_OK;
}

} // namespace qdb
