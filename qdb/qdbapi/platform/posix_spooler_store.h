// posix_spooler_store.h - printer data kept in a directory, standing in for
// the Windows spooler on Linux.
//
// The store is a folder. Each printer is a subfolder named by the printer
// name (UTF-8); each printer-data value is a file in it, named by the value
// name and holding the value's raw bytes (a DWORD is 4 bytes, little-endian).
// A value is replaced atomically: its new bytes are written to another file
// in the same folder, which is then renamed over the value, so a reader sees
// the old value or the new one, whole. A file of fewer than 4 bytes (a value
// rewritten in place, caught half-way) reads as a missing value.
// Names that are empty, hold '/' or '\', are "." or "..", are not valid
// UTF-16, or are longer than a file name may be, open nothing. The store is
// reached only below its folder and never through a symbolic link.
#ifndef QDB_PLATFORM_POSIX_SPOOLER_STORE_H
#define QDB_PLATFORM_POSIX_SPOOLER_STORE_H

#include "platform/platform.h"

namespace qdb::posix {

// Opens printer pName of the store at pszStoreDir; null when it is not there.
HANDLE OpenStorePrinter(const char *pszStoreDir, const WCHAR *pName);
BOOL CloseStorePrinter(HANDLE hPrinter);

// GetPrinterDataW on a store printer: ERROR_SUCCESS with the bytes when they
// fit, ERROR_MORE_DATA with the size when they do not, ERROR_FILE_NOT_FOUND
// for a missing value (or one shorter than 4 bytes), ERROR_INVALID_HANDLE for
// a handle it did not open.
DWORD ReadStorePrinterData(HANDLE hPrinter, const WCHAR *pValueName, DWORD *pType, BYTE *pData,
                           DWORD nSize, DWORD *pcbNeeded);

// UTF-16 to UTF-8 for a store name, with the name rules above. False when
// the name is refused or does not fit cbOut bytes with its NUL.
bool ConvertStoreName(const WCHAR *pName, char *pOut, size_t cbOut);

} // namespace qdb::posix

#endif // QDB_PLATFORM_POSIX_SPOOLER_STORE_H
