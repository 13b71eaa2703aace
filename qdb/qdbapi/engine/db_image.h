// db_image.h - the constant database image: directory, node encoding, kinds.
//
// DB_NODE, two unsigned 32-bit words:
//
//   dwHead   31        24 23                                   0
//           +-----------+--------------------------------------+
//           |   kind    |                 arg                  |
//           +-----------+--------------------------------------+
//   dwData   31                    16 15                       0
//           +-------------------------+------------------------+
//           |           hi            |           lo           |
//           +-------------------------+------------------------+
//
// Some kinds read dwData as one 32-bit value (cases, masks). Field sizes
// come first; positions follow from them. Nothing outside this header
// shifts or masks a node word.
#ifndef QDB_ENGINE_DB_IMAGE_H
#define QDB_ENGINE_DB_IMAGE_H

#include "generators/generator_inputs.h"

#include <cstddef>
#include <cstdint>

struct DB_NODE {
    uint32_t dwHead;
    uint32_t dwData;
};
static_assert(sizeof(DB_NODE) == 8, "DB_NODE is two 32-bit words");

namespace qdb {

inline constexpr unsigned kKindBits = 8;
inline constexpr unsigned kArgBits = 24;
inline constexpr unsigned kLoBits = 16;
inline constexpr unsigned kHiBits = 16;
inline constexpr unsigned kArgShift = 0;
inline constexpr unsigned kKindShift = kArgShift + kArgBits;
inline constexpr unsigned kLoShift = 0;
inline constexpr unsigned kHiShift = kLoShift + kLoBits;
static_assert(kKindShift + kKindBits == 32 && kHiShift + kHiBits == 32);

inline constexpr uint32_t kMaxArg = (1u << kArgBits) - 1;
inline constexpr uint32_t kMaxKind = (1u << kKindBits) - 1;
inline constexpr uint32_t kMaxHalf = (1u << kLoBits) - 1;

constexpr uint32_t ExtractBits(uint32_t word, unsigned shift, unsigned bits) {
    return (word >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u));
}

// Node kinds. ORDER: the numbers are part of the image format.
// A text whose every UTF-16 unit lies below 0x100 is stored one byte per
// unit (LEAF_WIDE_TEXT); any other text as its UTF-16 units
// (LEAF_WIDE_TEXT16). Both answer the same UTF-16 text.
enum NodeKind : uint8_t {
    KIND_INVALID = 0,
    LEAF_BYTES = 1,                // arg byte-pool offset, hi key, lo byte count
    LEAF_INT32 = 2,                // arg int-pool index, hi key, lo count
    LEAF_INT8 = 3,                 // arg byte-pool offset, hi key, lo count
    LEAF_INT16 = 4,                // arg short-pool index, hi key, lo count
    LEAF_UINT8 = 5,                // arg byte-pool offset, hi key, lo count
    LEAF_UINT16 = 6,               // arg short-pool index, hi key, lo count
    LEAF_WIDE_TEXT = 7,            // arg byte-pool offset, hi key, lo chars incl. NUL
    NODE_SEQUENCE = 8,             // arg first child, lo child count
    NODE_IF_SETTING = 9,           // arg first child, hi setting, lo child count
    NODE_WHEN = 10,                // arg first child, hi compared value, lo child count
    NODE_SWITCH_SETTING = 11,      // arg first case, hi setting, lo case count
    NODE_SWITCH_STRING = 12,       // arg first case, hi string index, lo case count
    NODE_SWITCH_PRINTER_DATA = 13, // arg first case, hi item number, lo case count
    NODE_SWITCH_COUNTRY = 14,      // arg first case, hi country selector, lo case count
    NODE_CASE_EQUAL = 15,          // arg target, dwData compared value
    NODE_CASE_STRING = 16,         // arg target, dwData string-descriptor node index
    NODE_CASE_DEFAULT = 17,        // arg target, dwData 0
    LEAF_GENERATED = 18,           // arg 0, hi key, lo generator subtype
    NODE_SWITCH_MASKED = 19,       // arg its NODE_MASK, hi setting, lo case count
    NODE_MASK = 20,                // arg first case, dwData mask
    NODE_CASE_RANGE = 21,          // arg target, dwData int-pool index of [low, high]
    LEAF_WIDE_TEXT16 = 22,         // arg short-pool index, hi key, lo UTF-16 units incl. NUL
    KIND_COUNT = 23
};

