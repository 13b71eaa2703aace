// print_mode_impl.h - the print-mode record chosen by six settings, over a
// trace sink that sees every selector tried.
//
// The first selector whose six values equal the settings names one record
// of each of the tables A to D; they are copied one after another. The tail
// of QDB_PRINT_MODE is never written.
#ifndef QDB_DRV_PRINT_MODE_IMPL_H
#define QDB_DRV_PRINT_MODE_IMPL_H

#include "drv/drv_steps.h"
#include "engine/context_access.h"
#include "engine/image_checks.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace qdb {

static_assert(sizeof(QDB_PRINT_MODE) == 192);
static_assert(offsetof(QDB_PRINT_MODE, abRecordA) == 0 &&
              offsetof(QDB_PRINT_MODE, abRecordB) == 48 &&
              offsetof(QDB_PRINT_MODE, abRecordC) == 88 &&
              offsetof(QDB_PRINT_MODE, abRecordD) == 124 &&
              offsetof(QDB_PRINT_MODE, abUnused) == 172);
static_assert(sizeof(DB_MODE_RECORD_A) == sizeof(QDB_PRINT_MODE::abRecordA) &&
              sizeof(DB_MODE_RECORD_B) == sizeof(QDB_PRINT_MODE::abRecordB) &&
              sizeof(DB_MODE_RECORD_C) == sizeof(QDB_PRINT_MODE::abRecordC) &&
              sizeof(DB_MODE_RECORD_D) == sizeof(QDB_PRINT_MODE::abRecordD));

inline constexpr uint32_t kPrintModeRecordSize = sizeof(QDB_PRINT_MODE);

// The settings a selector tests, in the order they are checked.
inline constexpr uint32_t kSelectorSettings[] = {4, 9, 5, 8, 6, 81};

struct ModeSettings {
    int32_t l4, l9, l5, l8, l6, l81;
};

constexpr bool SelectorMatches(const DB_MODE_SELECTOR &sel, const ModeSettings &s) {
    return sel.nSetting4 == s.l4 && sel.nSetting9 == s.l9 && sel.nSetting5 == s.l5 &&
           sel.nSetting8 == s.l8 && sel.nSetting6 == s.l6 && sel.nSetting81 == s.l81;
}

inline bool RecordsExist(const DB_IMAGE &image, const DB_MODE_SELECTOR &sel) {
    return sel.wRecordA < image.cModeRecordsA && sel.wRecordB < image.cModeRecordsB &&
           sel.wRecordC < image.cModeRecordsC && sel.wRecordD < image.cModeRecordsD;
}

inline void CopyRecords(const DB_IMAGE &image, const DB_MODE_SELECTOR &sel, uint8_t *pOut) {
    std::memcpy(pOut + offsetof(QDB_PRINT_MODE, abRecordA), image.pModeRecordsA[sel.wRecordA].ab,
                sizeof(DB_MODE_RECORD_A));
    std::memcpy(pOut + offsetof(QDB_PRINT_MODE, abRecordB), image.pModeRecordsB[sel.wRecordB].ab,
                sizeof(DB_MODE_RECORD_B));
    std::memcpy(pOut + offsetof(QDB_PRINT_MODE, abRecordC), image.pModeRecordsC[sel.wRecordC].ab,
                sizeof(DB_MODE_RECORD_C));
    std::memcpy(pOut + offsetof(QDB_PRINT_MODE, abRecordD), image.pModeRecordsD[sel.wRecordD].ab,
                sizeof(DB_MODE_RECORD_D));
}

inline bool HasSelectorSettings(const QDB_CONTEXT &ctx) {
    for (const uint32_t setting : kSelectorSettings)
        if (!HasSetting(ctx, setting)) return false;
    return true;
}

// The first selector whose six values equal the settings (all present):
// QDB_OK with its index, or QDB_NOT_FOUND.
template <typename Trace>
QDB_RESULT FindModeSelector(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t *pIndex,
                            Trace &trace) {
    const ModeSettings s = {SettingAt(ctx, 4), SettingAt(ctx, 9), SettingAt(ctx, 5),
                            SettingAt(ctx, 8), SettingAt(ctx, 6), SettingAt(ctx, 81)};
    for (uint32_t i = 0; i < image.cModeSelectors; ++i) {
        const bool fMatch = SelectorMatches(image.pModeSelectors[i], s);
        trace.TrySelector(i, fMatch);
        if (!fMatch) continue;
        *pIndex = i;
        return QDB_OK;
    }
    return QDB_NOT_FOUND;
}

// The record under the two-call convention, the selector chosen by
// choose(&index) (QDB_OK, or the result to give) once the buffer holds the
// record: the walking query scans the selectors, the table path reads its
// table.
template <typename Choose>
QDB_RESULT AnswerModeRecord(const DB_IMAGE &image, const QDB_CONTEXT &ctx, uint32_t cbBuf,
                            void *pBuf, uint32_t *pcbNeeded, Choose &&choose) {
    if (!HasSelectorSettings(ctx)) return QDB_BAD_SETTING;
    if (cbBuf < kPrintModeRecordSize || pBuf == nullptr) {
        StoreNeededSize(pcbNeeded, kPrintModeRecordSize);
        return QDB_MORE_DATA;
    }
    uint32_t index = 0;
    const QDB_RESULT r = choose(&index);
    if (r != QDB_OK) return r;
    const DB_MODE_SELECTOR &sel = image.pModeSelectors[index];
    if (!RecordsExist(image, sel)) return ReportCorrupt();
    CopyRecords(image, sel, static_cast<uint8_t *>(pBuf));
    StoreNeededSize(pcbNeeded, kPrintModeRecordSize);
    return QDB_OK;
}

template <typename Trace>
QDB_RESULT GetPrintModeRecord(const DB_IMAGE &image, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                              void *pBuf, uint32_t *pcbNeeded, Trace &trace) {
    trace.ReadSelectorSettings(kSelectorSettings, std::size(kSelectorSettings));
    if (image.pModeSelectors == nullptr || image.pModeRecordsA == nullptr ||
        image.pModeRecordsB == nullptr || image.pModeRecordsC == nullptr ||
        image.pModeRecordsD == nullptr)
        return ReportCorrupt();
    if (ctx == nullptr) return QDB_ERROR;
    return AnswerModeRecord(image, *ctx, cbBuf, pBuf, pcbNeeded, [&](uint32_t *pIndex) {
        return FindModeSelector(image, *ctx, pIndex, trace);
    });
}

} // namespace qdb

#endif // QDB_DRV_PRINT_MODE_IMPL_H
