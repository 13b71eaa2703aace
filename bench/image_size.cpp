// image_size.cpp - the size of the built-in database image: the bytes of
// every array its directory points to, member by member, and their sum.
#include "engine/db_image.h"

#include <cstdint>
#include <cstdio>

namespace {

struct ImageArray {
    const char *pszName;
    bool fPresent;
    uint64_t cb;
};

template <typename T> ImageArray ArrayOf(const char *pszName, const T *p, uint32_t count) {
    return ImageArray{pszName, p != nullptr, p != nullptr ? uint64_t{count} * sizeof(T) : 0};
}

} // namespace

int main() {
    const DB_IMAGE &im = qdb::BuiltinImage();
    const ImageArray arrays[] = {
        ArrayOf("nodes", im.pNodes, im.cNodes),
        ArrayOf("keys", im.pKeys, im.cKeys),
        ArrayOf("key nodes", im.pKeyNodes, im.cKeys),
        ArrayOf("ints", im.pInts, im.cInts),
        ArrayOf("shorts", im.pShorts, im.cShorts),
        ArrayOf("bytes", im.pBytes, im.cBytes),
        ArrayOf("strings", im.pStrings, im.cbStrings),
        ArrayOf("sequence keys", im.pSeqKeys, im.cSeqs),
        ArrayOf("sequence counts", im.pSeqCounts, im.cSeqs),
        ArrayOf("sequence starts", im.pSeqStarts, im.cSeqs),
        ArrayOf("sequence nodes", im.pSeqNodes, im.cSeqNodes),
        ArrayOf("map setting ids", im.pMapSettingIds, im.cMapGroups),
        ArrayOf("map counts", im.pMapCounts, im.cMapGroups),
        ArrayOf("map starts", im.pMapStarts, im.cMapGroups),
        ArrayOf("map item ids", im.pMapItemIds, im.cMapItems),
        ArrayOf("map name ids", im.pMapNameIds, im.cMapItems),
        ArrayOf("mode selectors", im.pModeSelectors, im.cModeSelectors),
        ArrayOf("mode records A", im.pModeRecordsA, im.cModeRecordsA),
        ArrayOf("mode records B", im.pModeRecordsB, im.cModeRecordsB),
        ArrayOf("mode records C", im.pModeRecordsC, im.cModeRecordsC),
        ArrayOf("mode records D", im.pModeRecordsD, im.cModeRecordsD),
    };
    uint64_t total = 0;
    for (const ImageArray &a : arrays) {
        std::printf("%s\t%llu\n", a.pszName, static_cast<unsigned long long>(a.cb));
        total += a.cb;
    }
    std::printf("total\t%llu\n", static_cast<unsigned long long>(total));
    std::printf("key count\t%u\n", im.cKeys);
    std::printf("node count\t%u\n", im.cNodes);
    std::printf("key search\t%s\n", im.fKeysAscending ? "halving" : "scan");
    return 0;
}
