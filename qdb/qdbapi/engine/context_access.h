// context_access.h - the one place that reads a caller's settings and
// context strings. An absent array reads as empty whatever its count, and a
// null string entry reads as the empty string.
#ifndef QDB_ENGINE_CONTEXT_ACCESS_H
#define QDB_ENGINE_CONTEXT_ACCESS_H

#include "qdbapi.h"

#include <cstdint>

namespace qdb {

constexpr uint32_t SettingCount(const QDB_CONTEXT &ctx) {
    return ctx.pValues != nullptr ? ctx.cValues : 0;
}

constexpr bool HasSetting(const QDB_CONTEXT &ctx, uint32_t index) {
    return index < SettingCount(ctx);
}

// The setting; the caller has checked HasSetting.
constexpr int32_t SettingAt(const QDB_CONTEXT &ctx, uint32_t index) {
    return ctx.pValues[index];
}

constexpr uint32_t StringCount(const QDB_CONTEXT &ctx) {
    return ctx.ppStrings != nullptr ? ctx.cStrings : 0;
}

constexpr bool HasString(const QDB_CONTEXT &ctx, uint32_t index) {
    return index < StringCount(ctx);
}

// The context string, "" for a null entry; the caller has checked HasString.
constexpr const char *StringAt(const QDB_CONTEXT &ctx, uint32_t index) {
    const char *psz = ctx.ppStrings[index];
    return psz != nullptr ? psz : "";
}

} // namespace qdb

#endif // QDB_ENGINE_CONTEXT_ACCESS_H
