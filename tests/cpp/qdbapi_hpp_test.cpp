// qdbapi_hpp_test.cpp - the C++ interface's own logic: the context's arrays
// and their lifetime, the refused changes, the two-call exchange and its
// corner cases (on a scripted call and on the library), the caller's-buffer
// form, the typed keys and views, and the views refusing answers of another
// kind.
#include "qdbapi.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using qdbapi::Answer;
using qdbapi::Context;
using qdbapi::Family;

// This value is reserved as a marker, so a script cannot report it as a needed size.
constexpr uint32_t kKeep = 0xFFFFFFFFu; // the script leaves the needed size alone

// One scripted answer of a call: its result, the needed size it writes
// (or kKeep) and how many of the value's bytes it copies with QDB_OK.
struct Step {
    QDB_RESULT result;
    uint32_t needed;
};

// A function of the library's calling shape that answers from a script and
// records what it was given. With QDB_OK it copies `value`.
struct ScriptedCall {
    std::vector<Step> steps;
    std::vector<uint8_t> value;
    size_t copied = SIZE_MAX; // bytes copied with QDB_OK; SIZE_MAX for all
    std::vector<uint32_t> sizes;
    std::vector<bool> nullBuffers;

    QDB_RESULT operator()(uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) {
        // The call is recorded before its step is chosen, so sizes.size() - 1 is the index of the
        // current call. Calls beyond the end of the script repeat its last step, and an empty
        // script makes at() throw.
        sizes.push_back(cbBuf);
        nullBuffers.push_back(pBuf == nullptr);
        const Step s = steps.at(std::min(sizes.size() - 1, steps.size() - 1));
        if (s.needed != kKeep) *pcbNeeded = s.needed;
        // The copy is held to the smallest of the value, the scripted count and the buffer, so a
        // script cannot write past the buffer it was given.
        const size_t n = std::min({value.size(), copied, size_t{cbBuf}});
        if (s.result == QDB_OK && pBuf != nullptr && n > 0) std::memcpy(pBuf, value.data(), n);
        return s.result;
    }
};

