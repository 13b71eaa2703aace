// qdbapi_hpp_test.cpp - the C++ interface's own logic: the context's arrays
// and their lifetime, the two-call exchange and its corner cases (on a
// scripted call and on the library), the caller's-buffer form, and the
// typed views refusing answers of another kind.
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
        sizes.push_back(cbBuf);
        nullBuffers.push_back(pBuf == nullptr);
        const Step s = steps.at(std::min(sizes.size() - 1, steps.size() - 1));
        if (s.needed != kKeep) *pcbNeeded = s.needed;
        const size_t n = std::min({value.size(), copied, size_t{cbBuf}});
        if (s.result == QDB_OK && pBuf != nullptr && n > 0) std::memcpy(pBuf, value.data(), n);
        return s.result;
    }
};

std::vector<uint8_t> Utf16Bytes(const std::u16string &text) {
    std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// The context a list query of the built-in content needs (82 settings).
Context ListContext() {
    Context c(82);
    c.Set(QDB_DRV_SETTING_MODE, 1).Set(QDB_DRV_SETTING_COLOUR_MODE, 0);
    c.Set(QDB_DRV_SETTING_MEDIA_TYPE, 1).Set(QDB_DRV_SETTING_BORDERLESS, 0);
    c.Set(QDB_DRV_SETTING_LEVEL, 2).Set(QDB_DRV_SETTING_MODE_ITEM, 1);
    c.Set(QDB_DRV_SETTING_PAPER_CODE, 9).Set(QDB_DRV_SETTING_SETTING7, 7);
    return c;
}

TEST(CppContext, RecordPointsAtTheContextsOwnArrays) {
    Context c;
    const QDB_CONTEXT *empty = c.Record();
    EXPECT_EQ(empty->cValues, 0u);
    EXPECT_EQ(empty->pValues, nullptr);
    EXPECT_EQ(empty->ppStrings, nullptr);
    EXPECT_EQ(empty->pPrinterName, nullptr);

    enum class Setting : uint16_t { Media = 5 };
    c.Set(Setting::Media, 3).Set(1, -7).String(2, "SSR").NullString(0).PrinterName(u"Office");
    const QDB_CONTEXT *r = c.Record();
    ASSERT_EQ(r->cValues, 6u);
    EXPECT_EQ(r->pValues[5], 3);
    EXPECT_EQ(r->pValues[1], -7);
    EXPECT_EQ(r->pValues[0], 0);
    ASSERT_EQ(r->cStrings, 3u);
    EXPECT_EQ(r->ppStrings[0], nullptr);
    EXPECT_STREQ(r->ppStrings[1], "");
    EXPECT_STREQ(r->ppStrings[2], "SSR");
    EXPECT_EQ(std::memcmp(r->pPrinterName, u"Office", 7 * sizeof(char16_t)), 0);
    c.NoPrinterName().SettingCount(2);
    EXPECT_EQ(c.Record()->pPrinterName, nullptr);
    EXPECT_EQ(c.Record()->cValues, 2u);
    EXPECT_EQ(c.Setting(1), -7);
}

// Copies and moves point at their own arrays, so a context outlives the one
// it came from; ASan sees any array left behind.
TEST(CppContext, CopiesAndMovesOutliveTheirSource) {
    Context copied, moved;
    {
        Context source;
        source.String(0, "SSR").PrinterName(u"Printer one with a long name");
        copied = source;
        EXPECT_NE(copied.Record()->ppStrings, source.Record()->ppStrings);
        Context temporary(source);
        moved = std::move(temporary);
        // The moved-from context is left empty, its record valid.
        // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        EXPECT_EQ(temporary.Record()->cStrings, 0u);
    }
    for (const Context *c : {&copied, &moved}) {
        EXPECT_EQ(qdbapi::Utf8(qdbapi::Ask(Family::Root, 0x0012, *c)).value, "VekSLM_SSR");
        EXPECT_EQ(std::memcmp(c->Record()->pPrinterName, u"Printer one", 11 * sizeof(char16_t)), 0);
    }
}

TEST(CppContext, AChangeThatCannotBeHeldFailsTheContext) {
    Context c;
    c.Set(-1, 5); // an index no 32-bit count can reach
    EXPECT_TRUE(c.Failed());
    EXPECT_EQ(c.Record(), nullptr);
    EXPECT_EQ(qdbapi::Ask(Family::Root, 0x0002, c).result, qdbapi::kNoMemory);
    uint8_t buffer[8];
    EXPECT_EQ(qdbapi::AskInto(Family::Root, 0x0002, c, buffer, 8).result, qdbapi::kNoMemory);
}

struct ExchangeCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<uint8_t> value;
    size_t copied;
    QDB_RESULT result;
    uint32_t needed;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sizes; // cbBuf of each call
};

