// region_classes.cpp - classes of values from split points: the values
// between cuts form segments, and segments on which every test of the
// input comes out alike form one class.
#include "region_plan.h"

#include "text_format.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qdbq {
namespace {

std::string ValueText(int32_t v) {
    return Format("%d", v);
}

std::string SegmentText(int64_t lo, int64_t hi) {
    if (lo == hi) return ValueText(static_cast<int32_t>(lo));
    if (lo == INT32_MIN) return Format("..%d", static_cast<int32_t>(hi));
    if (hi == INT32_MAX) return Format("%d..", static_cast<int32_t>(lo));
    return Format("%d..%d", static_cast<int32_t>(lo), static_cast<int32_t>(hi));
}

struct Segment {
    int64_t lo;
    int64_t hi;
};

// The value of the segment nearest to zero.
int32_t NearZero(const Segment &s) {
    if (s.lo <= 0 && 0 <= s.hi) return 0;
    return static_cast<int32_t>(s.lo > 0 ? s.lo : s.hi);
}

std::vector<bool> Signature(const Tests &tests, int32_t v) {
    std::vector<bool> sig;
    for (const int32_t e : tests.equals)
        sig.push_back(v == e);
    for (const auto &[lo, hi] : tests.ranges)
        sig.push_back(lo <= v && v <= hi);
    for (const auto &[mask, c] : tests.masked)
        sig.push_back(static_cast<int32_t>(static_cast<uint32_t>(v) & mask) == c);
    return sig;
}

std::string DescribeSegments(const std::vector<Segment> &mine, const std::vector<Segment> &all) {
    if (mine.size() == all.size()) return "any value";
    if (mine.size() == 1) {
        const Segment &s = mine[0];
        return s.lo == s.hi ? "= " + ValueText(static_cast<int32_t>(s.lo))
                            : "in " + SegmentText(s.lo, s.hi);
    }
    // The rest are single values: "not 0, 1, 2".
    std::vector<const Segment *> others;
    for (const Segment &s : all) {
        const bool taken =
            std::any_of(mine.begin(), mine.end(), [&](const Segment &m) { return m.lo == s.lo; });
        if (!taken) others.push_back(&s);
    }
    const bool pointsOnly =
        std::all_of(others.begin(), others.end(), [](const Segment *s) { return s->lo == s->hi; });
    std::string text = pointsOnly ? "not " : "in ";
    const std::vector<const Segment *> listed = [&] {
        if (pointsOnly) return others;
        std::vector<const Segment *> v;
        v.reserve(mine.size());
        for (const Segment &s : mine)
            v.push_back(&s);
        return v;
    }();
    for (size_t i = 0; i < listed.size(); ++i)
        text += (i > 0 ? ", " : "") + SegmentText(listed[i]->lo, listed[i]->hi);
    return text;
}

} // namespace

std::vector<InputClass> ValueClasses(const Tests &tests) {
    std::set<int64_t> cuts{INT32_MIN};
    auto cutAround = [&](int64_t lo, int64_t hi) {
        cuts.insert(lo);
        if (hi < INT32_MAX) cuts.insert(hi + 1);
    };
    for (const int32_t e : tests.equals)
        cutAround(e, e);
    for (const auto &[lo, hi] : tests.ranges)
        cutAround(lo, hi);
    std::vector<Segment> segments;
    for (auto it = cuts.begin(); it != cuts.end(); ++it) {
        const auto next = std::next(it);
        segments.push_back({*it, next == cuts.end() ? int64_t{INT32_MAX} : *next - 1});
    }
    // Segments with the same outcome of every test form one class.
    std::map<std::vector<bool>, std::vector<Segment>> groups;
    std::vector<std::vector<bool>> order;
    auto addValue = [&](int32_t v, const Segment &seg) {
        std::vector<bool> sig = Signature(tests, v);
        auto [it, fresh] = groups.try_emplace(sig);
        if (fresh) order.push_back(sig);
        it->second.push_back(seg);
    };
    for (const Segment &s : segments)
        addValue(NearZero(s), s);
    // A masked test is met by its compared value, and by any value whose
    // other bits are those of a listed value.
    std::map<uint32_t, std::set<int32_t>> byMask;
    for (const auto &[mask, c] : tests.masked)
        byMask[mask].insert(c);
    for (const auto &[mask, values] : byMask) {
        // And a value whose masked bits meet none of the cases.
        const uint32_t low = mask & (~mask + 1);
        for (uint32_t t = 0; t <= values.size() + 1; ++t) {
            const auto v = static_cast<int32_t>((t * low) & mask);
            if (values.contains(v)) continue;
            addValue(v, {v, v});
            break;
        }
    }
    for (const auto &[mask, c] : tests.masked) {
        addValue(c, {c, c});
        for (const int32_t e : tests.equals) {
            const auto v = static_cast<int32_t>((static_cast<uint32_t>(e) & ~mask) |
                                                (static_cast<uint32_t>(c) & mask));
            addValue(v, {v, v});
        }
    }
    std::vector<InputClass> classes;
    for (const std::vector<bool> &sig : order) {
        const std::vector<Segment> &mine = groups[sig];
        InputClass c;
        c.value = NearZero(mine[0]);
        for (const Segment &s : mine)
            if (std::llabs(NearZero(s)) < std::llabs(c.value)) c.value = NearZero(s);
        if (tests.masked.empty()) {
            c.description = DescribeSegments(mine, segments);
        } else {
            c.description = "= " + ValueText(c.value) + " (";
            for (auto it = byMask.begin(); it != byMask.end(); ++it)
                c.description +=
                    (it == byMask.begin() ? "" : ", ") +
                    Format("& 0x%X = %u", it->first, static_cast<uint32_t>(c.value) & it->first);
            c.description += ")";
        }
        classes.push_back(std::move(c));
    }
    // Generator points: each tried as it is, marked as a point.
    for (const int32_t p : tests.points) {
        InputClass c;
        c.value = p;
        c.description = "= " + ValueText(p) + " (point)";
        c.point = true;
        classes.push_back(std::move(c));
    }
    // Without tree tests the one "any value" class adds nothing to points.
    if (!tests.points.empty() && tests.equals.empty() && tests.ranges.empty() &&
        tests.masked.empty())
        classes.erase(classes.begin());
    return classes;
}

std::vector<InputClass> StringClasses(const Tests &tests) {
    std::vector<InputClass> classes;
    std::string other;
    while (tests.strings.contains(other))
        other += '?';
    for (const std::string &s : tests.strings) {
        InputClass c;
        c.text = s;
        c.description = "= " + QuoteText(s);
        classes.push_back(std::move(c));
    }
    InputClass c;
    c.text = other;
    if (tests.strings.empty()) {
        c.description = "any text";
    } else {
        c.description = "none of";
        size_t i = 0;
        for (const std::string &s : tests.strings)
            c.description += (i++ > 0 ? ", " : " ") + QuoteText(s);
    }
    classes.push_back(std::move(c));
    return classes;
}

} // namespace qdbq
