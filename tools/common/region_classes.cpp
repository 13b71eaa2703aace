// region_classes.cpp - the cube search of region_classes.h: split the value
// space on the bits the tests look at until every test is decided.
#include "region_classes.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qdb_tools {
namespace {

// The value space of `bits`-bit signed numbers, as bit patterns.
struct Width {
    uint32_t full; // every bit of the width
    uint32_t sign; // the sign bit
    unsigned bits;
};

Width MakeWidth(unsigned bits) {
    bits = std::clamp(bits, 2u, 32u);
    const uint32_t full = bits == 32 ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
    return {full, uint32_t{1} << (bits - 1), bits};
}

int64_t Signed(const Width &w, uint32_t pattern) {
    pattern &= w.full;
    return (pattern & w.sign) != 0 ? int64_t{pattern} - (int64_t{1} << w.bits) : int64_t{pattern};
}

// One test, in the form the search decides it: the masked value compared
// with one value (`equal`) or a range.
struct Test {
    uint32_t mask;
    bool equal;
    bool possible; // an equal test whose value the masked value can be
    uint32_t target;
    int64_t lo;
    int64_t hi;
};

Test EqualTest(const Width &w, uint32_t mask, int32_t value) {
    const uint32_t pattern = static_cast<uint32_t>(value) & w.full;
    const bool possible = Signed(w, pattern) == value && (pattern & ~mask) == 0;
    return {mask, true, possible, pattern, value, value};
}

std::vector<Test> FlattenTests(const ValueTests &tests, const Width &w) {
    std::vector<Test> out;
    for (const int32_t e : tests.equals)
        out.push_back(EqualTest(w, w.full, e));
    for (const auto &[lo, hi] : tests.ranges)
        out.push_back({w.full, false, true, 0, lo, hi});
    for (const auto &[mask, c] : tests.masked)
        out.push_back(EqualTest(w, mask & w.full, c));
    for (const MaskedRange &r : tests.maskedRanges)
        out.push_back({r.mask & w.full, false, true, 0, r.lo, r.hi});
    return out;
}

// A set of values: the bits of `fixed` have the values in `value`, the
// other bits of the width are free.
struct Cube {
    uint32_t fixed;
    uint32_t value;
};

// The smallest and largest masked value over a cube (two's complement: the
// sign bit set gives the smallest, the other free bits set the largest).
std::pair<int64_t, int64_t> MaskedBounds(const Width &w, const Cube &c, uint32_t mask) {
    const uint32_t base = c.value & mask;
    const uint32_t free = w.full & ~c.fixed & mask;
    return {Signed(w, base | (free & w.sign)), Signed(w, base | (free & ~w.sign))};
}

enum class State : uint8_t { False, True, Open };

State Decide(const Width &w, const Cube &c, const Test &t) {
    const uint32_t free = w.full & ~c.fixed & t.mask;
    if (t.equal) {
        if (!t.possible || ((c.value ^ t.target) & c.fixed & t.mask) != 0) return State::False;
        return free == 0 ? State::True : State::Open;
    }
    const auto [lo, hi] = MaskedBounds(w, c, t.mask);
    if (t.lo <= lo && hi <= t.hi) return State::True;
    if (hi < t.lo || lo > t.hi) return State::False;
    return State::Open;
}

uint32_t HighestBit(uint32_t bits) {
    uint32_t bit = uint32_t{1} << 31;
    while ((bits & bit) == 0)
        bit >>= 1;
    return bit;
}

// A decided cube: its outcomes and where it lies.
struct Leaf {
    int64_t lowest;
    int64_t highest;
    int64_t witness;
    size_t classIndex;
};

int64_t NearZero(const Width &w, const Cube &c) {
    const uint32_t free = w.full & ~c.fixed;
    const int64_t low = Signed(w, c.value | (free & w.sign));
    const int64_t high = Signed(w, c.value | (free & ~w.sign));
    if (low >= 0) return low;
    if (high < 0) return high;
    // The cube holds both signs: its least non-negative and greatest
    // negative members.
    const int64_t nonNegative = Signed(w, c.value & ~w.sign);
    const int64_t negative = Signed(w, c.value | free);
    return -negative <= nonNegative ? negative : nonNegative;
}

// Formats integers (each passed as long long, so `%lld` and `%llX` fit any
// of them), exactly as many as the format takes; the text is short.
template <typename... Integer> std::string Printf(const char *pszFormat, Integer... values) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, pszFormat, static_cast<long long>(values)...);
    return n > 0 ? std::string(text, std::min(static_cast<size_t>(n), sizeof text - 1))
                 : std::string();
}