// Generator subtypes, as stored in a LEAF_GENERATED node's lo. ORDER: the
// numbers are part of the image format.
enum GeneratorSubtype : uint16_t {
    GEN_NONE = 0,                 // no generator: the leaf answers nothing
    GEN_PAGE_FORMAT = 1,          // ESC ( p of the user-defined paper
    GEN_PRINTABLE_AREA_USER = 2,  // printable-area record of the user-defined paper
    GEN_PRINTABLE_AREA_PAPER = 3, // printable-area record of the paper of key 0x1032
    GEN_PAGE_LENGTH = 4,          // printable length in 1/60 inch
    GEN_CLOCK_TEXT = 5,           // SetTime control text
    GEN_OPTION_COMMAND = 6,       // ESC ( $ from the option settings
    GEN_QUIET_MODE = 7,           // SetSilent control text from printer data
    GEN_COUNT = 8
};

// What a generator's value is: bytes (printer commands, control texts) or
// 32-bit numbers, a printable-area record or a page length.
enum class GeneratedValue : uint8_t { None, Bytes, PrintableArea, PageLength };

inline constexpr uint16_t kNoGeneratorSetting = 0xFFFF;
inline constexpr int32_t kNoPrinterDataItem = -1;

// The settings a generator reads, unused places kNoGeneratorSetting.
struct GeneratorSettings {
    uint16_t aIndex[3];
};
inline constexpr GeneratorSettings kReadsNoSetting = {
    {kNoGeneratorSetting, kNoGeneratorSetting, kNoGeneratorSetting}};
inline constexpr GeneratorSettings kReadsUserPaper = {
    {kUserWidthSetting, kUserLengthSetting, kLayoutSetting}};
inline constexpr GeneratorSettings kReadsAreaPaper = {
    {kAreaWidthSetting, kAreaLengthSetting, kLayoutSetting}};
inline constexpr GeneratorSettings kReadsOption = {
    {kOptionFlagsSetting, kOptionValueSetting, kNoGeneratorSetting}};

// Per-subtype properties: what the generator makes and what it reads, for
// the compiler's schema checks and dump and the query tool's regions and
// decoding. The generators themselves (generators/) read the same settings.
struct GeneratorInfo {
    const char *pszName; // as the sources and dumps write it
    GeneratedValue value;
    GeneratorSettings settings;
    uint8_t cStrings;        // context strings read (none reads any)
    bool fClock;             // reads the local time
    int32_t printerDataItem; // Root item of a stored value read, or kNoPrinterDataItem
};

// ORDER: indexed by GeneratorSubtype.
inline constexpr GeneratorInfo kGeneratorInfo[GEN_COUNT] = {
    {nullptr, GeneratedValue::None, kReadsNoSetting, 0, false, kNoPrinterDataItem},
    {"page_format", GeneratedValue::Bytes, kReadsUserPaper, 0, false, kNoPrinterDataItem},
    {"printable_area_user", GeneratedValue::PrintableArea, kReadsUserPaper, 0, false,
     kNoPrinterDataItem},
    {"printable_area_paper", GeneratedValue::PrintableArea, kReadsAreaPaper, 0, false,
     kNoPrinterDataItem},
    {"page_length", GeneratedValue::PageLength, kReadsUserPaper, 0, false, kNoPrinterDataItem},
    {"clock_text", GeneratedValue::Bytes, kReadsNoSetting, 0, true, kNoPrinterDataItem},
    {"option_command", GeneratedValue::Bytes, kReadsOption, 0, false, kNoPrinterDataItem},
    {"quiet_mode", GeneratedValue::Bytes, kReadsNoSetting, 0, true, kQuietPeriodItem},
};