std::vector<uint8_t> Utf16Bytes(const std::u16string &text) {
    // One unit more than the text holds the terminator that the text views look for: "A" becomes 4
    // bytes.
    std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// A Drv context for the list queries of the built-in content.
Context ListContext() {
    Context c(Family::Drv);
    const qdbapi::Status set = c.Set({{QDB_DRV_SETTING_MODE, 1},
                                      {QDB_DRV_SETTING_COLOUR_MODE, 0},
                                      {QDB_DRV_SETTING_MEDIA_TYPE, 1},
                                      {QDB_DRV_SETTING_BORDERLESS, 0},
                                      {QDB_DRV_SETTING_LEVEL, 2},
                                      {QDB_DRV_SETTING_MODE_ITEM, 1},
                                      {QDB_DRV_SETTING_PAPER_CODE, 9},
                                      {QDB_DRV_SETTING_SETTING7, 7}});
    // A helper that returns a value cannot use ASSERT_TRUE, which returns void. A failure is
    // recorded here and the test goes on with the context as it is.
    EXPECT_TRUE(set.has_value()) << qdbapi::ResultName(set.error());
    return c;
}

// A context is made with the counts of its family.
TEST(CppContext, IsSizedForItsFamily) {
    const Family families[] = {Family::Root, Family::Drv, Family::LM,
                               Family::Mnt,  Family::PA,  Family::SM};
    for (const Family f : families) {
        const Context c(f);
        EXPECT_EQ(c.Record()->cValues, qdbapi::SettingCount(f));
        EXPECT_EQ(c.Record()->cStrings, qdbapi::StringCount(f));
        // Strings start as empty text and not as null pointers. A null has to be asked for with
        // NullString.
        for (size_t i = 0; i < c.Record()->cStrings; ++i)
            EXPECT_STREQ(c.Record()->ppStrings[i], "");
    }
    // Indices start at 0, so 83 settings reach up to index 82.
    EXPECT_EQ(qdbapi::SettingCount(Family::Drv), 83u);
    // The colour records read setting 82, the last one the Drv trees read.
    Context job(Family::Drv);
    ASSERT_TRUE(job.Set(QDB_DRV_SETTING_COLOUR_MODE, 0));
    EXPECT_EQ(qdbapi::Ask(qdbapi::key::DRV_COLOUR_RECORDS, job).error(), QDB_OK);
    // Dropping just the last setting turns the same question into a refusal, which shows that the
    // count a new context starts with is no larger than needed.
    ASSERT_TRUE(job.SettingCount(QDB_DRV_SETTING_COUNT - 1));
    EXPECT_EQ(qdbapi::Ask(qdbapi::key::DRV_COLOUR_RECORDS, job).error(), QDB_BAD_SETTING);
}

TEST(CppContext, RecordPointsAtTheContextsOwnArrays) {
    Context c(Family::Mnt);
    // A Mnt context starts without strings, so once its settings are gone it holds nothing at all,
    // and the record gives null pointers instead of pointers to empty arrays.
    ASSERT_TRUE(c.SettingCount(0));
    const QDB_CONTEXT *empty = c.Record();
    EXPECT_EQ(empty->cValues, 0u);
    EXPECT_EQ(empty->pValues, nullptr);
    EXPECT_EQ(empty->ppStrings, nullptr);
    EXPECT_EQ(empty->pPrinterName, nullptr);

    enum class Setting : uint16_t { Media = 5 };
    ASSERT_TRUE(c.Set(Setting::Media, 3));
    ASSERT_TRUE(c.Set(1, -7));
    ASSERT_TRUE(c.String(2, "SSR"));
    ASSERT_TRUE(c.NullString(0));
    ASSERT_TRUE(c.PrinterName(u"Office"));
    const QDB_CONTEXT *r = c.Record();
    // Setting index 5 grows the count to 6, and the later change at index 1 does not shrink it.
    // The indices skipped on the way read as 0.
    ASSERT_EQ(r->cValues, 6u);
    EXPECT_EQ(r->pValues[5], 3);
    EXPECT_EQ(r->pValues[1], -7);
    EXPECT_EQ(r->pValues[0], 0);
    // Writing string 2 makes room for three. The skipped string 1 is empty text, while string 0 is
    // null because NullString replaced it.
    ASSERT_EQ(r->cStrings, 3u);
    EXPECT_EQ(r->ppStrings[0], nullptr);
    EXPECT_STREQ(r->ppStrings[1], "");
    EXPECT_STREQ(r->ppStrings[2], "SSR");
    // Seven units take in the six letters and the terminator.
    EXPECT_EQ(std::memcmp(r->pPrinterName, u"Office", 7 * sizeof(char16_t)), 0);
    c.NoPrinterName();
    // A smaller count cuts from the end, so the settings at 0 and 1 keep their values.
    ASSERT_TRUE(c.SettingCount(2));
    EXPECT_EQ(c.Record()->pPrinterName, nullptr);
    EXPECT_EQ(c.Record()->cValues, 2u);
    EXPECT_EQ(c.Setting(1), -7);
}

// Copies and moves point at their own arrays, so a context outlives the one
// it came from; ASan sees any array left behind.
TEST(CppContext, CopiesAndMovesOutliveTheirSource) {
    // Both are declared outside the inner block, so the source and the temporary are destroyed
    // before their contents are used below.
    Context copied(Family::Root), moved(Family::Root);
    {
        Context source(Family::Root);
        ASSERT_TRUE(source.String(0, "SSR"));
        ASSERT_TRUE(source.PrinterName(u"Printer one with a long name"));
        copied = source;
        // Equal pointers would mean that the copy still leans on the source's array of strings.
        EXPECT_NE(copied.Record()->ppStrings, source.Record()->ppStrings);
        Context temporary(source);
        moved = std::move(temporary);
        // The moved-from context is left empty, its record valid.
        // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        EXPECT_EQ(temporary.Record()->cStrings, 0u);
    }
    for (const Context *c : {&copied, &moved}) {
        // The answer is built from string 0, so it comes out right only if the library can still
        // read that string. With value_or a failed call shows up as a text mismatch.
        EXPECT_EQ(qdbapi::Utf8(qdbapi::Ask(Family::Root, 0x0012, *c)).value_or(""), "VekSLM_SSR");
        // Only the first 11 units are compared, so the rest of the name and its terminator are not
        // looked at.
        EXPECT_EQ(std::memcmp(c->Record()->pPrinterName, u"Printer one", 11 * sizeof(char16_t)), 0);
    }
}

// A change the context cannot hold is refused and leaves it as it was.
TEST(CppContext, RefusesBadIndicesAndValues) {
    Context c(Family::Drv);
    struct Row {
        const char *name;
        qdbapi::Status status;
        QDB_RESULT expected;
    };
    // The calls run in order while the array is being built, all on the same context, so the
    // checks after the loop see the sum of all rows. The large inputs would look harmless if cut
    // down: 0x10000 becomes 0 in 16 bits, and 0x100000009 becomes 9 in 32 bits.
    const Row rows[] = {
        {"negative index", c.Set(-1, 3), qdbapi::kBadIndex},
        {"index past 16 bits", c.Set(0x10000, 3), qdbapi::kBadIndex},
        {"unsigned index far out", c.Set(uint64_t{1} << 40, 3), qdbapi::kBadIndex},
        {"value past int32", c.Set(28, 0x100000009LL), qdbapi::kOutOfRange},
        {"value below int32", c.Set(28, -0x80000001LL), qdbapi::kOutOfRange},
        {"unsigned value past int32", c.Set(28, 0x80000000u), qdbapi::kOutOfRange},
        {"one of several", c.Set({{4, 1}, {-2, 0}, {5, 1}}), qdbapi::kBadIndex},
        {"string index past 16 bits", c.String(0x10000, "x"), qdbapi::kBadIndex},
        {"null string past 16 bits", c.NullString(0x10000), qdbapi::kBadIndex},
        {"count past 16-bit indices", c.SettingCount(0x10001), qdbapi::kBadIndex},
        {"largest index", c.Set(0xFFFF, 1), QDB_OK},
        {"int32 limits", c.Set({{1, INT32_MIN}, {2, INT32_MAX}}), QDB_OK},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.status.error(), r.expected) << r.name;
    // A refused change is reported by its return value alone and does not put the context into a
    // failed state.
    EXPECT_FALSE(c.Failed());
    EXPECT_EQ(c.Setting(28), 0);
    EXPECT_EQ(c.Setting(4), 1); // set before the refused one
    // The list is applied in order and stops at the index -2, so the pair after it has no effect.
    EXPECT_EQ(c.Setting(5), 0);
    // Index 0xFFFF needs 0x10000 settings, the largest count allowed. The refused count of 0x10001
    // has left no trace.
    EXPECT_EQ(c.SettingCount(), 0x10000u);
    EXPECT_EQ(c.Setting(2), INT32_MAX);
    // The library still accepts the context after the refusals and at its full size.
    EXPECT_EQ(qdbapi::Ask(Family::Root, 0x0002, c).result, QDB_OK);
    EXPECT_STREQ(qdbapi::ResultName(qdbapi::kOutOfRange), "kOutOfRange");
}

struct ExchangeCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<uint8_t> value;
    // How many bytes the scripted call copies on success; the fields after it are what Exchange
    // must return.
    size_t copied;
    QDB_RESULT result;
    uint32_t needed;
    // What the answer must hold afterwards, which need not be the value: it can be cut to a
    // smaller reported size or still be the fill.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sizes; // cbBuf of each call
};

