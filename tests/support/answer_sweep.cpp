// answer_sweep.cpp - the differential answer check (see answer_sweep.h).
//
// The context list is generated from fixed value pools by a fixed-seed
// generator: changing the list, the pools, the calls or the digest changes
// every digest and needs a new reference listing from the earlier build.
#include "answer_sweep.h"

#include "query_helpers.h"
#include "scripted_platform.h"

#include "qdbapi.h"

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace qdb::test::sweep {
namespace {

// The name is the first word of a listing line and EntryIndex looks it up again, so renaming an
// entry makes older reference lines unreadable.
struct EntryPoint {
    const char *name;
    AccessFn fn;
};

// The position here is the `entry` index of a Line and the row of the digest table in FullLines,
// so the order also sets the order of the listing.
const std::array<EntryPoint, 6> kEntryPoints = {{
    {"root", QDB_AccessRootDataBase},
    {"drv", QDB_AccessDrvDataBase},
    {"lm", QDB_AccessLMDataBase},
    {"mnt", QDB_AccessMntDataBase},
    {"pa", QDB_AccessPADataBase},
    {"sm", QDB_AccessSMDataBase},
}};

// Keys 0x0000 to 0x6FFF, then a few key words beyond them: out of every
// family, all ones, and keys with bits above the low 16 set.
constexpr uint32_t kPlainKeys = 0x7000;
// Each of these must lie at or above kPlainKeys and occur once, or KeyIndex would not give back
// the index that KeyAt started from.
constexpr std::array<uint32_t, 8> kWideKeys = {0x7000,  0xFFFF,     0x10001,    0x11003,
                                               0x16001, 0xFFFF1008, 0x80000002, 0xFFFFFFFF};
// 28672 plain keys and 8 wide ones make 28680. KeyIndex also returns this value for a key that is
// not in the list.
constexpr size_t kKeyCount = kPlainKeys + kWideKeys.size();

// Index 0x6FFF gives key 0x6FFF, index 0x7000 gives the first wide key and index 28679 the last,
// 0xFFFFFFFF. The index must be below kKeyCount, since nothing checks it here.
uint32_t KeyAt(size_t index) {
    return index < kPlainKeys ? static_cast<uint32_t>(index) : kWideKeys[index - kPlainKeys];
}

// How a context names its printer.
enum class PrinterUse : uint8_t {
    None,        // no handle, no name
    HandleSet,   // a handle to the printer holding a value for every name
    NameSet,     // the same printer by name (opened by the library)
    NameZero,    // by name, a printer whose every value is 0
    NameBare,    // by name, a printer without values
    NameMissing, // by name, a printer that does not exist
    // The good handle together with the name of the missing printer, so the answers depend on
    // which of the two the library uses.
    HandleAndName,
};

// One entry of the list, owning its values and strings. The counts are kept apart from the vectors
// so that a context can announce arrays it does not pass. When an array is passed, its count must
// not exceed the vector's size, or the library would be told to read past the end.
struct SweepContext {
    bool nullContext = false;
    std::vector<int32_t> values;
    DWORD cValues = 0;
    bool nullValues = false;
    std::vector<std::string> strings;
    // Parallel to `strings`: MakeLive reads one flag for each string, so both must have the same
    // length. WithStrings keeps them in step.
    std::vector<bool> nullStrings;
    DWORD cStrings = 0;
    bool nullStringArray = false;
    DWORD reserved = 0;
    PrinterUse printer = PrinterUse::None;
    const char *country = "1"; // nullptr: the locale call fails
    int hour = 10;
    int minute = 30;
};

// Fixed-seed generator (splitmix64).
struct Generator {
    // Each draw advances this state, so adding, dropping or moving a single draw changes every
    // context generated after it.
    uint64_t state;
};
// The additions and multiplications wrap modulo 2^64 by design, which unsigned arithmetic
// guarantees, so the sequence is the same on every platform.
uint64_t Next(Generator &g) {
    uint64_t z = (g.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Takes exactly one draw whatever the pool. The pool size is the divisor, so lengthening a pool
// changes most picks even when the old values stay in place.
template <typename T, size_t N> T Pick(Generator &g, const std::array<T, N> &pool) {
    return pool[Next(g) % N];
}

// Mostly small codes, then values around the 8, 15 and 16 bit edges, some negatives and the
// largest int32_t. The size is written out: with fewer values than 84 the rest would silently
// become zeros.
constexpr std::array<int32_t, 84> kValues = {
    -1,     0,   1,     2,      3,       4,        5,         6,      7,      8,      9,
    10,     11,  12,    13,     14,      15,       16,        17,     18,     19,     20,
    21,     22,  23,    24,     25,      26,       27,        28,     29,     30,     31,
    32,     33,  34,    35,     36,      40,       48,        50,     52,     56,     60,
    63,     64,  65,    66,     94,      100,      127,       128,    154,    200,    201,
    223,    255, 256,   257,    262,     263,      271,       272,    273,    274,    275,
    276,    277, 279,   280,    281,     300,      1000,      0x1900, 0x1910, 0x5B00, 0x7FFF,
    0x8000, -2,  -1000, 0xFFFF, 0x10000, 0x800000, 0x7FFFFFFF};
constexpr std::array<int32_t, 8> kSmallValues = {-1, 0, 1, 2, 3, 5, 0x800000, 0xFFFF};
// Neighbours such as 680, 681, 682 or 2775115, 2775116 put answers on both sides of a possible
// limit. INT_MAX can still be negated in AddGeometry, which INT_MIN could not.
constexpr std::array<int32_t, 17> kLengths = {0,     1,      680,     681,     682,    801,
                                              5000,  10000,  15000,   21000,   21001,  29700,
                                              32900, 100000, 2775115, 2775116, INT_MAX};
// The settings the content reads, the geometry settings of the generators.
constexpr std::array<size_t, 22> kSettings = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                              11, 12, 13, 14, 19, 20, 28, 52, 79, 81, 82};
constexpr std::array<size_t, 9> kMainDrvSettings = {4, 5, 6, 7, 8, 9, 28, 52, 81};
// Next to "UK" stand its lower-case form, its prefix "U" and the longer "UKX", so a match that
// ignores case or length shows up. One entry holds UTF-8 bytes outside ASCII.
constexpr std::array<const char *, 26> kStrings = {
    "",    "UK", "CL", "NO", "DS", "OF", "CC", "DP",  "EJ",  "LD",  "PR",  "ID",
    "OB",  "SL", "WU", "TP", "XX", "uk", "U",  "UKX", "SSR", "SFA", "PID", "\xC3\xA9t\xC3\xA9",
    "RST", "TRB"};
// Several counts end right at a setting in use: with 52 values setting 52 is just out of reach,
// with 82 setting 81 is the last one present, and 83 adds setting 82.
constexpr std::array<DWORD, 8> kValueCounts = {0, 1, 6, 16, 52, 82, 83, 96};
constexpr std::array<const char *, 8> kCountries = {"1",  "44", "81",  "49",
                                                    "33", "",   "999", nullptr};

// Must stay above the largest index in kSettings, 82, because the sweeps write `values[s]` without
// a bounds check.
constexpr size_t kDrvCount = 96;

SweepContext DriverBase(int32_t paperCode) {
    SweepContext c;
    c.values.assign(kDrvCount, 0);
    c.values[4] = 1;
    c.values[9] = 0;
    c.values[5] = 1;
    c.values[81] = 0;
    c.values[8] = 2;
    c.values[6] = 1;
    c.values[28] = paperCode;
    c.cValues = kDrvCount;
    return c;
}

// Sets the strings, their null flags and the count together. All flags are reset to false, so a
// caller that wants null strings must set them afterwards, as AddRandomContexts does.
SweepContext WithStrings(SweepContext c, std::vector<std::string> strings) {
    c.strings = std::move(strings);
    c.nullStrings.assign(c.strings.size(), false);
    c.cStrings = static_cast<DWORD>(c.strings.size());
    return c;
}

// These stay at the front of the list: a context's position is the number ShowKey prints, and the
// digests are mixed in list order. The first entry is passed as a null context pointer, the second
// as a record with zero counts and null arrays.
void AddFixedContexts(std::vector<SweepContext> &list) {
    SweepContext none;
    none.nullContext = true;
    list.push_back(none);
    list.push_back(SweepContext{});
    SweepContext absentArrays; // counts without arrays read as empty
    absentArrays.cValues = kDrvCount;
    absentArrays.nullValues = true;
    absentArrays.cStrings = 8;
    absentArrays.nullStringArray = true;
    list.push_back(absentArrays);
    list.push_back(DriverBase(9));
    list.push_back(DriverBase(1));
    SweepContext custom = DriverBase(256);
    custom.values[29] = 10000;
    custom.values[30] = 15000;
    list.push_back(custom);
    SweepContext valueName;
    valueName.values = {154};
    valueName.cValues = 1;
    list.push_back(valueName);
    SweepContext status;
    status.values.assign(16, 0);
    status.values[5] = 27;
    status.cValues = 16;
    list.push_back(WithStrings(status, {"", "UK", "", "", "", "", "", ""}));
    SweepContext reserved = DriverBase(9);
    reserved.reserved = 0xA5A5A5A5;
    list.push_back(reserved);
}

// One setting at a time on the A4 driver context.
void AddSettingSweeps(std::vector<SweepContext> &list) {
    // 9 settings times 84 values give 756 contexts, and the second loop adds 22 times 8, or 176.
    // Some repeat the base context, for example setting 4 at 1, but they still count in the
    // digests.
    for (size_t s : kMainDrvSettings)
        for (int32_t v : kValues) {
            SweepContext c = DriverBase(9);
            c.values[s] = v;
            list.push_back(c);
        }
    for (size_t s : kSettings)
        for (int32_t v : kSmallValues) {
            SweepContext c = DriverBase(9);
            c.values[s] = v;
            list.push_back(c);
        }
}

// User-defined sizes: widths and lengths for the page format (29, 30) and
// for the printable-area record (25, 26), normal and layout 5.
void AddGeometry(std::vector<SweepContext> &list, Generator &g) {
    // `pair` is the index of the width, and the length sits right behind it: 29 with 30, or 25
    // with 26. Two pairs, two layouts and 40 rounds give 160 contexts.
    for (size_t pair : {size_t{29}, size_t{25}})
        for (int32_t layout : {0, 5})
            for (int i = 0; i < 40; ++i) {
                SweepContext c = DriverBase(256);
                c.values[52] = layout;
                c.values[pair] = Pick(g, kLengths);
                c.values[pair + 1] = Pick(g, kLengths);
                // About one width in four changes sign; a width of 0 stays 0. The draw happens on
                // every round, whatever was picked before.
                if (Next(g) % 4 == 0) c.values[pair] = -c.values[pair];
                list.push_back(c);
            }
}

// Context strings one index at a time, with the status settings.
void AddStringSweeps(std::vector<SweepContext> &list, Generator &g) {
    for (size_t index : {size_t{0}, size_t{1}, size_t{2}, size_t{4}, size_t{5}})
        for (const char *text : kStrings) {
            SweepContext c;
            c.values.assign(16, 0);
            // All 16 settings are drawn first, then settings 0 and 5 are overwritten. The two
            // draws that are thrown away still advance the generator, so skipping them would
            // change all later contexts.
            for (size_t s = 0; s < 16; ++s)
                c.values[s] = Pick(g, kSmallValues);
            c.values[0] = static_cast<int32_t>(Next(g) % 16);
            c.values[5] = Pick(g, kValues);
            c.cValues = 16;
            std::vector<std::string> strings(8, "");
            strings[index] = text;
            list.push_back(WithStrings(c, strings));
        }
}

// Random combinations of everything.
void AddRandomContexts(std::vector<SweepContext> &list, Generator &g) {
    for (int i = 0; i < 320; ++i) {
        SweepContext c;
        c.values.assign(kDrvCount, 0);
        for (size_t s : kSettings)
            c.values[s] = Next(g) % 3 == 0 ? Pick(g, kValues) : static_cast<int32_t>(Next(g) % 8);
        c.values[28] = Pick(g, kValues);
        c.values[29] = Pick(g, kLengths);
        c.values[30] = Pick(g, kLengths);
        c.cValues = Pick(g, kValueCounts);
        // The settings are written at full size and cut to the drawn count only here; cutting
        // earlier would let the writes above run past the end. A count of 0 leaves an empty
        // vector, which MakeLive passes as a null pointer.
        c.values.resize(c.cValues);
        c.nullValues = Next(g) % 16 == 0;
        const size_t cStrings = Next(g) % 9;
        std::vector<std::string> strings;
        for (size_t k = 0; k < cStrings; ++k)
            strings.emplace_back(Pick(g, kStrings));
        // Has to come before the null flags are drawn, because WithStrings clears them.
        c = WithStrings(c, strings);
        for (size_t k = 0; k < cStrings; ++k)
            c.nullStrings[k] = Next(g) % 10 == 0;
        // With no strings the condition stops early and takes no draw, so the number of draws in a
        // round depends on the string count. Swapping the two operands would change every later
        // context.
        c.nullStringArray = cStrings != 0 && Next(g) % 16 == 0;
        c.country = Pick(g, kCountries);
        c.hour = static_cast<int>(Next(g) % 24);
        c.minute = static_cast<int>(Next(g) % 60);
        list.push_back(c);
    }
}

// The locale and the clock on the A4 driver context.
void AddEnvironment(std::vector<SweepContext> &list) {
    for (const char *country : kCountries)
        for (int hour : {0, 23}) {
            // Each country is asked at 0:00 and at 23:59, the two ends of the day.
            SweepContext c = DriverBase(9);
            c.country = country;
            c.hour = hour;
            c.minute = hour == 0 ? 0 : 59;
            list.push_back(c);
        }
}

// Printers: the A4 driver context and the empty one under every way of
// naming a printer, at times inside and outside the stored quiet periods.
void AddPrinterContexts(std::vector<SweepContext> &list) {
    for (PrinterUse use :
         {PrinterUse::HandleSet, PrinterUse::NameSet, PrinterUse::NameZero, PrinterUse::NameBare,
          PrinterUse::NameMissing, PrinterUse::HandleAndName})
        for (int hour : {0, 6, 12, 18, 23}) {
            SweepContext c = DriverBase(9);
            c.printer = use;
            c.hour = hour;
            list.push_back(c);
            // A context with the single setting 0, here 0, 60, 120, 180 or 230, and no driver
            // settings, under the same printer and hour.
            SweepContext root;
            root.values = {static_cast<int32_t>(hour * 10)};
            root.cValues = 1;
            root.printer = use;
            root.hour = hour;
            list.push_back(root);
        }
}

// Built once, on first use, and constant after that, so the pointers MakeLive takes into its
// entries stay valid. The parts add up to 9 + 932 + 160 + 130 + 320 + 16 + 60 = 1627 contexts.
const std::vector<SweepContext> &Contexts() {
    static const std::vector<SweepContext> list = [] {
        std::vector<SweepContext> l;
        // One generator runs through the geometry, string and random parts in turn, so their order
        // matters as much as the seed.
        Generator g{0x17D1FFull};
        AddFixedContexts(l);
        AddSettingSweeps(l);
        AddGeometry(l, g);
        AddStringSweeps(l, g);
        AddRandomContexts(l, g);
        AddEnvironment(l);
        AddPrinterContexts(l);
        return l;
    }();
    return list;
}

// The sample runs without making any printers, so it leaves out each context that names one. That
// removes the 60 printer contexts and keeps 1567.
bool InSample(size_t index) {
    return Contexts()[index].printer == PrinterUse::None;
}

// The context record of one list entry, with the arrays it points into.
struct LiveContext {
    // The record borrows: it points into `strings` here and into the SweepContext it was made
    // from. That entry must outlive the calls, and a copy of this struct would still point at the
    // original's string array.
    QDB_CONTEXT record{};
    std::vector<const char *> strings;
    bool isNull = false;
};

// The first three must spell the same names as the ASCII ones in MakePrinters. The missing one
// must never be added there.
constexpr const char16_t *kSetPrinter = u"diffcheck-set";
constexpr const char16_t *kZeroPrinter = u"diffcheck-zero";
constexpr const char16_t *kBarePrinter = u"diffcheck-bare";
constexpr const char16_t *kMissingPrinter = u"diffcheck-missing";

const WCHAR *Wide(const char16_t *text) {
    return reinterpret_cast<const WCHAR *>(text);
}

// Refills a LiveContext that the caller reuses from one entry to the next. The caller must pass a
// null context itself when `isNull` is set, since the record is filled in either way.
void MakeLive(const SweepContext &c, HANDLE setHandle, LiveContext *live) {
    live->isNull = c.nullContext;
    live->strings.clear();
    // The pointer array is completed before its address goes into the record, because a later
    // push_back could move it.
    for (size_t i = 0; i < c.strings.size(); ++i)
        live->strings.push_back(c.nullStrings[i] ? nullptr : c.strings[i].c_str());
    QDB_CONTEXT &r = live->record;
    // Clears what the previous entry left, above all its printer handle and name, which the `None`
    // case below does not touch.
    r = QDB_CONTEXT{};
    r.dwReserved = c.reserved;
    r.cValues = c.cValues;
    r.pValues = c.nullValues || c.values.empty() ? nullptr : c.values.data();
    r.cStrings = c.cStrings;
    r.ppStrings = c.nullStringArray || live->strings.empty() ? nullptr : live->strings.data();
    switch (c.printer) {
    case PrinterUse::None: break;
    case PrinterUse::HandleSet: r.hPrinter = setHandle; break;
    case PrinterUse::NameSet: r.pPrinterName = Wide(kSetPrinter); break;
    case PrinterUse::NameZero: r.pPrinterName = Wide(kZeroPrinter); break;
    case PrinterUse::NameBare: r.pPrinterName = Wide(kBarePrinter); break;
    case PrinterUse::NameMissing: r.pPrinterName = Wide(kMissingPrinter); break;
    case PrinterUse::HandleAndName:
        r.hPrinter = setHandle;
        r.pPrinterName = Wide(kMissingPrinter);
        break;
    }
}

// This state lies outside the context record and lasts until it is set again, so each loop applies
// it before asking. The date is fixed, so every run hands the library the same clock.
void ApplyEnvironment(const SweepContext &c) {
    SetLocaleCountry(c.country);
    SetLocalTime(2026, 12, 24, c.hour, c.minute, 15);
}

// FNV-1a over the answers.
constexpr uint64_t kDigestStart = 0xCBF29CE484222325ull;
// The exclusive-or comes before the multiplication, and the result depends on the order of the
// bytes. Answers must therefore be mixed in the same order in every run.
void Mix(uint64_t &digest, const void *data, size_t size) {
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        digest ^= p[i];
        digest *= 0x100000001B3ull;
    }
}
// Feeds the low byte first by shifting, so the digest does not depend on the machine's byte order:
// 0x11003 goes in as 03, 10, 01, 00.
void MixWord(uint64_t &digest, uint32_t word) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    Mix(digest, bytes, 4);
}

// Put into the size word before a call; finding it there afterwards is taken to mean that the
// library did not write the word.
constexpr uint32_t kUnwritten = 0xA5A5A5A5u;
constexpr uint8_t kFill = 0xA5;
// A write of up to 16 bytes past the announced size lands here. The guard is part of the recorded
// bytes, so it changes the digest instead of going unnoticed.
constexpr size_t kGuard = 16;
// A reported size above 1 MiB is recorded, but no buffer of that size is allocated for it.
constexpr uint32_t kLargestAnswer = 1u << 20;

// One call with a buffer of cb bytes (none when cb is 0), the buffer and a
// guard behind it filled beforehand; what came back, readable.
struct CallResult {
    QDB_RESULT rc;
    uint32_t needed;
    std::vector<uint8_t> bytes; // the buffer and the guard
};

// For a size of 10 the buffer has 26 bytes, all 0xA5, and the library is told 10. A size of 0
// passes a null buffer and records no bytes.
CallResult Call(AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cb) {
    CallResult out{};
    out.bytes.assign(cb == 0 ? 0 : cb + kGuard, kFill);
    QDB_SIZE_ARG needed = kUnwritten;
    out.rc = fn(key, ctx, cb, cb == 0 ? nullptr : out.bytes.data(), &needed);
    out.needed = static_cast<uint32_t>(needed);
    return out;
}

// The calls of one key under one context, in order: raw calls on purpose,
// not the shared exchange, since the check records each call's word and
// buffer, the call without a size word and the one-byte-short call too.
std::vector<CallResult> AskAll(AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx) {
    std::vector<CallResult> calls;
    CallResult noWord{};
    noWord.rc = fn(key, ctx, 0, nullptr, nullptr);
    noWord.needed = kUnwritten;
    calls.push_back(noWord);
    calls.push_back(Call(fn, key, ctx, 0));
    const uint32_t size = calls.back().needed;
    // Gives two calls when no usable size came back, otherwise four. For a size of 1 the last call
    // has 0 bytes left and so repeats the size query with a null buffer.
    if (size != kUnwritten && size != 0 && size <= kLargestAnswer) {
        calls.push_back(Call(fn, key, ctx, size));
        calls.push_back(Call(fn, key, ctx, size - 1));
    }
    return calls;
}

// The number of calls and each buffer's length go in ahead of the data, so answers split
// differently cannot run together into the same byte stream.
void MixCalls(uint64_t &digest, const std::vector<CallResult> &calls) {
    MixWord(digest, static_cast<uint32_t>(calls.size()));
    for (const CallResult &c : calls) {
        MixWord(digest, static_cast<uint32_t>(c.rc));
        MixWord(digest, c.needed);
        MixWord(digest, static_cast<uint32_t>(c.bytes.size()));
        Mix(digest, c.bytes.data(), c.bytes.size());
    }
}

// The printers of the full run, made in a store of its own: one with a value
// for every name the Root family names (items 0 to 299 of key 0x0008), the
// values varied, one with every such value 0, one without values.
struct PrinterStore {
    TempSpool spool;
    HANDLE setHandle = nullptr;
};

std::unique_ptr<PrinterStore> MakePrinters() {
    auto store = std::make_unique<PrinterStore>();
    store->spool.AddPrinter("diffcheck-bare");
    store->spool.AddPrinter("diffcheck-zero");
    store->spool.AddPrinter("diffcheck-set");
    for (int32_t item = 0; item < 300; ++item) {
        Ctx c;
        c.Set(0, item);
        const Answer name = Query(QDB_AccessRootDataBase, 0x0008, c.ctx());
        // An item without a usable name is skipped: a failed query, fewer than 2 bytes or more
        // than 512.
        if (name.result != QDB_OK || name.bytes.size() < 2 || name.bytes.size() > 512) continue;
        std::string ascii;
        // Takes the low byte of each two-byte character and drops zeros, the terminator among
        // them, so the bytes 41 00 42 00 00 00 become "AB".
        for (size_t i = 0; i + 1 < name.bytes.size(); i += 2)
            if (name.bytes[i] != 0) ascii.push_back(static_cast<char>(name.bytes[i]));
        // Periods and modes: small values, and words with two halves.
        const uint32_t value = item % 3 == 0 ? static_cast<uint32_t>(item % 5)
                                             : (static_cast<uint32_t>(item * 37 % 1440) << 16) |
                                                   static_cast<uint32_t>(item * 53 % 1440);
        // Every third item holds a small number, for example 3 for item 3. The others hold two
        // halves below 1440: item 40 has 40 in the upper half and 680 in the lower.
        store->spool.SetDword("diffcheck-set", ascii, value);
        store->spool.SetDword("diffcheck-zero", ascii, 0);
    }
    // OpenPrinterW takes a pointer to writable text, so the constant name is copied first. If the
    // open fails the handle stays null, and the contexts that use it run without one.
    std::u16string name(kSetPrinter);
    if (!OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &store->setHandle, nullptr))
        store->setHandle = nullptr;
    return store;
}