constexpr bool IsGeneratorSubtype(uint32_t subtype) {
    return subtype >= GEN_PAGE_FORMAT && subtype < GEN_COUNT;
}
// The subtype's properties, or null for a number that names no generator.
constexpr const GeneratorInfo *FindGeneratorInfo(uint32_t subtype) {
    return IsGeneratorSubtype(subtype) ? &kGeneratorInfo[subtype] : nullptr;
}
// The subtype's name, or null for a number that names no generator.
constexpr const char *FindGeneratorName(uint32_t subtype) {
    return IsGeneratorSubtype(subtype) ? kGeneratorInfo[subtype].pszName : nullptr;
}
// Does the generator make numbers (32-bit integers) rather than bytes?
constexpr bool GeneratesNumbers(uint32_t subtype) {
    const GeneratorInfo *pInfo = FindGeneratorInfo(subtype);
    return pInfo != nullptr && (pInfo->value == GeneratedValue::PrintableArea ||
                                pInfo->value == GeneratedValue::PageLength);
}

constexpr uint8_t NodeKindOf(const DB_NODE &n) {
    return static_cast<uint8_t>(ExtractBits(n.dwHead, kKindShift, kKindBits));
}
constexpr uint32_t NodeArg(const DB_NODE &n) {
    return ExtractBits(n.dwHead, kArgShift, kArgBits);
}
constexpr uint32_t NodeHi(const DB_NODE &n) {
    return ExtractBits(n.dwData, kHiShift, kHiBits);
}
constexpr uint32_t NodeLo(const DB_NODE &n) {
    return ExtractBits(n.dwData, kLoShift, kLoBits);
}
constexpr uint32_t NodeData(const DB_NODE &n) {
    return n.dwData;
}

constexpr DB_NODE MakeNode(uint8_t kind, uint32_t arg, uint32_t hi, uint32_t lo) {
    return DB_NODE{(static_cast<uint32_t>(kind) << kKindShift) | ((arg & kMaxArg) << kArgShift),
                   ((hi & kMaxHalf) << kHiShift) | ((lo & kMaxHalf) << kLoShift)};
}
constexpr DB_NODE MakeNodeData(uint8_t kind, uint32_t arg, uint32_t data) {
    return DB_NODE{(static_cast<uint32_t>(kind) << kKindShift) | ((arg & kMaxArg) << kArgShift),
                   data};
}

// Which pool a leaf kind reads.
enum class Pool : uint8_t { None, Bytes, Shorts, Ints };

// What a node of a kind leads on to when a walk reaches it as a node
// (NodeSuccessors in engine/node_successors.h reads it):
//   None         nothing: a leaf, or a kind a walk cannot evaluate as a node
//   Children     nodes arg .. arg+lo-1 themselves
//   Cases        case nodes arg .. arg+lo-1, each leading on to its target
//   MaskedCases  as Cases, from the first case named by the NODE_MASK at arg
// The equal and default cases reached as nodes (never compiled, possible
// in a foreign image) are walked as a run of children: arg first, lo count.
// The string and range cases and NODE_MASK stand only in their positions.
enum class Successors : uint8_t { None, Children, Cases, MaskedCases };

// Per-kind properties, shared by the fetch and the compiler's validator.
struct KindInfo {
    const char *pszName;   // the kind's name as written in code and dumps
    bool fLeaf;            // answers a key (carries a key filter in hi)
    Pool pool;             // pool of a stored leaf value
    uint8_t cbElement;     // bytes per element in the pool
    uint8_t cbAnswer;      // bytes per element in the answer
    bool fSigned;          // sign-extend the stored element
    bool fCase;            // may stand only in a case position
    Successors successors; // what it leads on to as a node
};

