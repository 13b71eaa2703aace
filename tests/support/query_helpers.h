// query_helpers.h - small helpers for building contexts and reading answers:
// the one two-call exchange of the tests, over the C++ interface.
#ifndef QDB_TESTS_QUERY_HELPERS_H
#define QDB_TESTS_QUERY_HELPERS_H

#include "platform/platform.h"
#include "qdbapi.h"
#include "qdbapi.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qdb::test {

// A context that owns its settings and strings. Use ctx() after the last
// change; settings grow with Set().
struct Ctx {
    std::vector<int32_t> values;
    std::vector<std::string> strings;
    std::vector<const char *> stringPtrs;
    std::vector<bool> nullString;
    std::u16string printerName;
    bool hasPrinterName = false;
    HANDLE hPrinter = nullptr;
    QDB_CONTEXT record{};

    explicit Ctx(size_t cValues = 0) : values(cValues, 0) {}
    Ctx &Set(size_t index, int32_t value) {
        if (values.size() <= index) values.resize(index + 1, 0);
        values[index] = value;
        return *this;
    }
    Ctx &Str(size_t index, const std::string &text) {
        if (strings.size() <= index) {
            strings.resize(index + 1);
            nullString.resize(index + 1, false);
        }
        strings[index] = text;
        nullString[index] = false;
        return *this;
    }
    Ctx &NullStr(size_t index) {
        Str(index, "");
        nullString[index] = true;
        return *this;
    }
    Ctx &Printer(const std::u16string &name) {
        printerName = name;
        hasPrinterName = true;
        return *this;
    }
    const QDB_CONTEXT *ctx() {
        stringPtrs.clear();
        for (size_t i = 0; i < strings.size(); ++i)
            stringPtrs.push_back(nullString[i] ? nullptr : strings[i].c_str());
        record.hPrinter = hPrinter;
        record.dwReserved = 0;
        record.cStrings = static_cast<DWORD>(stringPtrs.size());
        record.ppStrings = stringPtrs.empty() ? nullptr : stringPtrs.data();
        record.cValues = static_cast<DWORD>(values.size());
        record.pValues = values.empty() ? nullptr : values.data();
        record.pPrinterName =
            hasPrinterName ? reinterpret_cast<const WCHAR *>(printerName.c_str()) : nullptr;
        return &record;
    }
};

using AccessFn = qdbapi::AccessFunction;

// Calls an entry point with a 32-bit needed-size word. The entry points take
// the platform's size word (a DWORD on Windows); it is copied in and out, so
// a size the call leaves alone stays as it was.
inline QDB_RESULT CallEntryPoint(AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                 void *pBuf, uint32_t *pcbNeeded) {
    return qdbapi::EntryPointCall(fn, key, ctx)(cbBuf, pBuf, pcbNeeded);
}

inline constexpr uint32_t kSizeUnwritten = 0xDEADBEEF; // a needed size the call left alone

// A two-call answer as the tests read it: the C++ interface's exchange, with
// what its size call and its last filling call wrote as the needed size.
struct Answer {
    QDB_RESULT sizeResult = QDB_ERROR; // the call without a buffer
    uint32_t cbSize = kSizeUnwritten;  // the needed size that call wrote
    QDB_RESULT result = QDB_ERROR;     // the filling call's result, or sizeResult
    uint32_t cbAfter = kSizeUnwritten; // the needed size the filling call wrote
    uint32_t cbNeeded = 0;             // the answer's size
    std::vector<uint8_t> bytes;        // the answer, with QDB_OK
    bool operator==(const Answer &) const = default;

    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v(bytes.size() / 4);
        if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }
    std::u16string Text() const {
        std::u16string s(bytes.size() / 2, u'\0');
        if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

// The exchange over any call of the library's shape, cbBuf, pBuf and a
// 32-bit pcbNeeded: the entry points, DrvQuery, FetchLeafValue, a generator.
// The filling buffer holds `fill` before the call.
template <class Call> Answer Collect(Call &&call, uint8_t fill = 0) {
    const qdbapi::Answer a = qdbapi::Exchange(std::forward<Call>(call), fill);
    auto written = [](const qdbapi::CallRecord &c) {
        return c.neededWritten ? c.needed : kSizeUnwritten;
    };
    Answer out;
    out.sizeResult = a.log.calls[0].result;
    out.cbSize = written(a.log.calls[0]);
    if (a.log.count > 1) out.cbAfter = written(a.log.calls[a.log.count - 1]);
    out.result = a.result;
    out.cbNeeded = a.needed;
    out.bytes = a.bytes;
    return out;
}

// Size call, then (on QDB_MORE_DATA) a call with a buffer of that size.
inline Answer Query(AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx, uint8_t fill = 0) {
    return Collect(qdbapi::EntryPointCall(fn, key, ctx), fill);
}

inline std::vector<uint8_t> Hex(const std::string &hex) {
    std::vector<uint8_t> out;
    int nibbles = 0;
    unsigned v = 0;
    for (char c : hex) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) continue;
        v = v * 16 + static_cast<unsigned>(d);
        if (++nibbles == 2) {
            out.push_back(static_cast<uint8_t>(v));
            nibbles = 0;
            v = 0;
        }
    }
    return out;
}

} // namespace qdb::test

#endif // QDB_TESTS_QUERY_HELPERS_H
