// qdbapi_hpp_cxx17.cpp - compiled, never run: every template and inline
// function of the C++ interface as a C++17 caller builds it (with and
// without exceptions, with conversion warnings), so that a construct newer
// than C++17 or a narrowing conversion fails the build.
#include "qdbapi.hpp"

int QdbapiHppCompileCheck() {
    qdbapi::Context ctx(4);
    enum Setting : uint16_t { kMedia = 5 };
    ctx.Set(kMedia, 1).Set(0u, -1).String(0, "A4").NullString(1).PrinterName(u"P").Printer(nullptr);
    const qdbapi::Answer a = qdbapi::Ask(qdbapi::Family::Drv, 0x100E, ctx);
    uint8_t buffer[192] = {};
    const qdbapi::Filled f = qdbapi::AskInto(qdbapi::Family::Drv, 0x101E, ctx, buffer, 192);
    const qdbapi::ByteView v = qdbapi::ViewOf(f, buffer);
    int sum = static_cast<int>(qdbapi::Items(a).value.size());
    if (auto d = qdbapi::Items(v).value.DefaultIndex()) sum += static_cast<int>(*d);
    sum += qdbapi::Number(a).value + qdbapi::Numbers(v).value[0];
    sum += qdbapi::PrintMode(a).value.abRecordA[0] + qdbapi::PrintMode(v).value.abRecordB[0];
    sum += static_cast<int>(qdbapi::Utf16(a).value.size() + qdbapi::Utf8(v).value.size());
    sum += static_cast<int>(qdbapi::Commands(a).value.size + qdbapi::Commands(v).value.size);
    sum += qdbapi::ResultName(a.result)[0];
    sum += qdbapi::Exchange([](uint32_t, void *, uint32_t *) { return QDB_OK; }, 0).result;
    qdbapi::Context copy = ctx;
    qdbapi::Context moved = std::move(copy);
    return sum + static_cast<int>(moved.SettingCount());
}
