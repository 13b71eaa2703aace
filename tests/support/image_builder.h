// image_builder.h - crafted images for engine tests. Fill the vectors, then
// call Image(); the DB_IMAGE points into the vectors, so keep the builder
// alive and unchanged while the image is used. An empty vector gives an
// absent member (null pointer, count 0) unless its "present" flag is set.
#ifndef QDB_TESTS_IMAGE_BUILDER_H
#define QDB_TESTS_IMAGE_BUILDER_H

#include "engine/db_image.h"

#include <string>
#include <vector>

namespace qdb::test {

struct ImageBuilder {
    std::vector<DB_NODE> nodes;
    std::vector<int16_t> keys;
    std::vector<uint32_t> keyNodes;
    std::vector<int32_t> ints;
    std::vector<uint16_t> shorts;
    std::vector<uint8_t> bytes;
    std::string strings;
    std::vector<uint16_t> seqKeys, seqCounts;
    std::vector<int32_t> seqStarts;
    std::vector<uint32_t> seqNodes;
    std::vector<uint16_t> mapSettingIds, mapCounts, mapItemIds;
    std::vector<uint32_t> mapStarts, mapNameIds;
    std::vector<DB_MODE_SELECTOR> selectors;
    std::vector<DB_MODE_RECORD_A> recordsA;
    std::vector<DB_MODE_RECORD_B> recordsB;
    std::vector<DB_MODE_RECORD_C> recordsC;
    std::vector<DB_MODE_RECORD_D> recordsD;

    // Appends a node and returns its index.
    uint32_t Add(DB_NODE n) {
        nodes.push_back(n);
        return static_cast<uint32_t>(nodes.size() - 1);
    }
    void Key(uint16_t key, uint32_t node) {
        keys.push_back(static_cast<int16_t>(key));
        keyNodes.push_back(node);
    }
    // Appends bytes to the byte pool and returns their offset.
    uint32_t Bytes(const std::vector<uint8_t> &b) {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), b.begin(), b.end());
        return at;
    }
    // Appends a text and its NUL to the byte pool (a wide-text leaf's value).
    uint32_t Text(const std::string &s) {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
    // Appends a string-case text to the string pool and returns its offset.
    uint32_t String(const std::string &s) {
        auto at = static_cast<uint32_t>(strings.size());
        strings += s;
        return at;
    }

    template <typename T> static const T *Ptr(const std::vector<T> &v) {
        return v.empty() ? nullptr : v.data();
    }
    template <typename T> static uint32_t Count(const std::vector<T> &v) {
        return static_cast<uint32_t>(v.size());
    }

    DB_IMAGE Image() const {
        DB_IMAGE im{};
        im.pNodes = Ptr(nodes);
        im.cNodes = Count(nodes);
        im.pKeys = Ptr(keys);
        im.pKeyNodes = Ptr(keyNodes);
        im.cKeys = Count(keys);
        im.pInts = Ptr(ints);
        im.cInts = Count(ints);
        im.pShorts = Ptr(shorts);
        im.cShorts = Count(shorts);
        im.pBytes = Ptr(bytes);
        im.cBytes = Count(bytes);
        im.pStrings = strings.empty() ? nullptr : strings.data();
        im.cbStrings = static_cast<uint32_t>(strings.size());
        im.pSeqKeys = Ptr(seqKeys);
        im.pSeqCounts = Ptr(seqCounts);
        im.pSeqStarts = Ptr(seqStarts);
        im.cSeqs = Count(seqKeys);
        im.pSeqNodes = Ptr(seqNodes);
        im.cSeqNodes = Count(seqNodes);
        im.pMapSettingIds = Ptr(mapSettingIds);
        im.pMapCounts = Ptr(mapCounts);
        im.pMapStarts = Ptr(mapStarts);
        im.cMapGroups = Count(mapSettingIds);
        im.pMapItemIds = Ptr(mapItemIds);
        im.pMapNameIds = Ptr(mapNameIds);
        im.cMapItems = Count(mapItemIds);
        im.pModeSelectors = Ptr(selectors);
        im.cModeSelectors = Count(selectors);
        im.pModeRecordsA = Ptr(recordsA);
        im.cModeRecordsA = Count(recordsA);
        im.pModeRecordsB = Ptr(recordsB);
        im.cModeRecordsB = Count(recordsB);
        im.pModeRecordsC = Ptr(recordsC);
        im.cModeRecordsC = Count(recordsC);
        im.pModeRecordsD = Ptr(recordsD);
        im.cModeRecordsD = Count(recordsD);
        return im;
    }
};

} // namespace qdb::test

#endif // QDB_TESTS_IMAGE_BUILDER_H