struct Segment {
    int64_t lo;
    int64_t hi;
    size_t classIndex;
};

std::string SegmentText(const Width &w, const Segment &s) {
    const int64_t min = Signed(w, w.sign);
    const int64_t max = Signed(w, w.full & ~w.sign);
    if (s.lo == s.hi) return Printf("%lld", s.lo);
    if (s.lo == min) return Printf("..%lld", s.hi);
    if (s.hi == max) return Printf("%lld..", s.lo);
    return Printf("%lld..%lld", s.lo, s.hi);
}

// "= 5", "in 1..9", "not 0, 1" (the other segments, when they are single
// values), "in ..-1, 10.." (the class's own segments otherwise).
std::string DescribeSegments(const Width &w, const std::vector<Segment> &all, size_t classIndex) {
    std::vector<const Segment *> mine;
    std::vector<const Segment *> others;
    for (const Segment &s : all)
        (s.classIndex == classIndex ? mine : others).push_back(&s);
    if (others.empty()) return "any value";
    if (mine.size() == 1)
        return mine[0]->lo == mine[0]->hi ? "= " + SegmentText(w, *mine[0])
                                          : "in " + SegmentText(w, *mine[0]);
    const bool pointsOnly =
        std::all_of(others.begin(), others.end(), [](const Segment *s) { return s->lo == s->hi; });
    const std::vector<const Segment *> &listed = pointsOnly ? others : mine;
    std::string text = pointsOnly ? "not " : "in ";
    for (size_t i = 0; i < listed.size(); ++i)
        text += (i > 0 ? ", " : "") + SegmentText(w, *listed[i]);
    return text;
}

// Adjacent leaves of one class merged: the segments of a search over plain
// tests, whose cubes are intervals.
std::vector<Segment> MergeLeaves(std::vector<Leaf> leaves) {
    std::sort(leaves.begin(), leaves.end(),
              [](const Leaf &a, const Leaf &b) { return a.lowest < b.lowest; });
    std::vector<Segment> segments;
    for (const Leaf &l : leaves) {
        if (!segments.empty() && segments.back().classIndex == l.classIndex &&
            segments.back().hi + 1 == l.lowest) {
            segments.back().hi = l.highest;
        } else {
            segments.push_back({l.lowest, l.highest, l.classIndex});
        }
    }
    return segments;
}

std::string DescribeMasked(const ValueTests &tests, int32_t witness) {
    std::set<uint32_t> masks;
    for (const auto &[mask, c] : tests.masked)
        masks.insert(mask);
    for (const MaskedRange &r : tests.maskedRanges)
        masks.insert(r.mask);
    std::string text = Printf("= %lld (", witness);
    for (auto it = masks.begin(); it != masks.end(); ++it)
        text += (it == masks.begin() ? "" : ", ") +
                Printf("& 0x%llX = 0x%llX", *it, static_cast<uint32_t>(witness) & *it);
    return text + ")";
}

// The search itself: leaves and their classes' outcome vectors.
struct Search {
    std::vector<Leaf> leaves;
    std::vector<std::vector<bool>> outcomes; // by class index
    bool inconclusive = false;
};

