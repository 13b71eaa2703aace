// image_size.cpp - the size of the built-in database image: the bytes of
// every array its directory points to, table by table, the fast path's side
// tables and the answer tables built with the image, and their sum (the
// database's read-only data). Also the keys an answer table answers, one
// line "tabled key 0xKEY" each.
#include "engine/answer_tables.h"
#include "engine/db_image.h"
#include "engine/verified_walk.h"

#include <cstdint>
#include <cstdio>

int main() {
    const DB_IMAGE &im = qdb::BuiltinImage();
    uint64_t total = 0;
    qdb::ForEachImageTable([&](auto table) {
        using T = typename decltype(table)::Element;
        const T *p = im.*table.pointer;
        const uint64_t cb = p != nullptr ? uint64_t{im.*table.count} * sizeof(T) : 0;
        std::printf("%s\t%llu\n", table.pszLabel, static_cast<unsigned long long>(cb));
        total += cb;
    });
    // The fast path's side tables (key index, halving bits) count as image.
    const uint32_t cbFast = qdb::BuiltinFastPathBytes();
    std::printf("fast path tables\t%u\n", cbFast);
    total += cbFast;
    // So do the answer tables built with it.
    const qdb::AnswerTables &t = qdb::BuiltinAnswerTables();
    const uint32_t cbTables = qdb::AnswerTableBytes(t);
    std::printf("answer tables\t%u\n", cbTables);
    std::printf("tabled keys\t%u\n", t.cKeys);
    total += cbTables;
    // And the side tables the table path derives from them.
    const uint32_t cbIndexes = qdb::BuiltinTablePathBytes();
    std::printf("table path side tables\t%u\n", cbIndexes);
    total += cbIndexes;
    std::printf("total\t%llu\n", static_cast<unsigned long long>(total));
    std::printf("key count\t%u\n", im.cKeys);
    std::printf("node count\t%u\n", im.cNodes);
    std::printf("key search\t%s\n", "compile-time key index (fast path)");
    for (uint32_t k = 0; k < t.cKeys; ++k)
        std::printf("tabled key\t0x%04X\n", t.pKeys[k].key);
    return 0;
}
