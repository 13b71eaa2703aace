// locale_country.cpp - the country code of the user's default locale.
#include "engine/engine.h"
#include "platform/platform.h"

#include <climits>

namespace qdb {
namespace {

// Decimal text to a number the way atoi reads it (leading blanks, a sign,
// digits), saturating instead of overflowing.
int32_t ParseDecimal(const char *psz) {
    while (*psz == ' ' || (*psz >= '\t' && *psz <= '\r'))
        ++psz;
    const bool negative = *psz == '-';
    if (*psz == '-' || *psz == '+') ++psz;
    int64_t v = 0;
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
        v = v * 10 + (*psz - '0');
        if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace

int GetLocaleCountryCode(uint32_t selector, int32_t *pValue) {
    if (pValue == nullptr || (selector & 0xFFFFu) != kCountrySelector) return -1;
    const int cch = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
    if (cch <= 0) return -1;
    auto *pText = static_cast<char *>(GlobalAlloc(GMEM_FIXED, static_cast<size_t>(cch)));
    if (pText == nullptr) return -1;
    int result = -1;
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, pText, cch) != 0) {
        pText[cch - 1] = '\0';
        *pValue = ParseDecimal(pText);
        result = 0;
    }
    GlobalFree(pText);
    return result;
}

} // namespace qdb
