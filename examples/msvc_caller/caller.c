/*
 * caller.c - a C caller of the DLL as the MSVC toolchain builds one: it
 * includes qdbapi.h and qdbapi_keys.h alone, links against the import
 * library qdbapi.lib and needs no C runtime (clang-cl /Zl /GS-, lld-link
 * /nodefaultlib; on 32-bit with /SAFESEH). It asks three questions and prints the answers:
 *
 *   version text: 1.50          Root 0x0002, by the two-call convention
 *   page start for A4: 116 bytes Drv 0x1019 under a mode and paper A4
 *   out-of-family key: 1        Root asked for a Drv key: QDB_NOT_FOUND
 *
 * and exits with 0 when every call answered as expected.
 */
#include "qdbapi.h"
#include "qdbapi_keys.h"

/* The three kernel calls, declared here: no Windows headers are needed. */
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long nStdHandle);
__declspec(dllimport) int __stdcall WriteFile(void *hFile, const void *pBuffer,
                                              unsigned long cbToWrite, unsigned long *pcbWritten,
                                              void *pOverlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int uExitCode);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static void Write(const char *text) {
    unsigned long cb = 0, written = 0;
    while (text[cb] != '\0')
        ++cb;
    (void)WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, cb, &written, 0);
}

static void WriteNumber(unsigned long n) {
    char digits[16];
    int at = (int)sizeof digits - 1;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0 && at > 0);
    Write(digits + at);
}

void __cdecl CallerMain(void) {
    /* Mode 1, colour mode 0, plain paper, level 2, setting 6 = 1, no
     * borderless printing, paper A4 (code 9). */
    static int32_t settings[QDB_DRV_SETTING_COUNT]; /* static: zeroed without a memset call */
    QDB_CONTEXT ctx;
    QDB_SIZE_ARG needed = 0;
    QDB_WCHAR text[64];
    char narrow[64];
    unsigned i;
    int failed = 0;
    QDB_RESULT r;

    settings[4] = 1;
    settings[5] = 1;
    settings[6] = 1;
    settings[8] = 2;
    settings[28] = 9;
    ctx.hPrinter = 0;
    ctx.dwReserved = 0;
    ctx.cStrings = 0;
    ctx.ppStrings = 0;
    ctx.cValues = QDB_DRV_SETTING_COUNT;
    ctx.pValues = settings;
    ctx.pPrinterName = 0;

    r = QDB_AccessRootDataBase(0x0002, &ctx, 0, 0, &needed);
    failed |= r != QDB_MORE_DATA || needed > sizeof text;
    if (!failed) r = QDB_AccessRootDataBase(0x0002, &ctx, needed, text, &needed);
    failed |= r != QDB_OK;
    for (i = 0; !failed && i + 1 < sizeof narrow && i < needed / 2 && text[i] != 0; ++i)
        narrow[i] = (char)text[i];
    narrow[failed ? 0 : i] = '\0';
    Write("version text: ");
    Write(narrow);
    Write("\n");

    needed = 0;
    r = QDB_AccessDrvDataBase(0x1019, &ctx, 0, 0, &needed);
    failed |= r != QDB_MORE_DATA;
    Write("page start for A4: ");
    WriteNumber(needed);
    Write(" bytes\n");

    r = QDB_AccessRootDataBase(0x1019, &ctx, 0, 0, &needed);
    failed |= r != QDB_NOT_FOUND;
    Write("out-of-family key: ");
    WriteNumber((unsigned long)r);
    Write("\n");

    ExitProcess(failed ? 1u : 0u);
}
