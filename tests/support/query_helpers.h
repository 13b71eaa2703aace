// query_helpers.h - small helpers for building contexts and reading answers.
#ifndef QDB_TESTS_QUERY_HELPERS_H
#define QDB_TESTS_QUERY_HELPERS_H

#include "qdbapi.h"

#include <cstdint>
#include <cstring>
#include <string>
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

using AccessFn = QDB_RESULT(QDBAPI_CALL *)(QDB_KEY_ARG, const QDB_CONTEXT *, QDB_SIZE_ARG, void *,
                                           QDB_SIZE_ARG *);

// Calls an entry point with a 32-bit needed-size word. The entry points take
// the platform's size word (a DWORD on Windows); it is copied in and out, so
// a size the call leaves alone stays as it was.
inline QDB_RESULT CallEntryPoint(AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx, uint32_t cbBuf,
                                 void *pBuf, uint32_t *pcbNeeded) {
    QDB_SIZE_ARG cb = *pcbNeeded;
    const QDB_RESULT r = fn(key, ctx, cbBuf, pBuf, &cb);
    *pcbNeeded = static_cast<uint32_t>(cb);
    return r;
}

// The result of a full two-call query.
struct Answer {
    QDB_RESULT sizeResult = 0; // result of the call without a buffer
    QDB_RESULT result = 0;     // result of the call with the buffer (or sizeResult)
    uint32_t cbNeeded = 0;
    std::vector<uint8_t> bytes;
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

// Size call, then (on QDB_MORE_DATA) a call with a buffer of that size.
inline Answer Query(AccessFn fn, uint32_t key, const QDB_CONTEXT *ctx) {
    Answer a;
    QDB_SIZE_ARG cb = 0xDEADBEEF;
    a.sizeResult = fn(key, ctx, 0, nullptr, &cb);
    a.result = a.sizeResult;
    if (a.sizeResult != QDB_MORE_DATA) return a;
    a.cbNeeded = cb;
    a.bytes.assign(cb + 1, 0); // never pass a null buffer, even for size 0
    QDB_SIZE_ARG cb2 = 0xDEADBEEF;
    a.result = fn(key, ctx, cb, a.bytes.data(), &cb2);
    a.bytes.resize(cb);
    if (a.result == QDB_OK && cb2 != 0xDEADBEEF) a.cbNeeded = cb2;
    return a;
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