TEST(CppExchange, CornerCasesOfTheTwoCallConvention) {
    const std::vector<uint8_t> four = {1, 2, 3, 4};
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
        const Answer a = qdbapi::Exchange(call);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.needed, c.needed);
        EXPECT_EQ(a.bytes, c.bytes);
        EXPECT_EQ(call.sizes, c.sizes);
        EXPECT_EQ(a.log.count, c.sizes.size());
        ASSERT_FALSE(call.nullBuffers.empty());
        EXPECT_TRUE(call.nullBuffers[0]);
        for (size_t i = 1; i < call.nullBuffers.size(); ++i)
            EXPECT_FALSE(call.nullBuffers[i]) << "filling call " << i; // even for size 0
    }
}

TEST(CppExchange, LogAndFillShowWhatTheLibraryDid) {
    ScriptedCall call{{{QDB_MORE_DATA, 4}, {QDB_OK, kKeep}}, {7, 7, 7, 7}, 3, {}, {}};
    const Answer a = qdbapi::Exchange(call, 0xEE);
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>{7, 7, 7, 0xEE})); // the unwritten byte kept the fill
    ASSERT_EQ(a.log.count, 2u);
    EXPECT_FALSE(a.log.calls[0].withBuffer);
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
    std::memset(buffer, 0xEE, sizeof buffer);

    qdbapi::Filled f = qdbapi::AskInto(Family::Drv, 0x101A, c, buffer, 5);
    EXPECT_EQ(f.result, QDB_MORE_DATA);
    EXPECT_EQ(f.needed, 6u);
    EXPECT_EQ(f.size, 0u);
    EXPECT_EQ(buffer[0], 0xEE); // a short buffer is left alone
    EXPECT_EQ(qdbapi::ViewOf(f, buffer).data, nullptr);

    f = qdbapi::AskInto(Family::Drv, 0x101A, c, nullptr, 0);
    EXPECT_EQ(f.result, QDB_MORE_DATA);
    EXPECT_EQ(f.needed, 6u);

    f = qdbapi::AskInto(Family::Drv, 0x101A, c, buffer, sizeof buffer);
    ASSERT_EQ(f.result, QDB_OK);
    EXPECT_EQ(f.size, 6u);
    EXPECT_EQ(f.log.count, 1u);
    const qdbapi::ByteView filled = qdbapi::ViewOf(f, buffer);
    EXPECT_EQ(std::vector<uint8_t>(filled.data, filled.data + filled.size),
              qdbapi::Ask(Family::Drv, 0x101A, c).bytes);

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
        ASSERT_EQ(QDB_AccessDrvDataBase(key, c.Record(), 0, nullptr, &cb), QDB_MORE_DATA);
        std::vector<uint8_t> raw(cb);
        ASSERT_EQ(QDB_AccessDrvDataBase(key, c.Record(), cb, raw.data(), &cb), QDB_OK);
        EXPECT_EQ(a.result, QDB_OK);
        EXPECT_EQ(a.bytes, raw) << std::hex << key;
    }
    EXPECT_EQ(qdbapi::Ask(Family::Root, 0x0002, nullptr).result, QDB_NO_CONTEXT);
}