void ClosePrinters(PrinterStore &store) {
    if (store.setHandle != nullptr) (void)ClosePrinter(store.setHandle);
}

// A run of neighbouring key indices of one entry point whose full digests are equal. `full`
// belongs to each key of the run; `sample` covers only its first and last key.
struct Line {
    size_t entry;
    size_t first; // key indices
    size_t last;
    uint64_t full;
    uint64_t sample;
};

// Writes exactly `width` digits, padding with zeros and dropping higher ones. Listings are
// compared as text, so the width and the lower-case digits are part of the format.
std::string Hex(uint64_t v, int width) {
    static const char digits[] = "0123456789abcdef";
    std::string s(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, v >>= 4)
        s[static_cast<size_t>(i)] = digits[v & 0xF];
    return s;
}

std::string FormatLine(const Line &line) {
    return std::string(kEntryPoints[line.entry].name) + " 0x" + Hex(KeyAt(line.first), 8) + "-0x" +
           Hex(KeyAt(line.last), 8) + " " + Hex(line.full, 16) + " " + Hex(line.sample, 16);
}

// The digest of a line's first and last key under the sample contexts.
uint64_t SampleDigest(size_t entry, size_t first, size_t last) {
    uint64_t digest = kDigestStart;
    LiveContext live;
    const std::vector<SweepContext> &list = Contexts();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!InSample(i)) continue;
        ApplyEnvironment(list[i]);
        MakeLive(list[i], nullptr, &live);
        const QDB_CONTEXT *ctx = live.isNull ? nullptr : &live.record;
        // A run of a single key has first equal to last, and that key is asked and mixed twice.
        // Skipping the repeat would change the sample digest of each such line.
        for (size_t k : {first, last})
            MixCalls(digest, AskAll(kEntryPoints[entry].fn, KeyAt(k), ctx));
    }
    return digest;
}

