// bench_contexts.cpp - the constant query contexts of the benchmarks.
#include "bench_contexts.h"

#include <array>
#include <cstddef>

namespace qdb::bench {
namespace {

// Builds the benchmarks' query contexts entirely at compile time, so they are ready before any
// dynamic initialisation runs. MakeDrvSettings fills one array per paper, and MakeDrvContext wraps
// it in a record that points to the array instead of copying it. The extern declarations in the
// header give the constexpr records external linkage; without them each would be local to this
// source.
constexpr std::size_t kDrvSettingCount = 96;
using DrvSettings = std::array<int32_t, kDrvSettingCount>;

// s{} zeroes all 96 slots, so the assignments of 0 change nothing and only spell the setting out.
constexpr DrvSettings MakeDrvSettings(int32_t paperCode, int32_t width, int32_t length) {
    DrvSettings s{};
    s[4] = 1;
    s[9] = 0;
    s[5] = 1;
    s[81] = 0;
    s[8] = 2;
    s[6] = 1;
    s[28] = paperCode;
    s[29] = width;
    s[30] = length;
    s[52] = 0;
    return s;
}

constexpr DrvSettings kA4Settings = MakeDrvSettings(9, 0, 0);
constexpr DrvSettings kLetterSettings = MakeDrvSettings(1, 0, 0);
constexpr DrvSettings kCustomSettings = MakeDrvSettings(256, kCustomWidth, kCustomLength);

// Pass only arrays of static storage duration: the record keeps settings.data(), which would
// dangle after a temporary.
constexpr QDB_CONTEXT MakeDrvContext(const DrvSettings &settings) {
    return QDB_CONTEXT{nullptr, 0, 0, nullptr, kDrvSettingCount, settings.data(), nullptr};
}

constexpr int32_t kValueNameSettings[] = {154};

constexpr std::array<int32_t, 16> kStatusSettings = {0, 0, 0, 0, 0, 27, 0, 0,
                                                     0, 0, 0, 0, 0, 0,  0, 0};
constexpr const char *kStatusStrings[8] = {"", "UK", "", "", "", "", "", ""};

} // namespace

constexpr QDB_CONTEXT kDriverA4Context = MakeDrvContext(kA4Settings);
constexpr QDB_CONTEXT kDriverLetterContext = MakeDrvContext(kLetterSettings);
constexpr QDB_CONTEXT kDriverCustomSizeContext = MakeDrvContext(kCustomSettings);

constexpr QDB_CONTEXT kEmptyContext = {nullptr, 0, 0, nullptr, 0, nullptr, nullptr};

constexpr QDB_CONTEXT kValueNameContext = {nullptr, 0, 0, nullptr, 1, kValueNameSettings, nullptr};

// Each count must match its array: the 8 is written by hand, the 16 comes from size().
constexpr QDB_CONTEXT kStatusContext = {nullptr,
                                        0,
                                        8,
                                        kStatusStrings,
                                        static_cast<QDB_DWORD>(kStatusSettings.size()),
                                        kStatusSettings.data(),
                                        nullptr};

} // namespace qdb::bench
