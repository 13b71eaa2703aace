// page_format_bytes.h - the 51 bytes of an ESC ( p page-format command
// written out from its field values, for comparing with what the library
// generates or stores.
#ifndef QDB_TESTS_PAGE_FORMAT_BYTES_H
#define QDB_TESTS_PAGE_FORMAT_BYTES_H

#include <cstdint>
#include <vector>

namespace qdb::test {

struct PageFormatFields {
    uint16_t length60;
    uint16_t width60;
    uint16_t shift60;
    int32_t left600;
    int32_t top600;
    int32_t width600;
    int32_t length600;
    int32_t paperWidth600;
    int32_t paperLength600;
};

inline std::vector<uint8_t> PageFormatBytes(const PageFormatFields &f) {
    std::vector<uint8_t> b = {0x1B, 0x28, 0x70, 0x2E, 0x00};
    auto be16 = [&b](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto be32 = [&](int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        be16(u >> 16);
        be16(u & 0xFFFF);
    };
    be16(f.length60);
    be16(0);
    be16(f.width60);
    be16(f.shift60);
    be32(0);
    be16(600);
    be32(f.left600);
    be32(f.top600);
    be32(f.width600);
    be32(f.length600);
    be32(0);
    be32(0);
    be32(f.paperWidth600);
    be32(f.paperLength600);
    return b;
}

} // namespace qdb::test

#endif // QDB_TESTS_PAGE_FORMAT_BYTES_H
