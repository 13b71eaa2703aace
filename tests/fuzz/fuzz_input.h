// fuzz_input.h - reads typed values from fuzzer bytes; past the end every
// read answers zero, so any input is a valid program.
#ifndef QDB_TESTS_FUZZ_INPUT_H
#define QDB_TESTS_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qdb::fuzz {

struct Input {
    const uint8_t *p;
    size_t n;
    size_t at = 0;

    uint8_t Byte() { return at < n ? p[at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
    // A number below `bound` (bound > 0).
    uint32_t Below(uint32_t bound) { return U32() % bound; }
    bool Flag() { return (Byte() & 1) != 0; }
    std::string Text(size_t maxLen) {
        const size_t len = Byte() % (maxLen + 1);
        std::string s;
        for (size_t i = 0; i < len; ++i)
            s.push_back(static_cast<char>(Byte()));
        return s;
    }
};

} // namespace qdb::fuzz

#endif // QDB_TESTS_FUZZ_INPUT_H
