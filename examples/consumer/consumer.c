/* consumer.c - uses the installed library: asks the Root family for the
 * version text of the database with the two-call convention and prints it.
 * Exits 0 when the answer is the expected text. */
#include <qdbapi.h>
#include <qdbapi_keys.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    static const char kExpected[] = "1.50";
    QDB_CONTEXT ctx;
    QDB_SIZE_ARG cb = 0;
    unsigned char *p;
    char text[32];
    size_t i, n;
    QDB_RESULT r;

    memset(&ctx, 0, sizeof ctx);
    r = QDB_AccessRootDataBase(QDB_KEY_ROOT_VERSION_TEXT, &ctx, 0, NULL, &cb);
    if (r != QDB_MORE_DATA || cb == 0 || cb / 2 > sizeof text) {
        fprintf(stderr, "size call: result %d, needed %u\n", (int)r, (unsigned)cb);
        return 1;
    }
    p = (unsigned char *)malloc(cb);
    if (p == NULL) return 1;
    r = QDB_AccessRootDataBase(QDB_KEY_ROOT_VERSION_TEXT, &ctx, cb, p, &cb);
    n = cb / 2;
    for (i = 0; i < n; ++i)
        text[i] = (char)p[2 * i]; /* UTF-16, ASCII text */
    free(p);
    if (r != QDB_OK || n == 0 || text[n - 1] != '\0') {
        fprintf(stderr, "filling call: result %d\n", (int)r);
        return 1;
    }
    printf("database version %s\n", text);
    return strcmp(text, kExpected) == 0 ? 0 : 1;
}
