// image_file.cpp - the binary image file: the magic "QDBIMG01", then every
// table in DB_IMAGE order as a 32-bit element count followed by its
// elements, all numbers little-endian.
#include "qdbc.h"

#include <cstring>

namespace qdbc {
namespace {

constexpr char kMagic[] = "QDBIMG01";
constexpr size_t kMagicSize = sizeof kMagic - 1;

void PutLe(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

template <typename T, typename F>
void PutTable(std::string &out, const T *p, uint32_t n, F &&element) {
    if (p == nullptr) n = 0;
    PutLe(out, n, 4);
    for (uint32_t i = 0; i < n; ++i)
        element(p[i]);
}

struct Reader {
    std::string_view data;
    size_t pos = 0;
    std::string error;
};

bool GetLe(Reader &r, int bytes, uint64_t &v) {
    if (r.data.size() - r.pos < static_cast<size_t>(bytes)) {
        r.error = "image file truncated at byte " + std::to_string(r.pos);
        return false;
    }
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t{static_cast<unsigned char>(r.data[r.pos + i])} << (8 * i);
    r.pos += static_cast<size_t>(bytes);
    return true;
}

// Reads a count and checks that count * elementSize bytes remain.
bool GetCount(Reader &r, size_t elementSize, uint32_t &n) {
    uint64_t v = 0;
    if (!GetLe(r, 4, v)) return false;
    if (v * elementSize > r.data.size() - r.pos) {
        r.error = "image file table of " + std::to_string(v) + " elements runs past the end";
        return false;
    }
    n = static_cast<uint32_t>(v);
    return true;
}

template <typename T> bool GetInts(Reader &r, std::vector<T> &out) {
    uint32_t n = 0;
    if (!GetCount(r, sizeof(T), n)) return false;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        if (!GetLe(r, sizeof(T), v)) return false;
        out[i] = static_cast<T>(v);
    }
    return true;
}

template <typename Record> bool GetRecords(Reader &r, std::vector<Record> &out) {
    uint32_t n = 0;
    if (!GetCount(r, sizeof(Record), n)) return false;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(out[i].ab, r.data.data() + r.pos, sizeof out[i].ab);
        r.pos += sizeof out[i].ab;
    }
    return true;
}

bool GetTables(Reader &r, ImageTables &t) {
    uint32_t n = 0;
    if (!GetCount(r, 8, n)) return false;
    t.nodes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t head = 0, data = 0;
        if (!GetLe(r, 4, head) || !GetLe(r, 4, data)) return false;
        t.nodes[i] = DB_NODE{static_cast<uint32_t>(head), static_cast<uint32_t>(data)};
    }
    std::vector<uint8_t> strings;
    if (!GetInts(r, t.keys) || !GetInts(r, t.keyNodes) || !GetInts(r, t.ints) ||
        !GetInts(r, t.shorts) || !GetInts(r, t.bytes) || !GetInts(r, strings) ||
        !GetInts(r, t.seqKeys) || !GetInts(r, t.seqCounts) || !GetInts(r, t.seqStarts) ||
        !GetInts(r, t.seqNodes) || !GetInts(r, t.mapSettingIds) || !GetInts(r, t.mapCounts) ||
        !GetInts(r, t.mapStarts) || !GetInts(r, t.mapItemIds) || !GetInts(r, t.mapNameIds))
        return false;
    t.strings.assign(strings.begin(), strings.end());
    if (!GetCount(r, sizeof(DB_MODE_SELECTOR), n)) return false;
    t.selectors.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t f[10] = {};
        for (uint64_t &x : f) {
            if (!GetLe(r, 2, x)) return false;
        }
        t.selectors[i] = DB_MODE_SELECTOR{static_cast<int16_t>(f[0]),  static_cast<int16_t>(f[1]),
                                          static_cast<int16_t>(f[2]),  static_cast<int16_t>(f[3]),
                                          static_cast<int16_t>(f[4]),  static_cast<int16_t>(f[5]),
                                          static_cast<uint16_t>(f[6]), static_cast<uint16_t>(f[7]),
                                          static_cast<uint16_t>(f[8]), static_cast<uint16_t>(f[9])};
    }
    if (!GetRecords(r, t.recordsA) || !GetRecords(r, t.recordsB) || !GetRecords(r, t.recordsC) ||
        !GetRecords(r, t.recordsD))
        return false;
    if (t.keys.size() != t.keyNodes.size() || t.seqKeys.size() != t.seqCounts.size() ||
        t.seqKeys.size() != t.seqStarts.size() || t.mapSettingIds.size() != t.mapCounts.size() ||
        t.mapSettingIds.size() != t.mapStarts.size() ||
        t.mapItemIds.size() != t.mapNameIds.size()) {
        r.error = "image file has parallel tables of different lengths";
        return false;
    }
    if (r.pos != r.data.size()) {
        r.error = "image file has bytes after its last table";
        return false;
    }
    return true;
}

} // namespace

