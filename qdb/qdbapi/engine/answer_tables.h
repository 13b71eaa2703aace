// answer_tables.h - walks decided when the image is built. For a key whose
// tree reads nothing but settings and context strings, the compiler
// classifies every input the tree tests, runs the checked walk once per
// combination of classes, and records its outcome; a query then classifies
// the caller's inputs and reads the outcome instead of walking.
//
// The outcome of a walk is a result code or the leaf it found, an answer
// of one 16-bit word:
//
//   answer  < kCellFill     index of the leaf in the image's node table
//   answer  < kCellResult   a whole answer of a list key, its effects
//                           recorded (pFills[answer - kCellFill])
//   answer >= kCellResult   the walk's result code, in the low byte (signed)
//
// A recorded answer holds what the query does once it knows its size: a
// buffer below cbNeeded (or none) gets QDB_MORE_DATA and the needed size;
// one that holds it gets the recorded bytes at their offsets, every other
// byte left as the caller had it, the needed size only where the query
// writes it (fStoresNeeded), and the recorded result.
//
// A key's distinct answers are listed once (answers[firstAnswer ..]); its
// cells are bytes that index that list.
//
// Inputs of one key (a set, shared by every key that tests the same inputs
// with the same values) are classified one by one. The raw class 0 is
// "absent" (below the count the context gives); raw classes 1 ..
// valueCount+1 follow from the input's values:
//
//   Interval  values ascending cut points: 1 + number of cuts <= v
//   Masked    values the compared masked values, then the mask: 1 + j
//             for the value j equal to (v & mask), valueCount + 1 for none
//   String    values pairs (offset, length) into the image's string pool:
//             1 + j for the text j, valueCount + 1 for any other
//
// Raw classes that the key does not tell apart share one class: the class
// is classMap[firstClass + raw], below classCount. An interval input over a
// small dense range of cuts also finds the raw class of a value directly: a
// value v with v - lo below directCount (lo one below the cut
// values[firstValue + directCut]) has the raw class classMap[firstDirect +
// v - lo]. The window always ends at the last cut, so values above it have
// the last raw class, and where it begins below the first cut (directCut
// 0), values below it the raw class 1. A window holds raw classes, not
// classes, so that every input over the same cuts shares one.
//
// The cell of a key is cells[firstCell + row], row the mixed-radix number
// of the classes, first input most significant; its answer is
// answers[firstAnswer + cell]. A key with splitAt s > 0 stores its cells in
// blocks: with the prefix row over the inputs before s (prefixCount rows)
// and the suffix row over the rest (suffixCount rows), the cell is
// cells[firstCell + prefixCount + cells[firstCell + prefix] * suffixCount +
// suffix], equal blocks stored once.
//
// A command sequence (TabledKey::sequence > 0) is tabled per entry: each
// entry's walk for the fragment key has a table of its own, a TabledKey of
// pEntries (firstEntry .. firstEntry+entryCount-1, the sequence's order)
// whose answers are leaves or results, never recorded answers. The query
// then sizes and copies the fragments' leaves as the walking query does.
//
// The print-mode record (TabledKey::compound kPrintModeTable) is tabled
// over its six selector settings: the answer is the first selector that
// matches, and the query copies that selector's records from the image.
//
// Only the built-in image has tables; they are proved equal to the checked
// walk in every combination by the tests.
#ifndef QDB_ENGINE_ANSWER_TABLES_H
#define QDB_ENGINE_ANSWER_TABLES_H

#include "engine/db_image.h"
#include "qdbapi.h"

#include <cstdint>