// Byte shapes each view accepts or refuses.
TEST(CppViews, RefuseTheWrongKind) {
    auto bytes = [](size_t n) { return std::vector<uint8_t>(n, 0); };
    auto view = [](const std::vector<uint8_t> &b) { return qdbapi::ByteView{b.data(), b.size()}; };
    const std::vector<uint8_t> text = Utf16Bytes(u"A");
    const std::vector<uint8_t> unterminated = {'A', 0, 'B', 0};
    struct Row {
        const char *name;
        std::vector<uint8_t> value;
        bool numbers, number, items, printMode, text;
    };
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
        EXPECT_EQ(qdbapi::Numbers(v).result, r.numbers ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Number(v).result, r.number ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Items(v).result, r.items ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::PrintMode(v).result, r.printMode ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Utf16(v).result, r.text ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Utf8(v).result, r.text ? QDB_OK : qdbapi::kWrongKind);
        EXPECT_EQ(qdbapi::Commands(v).result, QDB_OK);
    }
}

// The in-place views are not made from a temporary answer.
template <class A>
concept ItemsOf = requires(A &&a) {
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
static_assert(ItemsOf<const Answer &> && !ItemsOf<Answer>);
static_assert(NumbersOf<const Answer &> && !NumbersOf<Answer>);
static_assert(CommandsOf<const Answer &> && !CommandsOf<Answer>);

TEST(CppViews, TextInBothEncodings) {
    const std::vector<uint8_t> mixed = Utf16Bytes(u"A\u00e9\u20ac\U0001F5A8");
    const qdbapi::ByteView v{mixed.data(), mixed.size()};
    EXPECT_EQ(qdbapi::Utf16(v).value, u"A\u00e9\u20ac\U0001F5A8");
    EXPECT_EQ(qdbapi::Utf8(v).value, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\xa8");
    for (const std::u16string &bad : {std::u16string(1, u'\xD83D'), std::u16string(1, u'\xDD28'),
                                      std::u16string{u'\xD83D', u'A'}}) {
        const std::vector<uint8_t> b = Utf16Bytes(bad);
        EXPECT_EQ(qdbapi::Utf8(qdbapi::ByteView{b.data(), b.size()}).result, qdbapi::kWrongKind);
    }
}

TEST(CppViews, AnswersOfTheLibrary) {
    const Context c = ListContext();
    const Answer list = qdbapi::Ask(Family::Drv, 0x100E, c);
    const auto items = qdbapi::Items(list);
    ASSERT_TRUE(items);
    ASSERT_EQ(items.value.size(), 8u);
    ASSERT_EQ(items.value.DefaultIndex(), 0u);
    EXPECT_EQ(items.value[0].lValue, 1);
    EXPECT_EQ(items.value[7].lValue, 263);
    // 0x1011 marks no default.
    const Answer papers = qdbapi::Ask(Family::Drv, 0x1011, c);
    EXPECT_FALSE(qdbapi::Items(papers).value.DefaultIndex());

    Context status;
    status.String(0, "SSR");
    const Answer text = qdbapi::Ask(Family::Root, 0x0012, status);
    EXPECT_EQ(qdbapi::Utf16(text).value, u"VekSLM_SSR");
    EXPECT_EQ(qdbapi::Items(text).result, qdbapi::kWrongKind); // 22 bytes
    EXPECT_EQ(qdbapi::PrintMode(qdbapi::Ask(Family::Drv, 0x101A, c)).result, qdbapi::kWrongKind);

    // A refused answer's own code passes through every view.
    const Answer refused = qdbapi::Ask(Family::SM, 0x6001, Context());
    ASSERT_EQ(refused.result, QDB_BAD_STRING);
    EXPECT_EQ(qdbapi::Numbers(refused).result, QDB_BAD_STRING);
    EXPECT_EQ(qdbapi::Utf8(refused).result, QDB_BAD_STRING);
    EXPECT_EQ(qdbapi::Commands(refused).result, QDB_BAD_STRING);
    EXPECT_STREQ(qdbapi::ResultName(refused.result), "QDB_BAD_STRING");
    EXPECT_STREQ(qdbapi::ResultName(qdbapi::kWrongKind), "kWrongKind");
}

} // namespace