TEST(CppExchange, CornerCasesOfTheTwoCallConvention) {
    const std::vector<uint8_t> four = {1, 2, 3, 4};
    // The first call asks for the size with 0 bytes, and each QDB_MORE_DATA with a new size leads
    // to a call with a buffer of that size. An answer growing from 2 to 4 is thus asked for with
    // 0, 2 and 4. Four calls are the limit: when the sizes go 1, 2, 3, 9, the last call has 3
    // bytes, so the answer reports 9 as needed but keeps the 3-byte buffer. Without any size to go
    // by, QDB_MORE_DATA ends the exchange at once.
    const ExchangeCase cases[] = {
        {"plain answer",
         {{QDB_MORE_DATA, 4}, {QDB_OK, 4}},
         four,
         SIZE_MAX,
         QDB_OK,
         4,
         four,
         {0, 4}},
        {"answer of size 0",
         {{QDB_MORE_DATA, 0}, {QDB_OK, 0}},
         {},
         SIZE_MAX,
         QDB_OK,
         0,
         {},
         {0, 0}},
        {"size call already succeeds", {{QDB_OK, 0}}, {}, SIZE_MAX, QDB_OK, 0, {}, {0}},
        {"list leaves the size unwritten on QDB_OK",
         {{QDB_MORE_DATA, 4}, {QDB_OK, kKeep}},
         four,
         SIZE_MAX,
         QDB_OK,
         4,
         four,
         {0, 4}},
        {"success reports fewer bytes",
         {{QDB_MORE_DATA, 4}, {QDB_OK, 2}},
         four,
         2,
         QDB_OK,
         2,
         {1, 2},
         {0, 4}},
        {"refused at the size call",
         {{QDB_NOT_FOUND, kKeep}},
         four,
         SIZE_MAX,
         QDB_NOT_FOUND,
         0,
         {},
         {0}},
        {"failed at the filling call, its buffer kept",
         {{QDB_MORE_DATA, 4}, {QDB_ERROR, kKeep}},
         four,
         SIZE_MAX,
         QDB_ERROR,
         4,
         {0, 0, 0, 0},
         {0, 4}},
        {"more data without a size",
         {{QDB_MORE_DATA, kKeep}},
         four,
         SIZE_MAX,
         QDB_MORE_DATA,
         0,
         {},
         {0}},
        {"answer grows between the calls",
         {{QDB_MORE_DATA, 2}, {QDB_MORE_DATA, 4}, {QDB_OK, 4}},
         four,
         SIZE_MAX,
         QDB_OK,
         4,
         four,
         {0, 2, 4}},
        {"answer that keeps growing is given up",
         {{QDB_MORE_DATA, 1}, {QDB_MORE_DATA, 2}, {QDB_MORE_DATA, 3}, {QDB_MORE_DATA, 9}},
         four,
         SIZE_MAX,
         QDB_MORE_DATA,
         9,
         {0, 0, 0},
         {0, 1, 2, 3}},
    };
    for (const ExchangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCall call{c.steps, c.value, c.copied, {}, {}};
        // Exchange has to work on this very object and not on a copy, because the recorded sizes
        // and pointers are read from it afterwards.
        const Answer a = qdbapi::Exchange(call);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.needed, c.needed);
        EXPECT_EQ(a.bytes, c.bytes);
        EXPECT_EQ(call.sizes, c.sizes);
        EXPECT_EQ(a.log.count, c.sizes.size());
        // The next line reads the first entry, so the test stops here if no call was made.
        ASSERT_FALSE(call.nullBuffers.empty());
        EXPECT_TRUE(call.nullBuffers[0]);
        for (size_t i = 1; i < call.nullBuffers.size(); ++i)
            EXPECT_FALSE(call.nullBuffers[i]) << "filling call " << i; // even for size 0
    }
}

