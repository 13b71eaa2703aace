// image_size.cpp - the size of the built-in database image: the bytes of
// every array its directory points to, table by table, and their sum.
#include "engine/db_image.h"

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
    std::printf("total\t%llu\n", static_cast<unsigned long long>(total));
    std::printf("key count\t%u\n", im.cKeys);
    std::printf("node count\t%u\n", im.cNodes);
    std::printf("key search\t%s\n", im.fKeysAscending ? "halving" : "scan");
    return 0;
}
