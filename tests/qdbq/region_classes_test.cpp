// The exact region classes against brute force: for random mixes of equal,
// range, masked and masked-range tests on a value of a small width, every
// value of the width is tried, and the classes must be exactly the distinct
// outcome vectors, each with its nearest-zero member as witness.
// The region classes come with the compiler, which cross builds lack.
#ifdef QDB_HAVE_COMPILER

#include "region_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qdb::test {
namespace {

using qdb_tools::ComputeValueClasses;
using qdb_tools::ValueClassSet;
using qdb_tools::ValueTests;

// The value of a bit pattern of `bits` bits, sign-extended.
int64_t SignExtend(uint32_t pattern, unsigned bits) {
    const uint32_t full = bits == 32 ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
    pattern &= full;
    return (pattern >> (bits - 1)) != 0 ? int64_t{pattern} - (int64_t{1} << bits)
                                        : int64_t{pattern};
}

// Every test's outcome at v, for a value of `bits` bits, written out here
// on its own so that the search is checked against the plain definition.
std::vector<bool> Outcomes(const ValueTests &t, int64_t v, unsigned bits) {
    const auto masked = [&](uint32_t mask) {
        return SignExtend(static_cast<uint32_t>(v) & mask, bits);
    };
    std::vector<bool> out;
    for (const int32_t e : t.equals)
        out.push_back(v == e);
    for (const auto &[lo, hi] : t.ranges)
        out.push_back(lo <= v && v <= hi);
    for (const auto &[mask, c] : t.masked)
        out.push_back(masked(mask) == c);
    for (const qdb_tools::MaskedRange &r : t.maskedRanges)
        out.push_back(r.lo <= masked(r.mask) && masked(r.mask) <= r.hi);
    return out;
}

ValueTests RandomTests(std::mt19937 &rng, unsigned bits) {
    const int32_t min = -(int32_t{1} << (bits - 1));
    const int32_t max = (int32_t{1} << (bits - 1)) - 1;
    std::uniform_int_distribution<int32_t> value(min, max);
    std::uniform_int_distribution<uint32_t> pattern(0, (uint32_t{1} << bits) - 1);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> count(1, 7);
    // Masks from a few shapes: random bits, one bit, a run of bits.
    auto mask = [&] {
        const uint32_t p = pattern(rng);
        switch (kind(rng)) {
        case 0: return uint32_t{1} << (p % bits);
        case 1: return ((uint32_t{1} << (p % bits + 1)) - 1) & ~((uint32_t{1} << (p % 3)) - 1);
        default: return p;
        }
    };
    ValueTests t;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        switch (kind(rng)) {
        case 0: t.equals.insert(value(rng)); break;
        case 1: {
            const int32_t a = value(rng);
            const int32_t b = value(rng);
            t.ranges.insert({std::min(a, b), std::max(a, b)});
            break;
        }
        case 2: {
            const uint32_t m = mask();
            // Mostly a value the masked bits can take; now and then any.
            const int32_t c = pattern(rng) % 5 == 0
                                  ? value(rng)
                                  : static_cast<int32_t>(SignExtend(pattern(rng) & m, bits));
            t.masked.insert({m, c});
            break;
        }
        default: {
            const uint32_t m = mask();
            const auto a = static_cast<int32_t>(SignExtend(pattern(rng) & m, bits));
            const auto b = static_cast<int32_t>(SignExtend(pattern(rng) & m, bits));
            t.maskedRanges.insert({m, std::min(a, b), std::max(a, b)});
            break;
        }
        }
    }
    return t;
}

struct Member {
    int64_t nearest;
    int64_t lowest;
};

TEST(RegionClasses, AreTheDistinctOutcomesOfEveryValueOfASmallWidth) {
    for (const unsigned bits : {8u, 12u}) {
        std::mt19937 rng(bits);
        for (int round = 0; round < 400; ++round) {
            const ValueTests t = RandomTests(rng, bits);
            const ValueClassSet got = ComputeValueClasses(t, bits);
            ASSERT_FALSE(got.inconclusive);
            // Brute force: each outcome vector with its nearest-zero member
            // (the lower on a tie) and its lowest member.
            std::map<std::vector<bool>, Member> want;
            const int64_t min = -(int64_t{1} << (bits - 1));
            for (int64_t v = min; v < -min; ++v) {
                const auto [it, fresh] = want.try_emplace(Outcomes(t, v, bits), Member{v, v});
                const int64_t best =
                    it->second.nearest < 0 ? -it->second.nearest : it->second.nearest;
                if (!fresh && (v < 0 ? -v : v) < best) it->second.nearest = v;
            }
            ASSERT_EQ(got.classes.size(), want.size()) << "width " << bits << " round " << round;
            for (const qdb_tools::ValueClass &c : got.classes) {
                ASSERT_EQ(Outcomes(t, c.witness, bits), c.outcomes) << "witness " << c.witness;
                const auto it = want.find(c.outcomes);
                ASSERT_NE(it, want.end());
                EXPECT_EQ(c.witness, it->second.nearest) << "round " << round;
                EXPECT_EQ(c.lowest, it->second.lowest) << "round " << round;
            }
        }
    }
}

