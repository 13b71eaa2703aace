/*
 * qdbapi.h - the printer-dependence library's public interface.
 *
 * Six query functions, one per key family, share one signature:
 *
 *   QDB_RESULT QDB_Access<Family>DataBase(key, ctx, cbBuf, pBuf, pcbNeeded)
 *
 * Two-call convention: call with no buffer (or a short one) to receive
 * QDB_MORE_DATA and the needed size in *pcbNeeded, allocate, call again.
 * The context and everything it points to is owned by the caller and never
 * written by the library.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef QDBAPI_H
#define QDBAPI_H

#include <stdint.h>

/* The library's version: the one statement of it. The build reads these
 * three lines for the package version, the shared library's file name and
 * the DLL's version resource. */
#define QDBAPI_VERSION_MAJOR 1
#define QDBAPI_VERSION_MINOR 50
#define QDBAPI_VERSION_PATCH 0
#define QDBAPI_VERSION_TEXT_(a, b, c) #a "." #b "." #c
#define QDBAPI_VERSION_TEXT(a, b, c) QDBAPI_VERSION_TEXT_(a, b, c)
/* "1.50.0" */
#define QDBAPI_VERSION_STRING                                                                      \
    QDBAPI_VERSION_TEXT(QDBAPI_VERSION_MAJOR, QDBAPI_VERSION_MINOR, QDBAPI_VERSION_PATCH)
/* One number for comparisons: 0x00MMmmpp. */
#define QDBAPI_VERSION                                                                             \
    ((QDBAPI_VERSION_MAJOR << 16) | (QDBAPI_VERSION_MINOR << 8) | QDBAPI_VERSION_PATCH)

/* The types of the interface, spelt without <windows.h> and without any
 * global Windows type name, so that the header sits beside a caller's own
 * DWORD, HANDLE or WCHAR and gives the same layout whatever the caller has
 * defined. On Windows they are exactly DWORD (unsigned long), HANDLE
 * (void *) and WCHAR (wchar_t), and the functions are WINAPI (__stdcall).
 * Elsewhere a QDB_DWORD is 32 bits and a QDB_WCHAR is a UTF-16 unit. */
#ifdef _WIN32
#include <stddef.h>
#define QDBAPI_CALL __stdcall
typedef unsigned long QDB_DWORD;
typedef wchar_t QDB_WCHAR;
#else
#define QDBAPI_CALL
typedef uint32_t QDB_DWORD;
#ifdef __cplusplus
typedef char16_t QDB_WCHAR;
#else
typedef uint16_t QDB_WCHAR;
#endif
#endif
typedef void *QDB_HANDLE;

#if defined(_WIN32) && defined(QDBAPI_BUILDING)
#define QDBAPI_EXPORT
#elif !defined(_WIN32) && defined(QDBAPI_BUILDING)
#define QDBAPI_EXPORT __attribute__((visibility("default")))
#else
#define QDBAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes shared by every function of the library. Each function
 * returns one of them; the needed size (*pcbNeeded) is written only with
 * QDB_OK and QDB_MORE_DATA, and every other code leaves it as it was. */
typedef int32_t QDB_RESULT;
/* The value was written to the buffer; *pcbNeeded holds its size in bytes
 * (the Drv list keys leave *pcbNeeded as the caller set it). */
#define QDB_OK 0
/* No value for this key under this context, or a key outside the
 * function's family range. */
#define QDB_NOT_FOUND 1
/* No buffer, or a buffer too small: *pcbNeeded holds the size required and
 * the buffer is untouched. Also for a value of size 0 when no buffer is
 * passed. */
#define QDB_MORE_DATA 2
/* The key lies in the family's range but the database does not hold it. */
#define QDB_NO_KEY 3
/* The database is malformed where the query reached it, an allocation
 * failed, an environment read (the locale) failed, or pcbNeeded is null. */
#define QDB_ERROR (-1)
/* The answer depends on a context string the context does not hold
 * (ppStrings null, or the string's index not below cStrings). */
#define QDB_BAD_STRING (-2)
/* The answer depends on a setting the context does not hold (pValues
 * null, or the setting's index not below cValues). */
#define QDB_BAD_SETTING (-3)
/* The context pointer is null (checked before anything else), or the
 * answer needs printer data and there is no printer handle: hPrinter is
 * null and pPrinterName is null or names no printer that could be opened. */
#define QDB_NO_CONTEXT (-4)