Search SearchCubes(const std::vector<Test> &tests, const Width &w) {
    Search s;
    std::map<std::vector<bool>, size_t> classOf;
    std::vector<Cube> todo{{0, 0}};
    uint64_t cubes = 0;
    std::vector<bool> outcome(tests.size());
    while (!todo.empty()) {
        if (++cubes > kMaxClassSearchCubes) {
            s.inconclusive = true;
            break;
        }
        const Cube c = todo.back();
        todo.pop_back();
        uint32_t split = 0;
        for (size_t i = 0; i < tests.size() && split == 0; ++i) {
            const State st = Decide(w, c, tests[i]);
            if (st == State::Open) split = HighestBit(w.full & ~c.fixed & tests[i].mask);
            outcome[i] = st == State::True;
        }
        if (split != 0) {
            todo.push_back({c.fixed | split, c.value | split});
            todo.push_back({c.fixed | split, c.value});
            continue;
        }
        const auto [it, fresh] = classOf.try_emplace(outcome, s.outcomes.size());
        if (fresh) {
            if (s.outcomes.size() == kMaxValueClasses) {
                s.inconclusive = true;
                break;
            }
            s.outcomes.push_back(outcome);
        }
        const auto [lowest, highest] = MaskedBounds(w, c, w.full);
        s.leaves.push_back({lowest, highest, NearZero(w, c), it->second});
    }
    return s;
}

} // namespace

ValueClassSet ComputeValueClasses(const ValueTests &tests, unsigned bits) {
    const Width w = MakeWidth(bits);
    const Search s = SearchCubes(FlattenTests(tests, w), w);
    ValueClassSet out;
    out.inconclusive = s.inconclusive;
    out.classes.resize(s.outcomes.size());
    std::vector<bool> seen(s.outcomes.size(), false);
    for (const Leaf &l : s.leaves) {
        ValueClass &c = out.classes[l.classIndex];
        const auto witness = static_cast<int32_t>(l.witness);
        const auto lowest = static_cast<int32_t>(l.lowest);
        if (!seen[l.classIndex]) {
            seen[l.classIndex] = true;
            c.witness = witness;
            c.lowest = lowest;
            continue;
        }
        const int64_t best = c.witness < 0 ? -int64_t{c.witness} : c.witness;
        const int64_t here = l.witness < 0 ? -l.witness : l.witness;
        if (here < best || (here == best && witness < c.witness)) c.witness = witness;
        c.lowest = std::min(c.lowest, lowest);
    }
    const bool plain = tests.masked.empty() && tests.maskedRanges.empty();
    const std::vector<Segment> segments = plain ? MergeLeaves(s.leaves) : std::vector<Segment>{};
    for (size_t i = 0; i < out.classes.size(); ++i) {
        ValueClass &c = out.classes[i];
        c.outcomes = s.outcomes[i];
        c.description = plain ? DescribeSegments(w, segments, i) : DescribeMasked(tests, c.witness);
    }
    std::sort(out.classes.begin(), out.classes.end(),
              [](const ValueClass &a, const ValueClass &b) { return a.lowest < b.lowest; });
    if (tests.absent) {
        ValueClass absent;
        absent.absent = true;
        absent.description = "absent";
        out.classes.push_back(std::move(absent));
    }
    return out;
}

std::vector<bool> TestOutcomes(const ValueTests &tests, int32_t v) {
    std::vector<bool> out;
    const auto masked = [v](uint32_t mask) {
        return static_cast<int32_t>(static_cast<uint32_t>(v) & mask);
    };
    for (const int32_t e : tests.equals)
        out.push_back(v == e);
    for (const auto &[lo, hi] : tests.ranges)
        out.push_back(lo <= v && v <= hi);
    for (const auto &[mask, c] : tests.masked)
        out.push_back(masked(mask) == c);
    for (const MaskedRange &r : tests.maskedRanges)
        out.push_back(r.lo <= masked(r.mask) && masked(r.mask) <= r.hi);
    return out;
}

std::vector<StringClass> ComputeStringClasses(const StringTests &tests) {
    std::vector<StringClass> classes;
    for (const std::string &s : tests.equals)
        classes.push_back({s, false, s});
    std::string other;
    while (tests.equals.contains(other))
        other += '?';
    classes.push_back({other, false, std::nullopt});
    if (tests.absent) classes.push_back({{}, true, std::nullopt});
    return classes;
}

} // namespace qdb_tools