TEST(CppExchange, LogAndFillShowWhatTheLibraryDid) {
    // The script reports success for 4 bytes but copies only 3 of them, and it leaves the needed
    // size unwritten.
    ScriptedCall call{{{QDB_MORE_DATA, 4}, {QDB_OK, kKeep}}, {7, 7, 7, 7}, 3, {}, {}};
    // A fill that differs from the value makes a byte the call did not write stand out. With the
    // fill 0 it could pass for data.
    const Answer a = qdbapi::Exchange(call, 0xEE);
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>{7, 7, 7, 0xEE})); // the unwritten byte kept the fill
    ASSERT_EQ(a.log.count, 2u);
    EXPECT_FALSE(a.log.calls[0].withBuffer);
    // The log tells a size that was written from one that was left alone, which the result code
    // alone cannot show.
    EXPECT_TRUE(a.log.calls[0].neededWritten);
    EXPECT_EQ(a.log.calls[0].needed, 4u);
    EXPECT_TRUE(a.log.calls[1].withBuffer);
    EXPECT_EQ(a.log.calls[1].cbBuf, 4u);
    EXPECT_FALSE(a.log.calls[1].neededWritten);
}

// The caller's buffer, with the library: too short, exact, larger, and a
// list whose success does not say its size.
TEST(CppExchange, CallersBufferForm) {
    const Context c = ListContext();
    uint8_t buffer[256];
    // The pattern makes a write into a buffer that is too short visible in the check below.
    std::memset(buffer, 0xEE, sizeof buffer);

    // The answer takes 6 bytes, so 5 is the nearest size that must fail.
    qdbapi::Filled f = qdbapi::AskInto(Family::Drv, 0x101A, c, buffer, 5);
    EXPECT_EQ(f.result, QDB_MORE_DATA);
    EXPECT_EQ(f.needed, 6u);
    // The size counts the bytes filled in and the needed size those asked for, so they differ when
    // the call is refused.
    EXPECT_EQ(f.size, 0u);
    EXPECT_EQ(buffer[0], 0xEE); // a short buffer is left alone
    // A refused call gives an empty view, so old buffer contents cannot be read as an answer.
    EXPECT_EQ(qdbapi::ViewOf(f, buffer).data, nullptr);

    // No buffer at all works as a plain question for the size.
    f = qdbapi::AskInto(Family::Drv, 0x101A, c, nullptr, 0);
    EXPECT_EQ(f.result, QDB_MORE_DATA);
    EXPECT_EQ(f.needed, 6u);

    f = qdbapi::AskInto(Family::Drv, 0x101A, c, buffer, sizeof buffer);
    ASSERT_EQ(f.result, QDB_OK);
    EXPECT_EQ(f.size, 6u);
    // This answer writes its size on success, so no second call is needed to learn it.
    EXPECT_EQ(f.log.count, 1u);
    const qdbapi::ByteView filled = qdbapi::ViewOf(f, buffer);
    EXPECT_EQ(std::vector<uint8_t>(filled.data, filled.data + filled.size),
              qdbapi::Ask(Family::Drv, 0x101A, c).bytes);

    // The first size fits exactly and the second leaves 40 bytes over. Taking the buffer's size
    // for the answer's would pass with 160 and fail with 200.
    for (const uint32_t cbBuf : {160u, 200u}) {
        f = qdbapi::AskInto(Family::Drv, 0x100E, c, buffer, cbBuf);
        ASSERT_EQ(f.result, QDB_OK);
        EXPECT_EQ(f.size, 160u) << "buffer of " << cbBuf;
        ASSERT_EQ(f.log.count, 2u); // the list's success, then a size call
        EXPECT_FALSE(f.log.calls[0].neededWritten);
        EXPECT_FALSE(f.log.calls[1].withBuffer);
    }
}

