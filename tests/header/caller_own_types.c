/* A C caller that has Windows type names of its own, each of another width
 * than the library's, and includes the public header after them. It must
 * compile, and it reports the layout of the records as it sees them, for
 * header_layout_test.cpp to compare with the library's. */
typedef unsigned long long DWORD;
typedef int HANDLE;
typedef unsigned int WCHAR;

#include "qdbapi.h"

#include <stddef.h>

/* The caller's own types are still its own. */
typedef char caller_dword_is_8_bytes[sizeof(DWORD) == 8 ? 1 : -1];
typedef char caller_wchar_is_4_bytes[sizeof(WCHAR) == 4 ? 1 : -1];

void QdbCallerRecordLayout(size_t *pOut, size_t count);

void QdbCallerRecordLayout(size_t *pOut, size_t count) {
    const size_t layout[] = {
        sizeof(QDB_CONTEXT),
        offsetof(QDB_CONTEXT, hPrinter),
        offsetof(QDB_CONTEXT, dwReserved),
        offsetof(QDB_CONTEXT, cStrings),
        offsetof(QDB_CONTEXT, ppStrings),
        offsetof(QDB_CONTEXT, cValues),
        offsetof(QDB_CONTEXT, pValues),
        offsetof(QDB_CONTEXT, pPrinterName),
        sizeof(*((QDB_CONTEXT *)0)->pPrinterName),
        sizeof(QDB_ITEM),
        sizeof(QDB_PRINT_MODE),
        sizeof(QDB_KEY_ARG),
        sizeof(QDB_SIZE_ARG),
    };
    size_t i;
    for (i = 0; i < count && i < sizeof layout / sizeof layout[0]; ++i)
        pOut[i] = layout[i];
}