bool LooksLikeImageFile(std::string_view data) {
    return data.size() >= kMagicSize &&
           data.substr(0, kMagicSize) == std::string_view(kMagic, kMagicSize);
}

std::string SerializeImage(const DB_IMAGE &im) {
    std::string out(kMagic, kMagicSize);
    auto u16 = [&](uint16_t v) { PutLe(out, v, 2); };
    auto u32 = [&](uint32_t v) { PutLe(out, v, 4); };
    auto i16 = [&](int16_t v) { PutLe(out, static_cast<uint16_t>(v), 2); };
    auto i32 = [&](int32_t v) { PutLe(out, static_cast<uint32_t>(v), 4); };
    auto u8 = [&](uint8_t v) { PutLe(out, v, 1); };
    auto ch = [&](char v) { PutLe(out, static_cast<unsigned char>(v), 1); };
    PutTable(out, im.pNodes, im.cNodes, [&](const DB_NODE &n) {
        u32(n.dwHead);
        u32(n.dwData);
    });
    PutTable(out, im.pKeys, im.cKeys, i16);
    PutTable(out, im.pKeyNodes, im.cKeys, u32);
    PutTable(out, im.pInts, im.cInts, i32);
    PutTable(out, im.pShorts, im.cShorts, u16);
    PutTable(out, im.pBytes, im.cBytes, u8);
    PutTable(out, im.pStrings, im.cbStrings, ch);
    PutTable(out, im.pSeqKeys, im.cSeqs, u16);
    PutTable(out, im.pSeqCounts, im.cSeqs, u16);
    PutTable(out, im.pSeqStarts, im.cSeqs, i32);
    PutTable(out, im.pSeqNodes, im.cSeqNodes, u32);
    PutTable(out, im.pMapSettingIds, im.cMapGroups, u16);
    PutTable(out, im.pMapCounts, im.cMapGroups, u16);
    PutTable(out, im.pMapStarts, im.cMapGroups, u32);
    PutTable(out, im.pMapItemIds, im.cMapItems, u16);
    PutTable(out, im.pMapNameIds, im.cMapItems, u32);
    PutTable(out, im.pModeSelectors, im.cModeSelectors, [&](const DB_MODE_SELECTOR &s) {
        i16(s.nSetting4);
        i16(s.nSetting9);
        i16(s.nSetting5);
        i16(s.nSetting8);
        i16(s.nSetting6);
        i16(s.nSetting81);
        u16(s.wRecordA);
        u16(s.wRecordB);
        u16(s.wRecordC);
        u16(s.wRecordD);
    });
    auto record = [&](const auto &r) {
        out.append(reinterpret_cast<const char *>(r.ab), sizeof r.ab);
    };
    PutTable(out, im.pModeRecordsA, im.cModeRecordsA, record);
    PutTable(out, im.pModeRecordsB, im.cModeRecordsB, record);
    PutTable(out, im.pModeRecordsC, im.cModeRecordsC, record);
    PutTable(out, im.pModeRecordsD, im.cModeRecordsD, record);
    return out;
}

bool DeserializeImage(std::string_view data, CompiledImage &out, std::string &error) {
    if (!LooksLikeImageFile(data)) {
        error = "not an image file (magic missing)";
        return false;
    }
    Reader r{data, kMagicSize, {}};
    out.tables = ImageTables{};
    out.notes.clear();
    if (!GetTables(r, out.tables)) {
        error = r.error;
        out.tables = ImageTables{};
        BindImage(out);
        return false;
    }
    BindImage(out);
    return true;
}

bool WriteImageFile(const std::string &path, const DB_IMAGE &image,
                    std::vector<Diagnostic> &errors) {
    return WriteFileBytes(path, SerializeImage(image), errors);
}

bool ReadImageFile(const std::string &path, CompiledImage &out, std::vector<Diagnostic> &errors) {
    SourceText file;
    if (!ReadSourceFile(path, file, errors)) return false;
    std::string error;
    if (!DeserializeImage(file.text, out, error)) {
        errors.push_back({path, 0, error});
        return false;
    }
    return true;
}

} // namespace qdbc
