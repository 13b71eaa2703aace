// posix_platform.cpp - the Windows calls the library makes, stood in for on
// Linux: the fixed heap from the C heap, the clock from the process's local
// time, the locale country from the telephone prefix of the user's locale,
// and the spooler from the directory store named by QDB_SPOOL_DIR.
#include "platform/platform.h"
#include "platform/posix_local_time.h"
#include "platform/posix_spooler_store.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE *phPrinter, void * /*pDefault*/) {
    if (phPrinter == nullptr) return 0;
    *phPrinter = qdb::posix::OpenStorePrinter(std::getenv("QDB_SPOOL_DIR"), pPrinterName);
    return *phPrinter != nullptr ? 1 : 0;
}

BOOL ClosePrinter(HANDLE hPrinter) {
    return qdb::posix::CloseStorePrinter(hPrinter);
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    return qdb::posix::ReadStorePrinterData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

void GetLocalTime(SYSTEMTIME *pTime) {
    qdb::posix::ReadLocalClock(pTime);
}

int GetLocaleInfoA(LCID locale, LCTYPE lcType, LPSTR pData, int cchData) {
    if (locale != LOCALE_USER_DEFAULT || lcType != LOCALE_ICOUNTRY || cchData < 0) return 0;
#ifdef _NL_TELEPHONE_INT_PREFIX
    // The user's locale from the environment, without touching the
    // process's global locale.
    locale_t loc = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return 0;
    const char *pszPrefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, loc);
    const size_t cch = pszPrefix != nullptr ? std::strlen(pszPrefix) + 1 : 0;
    int result = 0;
    if (cch > 1 && cch < 16) {
        if (cchData == 0) {
            result = static_cast<int>(cch);
        } else if (static_cast<size_t>(cchData) >= cch && pData != nullptr) {
            std::memcpy(pData, pszPrefix, cch);
            result = static_cast<int>(cch);
        }
    }
    freelocale(loc);
    return result;
#else
    (void)pData;
    return 0;
#endif
}

HGLOBAL GlobalAlloc(UINT /*uFlags*/, size_t cbBytes) {
    return std::malloc(cbBytes != 0 ? cbBytes : 1);
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    std::free(hMem);
    return nullptr;
}