// ORDER: indexed by NodeKind.
inline constexpr KindInfo kKindInfo[KIND_COUNT] = {
    {"KIND_INVALID", false, Pool::None, 0, 0, false, false, Successors::None},
    {"LEAF_BYTES", true, Pool::Bytes, 1, 1, false, false, Successors::None},
    {"LEAF_INT32", true, Pool::Ints, 4, 4, true, false, Successors::None},
    {"LEAF_INT8", true, Pool::Bytes, 1, 4, true, false, Successors::None},
    {"LEAF_INT16", true, Pool::Shorts, 2, 4, true, false, Successors::None},
    {"LEAF_UINT8", true, Pool::Bytes, 1, 4, false, false, Successors::None},
    {"LEAF_UINT16", true, Pool::Shorts, 2, 4, false, false, Successors::None},
    {"LEAF_WIDE_TEXT", true, Pool::Bytes, 1, 2, false, false, Successors::None},
    {"NODE_SEQUENCE", false, Pool::None, 0, 0, false, false, Successors::Children},
    {"NODE_IF_SETTING", false, Pool::None, 0, 0, false, false, Successors::Children},
    {"NODE_WHEN", false, Pool::None, 0, 0, false, false, Successors::Children},
    {"NODE_SWITCH_SETTING", false, Pool::None, 0, 0, false, false, Successors::Cases},
    {"NODE_SWITCH_STRING", false, Pool::None, 0, 0, false, false, Successors::Cases},
    {"NODE_SWITCH_PRINTER_DATA", false, Pool::None, 0, 0, false, false, Successors::Cases},
    {"NODE_SWITCH_COUNTRY", false, Pool::None, 0, 0, false, false, Successors::Cases},
    {"NODE_CASE_EQUAL", false, Pool::None, 0, 0, false, true, Successors::Children},
    {"NODE_CASE_STRING", false, Pool::None, 0, 0, false, true, Successors::None},
    {"NODE_CASE_DEFAULT", false, Pool::None, 0, 0, false, true, Successors::Children},
    {"LEAF_GENERATED", true, Pool::None, 0, 0, false, false, Successors::None},
    {"NODE_SWITCH_MASKED", false, Pool::None, 0, 0, false, false, Successors::MaskedCases},
    {"NODE_MASK", false, Pool::None, 0, 0, false, false, Successors::None},
    {"NODE_CASE_RANGE", false, Pool::None, 0, 0, false, true, Successors::None},
    {"LEAF_WIDE_TEXT16", true, Pool::Shorts, 2, 2, false, false, Successors::None},
};

constexpr const KindInfo *FindKindInfo(uint8_t kind) {
    return kind < KIND_COUNT ? &kKindInfo[kind] : nullptr;
}

// The country selector that a NODE_SWITCH_COUNTRY carries in hi.
inline constexpr uint32_t kCountrySelector = 0x500F;

} // namespace qdb

// One selector of the print-mode record query (20 bytes).
struct DB_MODE_SELECTOR {
    int16_t nSetting4;
    int16_t nSetting9;
    int16_t nSetting5;
    int16_t nSetting8;
    int16_t nSetting6;
    int16_t nSetting81;
    uint16_t wRecordA;
    uint16_t wRecordB;
    uint16_t wRecordC;
    uint16_t wRecordD;
};
static_assert(sizeof(DB_MODE_SELECTOR) == 20);

struct DB_MODE_RECORD_A {
    uint8_t ab[48];
};
struct DB_MODE_RECORD_B {
    uint8_t ab[40];
};
struct DB_MODE_RECORD_C {
    uint8_t ab[36];
};
struct DB_MODE_RECORD_D {
    uint8_t ab[48];
};
static_assert(sizeof(DB_MODE_RECORD_A) == 48 && sizeof(DB_MODE_RECORD_B) == 40 &&
              sizeof(DB_MODE_RECORD_C) == 36 && sizeof(DB_MODE_RECORD_D) == 48);

