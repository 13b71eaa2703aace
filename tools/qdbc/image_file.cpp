// image_file.cpp - the binary image file: the magic "QDBIMG01", then every
// table in DB_IMAGE order as a 32-bit element count followed by its
// elements, all numbers little-endian.
#include "qdbc.h"

#include <cstring>
#include <type_traits>

namespace qdbc {
namespace {

// Eight characters open the file, and the array also holds a terminating NUL that kMagicSize
// leaves out, so no zero byte is written after the magic.
constexpr char kMagic[] = "QDBIMG01";
constexpr size_t kMagicSize = sizeof kMagic - 1;

// Writes the low bytes of v, least significant first: v = 0x0102 with bytes = 4 gives 02 01 00 00.
void PutLe(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bytes of one element: numbers little-endian, records as stored.
template <typename T>
requires std::is_integral_v<T>
void PutElement(std::string &out, T v) {
    // A negative number goes out as its two's complement bytes, so an int16_t of -2 is stored as
    // FE FF.
    PutLe(out, static_cast<std::make_unsigned_t<T>>(v), sizeof(T));
}
void PutElement(std::string &out, const DB_NODE &n) {
    PutLe(out, n.dwHead, 4);
    PutLe(out, n.dwData, 4);
}
void PutElement(std::string &out, const DB_MODE_SELECTOR &s) {
    // The fields go out in this fixed order, which the GetElement overload for DB_MODE_SELECTOR
    // has to repeat exactly. Changing one side alone would put values into the wrong fields
    // without any error.
    for (int16_t v :
         {s.nSetting4, s.nSetting9, s.nSetting5, s.nSetting8, s.nSetting6, s.nSetting81})
        PutElement(out, v);
    for (uint16_t v : {s.wRecordA, s.wRecordB, s.wRecordC, s.wRecordD})
        PutElement(out, v);
}
// Taken by any record type with a byte array ab. The array's own size decides the length, so no
// length is stored per record.
template <typename Record>
requires requires(const Record &r) {
    r.ab;
}
void PutElement(std::string &out, const Record &r) {
    out.append(reinterpret_cast<const char *>(r.ab), sizeof r.ab);
}

// Cursor over the file's bytes. It only views them, so they must outlive it. pos never passes
// data.size(), which keeps the subtraction data.size() - pos from wrapping around.
struct Reader {
    std::string_view data;
    size_t pos = 0;
    std::string error;
};

// On a short read neither pos nor v changes, and the error names the offset where the number
// should have started.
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
    // The product is formed in 64 bits, so a large count cannot wrap. Checking it here, before
    // GetTable resizes, keeps a damaged count from asking for more memory than the file could
    // fill: 3 elements of 8 bytes need 24 bytes left.
    if (v * elementSize > r.data.size() - r.pos) {
        r.error = "image file table of " + std::to_string(v) + " elements runs past the end";
        return false;
    }
    n = static_cast<uint32_t>(v);
    return true;
}

template <typename T>
requires std::is_integral_v<T>
bool GetElement(Reader &r, T &v) {
    uint64_t x = 0;
    if (!GetLe(r, sizeof(T), x)) return false;
    // Going through the unsigned type of the same width restores the sign: FE FF read as int16_t
    // gives -2 again.
    v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(x));
    return true;
}
bool GetElement(Reader &r, DB_NODE &n) {
    return GetElement(r, n.dwHead) && GetElement(r, n.dwData);
}
bool GetElement(Reader &r, DB_MODE_SELECTOR &s) {
    return GetElement(r, s.nSetting4) && GetElement(r, s.nSetting9) && GetElement(r, s.nSetting5) &&
           GetElement(r, s.nSetting8) && GetElement(r, s.nSetting6) &&
           GetElement(r, s.nSetting81) && GetElement(r, s.wRecordA) && GetElement(r, s.wRecordB) &&
           GetElement(r, s.wRecordC) && GetElement(r, s.wRecordD);
}
template <typename Record>
requires requires(Record &rec) {
    rec.ab;
}
bool GetElement(Reader &r, Record &out) {
    // GetCount checked that the whole table is there.
    std::memcpy(out.ab, r.data.data() + r.pos, sizeof out.ab);
    r.pos += sizeof out.ab;
    return true;
}

// Serves every owned table through its value_type. A failure can leave the table partly filled;
// DeserializeImage then empties all of them.
template <typename Table> bool GetTable(Reader &r, Table &out) {
    using T = typename Table::value_type;
    uint32_t n = 0;
    if (!GetCount(r, sizeof(T), n)) return false;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!GetElement(r, out[i])) return false;
    }
    return true;
}

bool GetTables(Reader &r, ImageTables &t) {
    bool ok = true;
    // The walk itself cannot be stopped, so ok turns the remaining calls into no-ops after the
    // first failure. Reading on would take counts from the wrong position and overwrite the first
    // error.
    qdb::ForEachOwnedTable(t, [&](auto &v, auto) { ok = ok && GetTable(r, v); });
    if (!ok) return false;
    // The tables of a group share one count: they must be equally long.
    size_t sizes[qdb::kImageCountCount] = {};
    bool seen[qdb::kImageCountCount] = {};
    bool parallel = true;
    // Tables are matched by the count member they name. The first table of a group records its
    // length and later ones are compared with it: lengths 10 and 9 under one count clear parallel.
    qdb::ForEachOwnedTable(t, [&](const auto &v, auto table) {
        for (size_t c = 0; c < qdb::kImageCountCount; ++c) {
            if (qdb::kImageCounts[c].count != table.count) continue;
            if (seen[c] && sizes[c] != v.size()) parallel = false;
            seen[c] = true;
            sizes[c] = v.size();
        }
    });
    if (!parallel) {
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

// Reads through the member pointers of DB_IMAGE, so it works on any image, not just a compiled
// one. A null table pointer is written as an empty table, whatever its count says. The order must
// agree with the walk in GetTables.
std::string SerializeImage(const DB_IMAGE &im) {
    std::string out(kMagic, kMagicSize);
    qdb::ForEachImageTable([&](auto table) {
        const auto *p = im.*table.pointer;
        const uint32_t n = p != nullptr ? im.*table.count : 0;
        PutLe(out, n, 4);
        for (uint32_t i = 0; i < n; ++i)
            PutElement(out, p[i]);
    });
    return out;
}

bool DeserializeImage(std::string_view data, CompiledImage &out, std::string &error) {
    if (!LooksLikeImageFile(data)) {
        error = "not an image file (magic missing)";
        return false;
    }
    Reader r{data, kMagicSize, {}};
    // Contents from an earlier use are dropped first. The notes stay empty after a successful read
    // as well, because the format has no place for key descriptions.
    out.tables = ImageTables{};
    out.notes.clear();
    if (!GetTables(r, out.tables)) {
        error = r.error;
        // Half-read tables are discarded and the image is bound to the empty ones, so a caller
        // never sees part of a file.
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
