// platform.h - exactly the Windows calls the library makes.
//
// On Windows these are the system's own. Elsewhere the library links a
// stand-in of ours (posix_platform.cpp), and the tests link a scripted one.
#ifndef QDB_PLATFORM_PLATFORM_H
#define QDB_PLATFORM_PLATFORM_H

#include "qdbapi.h"

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#include <winspool.h>

#include <type_traits>

// The public header spells the Windows types without <windows.h>; they are
// the very same types, so the exported signatures are the system's.
static_assert(std::is_same_v<QDB_DWORD, DWORD>);
static_assert(std::is_same_v<QDB_HANDLE, HANDLE>);
static_assert(std::is_same_v<QDB_WCHAR, WCHAR>);
#else

// The Windows type names the library's code uses, kept out of the public
// header: there they would clash with a caller's own.
typedef QDB_HANDLE HANDLE;
typedef QDB_DWORD DWORD;
typedef QDB_WCHAR WCHAR;

typedef int BOOL;
typedef uint16_t WORD;
typedef unsigned int UINT;
typedef WCHAR *LPWSTR;
typedef uint8_t BYTE;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef void *HGLOBAL;
typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef char *LPSTR;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE *phPrinter, void *pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded);
void GetLocalTime(SYSTEMTIME *pTime);
int GetLocaleInfoA(LCID locale, LCTYPE lcType, LPSTR pData, int cchData);
HGLOBAL GlobalAlloc(UINT uFlags, size_t cbBytes);
HGLOBAL GlobalFree(HGLOBAL hMem);

#endif

#endif // QDB_PLATFORM_PLATFORM_H
