// qdbapi_hpp_cxx17.cpp - compiled, never run: every template and inline
// function of the C++ interface as a C++17 caller builds it (with and
// without exceptions, with conversion warnings), so that a construct newer
// than C++17 or a narrowing conversion fails the build.
#include "qdbapi.hpp"

#include <utility>

// Results are used without a check because only their types matter here. Adding them into one int
// puts each return type through a conversion that the warnings can judge.
int QdbapiHppCompileCheck() {
    qdbapi::Context ctx(qdbapi::Family::Drv);
    // An unscoped enum, an unsigned and an int as index, with signed and unsigned values, make the
    // compiler build Set for each combination.
    enum Setting : uint16_t { kMedia = 5 };
    int sum = ctx.Set(kMedia, 1).error() + ctx.Set(0u, -1).error() + ctx.Set(1, 7u).error();
    sum += ctx.Set({{QDB_DRV_SETTING_MODE, 1}, {QDB_DRV_SETTING_LEVEL, 2}}).error();
    sum += ctx.String(0, "A4").error() + ctx.NullString(1).error() + ctx.PrinterName(u"P").error();
    ctx.Printer(nullptr);
    const qdbapi::Answer a = qdbapi::Ask(qdbapi::Family::Drv, 0x100E, ctx);
    // 192 bytes is the one size that the PrintMode view accepts.
    uint8_t buffer[192] = {};
    const qdbapi::Filled f = qdbapi::AskInto(qdbapi::Family::Drv, 0x101E, ctx, buffer, 192);
    const qdbapi::ByteView v = qdbapi::ViewOf(f, buffer);
    for (const QDB_ITEM &item : *qdbapi::Items(a))
        sum += item.lValue;
    sum += static_cast<int>(qdbapi::Items(v)->DefaultIndex());
    sum += qdbapi::Number(a).value_or(0) + (*qdbapi::Numbers(v))[0];
    sum += qdbapi::PrintMode(a)->abRecordA[0] + qdbapi::PrintMode(v)->abRecordB[0];
    sum += static_cast<int>(qdbapi::Utf16(a)->size() + qdbapi::Utf8(v)->size());
    for (const qdbapi::Command &c : *qdbapi::Commands(a))
        sum += c.letter + static_cast<int>(c.params.size);
    sum += qdbapi::ResultName(a.result)[0] + qdb_result_name(f.result)[0];
    // A lambda without captures shows that Exchange takes any callable of this shape, not just the
    // library's functions.
    sum += qdbapi::Exchange([](uint32_t, void *, uint32_t *) { return QDB_OK; }, 0).result;

    // The answer gets a name because an in-place view is not made from a temporary one. Utf8
    // returns a copy, so it can take the result of Ask directly below.
    const auto list = qdbapi::Ask(qdbapi::key::DRV_MEDIA_LIST, ctx);
    if (const auto items = qdbapi::View(list)) sum += static_cast<int>(items->size());
    const auto size = qdbapi::Ask(qdbapi::key::DRV_PAPER_SIZE, ctx);
    for (const int32_t n : qdbapi::Numbers(size).value_or(qdbapi::NumberView{}))
        sum += n;
    sum +=
        qdbapi::Utf8(qdbapi::Ask(qdbapi::key::ROOT_VERSION_TEXT, ctx)).value_or("").empty() ? 0 : 1;
    const auto into = qdbapi::AskInto(qdbapi::key::DRV_PAGE_START, ctx, buffer, sizeof buffer);
    for (const qdbapi::Command &c : qdbapi::View(into).value_or(qdbapi::CommandView{}))
        sum += static_cast<int>(c.kind);
    // The copy is made only to be moved from, so both constructors are built.
    qdbapi::Context copy = ctx;
    qdbapi::Context moved = std::move(copy);
    return sum + static_cast<int>(moved.SettingCount() + qdbapi::SettingCount(qdbapi::Family::SM));
}