// The directory, stated once. Every table is a pointer (may be null) with
// the count of its elements, which tables of one group share (the string
// pool's count is its size in bytes); each group is followed by its count:
//
//   TABLE(element type, pointer member, count member, name, label, pool)
//   COUNT(count member, label)
//
// `name` is what the tools and tests call the table's own copy, `label`
// how sizes and statistics show it; a pool is present (not null) in every
// image made by the compiler, even when empty, as the fetch refuses a leaf
// of an absent pool. DB_IMAGE is declared from this list,
// and every binding, copy, comparison, image file, emitted C++ and table of
// sizes in the tools, tests and benchmarks is a loop over it: adding a
// table is one line here. The order is that of the image file and of the
// members, which stand in pointer-and-count groups as readers look for
// them, not in the order that would pack tightest.
#define QDB_IMAGE_DIRECTORY(TABLE, COUNT)                                                          \
    TABLE(DB_NODE, pNodes, cNodes, nodes, "nodes", false)                                          \
    COUNT(cNodes, "nodes")                                                                         \
    TABLE(int16_t, pKeys, cKeys, keys, "keys", false)                                              \
    TABLE(uint32_t, pKeyNodes, cKeys, keyNodes, "key nodes", false) /* parallel to pKeys */        \
    COUNT(cKeys, "keys")                                                                           \
    TABLE(int32_t, pInts, cInts, ints, "ints", true)                                               \
    COUNT(cInts, "int pool")                                                                       \
    TABLE(uint16_t, pShorts, cShorts, shorts, "shorts", true) /* signed or not by leaf kind */     \
    COUNT(cShorts, "short pool")                                                                   \
    TABLE(uint8_t, pBytes, cBytes, bytes, "bytes", true) /* signed or not by leaf kind; text */    \
    COUNT(cBytes, "byte pool")                                                                     \
    TABLE(char, pStrings, cbStrings, strings, "strings", true) /* string-case texts, no NULs */    \
    COUNT(cbStrings, "string pool (bytes)")                                                        \
    TABLE(uint16_t, pSeqKeys, cSeqs, seqKeys, "sequence keys", false) /* Drv command sequences */  \
    TABLE(uint16_t, pSeqCounts, cSeqs, seqCounts, "sequence counts", false)                        \
    TABLE(int32_t, pSeqStarts, cSeqs, seqStarts, "sequence starts", false)                         \
    COUNT(cSeqs, "sequence table")                                                                 \
    TABLE(uint32_t, pSeqNodes, cSeqNodes, seqNodes, "sequence nodes", false)                       \
    COUNT(cSeqNodes, "sequence node list")                                                         \
    TABLE(uint16_t, pMapSettingIds, cMapGroups, mapSettingIds, "map setting ids", false)           \
    TABLE(uint16_t, pMapCounts, cMapGroups, mapCounts, "map counts", false)                        \
    TABLE(uint32_t, pMapStarts, cMapGroups, mapStarts, "map starts", false)                        \
    COUNT(cMapGroups, "item-name map groups")                                                      \
    TABLE(uint16_t, pMapItemIds, cMapItems, mapItemIds, "map item ids", false)                     \
    TABLE(uint32_t, pMapNameIds, cMapItems, mapNameIds, "map name ids", false)                     \
    COUNT(cMapItems, "item-name map items")                                                        \
    TABLE(DB_MODE_SELECTOR, pModeSelectors, cModeSelectors, selectors, "mode selectors", false)    \
    COUNT(cModeSelectors, "print-mode selectors")                                                  \
    TABLE(DB_MODE_RECORD_A, pModeRecordsA, cModeRecordsA, recordsA, "mode records A", false)       \
    COUNT(cModeRecordsA, "print-mode records A")                                                   \
    TABLE(DB_MODE_RECORD_B, pModeRecordsB, cModeRecordsB, recordsB, "mode records B", false)       \
    COUNT(cModeRecordsB, "print-mode records B")                                                   \
    TABLE(DB_MODE_RECORD_C, pModeRecordsC, cModeRecordsC, recordsC, "mode records C", false)       \
    COUNT(cModeRecordsC, "print-mode records C")                                                   \
    TABLE(DB_MODE_RECORD_D, pModeRecordsD, cModeRecordsD, recordsD, "mode records D", false)       \
    COUNT(cModeRecordsD, "print-mode records D")

#define QDB_DECLARE_TABLE(Type, pointer, count, name, label, pool) const Type *pointer;
#define QDB_DECLARE_COUNT(count, label) uint32_t count;
#define QDB_SKIP_TABLE(Type, pointer, count, name, label, pool)
#define QDB_SKIP_COUNT(count, label)

struct DB_IMAGE { // NOLINT(clang-analyzer-optin.performance.Padding)
    QDB_IMAGE_DIRECTORY(QDB_DECLARE_TABLE, QDB_DECLARE_COUNT)