/* The name of a result code ("QDB_OK" to "QDB_NO_CONTEXT"), or "unknown".
 * Defined here, not exported: the library's exports stay the six
 * functions. */
#if defined(_MSC_VER) && !defined(__cplusplus) && !defined(__clang__)
#define QDBAPI_INLINE static __inline
#else
#define QDBAPI_INLINE static inline
#endif
QDBAPI_INLINE const char *qdb_result_name(QDB_RESULT code) {
    switch (code) {
    case QDB_OK: return "QDB_OK";
    case QDB_NOT_FOUND: return "QDB_NOT_FOUND";
    case QDB_MORE_DATA: return "QDB_MORE_DATA";
    case QDB_NO_KEY: return "QDB_NO_KEY";
    case QDB_ERROR: return "QDB_ERROR";
    case QDB_BAD_STRING: return "QDB_BAD_STRING";
    case QDB_BAD_SETTING: return "QDB_BAD_SETTING";
    case QDB_NO_CONTEXT: return "QDB_NO_CONTEXT";
    default: return "unknown";
    }
}

/* The caller's query context. An absent array reads as empty whatever its
 * count; a null string entry reads as the empty string. */
typedef struct QDB_CONTEXT {
    QDB_HANDLE hPrinter;           /* spooler handle, or null */
    QDB_DWORD dwReserved;          /* carried into internal contexts, never interpreted */
    QDB_DWORD cStrings;            /* entries in ppStrings */
    const char *const *ppStrings;  /* context strings, may be null */
    QDB_DWORD cValues;             /* entries in pValues */
    const int32_t *pValues;        /* settings, may be null */
    const QDB_WCHAR *pPrinterName; /* used only when hPrinter is null; may be null */
} QDB_CONTEXT;

/* One record of a Drv item-list answer (20 bytes). */
typedef struct QDB_ITEM {
    int32_t lValue;   /* the item: a value of the enumerated setting */
    uint32_t lNameId; /* display-name identifier */
    int32_t lAttr1;   /* first attribute value */
    int32_t lAttr2;   /* second attribute value (membership flag for 0x1011) */
    int32_t lDefault; /* default mark on the default item, else 0 */
} QDB_ITEM;

/* The print-mode record answered by Drv key 0x101E (192 bytes). */
typedef struct QDB_PRINT_MODE {
    uint8_t abRecordA[48];
    uint8_t abRecordB[40];
    uint8_t abRecordC[36];
    uint8_t abRecordD[48];
    uint8_t abUnused[20]; /* never written by the query */
} QDB_PRINT_MODE;

/* The key and size words: a DWORD on Windows, 32 bits elsewhere. */
typedef QDB_DWORD QDB_KEY_ARG;
typedef QDB_DWORD QDB_SIZE_ARG;

/* The six query functions, one per key family. Each takes the key, the
 * context (required), the buffer's size and the buffer (null to ask for
 * the size), and the needed-size word (required: null answers QDB_ERROR
 * and touches nothing).
 *
 * Only the key's low 16 bits count. A key outside the function's range
 * answers QDB_NOT_FOUND; so do the internal keys 0x5000 to 0x5FFF, which no
 * function accepts. A key in the range that the database does not hold
 * answers QDB_NO_KEY. The named keys are listed in qdbapi_keys.h, and in
 * the key reference KEYS.md with what each answers. */

/* Root keys 0x0001 to 0x0FFF (0x0000 is out of range). */
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessRootDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                            QDB_SIZE_ARG cbBuf, void *pBuf,
                                                            QDB_SIZE_ARG *pcbNeeded);
/* Drv keys 0x1001 to 0x1FFF: driver settings, item lists (QDB_ITEM
 * records), command sequences and the print-mode record (QDB_PRINT_MODE). */
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessDrvDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                           QDB_SIZE_ARG cbBuf, void *pBuf,
                                                           QDB_SIZE_ARG *pcbNeeded);
/* LM keys 0x2001 to 0x2FFF. */
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessLMDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded);
/* Mnt keys 0x3001 to 0x3FFF. */
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessMntDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                           QDB_SIZE_ARG cbBuf, void *pBuf,
                                                           QDB_SIZE_ARG *pcbNeeded);
/* PA keys 0x4001 to 0x4FFF. */
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessPADataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded);
/* SM keys 0x6001 to 0x6FFF. */
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessSMDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded);

#ifdef __cplusplus
}
#endif

#endif /* QDBAPI_H */