TEST(CppExchange, EntryPointsAnswerAsTheCLibraryDoes) {
    const Context c = ListContext();
    for (const uint32_t key : {0x100Eu, 0x1019u, 0x101Bu}) {
        const Answer a = qdbapi::Ask(Family::Drv, key, c);
        QDB_SIZE_ARG cb = 0;
        // The plain C calls are made by hand, so the wrapper is compared with bytes it had no part
        // in.
        ASSERT_EQ(QDB_AccessDrvDataBase(key, c.Record(), 0, nullptr, &cb), QDB_MORE_DATA);
        std::vector<uint8_t> raw(cb);
        // cb is passed by value as the buffer's size and by address for the needed size. The
        // vector was sized before, so it does not matter if the call changes cb.
        ASSERT_EQ(QDB_AccessDrvDataBase(key, c.Record(), cb, raw.data(), &cb), QDB_OK);
        EXPECT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.bytes, raw) << std::hex << key;
    }
    // A missing context is answered by the library's own code and not turned away by the wrapper.
    EXPECT_EQ(qdbapi::Ask(Family::Root, 0x0002, nullptr).result, QDB_NO_CONTEXT);
}

// Byte shapes each view accepts or refuses.
TEST(CppViews, RefuseTheWrongKind) {
    // The zero fill matters for the text column: an even, non-zero number of zero bytes ends in a
    // zero unit and so counts as terminated text.
    auto bytes = [](size_t n) { return std::vector<uint8_t>(n, 0); };
    // The view only points at the vector, so the vector has to live as long as the view is used.
    auto view = [](const std::vector<uint8_t> &b) { return qdbapi::ByteView{b.data(), b.size()}; };
    const std::vector<uint8_t> text = Utf16Bytes(u"A");
    // These 4 bytes are a valid number, but the last unit is 'B' and not zero, so they are no
    // text.
    const std::vector<uint8_t> unterminated = {'A', 0, 'B', 0};
    struct Row {
        const char *name;
        std::vector<uint8_t> value;
        bool numbers, number, items, printMode, text;
    };
    // Numbers need a non-zero multiple of 4 bytes, a single number exactly 4, items a multiple of
    // 20 and the print-mode record exactly 192. Several can fit at once: 20 bytes are five numbers
    // or one item. 192 leaves 12 over when divided by 20, so it is no item list. An empty answer
    // is a list without items, but it is not a list of numbers.
    const Row rows[] = {
        {"empty", bytes(0), false, false, true, false, false},
        {"one number", bytes(4), true, true, false, false, true},
        {"six bytes", bytes(6), false, false, false, false, true},
        {"two numbers", bytes(8), true, false, false, false, true},
        {"odd size", bytes(7), false, false, false, false, false},
        {"one item", bytes(20), true, false, true, false, true},
        {"short of a print-mode record", bytes(191), false, false, false, false, false},
        {"print-mode record", bytes(192), true, false, false, true, true},
        {"text", text, true, true, false, false, true},
        {"unterminated text", unterminated, true, true, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const qdbapi::ByteView v = view(r.value);
        EXPECT_EQ(qdbapi::Numbers(v).error(), r.numbers ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Number(v).error(), r.number ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Items(v).error(), r.items ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::PrintMode(v).error(), r.printMode ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Text(v).error(), r.text ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Utf16(v).error(), r.text ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Utf8(v).error(), r.text ? QDB_OK : qdbapi::kWrongKind);
        // Any bytes can be walked as a sequence, because what is not a command becomes a piece of
        // another kind. This view therefore refuses none of the rows.
        EXPECT_EQ(qdbapi::Commands(v).error(), QDB_OK);
    }
}

// The in-place views are not made from a temporary answer, and a typed
// key's answer is taken only by the views of its kind.
template <class A>
concept ItemsOf = requires(A &&a) {
    // Forwarding keeps the value category: ItemsOf<Answer> tries the call with a temporary,
    // ItemsOf<const Answer &> with a named answer.
    qdbapi::Items(std::forward<A>(a));
};
template <class A>
concept NumbersOf = requires(A &&a) {
    qdbapi::Numbers(std::forward<A>(a));
};
template <class A>
concept CommandsOf = requires(A &&a) {
    qdbapi::Commands(std::forward<A>(a));
};
template <class A>
concept TextOf = requires(A &&a) {
    qdbapi::Utf8(std::forward<A>(a));
};
template <class A>
concept RecordOf = requires(A &&a) {
    qdbapi::PrintMode(std::forward<A>(a));
};
template <class A>
concept AnyViewOf = requires(A &&a) {
    qdbapi::View(std::forward<A>(a));
};
static_assert(ItemsOf<const Answer &> && !ItemsOf<Answer>);
static_assert(NumbersOf<const Answer &> && !NumbersOf<Answer>);
static_assert(CommandsOf<const Answer &> && !CommandsOf<Answer>);

// A const reference stands for a named reply. The checks that need a temporary name qdbapi::Reply
// directly.
template <qdbapi::Kind K> using Reply = const qdbapi::Reply<K> &;
using qdbapi::Kind;
static_assert(ItemsOf<Reply<Kind::Items>> && !ItemsOf<qdbapi::Reply<Kind::Items>>);
static_assert(!ItemsOf<Reply<Kind::Numbers>> && !ItemsOf<Reply<Kind::Text>>);
static_assert(NumbersOf<Reply<Kind::Numbers>> && !NumbersOf<Reply<Kind::Items>>);
static_assert(!NumbersOf<Reply<Kind::Record>> && !NumbersOf<Reply<Kind::Sequence>>);
// Plain bytes may be walked as commands too, since the framing accepts any input.
static_assert(CommandsOf<Reply<Kind::Sequence>> && CommandsOf<Reply<Kind::Bytes>>);
static_assert(!CommandsOf<Reply<Kind::Numbers>> && !CommandsOf<Reply<Kind::Items>>);
static_assert(TextOf<Reply<Kind::Text>> && TextOf<qdbapi::Reply<Kind::Text>>); // copies
static_assert(!TextOf<Reply<Kind::Numbers>> && !TextOf<Reply<Kind::Bytes>>);
static_assert(RecordOf<Reply<Kind::Record>> && !RecordOf<Reply<Kind::Items>>);
static_assert(AnyViewOf<Reply<Kind::Items>> && !AnyViewOf<qdbapi::Reply<Kind::Items>>);
// A caller's-buffer reply points at the caller's bytes: a temporary one will do.
static_assert(!ItemsOf<const qdbapi::FilledReply<Kind::Sequence> &>);
// A temporary reply is enough here, as its bytes stay in the caller's buffer after the reply
// itself is gone.
static_assert(CommandsOf<qdbapi::FilledReply<Kind::Sequence>> &&
              AnyViewOf<qdbapi::FilledReply<Kind::Items>>);
// The keys carry what the schema says of them.
static_assert(decltype(qdbapi::key::DRV_PAPER_SIZE)::family == qdbapi::Family::Drv);
static_assert(decltype(qdbapi::key::DRV_PAPER_SIZE)::kind == Kind::Numbers);
static_assert(decltype(qdbapi::key::DRV_MEDIA_LIST)::kind == Kind::Items);
static_assert(decltype(qdbapi::key::ROOT_STATUS_VALUE_NAME)::family == qdbapi::Family::Root);
// The typed key and the C constant must stay the same number, or the two interfaces would ask for
// different things.
static_assert(qdbapi::key::DRV_PAGE_START.number == QDB_KEY_DRV_PAGE_START);
// View picks the form by the key's kind; for a record it gives a QDB_PRINT_MODE by value and not a
// pointer into the answer.
static_assert(std::is_same_v<decltype(qdbapi::View(std::declval<Reply<Kind::Record>>())),
                             qdbapi::Result<QDB_PRINT_MODE>>);

TEST(CppViews, TextInBothEncodings) {
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, so each sequence length is covered.
    // In UTF-16 the last one is a surrogate pair.
    const std::vector<uint8_t> mixed = Utf16Bytes(u"A\u00e9\u20ac\U0001F5A8");
    const qdbapi::ByteView v{mixed.data(), mixed.size()};
    EXPECT_EQ(*qdbapi::Utf16(v), u"A\u00e9\u20ac\U0001F5A8");
    EXPECT_EQ(*qdbapi::Utf8(v), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\xa8");
    const auto text = qdbapi::Text(v);
    // The range stops before the terminator, otherwise the string would be one unit longer.
    EXPECT_EQ(std::u16string(text->begin(), text->end()), u"A\u00e9\u20ac\U0001F5A8");
    for (const std::u16string &bad : {std::u16string(1, u'\xD83D'), std::u16string(1, u'\xDD28'),
                                      std::u16string{u'\xD83D', u'A'}}) {
        const std::vector<uint8_t> b = Utf16Bytes(bad);
        // The shape of these bytes is right, with an even size and a terminator, but Utf8 refuses
        // an unpaired surrogate instead of putting a replacement in its place.
        EXPECT_EQ(qdbapi::Utf8(qdbapi::ByteView{b.data(), b.size()}).error(), qdbapi::kWrongKind);
    }
}

TEST(CppViews, AnswersOfTheLibrary) {
    const Context c = ListContext();
    const auto list = qdbapi::Ask(qdbapi::key::DRV_MEDIA_LIST, c);
    const auto items = qdbapi::Items(list);
    ASSERT_TRUE(items.has_value());
    // The size is asserted first because front() and back() below need a list that is not empty.
    ASSERT_EQ(items->size(), 8u);
    EXPECT_EQ(items->DefaultIndex(), 0u);
    std::vector<int32_t> values;
    for (const QDB_ITEM &item : *items)
        values.push_back(item.lValue);
    EXPECT_EQ(values.size(), 8u);
    EXPECT_EQ(values.front(), 1);
    EXPECT_EQ(values.back(), 263);
    // View chooses Items from the key's kind and must agree with the explicit call above.
    EXPECT_EQ(qdbapi::View(list)->size(), 8u);
    // 0x1011 marks no default.
    const auto papers = qdbapi::Ask(qdbapi::key::DRV_PAPER_LIST_ALL, c);
    EXPECT_FALSE(qdbapi::Items(papers)->HasDefault());

    const auto size = qdbapi::Ask(qdbapi::key::DRV_PAPER_SIZE, c);
    // The two iterators come from separate views, which is valid because both views point into the
    // same answer.
    const std::vector<int32_t> a4(qdbapi::Numbers(size)->begin(), qdbapi::Numbers(size)->end());
    // A4 is 210 by 297 mm, so the numbers are hundredths of a millimetre, width first.
    EXPECT_EQ(a4, (std::vector<int32_t>{21000, 29700}));

    Context status(Family::Root);
    ASSERT_TRUE(status.String(0, "SSR"));
    EXPECT_EQ(qdbapi::Utf16(qdbapi::Ask(qdbapi::key::ROOT_STATUS_VALUE_NAME, status)).value_or(u""),
              u"VekSLM_SSR");
    // The untyped views still check the shape: 22 bytes are no item list.
    const Answer text = qdbapi::Ask(Family::Root, 0x0012, status);
    EXPECT_EQ(qdbapi::Items(text).error(), qdbapi::kWrongKind);

    // A refused answer's own code passes through every view.
    const auto refused = qdbapi::Ask(qdbapi::key::ROOT_STATUS_VALUE_NAME, Context(Family::Mnt));
    ASSERT_EQ(refused.error(), QDB_BAD_STRING);
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(qdbapi::Utf8(refused).error(), QDB_BAD_STRING);
    // The fallback view has no data, so a null pointer shows that no bytes of the refused answer
    // were handed out.
    EXPECT_EQ(qdbapi::Text(refused).value_or(qdbapi::TextView{}).bytes.data, nullptr);
    EXPECT_STREQ(qdbapi::ResultName(refused.error()), "QDB_BAD_STRING");
    EXPECT_STREQ(qdbapi::ResultName(qdbapi::kWrongKind), "kWrongKind");
    EXPECT_STREQ(qdb_result_name(QDB_NO_CONTEXT), "QDB_NO_CONTEXT");
    // A number that is no result code still gets a printable name, so callers can print it without
    // a check.
    EXPECT_STREQ(qdb_result_name(7), "unknown");
}

// The command view walks a sequence by its framing, into the caller's
// buffer as well.
TEST(CppViews, CommandsOfAPageStart) {
    const Context c = ListContext();
    // The reply and its views point into this array, so it has to outlive them.
    uint8_t buffer[512];
    const auto filled = qdbapi::AskInto(qdbapi::key::DRV_PAGE_START, c, buffer, sizeof buffer);
    ASSERT_TRUE(filled.has_value()) << qdbapi::ResultName(filled.error());
    std::string letters;
    size_t covered = 0;
    for (const qdbapi::Command &command : *qdbapi::View(filled)) {
        // Each piece must start where the one before it ended. A gap or an overlap would show
        // here, and the check after the loop catches bytes left over at the end.
        EXPECT_EQ(command.offset, covered);
        covered += command.size;
        if (command.kind == qdbapi::decode::PieceKind::Command) {
            EXPECT_FALSE(command.truncated);
            // For a whole command the length field and the bytes present agree; they differ only
            // when a command is cut short.
            EXPECT_EQ(command.params.size, static_cast<size_t>(command.length));
            // Only commands add a letter, while the other pieces count just towards the bytes
            // covered.
            letters += static_cast<char>(command.letter);
        }
    }
    EXPECT_EQ(covered, filled.bytes.size);
    EXPECT_EQ(letters, "bcdtpl"); // mode, print mode, resolution, table, page format, media
    const auto asked = qdbapi::Ask(qdbapi::key::DRV_PAGE_START, c);
    // Both ways of asking must give the same bytes, whether the caller or the answer owns them.
    EXPECT_EQ(std::vector<uint8_t>(filled.bytes.begin(), filled.bytes.end()), asked.answer.bytes);
}

} // namespace
