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

#ifdef _WIN32
#include <windows.h>
#define QDBAPI_CALL WINAPI
#else
#define QDBAPI_CALL
#ifndef QDB_PLATFORM_TYPES_DEFINED
#define QDB_PLATFORM_TYPES_DEFINED
typedef void *HANDLE;
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef uint32_t DWORD;
#endif
#endif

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

/* Result codes shared by every function of the library. */
typedef int32_t QDB_RESULT;
#define QDB_OK 0
#define QDB_NOT_FOUND 1
#define QDB_MORE_DATA 2
#define QDB_NO_KEY 3
#define QDB_ERROR (-1)
#define QDB_BAD_STRING (-2)
#define QDB_BAD_SETTING (-3)
#define QDB_NO_CONTEXT (-4)

/* The caller's query context. An absent array reads as empty whatever its
 * count; a null string entry reads as the empty string. */
typedef struct QDB_CONTEXT {
    HANDLE hPrinter;              /* spooler handle, or null */
    DWORD dwReserved;             /* carried into internal contexts, never interpreted */
    DWORD cStrings;               /* entries in ppStrings */
    const char *const *ppStrings; /* context strings, may be null */
    DWORD cValues;                /* entries in pValues */
    const int32_t *pValues;       /* settings, may be null */
    const WCHAR *pPrinterName;    /* used only when hPrinter is null; may be null */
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

#ifdef _WIN32
typedef DWORD QDB_KEY_ARG;
typedef DWORD QDB_SIZE_ARG;
#else
typedef uint32_t QDB_KEY_ARG;
typedef uint32_t QDB_SIZE_ARG;
#endif

QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessRootDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                            QDB_SIZE_ARG cbBuf, void *pBuf,
                                                            QDB_SIZE_ARG *pcbNeeded);
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessDrvDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                           QDB_SIZE_ARG cbBuf, void *pBuf,
                                                           QDB_SIZE_ARG *pcbNeeded);
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessLMDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded);
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessMntDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                           QDB_SIZE_ARG cbBuf, void *pBuf,
                                                           QDB_SIZE_ARG *pcbNeeded);
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessPADataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded);
QDBAPI_EXPORT QDB_RESULT QDBAPI_CALL QDB_AccessSMDataBase(QDB_KEY_ARG key, const QDB_CONTEXT *ctx,
                                                          QDB_SIZE_ARG cbBuf, void *pBuf,
                                                          QDB_SIZE_ARG *pcbNeeded);

#ifdef __cplusplus
}
#endif

#endif /* QDBAPI_H */