std::vector<Line> FullLines() {
    std::unique_ptr<PrinterStore> store = MakePrinters();
    const std::vector<SweepContext> &list = Contexts();
    // One running digest for each pair of entry point and key, 6 times 28680 in all. The contexts
    // form the outer loop, so the environment and the record are set up once for each context, not
    // once for each key.
    std::vector<uint64_t> digests(kEntryPoints.size() * kKeyCount, kDigestStart);
    LiveContext live;
    for (const SweepContext &c : list) {
        ApplyEnvironment(c);
        MakeLive(c, store->setHandle, &live);
        const QDB_CONTEXT *ctx = live.isNull ? nullptr : &live.record;
        for (size_t e = 0; e < kEntryPoints.size(); ++e)
            for (size_t k = 0; k < kKeyCount; ++k)
                MixCalls(digests[e * kKeyCount + k], AskAll(kEntryPoints[e].fn, KeyAt(k), ctx));
    }
    // The handle is closed while its store still exists, and the store is gone before the sample
    // digests are taken below. CompareSample computes them without a store too.
    ClosePrinters(*store);
    store.reset();

    std::vector<Line> lines;
    for (size_t e = 0; e < kEntryPoints.size(); ++e)
        for (size_t k = 0; k < kKeyCount; ++k) {
            const uint64_t d = digests[e * kKeyCount + k];
            // Runs follow the index, not the key value, so key 0x6FFF can join 0x7000 and the wide
            // keys behind it. A range ending in 0xffffffff covers only the listed keys in between.
            if (!lines.empty() && lines.back().entry == e && lines.back().full == d &&
                lines.back().last + 1 == k)
                lines.back().last = k;
            else
                lines.push_back(Line{e, k, k, d, 0});
        }
    for (Line &line : lines)
        line.sample = SampleDigest(line.entry, line.first, line.last);
    return lines;
}