    // True only where the key table was checked, when the image was built,
    // to be strictly ascending as unsigned 16-bit keys (see
    // KeysStrictlyAscending): then a search by halving finds the same entry
    // as the first-equal scan, and the lookup uses it. Any other image is
    // scanned from its first entry.
    bool fKeysAscending = false;
};

namespace qdb {

// One table of the directory, for loops over it (ForEachImageTable).
template <typename T> struct ImageTable {
    using Element = T;
    const T *DB_IMAGE::*pointer;
    uint32_t DB_IMAGE::*count;
    const char *pszMember; // the pointer member's name
    const char *pszName;
    const char *pszLabel;
    bool fPool;
};

// Calls f(ImageTable<T>{...}) for every table, in directory order.
template <typename F> constexpr void ForEachImageTable(F &&f) {
#define QDB_VISIT_TABLE(Type, pointer, count, name, label, pool)                                   \
    f(ImageTable<Type>{&DB_IMAGE::pointer, &DB_IMAGE::count, #pointer, #name, label, pool});
    QDB_IMAGE_DIRECTORY(QDB_VISIT_TABLE, QDB_SKIP_COUNT)
#undef QDB_VISIT_TABLE
}

// Calls f(owner.name, ImageTable<T>{...}) for every table: for the tools'
// and tests' own copies of an image, whose members are named as the
// directory names the tables.
template <typename Owner, typename F> constexpr void ForEachOwnedTable(Owner &owner, F &&f) {
#define QDB_VISIT_OWNED(Type, pointer, count, name, label, pool)                                   \
    f(owner.name,                                                                                  \
      ImageTable<Type>{&DB_IMAGE::pointer, &DB_IMAGE::count, #pointer, #name, label, pool});
    QDB_IMAGE_DIRECTORY(QDB_VISIT_OWNED, QDB_SKIP_COUNT)
#undef QDB_VISIT_OWNED
}

// Calls onTable(ImageTable<T>{...}) and onCount(count member, name) for
// every member of DB_IMAGE in declaration order.
template <typename F, typename G> constexpr void ForEachImageMember(F &&onTable, G &&onCount) {
#define QDB_VISIT_TABLE(Type, pointer, count, name, label, pool)                                   \
    onTable(ImageTable<Type>{&DB_IMAGE::pointer, &DB_IMAGE::count, #pointer, #name, label, pool});
#define QDB_VISIT_COUNT(count, label) onCount(&DB_IMAGE::count, #count);
    QDB_IMAGE_DIRECTORY(QDB_VISIT_TABLE, QDB_VISIT_COUNT)
#undef QDB_VISIT_TABLE
#undef QDB_VISIT_COUNT
}

// One count of the directory, shared by the tables of its group.
struct ImageCount {
    uint32_t DB_IMAGE::*count;
    const char *pszLabel;
};

#define QDB_LIST_COUNT(count, label) ImageCount{&DB_IMAGE::count, label},
inline constexpr ImageCount kImageCounts[] = {QDB_IMAGE_DIRECTORY(QDB_SKIP_TABLE, QDB_LIST_COUNT)};
#undef QDB_LIST_COUNT
inline constexpr size_t kImageCountCount = sizeof kImageCounts / sizeof kImageCounts[0];

} // namespace qdb

namespace qdb {

// Is the key table sorted and free of repeats, compared as unsigned 16-bit
// keys? An image's source evaluates this at compile time to set
// fKeysAscending.
constexpr bool KeysStrictlyAscending(const int16_t *pKeys, uint32_t cKeys) {
    if (pKeys == nullptr) return false;
    for (uint32_t i = 1; i < cKeys; ++i) {
        if (static_cast<uint16_t>(pKeys[i - 1]) >= static_cast<uint16_t>(pKeys[i])) return false;
    }
    return true;
}
// The image compiled from the sources in qdb/qdbapi/data/.
const DB_IMAGE &BuiltinImage();
} // namespace qdb

#endif // QDB_ENGINE_DB_IMAGE_H
