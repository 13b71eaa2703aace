/* query_example.c - asks the built-in database a few questions through the
 * two-call convention and prints the answers. */
#include "qdbapi.h"
#include "qdbapi_keys.h"

#include <stdio.h>
#include <stdlib.h>

/* Size call, allocation, filling call. */
static QDB_RESULT
Ask(QDB_RESULT (*fn)(QDB_KEY_ARG, const QDB_CONTEXT *, QDB_SIZE_ARG, void *, QDB_SIZE_ARG *),
    QDB_KEY_ARG key, const QDB_CONTEXT *ctx, unsigned char **ppBuf, QDB_SIZE_ARG *pcb) {
    QDB_SIZE_ARG cbNeeded = 0;
    QDB_RESULT r = fn(key, ctx, 0, NULL, &cbNeeded);
    *ppBuf = NULL;
    *pcb = 0;
    /* Any other result, QDB_OK included, leaves the caller with NULL and 0, so it can free the
       buffer without checking. */
    if (r != QDB_MORE_DATA) return r;
    *ppBuf = (unsigned char *)malloc(cbNeeded ? cbNeeded : 1);
    if (*ppBuf == NULL) return QDB_ERROR;
    /* Even if this call fails, the buffer stays with the caller, who must free it. */
    r = fn(key, ctx, cbNeeded, *ppBuf, &cbNeeded);
    *pcb = cbNeeded;
    return r;
}

int main(void) {
    int32_t settings[QDB_DRV_SETTING_COUNT] = {0};
    QDB_CONTEXT ctx = {0};
    unsigned char *p;
    QDB_SIZE_ARG cb, i;
    QDB_RESULT r;

    settings[QDB_DRV_SETTING_MODE] = 1;
    ctx.cValues = QDB_DRV_SETTING_COUNT;
    ctx.pValues = settings;

    r = Ask(QDB_AccessRootDataBase, QDB_KEY_ROOT_VERSION_TEXT, &ctx, &p, &cb);
    printf("Root 0x0002: %s, %u bytes: \"", qdb_result_name(r), (unsigned)cb);
    /* Two bytes per UTF-16 unit, low byte printed; the bound drops the terminator: "1.50" takes 10
       bytes, so i runs 0 to 3. */
    for (i = 0; r == QDB_OK && i + 1 < cb / 2; ++i)
        putchar(p[2 * i]);
    printf("\"\n");
    free(p);

    /* ctx.pValues points at this array, so each new value reaches the next query without touching
       ctx. */
    for (settings[9] = 0; settings[9] <= 1; ++settings[9]) {
        r = Ask(QDB_AccessDrvDataBase, QDB_KEY_DRV_COLOUR_DEPTH, &ctx, &p, &cb);
        printf("Drv 0x1007 (setting 9 = %d): %s", (int)settings[9], qdb_result_name(r));
        /* Joins four bytes, lowest first; the unsigned cast keeps a top byte of 0x80 or more from
           overflowing int in the shift. */
        if (r == QDB_OK && cb >= 4)
            printf(", %d", (int)(p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned)p[3] << 24)));
        printf("\n");
        free(p);
    }
    return 0;
}