// The leading '#' makes SplitLines drop this line, so the counts inform a reader and are not
// compared.
std::string Header() {
    return "# qdbapi differential answer listing: " + std::to_string(Contexts().size()) +
           " contexts, " + std::to_string(SampleContextCount()) + " in the sample\n";
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

// Expects the form FormatLine writes: two numbers of 10 characters, "0x" included, around a dash,
// 21 in all. With another length or no dash it returns false and leaves both outputs alone.
bool ParseKeyRange(const std::string &text, uint32_t *first, uint32_t *last) {
    if (text.size() != 21 || text[10] != '-') return false;
    *first = static_cast<uint32_t>(std::stoul(text.substr(0, 10), nullptr, 16));
    *last = static_cast<uint32_t>(std::stoul(text.substr(11), nullptr, 16));
    return true;
}

// The inverse of KeyAt, with kKeyCount as the answer for a key the sweep does not ask.
size_t KeyIndex(uint32_t key) {
    if (key < kPlainKeys) return key;
    for (size_t i = 0; i < kWideKeys.size(); ++i)
        if (kWideKeys[i] == key) return kPlainKeys + i;
    return kKeyCount;
}

size_t EntryIndex(const std::string &name) {
    for (size_t e = 0; e < kEntryPoints.size(); ++e)
        if (name == kEntryPoints[e].name) return e;
    return kEntryPoints.size();
}

// Takes the key ranges from the reference and asks only the two end keys of each, under the sample
// contexts. That is much quicker than a full run, but a change to a key inside a range can only be
// seen by CompareFull.
std::vector<std::string> CompareSample(const std::string &reference) {
    std::vector<std::string> differences;
    const std::vector<std::string> lines = SplitLines(reference);
    // Without this an empty reference would yield no differences and pass as a match.
    if (lines.empty()) differences.push_back("the reference listing is empty");
    for (const std::string &text : lines) {
        std::istringstream in(text);
        std::string entry, range, full, sample;
        in >> entry >> range >> full >> sample;
        uint32_t first = 0, last = 0;
        const size_t e = EntryIndex(entry);
        if (e == kEntryPoints.size() || !ParseKeyRange(range, &first, &last) ||
            KeyIndex(first) == kKeyCount || KeyIndex(last) == kKeyCount) {
            differences.push_back("unreadable reference line: " + text);
            continue;
        }
        // `full` is read only to reach the fourth field. A line that lacks the sample digest
        // leaves `sample` empty, which never equals 16 digits, so it is reported.
        const uint64_t now = SampleDigest(e, KeyIndex(first), KeyIndex(last));
        if (Hex(now, 16) != sample)
            differences.push_back(text + "  (sample digest now " + Hex(now, 16) + ")");
    }
    return differences;
}

std::vector<std::string> CompareFull(const std::string &reference) {
    std::vector<std::string> differences;
    const std::vector<std::string> before = SplitLines(reference);
    const std::vector<std::string> now = SplitLines(WriteListing());
    // Each line counts +1 for the reference and -1 for this build, so equal lines cancel out to 0.
    // A changed digest leaves two entries, one of each kind. They come out sorted by text, not in
    // listing order.
    std::map<std::string, int> count;
    for (const std::string &line : before)
        ++count[line];
    for (const std::string &line : now)
        --count[line];
    for (const auto &[line, n] : count)
        if (n != 0)
            differences.push_back((n > 0 ? "reference only: " : "this build only: ") + line);
    return differences;
}

// A size word the library left alone is shown as "-". The bytes include the 16 guard bytes at the
// end, which read a5 when untouched.
std::string Describe(const CallResult &c) {
    std::string s = "rc " + std::to_string(c.rc) + " needed " +
                    (c.needed == kUnwritten ? std::string("-") : std::to_string(c.needed));
    if (!c.bytes.empty()) {
        s += " bytes";
        for (uint8_t b : c.bytes)
            s += " " + Hex(b, 2);
    }
    return s;
}

} // namespace

