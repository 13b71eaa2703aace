// fetch_leaf_value.cpp - turns a leaf into the caller's bytes under the
// two-call convention: numbers as 32-bit integers whatever the stored width,
// text as UTF-16 with its NUL, bytes unchanged, generated values built.
#include "engine/engine.h"
#include "engine/image_checks.h"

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
void CopyWidenedText(const uint8_t *pElements, uint32_t count, uint8_t *pOut) {
    for (uint32_t i = 0; i < count; ++i) {
        pOut[2 * size_t{i}] = pElements[i];
        pOut[2 * size_t{i} + 1] = 0;
    }
}

// One loop per kind of conversion, chosen before the copy rather than per
// element.
QDB_RESULT CopyStoredValue(const DB_IMAGE &image, const KindInfo &info, DB_NODE leaf,
                           uint8_t *pOut) {
    const PoolView pool = PoolOf(image, info.pool);
    const uint32_t first = NodeArg(leaf);
    const uint32_t count = NodeLo(leaf);
    if (pool.pData == nullptr || !IsWithin(first, count, pool.count)) return ReportCorrupt();
    const uint8_t *pElements = pool.pData + size_t{first} * info.cbElement;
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
        return ReportCorrupt();
    }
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
        QDB_RESULT r = GenerateValue(image, subtype, ctx, 0, nullptr, &cbValue);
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
            GenerateValue(image, static_cast<uint16_t>(NodeLo(leaf)), ctx, cbBuf, pBuf, &cbWritten);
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
