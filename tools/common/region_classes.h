// region_classes.h - the exact classes of one input's values under the tests
// the trees make on it, shared by the compiler (answer tables) and the query
// tool (region enumeration, diff, coverage).
//
// A caller collects every test made on one input along the paths it cares
// about (one path, or all the trees of a key) into ValueTests or
// StringTests. ComputeValueClasses / ComputeStringClasses return the
// classes: the distinct outcome vectors of all those tests over every
// value the input can take, each with a witness value that lies in it.
// Two values in one class pass and fail exactly the same tests, so any walk
// made of those tests takes the same path for both; a walk that takes
// another path needs a value of another class.
//
// Value tests on a signed 32-bit value v (a setting, a printer-data item):
//   equals        v == e
//   ranges        lo <= v <= hi
//   masked        (v & mask) == c, the masked value read as int32
//   maskedRanges  lo <= (v & mask) <= hi, the masked value read as int32
// Outcome vector order (ValueClass::outcomes and TestOutcomes): equals,
// ranges, masked, maskedRanges, each in the std::set's order.
//
// How: a search over cubes of values (some bits fixed, the rest free). A
// cube on which every test has one outcome is a leaf; otherwise it is split
// on the highest free bit of the first test that is not yet decided (for a
// masked test, a bit of its mask), so masked bits are told apart only where
// a test looks at them, and ranges are cut only along their two ends.
// Leaves with the same outcome vector form one class. The result is exact:
// every value lies in exactly one leaf.
//
// Cost and cap: every equal or range test adds at most a path of 32 splits
// per class it crosses; k masks that overlap in no bit can give 2^k classes
// (all combinations of their outcomes). Beyond kMaxValueClasses classes or
// kMaxClassSearchCubes cubes the result is `inconclusive`: the classes
// found so far are real (each witness lies in its class and the classes
// are distinct), but some outcome vectors may be missing, so a caller must
// not report the comparison it builds on them as exact. Nothing is
// sampled silently.
//
// Strings: a context string is tested for equality with texts. The classes
// are one per text and one for "none of them" (whose witness is a text that
// equals none); an absent input is one more class when StringTests::absent.
#ifndef QDB_TOOLS_REGION_CLASSES_H
#define QDB_TOOLS_REGION_CLASSES_H

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qdb_tools {

struct MaskedRange {
    uint32_t mask;
    int32_t lo;
    int32_t hi;
    auto operator<=>(const MaskedRange &) const = default;
};

struct ValueTests {
    std::set<int32_t> equals;
    std::set<std::pair<int32_t, int32_t>> ranges;  // lo, hi (inclusive)
    std::set<std::pair<uint32_t, int32_t>> masked; // mask, compared value
    std::set<MaskedRange> maskedRanges;
    bool absent = false; // the input may be missing: one more class, `absent`
};

struct ValueClass {
    int32_t witness = 0;        // the member nearest zero (the lower on a tie)
    int32_t lowest = 0;         // the smallest member: classes are in its order
    bool absent = false;        // the class of a missing input (no witness value)
    std::vector<bool> outcomes; // every test's outcome in the class (empty when absent)
    // "= 1", "in 300..600", "not 0, 1", "any value"; with masked tests
    // "= 2868 (& 0xFF = 0x34, & 0xFF00 = 0xB00)": the witness and its
    // masked values. "absent" for the missing input.
    std::string description;
};

struct ValueClassSet {
    std::vector<ValueClass> classes;
    bool inconclusive = false; // a cap was reached: classes may be missing
};

// More classes than this for one input: inconclusive.
inline constexpr size_t kMaxValueClasses = 4096;
// More cubes than this searched for one input: inconclusive.
inline constexpr uint64_t kMaxClassSearchCubes = uint64_t{1} << 22;

// The classes of a value input. `bits` narrows the value to a signed
// `bits`-bit number (2..32; the tests' constants and masks must fit it):
// the tools use 32; a brute-force check of the search uses a small width.
[[nodiscard]] ValueClassSet ComputeValueClasses(const ValueTests &tests, unsigned bits = 32);

// Every test's outcome at v, in the outcome vector order.
std::vector<bool> TestOutcomes(const ValueTests &tests, int32_t v);

struct StringTests {
    std::set<std::string> equals;
    bool absent = false; // the input may be missing: one more class
};

struct StringClass {
    std::string witness;
    bool absent = false;
    std::optional<std::string> equalTo; // the text the witness equals; none for "none of"
};

// One class per text (in set order), then "none of them", then absent.
std::vector<StringClass> ComputeStringClasses(const StringTests &tests);

} // namespace qdb_tools

#endif // QDB_TOOLS_REGION_CLASSES_H