namespace qdb {

// ORDER: the numbers are part of the emitted tables.
enum class TableInputKind : uint8_t { Interval = 0, Masked = 1, String = 2 };

struct TableInput {
    TableInputKind kind;
    uint8_t classCount;   // classes after merging
    uint16_t index;       // setting or string index
    uint16_t firstValue;  // into AnswerTables::pValues
    uint16_t valueCount;  // raw classes: valueCount + 2
    uint16_t firstClass;  // into AnswerTables::pClassMap
    uint16_t firstDirect; // into AnswerTables::pClassMap
    uint16_t directCount;
    uint8_t directCut; // the window begins one below this cut
    uint8_t reserved;
};
static_assert(sizeof(TableInput) == 16);

struct TableSet {
    uint16_t firstInput;
    uint16_t inputCount;
};

struct TabledKey {
    uint16_t key; // low 16 bits, ascending over the table
    uint16_t set;
    uint32_t firstCell;
    uint16_t firstAnswer;
    uint16_t answerCount;
    uint16_t splitAt; // 0, or the input the cells are split before
    // 0: the answers are leaves, recorded answers or results;
    // kPrintModeTable: the answers are print-mode selectors (indices into
    // the image's selectors) or results, answered as the print-mode query
    // answers; otherwise 1 + its TableSequence, the fields above unused.
    uint16_t compound;
};
static_assert(sizeof(TabledKey) == 16);

inline constexpr uint16_t kPrintModeTable = 0xFFFF;

constexpr bool IsSequenceTable(const TabledKey &e) {
    return e.compound != 0 && e.compound != kPrintModeTable;
}

struct TableSequence {
    uint16_t key;
    uint16_t firstEntry; // into AnswerTables::pEntries
    uint16_t entryCount; // 1 .. kMaxTabledSequenceEntries
    uint16_t reserved;
};
static_assert(sizeof(TableSequence) == 8);

// The most entries of a tabled sequence (the query holds their answers in
// an array of its own).
inline constexpr uint32_t kMaxTabledSequenceEntries = 16;

// The tabled keys whose top four bits are one value, base .. base+count-1:
// slots[offset + key - base] is the key's entry + 1, or 0 for none.
struct TableKeySpan {
    uint16_t base;
    uint16_t count;
    uint16_t offset;
};
inline constexpr uint32_t kTableKeySpans = 16;
inline constexpr unsigned kTableKeySpanShift = 12;

inline constexpr uint16_t kCellResult = 0xFF00;
inline constexpr uint16_t kCellFill = 0xF000;

// Bytes written by a recorded answer: `count` runs of `length` bytes,
// `stride` apart from `offset`, taken one after another from the fill's
// bytes.
struct FillRun {
    uint16_t offset;
    uint16_t length;
    uint16_t stride;
    uint16_t count;
};

struct TableFill {
    uint32_t firstByte; // into AnswerTables::pFillBytes
    uint16_t cbNeeded;
    uint16_t firstRun; // into AnswerTables::pFillRuns
    uint16_t runCount;
    int8_t result;         // with a buffer of cbNeeded bytes or more
    uint8_t fStoresNeeded; // that result also stores the needed size
};
static_assert(sizeof(TableFill) == 12);

constexpr bool IsFillCell(uint16_t cell) {
    return cell >= kCellFill && cell < kCellResult;
}

constexpr uint16_t ResultCell(QDB_RESULT r) {
    return static_cast<uint16_t>(kCellResult | static_cast<uint8_t>(r));
}
constexpr bool IsResultCell(uint16_t cell) {
    return cell >= kCellResult;
}
constexpr QDB_RESULT CellResult(uint16_t cell) {
    return static_cast<int8_t>(static_cast<uint8_t>(cell & 0xFFu));
}

// Pointer-and-count pairs as readers look for them, as in DB_IMAGE.
struct AnswerTables { // NOLINT(clang-analyzer-optin.performance.Padding)
    const TableInput *pInputs;
    uint32_t cInputs;
    const int32_t *pValues;
    uint32_t cValues;
    const TableSet *pSets;
    uint32_t cSets;
    const TabledKey *pKeys;
    uint32_t cKeys;
    const uint8_t *pCells;
    uint32_t cCells;
    const uint16_t *pAnswers;
    uint32_t cAnswers;
    const uint8_t *pClassMap;
    uint32_t cClassMap;
    const TableKeySpan *pSpans; // kTableKeySpans, or null with no keys
    const uint8_t *pSlots;
    uint32_t cSlots;
    const TableFill *pFills;
    uint32_t cFills;
    const FillRun *pFillRuns;
    uint32_t cFillRuns;
    const uint8_t *pFillBytes;
    uint32_t cFillBytes;
    const TabledKey *pEntries;
    uint32_t cEntries;
    const TableSequence *pSequences;
    uint32_t cSequences;
};

// The bytes a fill's runs take from its bytes, or 0 when a run reaches past
// cbNeeded.
constexpr uint32_t FillRunBytes(const AnswerTables &t, const TableFill &f) {
    uint32_t bytes = 0;
    for (uint32_t r = 0; r < f.runCount; ++r) {
        const FillRun &run = t.pFillRuns[f.firstRun + r];
        if (run.count == 0 || run.length == 0 ||
            run.offset + uint64_t{run.stride} * (run.count - 1u) + run.length > f.cbNeeded)
            return 0;
        bytes += uint32_t{run.length} * run.count;
    }
    return bytes;
}

constexpr bool FillsInBounds(const AnswerTables &t) {
    if (t.cFills > kCellResult - kCellFill) return false;
    for (uint32_t i = 0; i < t.cFills; ++i) {
        const TableFill &f = t.pFills[i];
        if (uint32_t{f.firstRun} + f.runCount > t.cFillRuns) return false;
        const uint32_t bytes = FillRunBytes(t, f);
        if ((bytes == 0 && f.runCount > 0) || uint64_t{f.firstByte} + bytes > t.cFillBytes)
            return false;
    }
    return true;
}

// The raw classes an input counts.
constexpr uint32_t RawClassCount(const TableInput &input) {
    return uint32_t{input.valueCount} + 2;
}

constexpr uint32_t ValueSlots(const TableInput &input) {
    switch (input.kind) {
    case TableInputKind::Masked: return input.valueCount + 1u;
    case TableInputKind::String: return 2u * input.valueCount;
    default: return input.valueCount;
    }
}

// The mask of a masked input, stored after its values.
constexpr uint32_t InputMask(const AnswerTables &t, const TableInput &input) {
    return static_cast<uint32_t>(t.pValues[input.firstValue + input.valueCount]);
}

// The value the direct window of an interval input begins at.
constexpr int64_t DirectLo(const AnswerTables &t, const TableInput &input) {
    return int64_t{t.pValues[input.firstValue + input.directCut]} - 1;
}

// A key's set, cells and answers within their arrays, every cell below its
// answer count.
constexpr bool KeyCellsInBounds(const AnswerTables &t, const TabledKey &e) {
    if (e.set >= t.cSets) return false;
    const TableSet &set = t.pSets[e.set];
    if (e.splitAt >= set.inputCount && e.splitAt != 0) return false;
    uint64_t prefix = 1, suffix = 1;
    for (uint32_t i = 0; i < set.inputCount; ++i)
        (i < e.splitAt ? prefix : suffix) *= t.pInputs[set.firstInput + i].classCount;
    if (uint32_t{e.firstAnswer} + e.answerCount > t.cAnswers) return false;
    if (e.splitAt == 0) {
        if (e.firstCell + suffix > t.cCells) return false;
        for (uint64_t r = 0; r < suffix; ++r)
            if (t.pCells[e.firstCell + r] >= e.answerCount) return false;
        return true;
    }
    if (e.firstCell + prefix > t.cCells) return false;
    uint32_t blocks = 0;
    for (uint64_t p = 0; p < prefix; ++p)
        blocks = t.pCells[e.firstCell + p] + 1u > blocks ? t.pCells[e.firstCell + p] + 1u : blocks;
    if (e.firstCell + prefix + blocks * suffix > t.cCells) return false;
    for (uint64_t r = 0; r < blocks * suffix; ++r)
        if (t.pCells[e.firstCell + prefix + r] >= e.answerCount) return false;
    return true;
}

// Every index of the tables within its array, the keys ascending, every
// leaf cell a node of an image of `nodeCount` nodes: what the lookup takes
// for granted. The emitted tables assert it while compiling.
constexpr bool AnswerTablesInBounds(const AnswerTables &t, uint32_t nodeCount) {
    for (uint32_t i = 0; i < t.cInputs; ++i) {
        const TableInput &in = t.pInputs[i];
        if (in.kind > TableInputKind::String ||
            uint32_t{in.firstValue} + ValueSlots(in) > t.cValues ||
            uint32_t{in.firstClass} + RawClassCount(in) > t.cClassMap)
            return false;
        for (uint32_t r = 0; r < RawClassCount(in); ++r)
            if (t.pClassMap[in.firstClass + r] >= in.classCount) return false;
        if (in.directCount > 0 &&
            (in.kind != TableInputKind::Interval || in.directCut >= in.valueCount ||
             uint32_t{in.firstDirect} + in.directCount > t.cClassMap))
            return false;
        // The window ends at the last cut, as the lookup takes for granted.
        if (in.directCount > 0 &&
            DirectLo(t, in) + in.directCount - 1 != t.pValues[in.firstValue + in.valueCount - 1])
            return false;
        for (uint32_t d = 0; d < in.directCount; ++d)
            if (t.pClassMap[in.firstDirect + d] >= RawClassCount(in)) return false;
    }
    if (t.cKeys > 0xFF || (t.cKeys > 0 && (t.pSpans == nullptr || t.pSlots == nullptr)))
        return false;
    for (uint32_t s = 0; t.cKeys > 0 && s < kTableKeySpans; ++s) {
        const TableKeySpan &span = t.pSpans[s];
        if (uint32_t{span.offset} + span.count > t.cSlots ||
            (span.count > 0 && (span.base >> kTableKeySpanShift) != s) ||
            uint32_t{span.base} + span.count > (s + 1u) << kTableKeySpanShift)
            return false;
        for (uint32_t i = 0; i < span.count; ++i) {
            const uint8_t slot = t.pSlots[span.offset + i];
            if (slot > t.cKeys || (slot > 0 && t.pKeys[slot - 1].key != span.base + i))
                return false;
        }
    }
    for (uint32_t s = 0; s < t.cSets; ++s)
        if (uint32_t{t.pSets[s].firstInput} + t.pSets[s].inputCount > t.cInputs) return false;
    for (uint32_t k = 0; k < t.cKeys; ++k) {
        const TabledKey &e = t.pKeys[k];
        if (k > 0 && t.pKeys[k - 1].key >= e.key) return false;
        if (IsSequenceTable(e)
                ? e.compound > t.cSequences || t.pSequences[e.compound - 1].key != e.key
                : !KeyCellsInBounds(t, e))
            return false;
        for (uint32_t a = 0; e.compound == kPrintModeTable && a < e.answerCount; ++a)
            if (IsFillCell(t.pAnswers[e.firstAnswer + a])) return false;
    }
    for (uint32_t s = 0; s < t.cSequences; ++s) {
        const TableSequence &seq = t.pSequences[s];
        if (seq.entryCount == 0 || seq.entryCount > kMaxTabledSequenceEntries ||
            uint32_t{seq.firstEntry} + seq.entryCount > t.cEntries)
            return false;
    }
    for (uint32_t k = 0; k < t.cEntries; ++k) {
        const TabledKey &e = t.pEntries[k];
        if (e.compound != 0 || !KeyCellsInBounds(t, e)) return false;
        for (uint32_t a = 0; a < e.answerCount; ++a)
            if (IsFillCell(t.pAnswers[e.firstAnswer + a])) return false;
    }
    for (uint32_t a = 0; a < t.cAnswers; ++a) {
        const uint16_t answer = t.pAnswers[a];
        if (IsFillCell(answer) ? uint32_t{answer} - uint32_t{kCellFill} >= t.cFills
                               : !IsResultCell(answer) && answer >= nodeCount)
            return false;
    }
    return nodeCount <= kCellFill && FillsInBounds(t);
}

// The tables of the built-in image (defined with them, in the source the
// compiler writes).
const AnswerTables &BuiltinAnswerTables();

// 1 + the index of a key's entry in pKeys, or 0 when no table answers it.
[[nodiscard]] constexpr uint32_t TabledKeySlot(const AnswerTables &tables, uint32_t key) {
    if (tables.pSpans == nullptr) return 0;
    const auto key16 = static_cast<uint16_t>(key & 0xFFFFu);
    const TableKeySpan &span = tables.pSpans[key16 >> kTableKeySpanShift];
    const uint32_t at = uint32_t{key16} - span.base; // wraps below the span
    return at < span.count ? tables.pSlots[span.offset + at] : 0;
}

// The entry of a key, or null when no table answers it.
[[nodiscard]] const TabledKey *FindTabledKey(const AnswerTables &tables, uint32_t key);

// The class of one input under the context; `image` holds the string
// pool.
[[nodiscard]] uint32_t ClassifyInput(const AnswerTables &tables, const DB_IMAGE &image,
                                     const TableInput &input, const QDB_CONTEXT &ctx);

// The answer of a tabled key under the context.
[[nodiscard]] uint16_t TableAnswer(const AnswerTables &tables, const DB_IMAGE &image,
                                   const TabledKey &entry, const QDB_CONTEXT &ctx);

// The exchange of a key of the built-in image that its table path
// answers, or null when it answers none. The function takes an entry
// point's arguments in their order, so that an entry point hands them on
// as they came; `pcbNeeded` is never null. Defined with the tables
// (answer_table_path.h).
using TableAnswerFn = QDB_RESULT (*)(uint32_t key, const QDB_CONTEXT &ctx, uint32_t cbBuf,
                                     void *pBuf, uint32_t *pcbNeeded);
[[nodiscard]] TableAnswerFn BuiltinTableAnswer(uint32_t key);

// The exchange of a tabled key of the built-in image (`entry` one of
// BuiltinAnswerTables()), on `image`, the built-in image: its answer from
// the table, a leaf fetched under the two-call convention as the fast path
// fetches it. Defined with the tables (answer_table_path.h).
[[nodiscard]] QDB_RESULT BuiltinAnswerFromTable(const DB_IMAGE &image, const TabledKey &entry,
                                                const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                                                uint32_t *pcbNeeded);

// A table's answer under the two-call convention: the result code, the
// recorded answer's effects, or the leaf fetched as the fast path fetches it. One copy shared by
// every key's instance of the table path.
[[nodiscard]] QDB_RESULT FetchTableAnswer(const DB_IMAGE &image, uint16_t answer,
                                          const QDB_CONTEXT &ctx, uint32_t cbBuf, void *pBuf,
                                          uint32_t *pcbNeeded);

// The effects of a recorded answer (IsFillCell) under the two-call
// convention.
[[nodiscard]] QDB_RESULT ApplyFill(const AnswerTables &tables, uint16_t answer, uint32_t cbBuf,
                                   void *pBuf, uint32_t *pcbNeeded);

// Bytes of the side tables that the built-in image's table path derives
// from its tables while compiling (sorted string indexes, direct
// masked-value tables, the index of the keys it answers), for the size
// reports. Defined with the tables.
[[nodiscard]] uint32_t BuiltinTablePathBytes();

// The exchange of the tabled print-mode record from its table's answer (a
// selector index or a result), as the print-mode query makes it. Defined
// with that query (drv/print_mode_record.cpp).
[[nodiscard]] QDB_RESULT TableModeRecord(const DB_IMAGE &image, const QDB_CONTEXT &ctx,
                                         uint16_t answer, uint32_t cbBuf, void *pBuf,
                                         uint32_t *pcbNeeded);

// Bytes of the tables, for the size reports.
[[nodiscard]] uint32_t AnswerTableBytes(const AnswerTables &tables);

} // namespace qdb

#endif // QDB_ENGINE_ANSWER_TABLES_H