// The shapes of masked tests met on one input in real trees, on the full
// 32-bit value: a value that passes both tests must be a class.
TEST(RegionClasses, CombineMaskedTestsWithEachOtherAndWithRanges) {
    struct Case {
        const char *name;
        ValueTests tests;
        std::vector<bool> wanted; // an outcome vector some class must have
    };
    const Case cases[] = {
        {"& 0xFF inside = 0x0B00 of & 0xFF00",
         {{}, {}, {{0xFF, 0x34}, {0xFF00, 0x0B00}}, {}, false},
         {true, true}},
        {"& 0xFF inside = 0x10000", {{0x10000}, {}, {{0xFF, 5}}, {}, false}, {false, false}},
        {"& 0xFF00 under & 0xFF",
         {{}, {}, {{0xFF, 0x12}, {0xFF00, 0x3400}}, {}, false},
         {true, true}},
        {"& 0x1 inside 1..MAX", {{}, {{1, INT32_MAX}}, {{0x1, 0}}, {}, false}, {true, true}},
        {"a masked range inside a range",
         {{}, {{0x100, 0x1FF}}, {}, {{0xF0, 0x10, 0x30}}, false},
         {true, true}},
        {"the sign bit masked",
         {{}, {}, {{0x80000000u, INT32_MIN}, {0x1, 1}}, {}, false},
         {true, true}},
    };
    for (const Case &c : cases) {
        const ValueClassSet got = ComputeValueClasses(c.tests);
        EXPECT_FALSE(got.inconclusive) << c.name;
        bool found = false;
        for (const qdb_tools::ValueClass &k : got.classes) {
            EXPECT_EQ(qdb_tools::TestOutcomes(c.tests, k.witness), k.outcomes) << c.name;
            found = found || k.outcomes == c.wanted;
        }
        EXPECT_TRUE(found) << c.name;
    }
}

TEST(RegionClasses, DescribeSegmentsAndMaskedWitnesses) {
    const struct {
        ValueTests tests;
        std::vector<std::string> descriptions;
    } cases[] = {
        {{}, {"any value"}},
        {{{0, 1}, {}, {}, {}, false}, {"not 0, 1", "= 0", "= 1"}},
        {{{}, {{100, 200}}, {}, {}, true}, {"in ..99, 201..", "in 100..200", "absent"}},
        {{{}, {}, {{0xFF, 0x34}, {0xFF00, 0x0B00}}, {}, false},
         {"= 0 (& 0xFF = 0x0, & 0xFF00 = 0x0)", "= 52 (& 0xFF = 0x34, & 0xFF00 = 0x0)",
          "= 2816 (& 0xFF = 0x0, & 0xFF00 = 0xB00)", "= 2868 (& 0xFF = 0x34, & 0xFF00 = 0xB00)"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> got;
        for (const qdb_tools::ValueClass &k : ComputeValueClasses(c.tests).classes)
            got.push_back(k.description);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.descriptions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// Thirteen masks on separate bits: 2^13 combinations, more than the cap.
TEST(RegionClasses, BeyondTheCapAreInconclusiveWithRealClasses) {
    ValueTests t;
    for (uint32_t bit = 0; bit < 13; ++bit)
        t.masked.insert({uint32_t{1} << bit, 0});
    const ValueClassSet got = ComputeValueClasses(t);
    EXPECT_TRUE(got.inconclusive);
    EXPECT_EQ(got.classes.size(), qdb_tools::kMaxValueClasses);
    std::set<std::vector<bool>> distinct;
    for (const qdb_tools::ValueClass &k : got.classes) {
        EXPECT_EQ(qdb_tools::TestOutcomes(t, k.witness), k.outcomes);
        distinct.insert(k.outcomes);
    }
    EXPECT_EQ(distinct.size(), got.classes.size());
    // Twelve are within it.
    t.masked.erase({uint32_t{1} << 12, 0});
    EXPECT_FALSE(ComputeValueClasses(t).inconclusive);
    EXPECT_EQ(ComputeValueClasses(t).classes.size(), 4096u);
}

TEST(RegionClasses, StringsAreEachTextNoneOfThemAndAbsent) {
    const std::vector<qdb_tools::StringClass> got =
        qdb_tools::ComputeStringClasses({{"", "?", "CL"}, true});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].equalTo, "");
    EXPECT_EQ(got[3].equalTo, std::nullopt);
    EXPECT_EQ(got[3].witness, "??"); // equals none of the texts
    EXPECT_TRUE(got[4].absent);
}

} // namespace
} // namespace qdb::test

#endif // QDB_HAVE_COMPILER
