// masked_values.h - which values a masked test can produce: the questions
// the case checks ask about `x & mask` for a 32-bit signed setting x.
#ifndef QDBC_MASKED_VALUES_H
#define QDBC_MASKED_VALUES_H

#include <cstdint>

namespace qdbc {

// The smallest x >= low with (x & fixed) == bits, or false when there is
// none; bits lies within fixed. Such an x agrees with low above some bit p,
// has a 1 at p where low has a 0, and is smallest below p; the lowest p that
// the fixed bits allow gives the smallest x.
constexpr bool SmallestWithBits(uint32_t low, uint32_t fixed, uint32_t bits, uint32_t &out) {
    if ((low & fixed) == bits) {
        out = low;
        return true;
    }
    for (int p = 0; p < 32; ++p) {
        const uint32_t bit = uint32_t{1} << p;
        if ((low & bit) != 0 || ((fixed & bit) != 0 && (bits & bit) == 0)) continue;
        const uint32_t above = p == 31 ? 0 : ~((bit << 1) - 1);
        if ((low & above & fixed) != (bits & above)) continue;
        out = (low & above) | bit | (bits & (bit - 1));
        return true;
    }
    return false;
}

// Is there a 32-bit pattern y with (y & fixed) == bits whose signed value
// lies in [low, high]? Negative values are the patterns from 0x80000000 up.
constexpr bool ExistsWithBitsIn(uint32_t fixed, uint32_t bits, int64_t low, int64_t high) {
    auto within = [&](uint32_t a, uint32_t b) {
        uint32_t x = 0;
        return SmallestWithBits(a, fixed, bits, x) && x <= b;
    };
    if (high < low) return false;
    if (high < 0) return within(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
    if (low >= 0) return within(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
    return within(static_cast<uint32_t>(low), 0xFFFFFFFFu) ||
           within(0, static_cast<uint32_t>(high));
}

// Can `x & mask` (read as signed) lie in [low, high] for some x?
constexpr bool MaskCanGiveIn(uint32_t mask, int64_t low, int64_t high) {
    return ExistsWithBitsIn(~mask, 0, low, high);
}

static_assert(MaskCanGiveIn(0xFF, 0, 0xFF) && !MaskCanGiveIn(0xFF, 0x100, 0x1FF));
static_assert(MaskCanGiveIn(0xF0, 0x11, 0x20) && !MaskCanGiveIn(0xF0, 0x11, 0x1F));
static_assert(MaskCanGiveIn(0x80000000u, -2147483648LL, -1) && !MaskCanGiveIn(0xFF, -5, -1));
static_assert(ExistsWithBitsIn(0x1, 0x1, 1, 0x7FFFFFFF) && !ExistsWithBitsIn(0x1, 0x1, 2, 2));

} // namespace qdbc

#endif // QDBC_MASKED_VALUES_H
