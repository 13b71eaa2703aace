// answer_table_path.h - the table path of the built-in image's tabled keys,
// instantiated per key on the constexpr tables (the source qdbc writes
// ends with one instance per key): each input's setting or string index,
// window and class map are constants, so a key's answer is a few loads,
// compares and one multiply-add per input. Any value outside a direct
// window is classified by the general code of answer_tables.cpp.
#ifndef QDB_ENGINE_ANSWER_TABLE_PATH_H
#define QDB_ENGINE_ANSWER_TABLE_PATH_H

#include "engine/answer_tables.h"
#include "engine/context_access.h"

#include <array>
#include <cstddef>
#include <utility>

namespace qdb {

// The class of input I of the constexpr tables T.
template <const AnswerTables &T, uint32_t I>
[[gnu::always_inline]] inline uint32_t ClassifyFixedInput(const DB_IMAGE &image,
                                                          const QDB_CONTEXT &ctx) {
    static constexpr TableInput kIn = T.pInputs[I];
    if constexpr (kIn.directCount > 0) {
        if (HasSetting(ctx, kIn.index)) {
            const uint8_t *pDirect = T.pClassMap + kIn.firstDirect;
            const int64_t at = int64_t{SettingAt(ctx, kIn.index)} - kIn.directLo;
            if (at >= kIn.directCount) return pDirect[kIn.directCount - 1];
            if (at >= 0) return pDirect[at];
            if constexpr (kIn.fDirectBelow != 0) return pDirect[0];
        }
    }
    return ClassifyInput(T, image, kIn, ctx);
}

// The exchange of tabled key K of the constexpr tables T.
template <const AnswerTables &T, uint32_t K>
QDB_RESULT AnswerFixedKey(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                          uint32_t *pcbNeeded) {
    static constexpr TabledKey kEntry = T.pKeys[K];
    static constexpr TableSet kSet = T.pSets[kEntry.set];
    const uint32_t row = [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        uint32_t r = 0;
        ((r = r * T.pInputs[kSet.firstInput + I].classCount +
              ClassifyFixedInput<T, kSet.firstInput + I>(image, ctx)),
         ...);
        return r;
    }
    (std::make_integer_sequence<uint32_t, kSet.inputCount>{});
    const uint16_t answer = T.pAnswers[kEntry.firstAnswer + T.pCells[kEntry.firstCell + row]];
    return FetchTableAnswer(image, answer, ctx, cbBuf, pBuf, pcbNeeded);
}

using TableAnswerFn = QDB_RESULT (*)(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf,
                                     void *pBuf, uint32_t *pcbNeeded);

// One instance per tabled key, in the order of T.pKeys.
template <const AnswerTables &T, uint32_t... K>
constexpr std::array<TableAnswerFn, sizeof...(K)>
FixedKeyAnswers(std::integer_sequence<uint32_t, K...>) {
    return {&AnswerFixedKey<T, K>...};
}

} // namespace qdb

#endif // QDB_ENGINE_ANSWER_TABLE_PATH_H