size_t ContextCount() {
    return Contexts().size();
}

size_t SampleContextCount() {
    size_t n = 0;
    for (size_t i = 0; i < Contexts().size(); ++i)
        n += InSample(i) ? 1 : 0;
    return n;
}

// Runs the whole sweep on each call, printers included; CompareFull calls it to get this build's
// listing.
std::string WriteListing() {
    std::string out = Header();
    for (const Line &line : FullLines())
        out += FormatLine(line) + "\n";
    return out;
}

// Both ways return an empty list when nothing differs.
std::vector<std::string> CompareListing(const std::string &reference, bool sample) {
    return sample ? CompareSample(reference) : CompareFull(reference);
}

// The key is passed on as given and need not be one the sweep lists. Only the entry point's name
// is checked.
std::string ShowKey(const std::string &entry, uint32_t key) {
    const size_t e = EntryIndex(entry);
    if (e == kEntryPoints.size()) return "unknown entry point " + entry + "\n";
    std::unique_ptr<PrinterStore> store = MakePrinters();
    const std::vector<SweepContext> &list = Contexts();
    LiveContext live;
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        ApplyEnvironment(list[i]);
        MakeLive(list[i], store->setHandle, &live);
        const QDB_CONTEXT *ctx = live.isNull ? nullptr : &live.record;
        // The first result is the call without a size word. It has only a return code to show, so
        // it is printed apart from the others.
        const std::vector<CallResult> calls = AskAll(kEntryPoints[e].fn, key, ctx);
        out += "context " + std::to_string(i) + ": no size word: rc " + std::to_string(calls[0].rc);
        for (size_t c = 1; c < calls.size(); ++c)
            out += " | " + Describe(calls[c]);
        out += "\n";
    }
    ClosePrinters(*store);
    return out;
}

} // namespace qdb::test::sweep
