// qdbapi.hpp - the C++ interface to the printer-dependence library.
//
// Header only, over the C functions of qdbapi.h, whose ABI it leaves as it
// is. Compiles as C++17 and later.
//
//   qdbapi::Context ctx;                       owns settings, strings, printer name
//   ctx.Set(QDB_DRV_SETTING_MEDIA_TYPE, 2).PrinterName(u"Office");
//   qdbapi::Answer a = qdbapi::Ask(qdbapi::Family::Drv, QDB_KEY_MEDIA_LIST, ctx);
//   qdbapi::Value<qdbapi::ItemView> list = qdbapi::Items(a);
//   if (list && list.value.DefaultIndex()) use(list.value[*list.value.DefaultIndex()]);
//
// The named keys and settings of qdbapi_keys.h come with this header;
// plain numbers work as well.
//
// Ask makes the two-call exchange: a size call without a buffer, then, on
// QDB_MORE_DATA, a call with a buffer of the needed size. AskInto makes one
// call into the caller's buffer and allocates nothing. The typed views read
// an answer as numbers, UTF-16 or UTF-8 text, QDB_ITEM records, the
// print-mode record or command bytes.
//
// Errors: every function returns its outcome and none throws. The outcome
// is a QDB_RESULT: QDB_OK, one of the library's codes, or one of the two
// codes below, which only this header produces. A result type rather than
// exceptions, because driver code is often built without exceptions, the
// library answers in result codes already, and a caller then checks one
// code whether the library or the header refused. With exceptions enabled,
// a failed allocation is caught here and answered with kNoMemory; in a build
// without exceptions it ends the program, as every allocation there does.
// The library calls nothing back, so no exception can cross into it.
#ifndef QDBAPI_HPP
#define QDBAPI_HPP

#include "qdbapi.h"
#include "qdbapi_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#define QDBAPI_HPP_TRY try
#define QDBAPI_HPP_CATCH_NO_MEMORY(action)                                                         \
    catch (...) {                                                                                  \
        action;                                                                                    \
    }
#else
#define QDBAPI_HPP_TRY
#define QDBAPI_HPP_CATCH_NO_MEMORY(action)
#endif

namespace qdbapi {

// The header's own result codes, outside the library's range.
inline constexpr QDB_RESULT kWrongKind = -100; // the answer is not of the kind asked for
inline constexpr QDB_RESULT kNoMemory = -101;  // an allocation failed

// The code's name, "QDB_OK" to "kNoMemory"; "unknown" for any other.
inline const char *ResultName(QDB_RESULT code) noexcept {
    switch (code) {
    case QDB_OK: return "QDB_OK";
    case QDB_NOT_FOUND: return "QDB_NOT_FOUND";
    case QDB_MORE_DATA: return "QDB_MORE_DATA";
    case QDB_NO_KEY: return "QDB_NO_KEY";
    case QDB_ERROR: return "QDB_ERROR";
    case QDB_BAD_STRING: return "QDB_BAD_STRING";
    case QDB_BAD_SETTING: return "QDB_BAD_SETTING";
    case QDB_NO_CONTEXT: return "QDB_NO_CONTEXT";
    case kWrongKind: return "kWrongKind";
    case kNoMemory: return "kNoMemory";
    default: return "unknown";
    }
}

// A value or the code that says why there is none.
template <class T> struct Value {
    QDB_RESULT result = QDB_ERROR;
    T value{};
    explicit operator bool() const noexcept { return result == QDB_OK; }
};

// ---------------------------------------------------------------------------
// The context

// A query context that owns what its QDB_CONTEXT record points to. Record()
// stays valid until the context is next changed, moved from or destroyed;
// copies and moves carry their own arrays. Settings grow with Set (new ones
// are 0), strings with String; an absent printer name is passed as null.
// A change that cannot allocate marks the context failed: every query on
// it then answers kNoMemory. The library never writes the context, so one
// that is not being changed can be asked from many threads at once.
class Context {
  public:
    using Handle = decltype(QDB_CONTEXT::hPrinter);

    Context() noexcept { Refresh(); }
    explicit Context(size_t settingCount) noexcept { SettingCount(settingCount); }
    Context(const Context &other) noexcept { CopyFrom(other); }
    Context(Context &&other) noexcept { MoveFrom(other); }
    Context &operator=(const Context &other) noexcept {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    Context &operator=(Context &&other) noexcept {
        if (this != &other) MoveFrom(other);
        return *this;
    }
    ~Context() = default;

    // Setting `index` (a number, or a named setting of qdbapi_keys.h such as
    // QDB_DRV_SETTING_MEDIA_TYPE) to `value`.
    template <class Index, class Setting> Context &Set(Index index, Setting value) noexcept {
        static_assert(std::is_integral_v<Index> || std::is_enum_v<Index>, "setting index");
        static_assert(std::is_integral_v<Setting> || std::is_enum_v<Setting>, "setting value");
        const auto at = static_cast<uint64_t>(index); // a negative index is far out of range
        if (at >= kMaxEntries) failed_ = true;
        if (failed_ || (at >= values_.size() && !ResizeSettings(at + 1))) return *this;
        values_[static_cast<size_t>(at)] = static_cast<int32_t>(value);
        return *this;
    }
    // Exactly `count` settings: more are 0, fewer cut the tail.
    Context &SettingCount(size_t count) noexcept {
        (void)ResizeSettings(count);
        return *this;
    }
    Context &String(size_t index, std::string_view text) noexcept {
        if (!GrowStrings(index)) return *this;
        QDBAPI_HPP_TRY {
            strings_[index].assign(text.data(), text.size());
            stringIsNull_[index] = 0;
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(failed_ = true)
        Refresh();
        return *this;
    }
    // A null entry: the library reads it as the empty string.
    Context &NullString(size_t index) noexcept {
        if (!GrowStrings(index)) return *this;
        strings_[index].clear();
        stringIsNull_[index] = 1;
        Refresh();
        return *this;
    }
    // Used by the library only while no printer handle is set.
    Context &PrinterName(std::u16string_view name) noexcept {
        QDBAPI_HPP_TRY {
            printerName_.assign(name.data(), name.size());
            hasPrinterName_ = true;
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(failed_ = true)
        Refresh();
        return *this;
    }
    Context &NoPrinterName() noexcept {
        printerName_.clear();
        hasPrinterName_ = false;
        Refresh();
        return *this;
    }
    Context &Printer(Handle handle) noexcept {
        record_.hPrinter = handle;
        return *this;
    }

    [[nodiscard]] size_t SettingCount() const noexcept { return values_.size(); }
    [[nodiscard]] int32_t Setting(size_t index) const noexcept {
        return index < values_.size() ? values_[index] : 0;
    }
    [[nodiscard]] bool Failed() const noexcept { return failed_; }
    // The C record, or null once a change failed.
    [[nodiscard]] const QDB_CONTEXT *Record() const noexcept {
        return failed_ ? nullptr : &record_;
    }

  private:
    // The record counts entries in 32 bits.
    static constexpr uint64_t kMaxEntries = 0xFFFFFFFFu;

    bool ResizeSettings(uint64_t count) noexcept {
        if (count > kMaxEntries) failed_ = true;
        if (failed_) return false;
        QDBAPI_HPP_TRY {
            values_.resize(static_cast<size_t>(count), 0);
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(failed_ = true)
        Refresh();
        return !failed_;
    }
    bool GrowStrings(size_t index) noexcept {
        if (index < strings_.size()) return true;
        if (uint64_t{index} >= kMaxEntries) failed_ = true;
        if (failed_) return false;
        QDBAPI_HPP_TRY {
            strings_.resize(index + 1);
            stringIsNull_.resize(index + 1, 0);
            stringPointers_.resize(index + 1, nullptr);
            return true;
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(failed_ = true)
        return false;
    }
    // Points the record at this context's own arrays.
    void Refresh() noexcept {
        for (size_t i = 0; i < strings_.size() && i < stringPointers_.size(); ++i)
            stringPointers_[i] = stringIsNull_[i] != 0 ? nullptr : strings_[i].c_str();
        using Count = decltype(QDB_CONTEXT::cValues);
        using Name = decltype(QDB_CONTEXT::pPrinterName);
        static_assert(sizeof(std::remove_pointer_t<Name>) == sizeof(char16_t),
                      "printer names are UTF-16");
        record_.cStrings = static_cast<Count>(stringPointers_.size());
        record_.ppStrings = stringPointers_.empty() ? nullptr : stringPointers_.data();
        record_.cValues = static_cast<Count>(values_.size());
        record_.pValues = values_.empty() ? nullptr : values_.data();
        record_.pPrinterName =
            hasPrinterName_ ? reinterpret_cast<Name>(printerName_.c_str()) : nullptr;
    }
    void CopyFrom(const Context &other) noexcept {
        QDBAPI_HPP_TRY {
            values_ = other.values_;
            strings_ = other.strings_;
            stringIsNull_ = other.stringIsNull_;
            stringPointers_.assign(strings_.size(), nullptr);
            printerName_ = other.printerName_;
            failed_ = other.failed_;
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(failed_ = true)
        hasPrinterName_ = other.hasPrinterName_;
        record_ = other.record_;
        Refresh();
    }
    void MoveFrom(Context &other) noexcept {
        values_ = std::move(other.values_);
        strings_ = std::move(other.strings_);
        stringIsNull_ = std::move(other.stringIsNull_);
        stringPointers_ = std::move(other.stringPointers_);
        printerName_ = std::move(other.printerName_);
        hasPrinterName_ = other.hasPrinterName_;
        failed_ = other.failed_;
        record_ = other.record_;
        Refresh();
        other.values_.clear();
        other.strings_.clear();
        other.stringIsNull_.clear();
        other.stringPointers_.clear();
        other.printerName_.clear();
        other.hasPrinterName_ = false;
        other.failed_ = false;
        other.Refresh();
    }

    std::vector<int32_t> values_;
    std::vector<std::string> strings_;
    std::vector<uint8_t> stringIsNull_;
    std::vector<const char *> stringPointers_;
    std::u16string printerName_;
    bool hasPrinterName_ = false;
    bool failed_ = false;
    QDB_CONTEXT record_{};
};

// ---------------------------------------------------------------------------
// The exchange

enum class Family : uint8_t { Root, Drv, LM, Mnt, PA, SM };

using AccessFunction = QDB_RESULT(QDBAPI_CALL *)(QDB_KEY_ARG, const QDB_CONTEXT *, QDB_SIZE_ARG,
                                                 void *, QDB_SIZE_ARG *);

// The family's exported entry point.
inline AccessFunction EntryPoint(Family family) noexcept {
    switch (family) {
    case Family::Root: return &QDB_AccessRootDataBase;
    case Family::Drv: return &QDB_AccessDrvDataBase;
    case Family::LM: return &QDB_AccessLMDataBase;
    case Family::Mnt: return &QDB_AccessMntDataBase;
    case Family::PA: return &QDB_AccessPADataBase;
    case Family::SM: return &QDB_AccessSMDataBase;
    }
    return &QDB_AccessRootDataBase;
}

// One call of an exchange, as the library answered it.
struct CallRecord {
    bool withBuffer = false;
    uint32_t cbBuf = 0;
    QDB_RESULT result = QDB_ERROR;
    bool neededWritten = false; // the library wrote the needed size
    uint32_t needed = 0;        // what it wrote
};

// The calls an exchange made, in order: at most a size call, three filling
// calls (an answer that grows between calls is asked for again) and, for
// the caller's-buffer form, a size call after a success that did not say
// its size.
struct CallLog {
    static constexpr size_t kMaxCalls = 4;
    CallRecord calls[kMaxCalls];
    size_t count = 0;
};

// A byte range: an answer's bytes, or the filled part of a caller's buffer.
struct ByteView {
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// The outcome of a two-call exchange. `needed` is the answer's size in
// bytes (with QDB_OK, the size of `bytes`; with QDB_MORE_DATA, the size the
// last call asked for). `bytes` holds the answer with QDB_OK; after a
// failed filling call, the buffer as that call left it (a partly written
// answer, never to be used as one: the typed views refuse it).
struct Answer {
    QDB_RESULT result = QDB_ERROR;
    uint32_t needed = 0;
    std::vector<uint8_t> bytes;
    CallLog log;
    explicit operator bool() const noexcept { return result == QDB_OK; }
    [[nodiscard]] ByteView View() const noexcept { return {bytes.data(), bytes.size()}; }
};

// The outcome of a call into the caller's buffer: with QDB_OK, `size` bytes
// of the buffer hold the answer; with QDB_MORE_DATA, `needed` is the size a
// buffer must have.
struct Filled {
    QDB_RESULT result = QDB_ERROR;
    uint32_t needed = 0;
    uint32_t size = 0;
    CallLog log;
    explicit operator bool() const noexcept { return result == QDB_OK; }
};

namespace detail {

// The needed-size word before a call; no answer is this large.
inline constexpr uint32_t kUnwritten = 0xFFFFFFFFu;

template <class Call>
CallRecord CallOnce(Call &call, CallLog &log, void *pBuf, uint32_t cbBuf) noexcept {
    CallRecord record;
    record.withBuffer = pBuf != nullptr;
    record.cbBuf = cbBuf;
    uint32_t needed = kUnwritten;
    record.result = call(cbBuf, pBuf, &needed);
    record.neededWritten = needed != kUnwritten;
    record.needed = record.neededWritten ? needed : 0;
    if (log.count < CallLog::kMaxCalls) log.calls[log.count++] = record;
    return record;
}

} // namespace detail

// The two-call exchange over any function of the library's calling shape:
// `call(cbBuf, pBuf, pcbNeeded)` with a 32-bit size word, returning a
// QDB_RESULT. The filling buffer is never null, even for an answer of size
// 0, and holds `fill` before the call (the bytes a record's unwritten fields
// keep). A success that leaves the needed size unwritten (the Drv lists)
// has the size of the size call.
template <class Call> Answer Exchange(Call &&call, uint8_t fill = 0) noexcept {
    Answer answer;
    CallRecord last = detail::CallOnce(call, answer.log, nullptr, 0);
    answer.result = last.result;
    answer.needed = last.needed;
    for (size_t fills = 0; fills < CallLog::kMaxCalls - 1 && answer.result == QDB_MORE_DATA;
         ++fills) {
        if (!last.neededWritten) return answer; // no size to allocate for
        const uint32_t size = last.needed;
        QDBAPI_HPP_TRY {
            answer.bytes.assign(size_t{size} + 1, fill);
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(answer.bytes.clear(); answer.result = kNoMemory; return answer)
        last = detail::CallOnce(call, answer.log, answer.bytes.data(), size);
        answer.result = last.result;
        if (last.neededWritten) answer.needed = last.needed;
        // A failed call's buffer is kept as it left it, for diagnosis.
        const uint32_t kept =
            answer.result == QDB_OK && answer.needed < size ? answer.needed : size;
        answer.bytes.resize(kept);
        if (answer.result == QDB_OK) answer.needed = kept;
    }
    return answer;
}

// One call into the caller's buffer (null with a size of 0 makes it a size
// call); allocates nothing. A success that does not say its size (the Drv
// lists) is followed by a size call to learn it.
template <class Call> Filled ExchangeInto(Call &&call, void *pBuf, uint32_t cbBuf) noexcept {
    Filled filled;
    const CallRecord first = detail::CallOnce(call, filled.log, pBuf, cbBuf);
    filled.result = first.result;
    filled.needed = first.needed;
    if (first.result != QDB_OK) return filled;
    uint32_t size = first.needed;
    if (!first.neededWritten) {
        const CallRecord probe = detail::CallOnce(call, filled.log, nullptr, 0);
        size = probe.result == QDB_MORE_DATA && probe.neededWritten ? probe.needed : cbBuf;
    }
    filled.needed = size;
    filled.size = pBuf == nullptr ? 0 : (size < cbBuf ? size : cbBuf);
    return filled;
}

// The entry point as a call of the exchange's shape: the platform's size
// word (a DWORD on Windows) is copied in and out.
inline auto EntryPointCall(AccessFunction fn, uint32_t key, const QDB_CONTEXT *ctx) noexcept {
    return [fn, key, ctx](uint32_t cbBuf, void *pBuf, uint32_t *pcbNeeded) noexcept {
        QDB_SIZE_ARG needed = *pcbNeeded;
        const QDB_RESULT r = fn(key, ctx, cbBuf, pBuf, &needed);
        *pcbNeeded = static_cast<uint32_t>(needed);
        return r;
    };
}

inline Answer Ask(AccessFunction fn, uint32_t key, const QDB_CONTEXT *ctx,
                  uint8_t fill = 0) noexcept {
    return Exchange(EntryPointCall(fn, key, ctx), fill);
}
inline Answer Ask(Family family, uint32_t key, const QDB_CONTEXT *ctx, uint8_t fill = 0) noexcept {
    return Ask(EntryPoint(family), key, ctx, fill);
}
inline Answer Ask(Family family, uint32_t key, const Context &ctx, uint8_t fill = 0) noexcept {
    if (ctx.Failed()) return Answer{kNoMemory, 0, {}, {}};
    return Ask(family, key, ctx.Record(), fill);
}

inline Filled AskInto(Family family, uint32_t key, const QDB_CONTEXT *ctx, void *pBuf,
                      uint32_t cbBuf) noexcept {
    return ExchangeInto(EntryPointCall(EntryPoint(family), key, ctx), pBuf, cbBuf);
}
inline Filled AskInto(Family family, uint32_t key, const Context &ctx, void *pBuf,
                      uint32_t cbBuf) noexcept {
    if (ctx.Failed()) return Filled{kNoMemory, 0, 0, {}};
    return AskInto(family, key, ctx.Record(), pBuf, cbBuf);
}

// The filled part of a caller's buffer.
inline ByteView ViewOf(const Filled &filled, const void *pBuf) noexcept {
    return {filled.result == QDB_OK ? static_cast<const uint8_t *>(pBuf) : nullptr,
            filled.result == QDB_OK ? filled.size : 0};
}

// ---------------------------------------------------------------------------
// Typed views. Each takes an answer (its code passes through when it is not
// QDB_OK) or a byte range, and answers kWrongKind when the bytes do not
// have the kind's shape: the C answer carries no tag, so the shape is what
// can be checked. Only the text views allocate. NumberView, ItemView and
// the command bytes read the answer in place: they are not made from a
// temporary answer, which would leave them reading freed bytes.

// 32-bit numbers, read in place.
struct NumberView {
    ByteView bytes;
    [[nodiscard]] size_t size() const noexcept { return bytes.size / sizeof(int32_t); }
    [[nodiscard]] int32_t operator[](size_t i) const noexcept {
        int32_t v = 0;
        std::memcpy(&v, bytes.data + i * sizeof v, sizeof v);
        return v;
    }
};

// QDB_ITEM records, read in place; the default item is the first one that
// carries a default mark.
struct ItemView {
    ByteView bytes;
    [[nodiscard]] size_t size() const noexcept { return bytes.size / sizeof(QDB_ITEM); }
    [[nodiscard]] QDB_ITEM operator[](size_t i) const noexcept {
        QDB_ITEM item{};
        std::memcpy(&item, bytes.data + i * sizeof item, sizeof item);
        return item;
    }
    [[nodiscard]] std::optional<size_t> DefaultIndex() const noexcept {
        for (size_t i = 0; i < size(); ++i)
            if ((*this)[i].lDefault != 0) return i;
        return std::nullopt;
    }
};

static_assert(sizeof(QDB_ITEM) == 20, "QDB_ITEM is the 20-byte record of qdbapi.h");
static_assert(sizeof(QDB_PRINT_MODE) == 192, "QDB_PRINT_MODE is the 192-byte record");

namespace detail {

template <class T> Value<T> Refuse(QDB_RESULT code) noexcept {
    Value<T> v;
    v.result = code;
    return v;
}

// The answer's bytes, or why there are none.
inline Value<ByteView> BytesOf(const Answer &answer) noexcept {
    if (answer.result != QDB_OK) return Refuse<ByteView>(answer.result);
    return {QDB_OK, answer.View()};
}

// UTF-16 text with its terminating NUL, the NUL left out.
inline Value<std::u16string_view> TextUnits(ByteView bytes, std::u16string &units) noexcept {
    if (bytes.size < sizeof(char16_t) || bytes.size % sizeof(char16_t) != 0)
        return Refuse<std::u16string_view>(kWrongKind);
    QDBAPI_HPP_TRY {
        units.resize(bytes.size / sizeof(char16_t) - 1);
    }
    QDBAPI_HPP_CATCH_NO_MEMORY(return Refuse<std::u16string_view>(kNoMemory))
    std::memcpy(units.data(), bytes.data, units.size() * sizeof(char16_t));
    char16_t last = 0;
    std::memcpy(&last, bytes.data + bytes.size - sizeof last, sizeof last);
    if (last != u'\0') return Refuse<std::u16string_view>(kWrongKind);
    return {QDB_OK, units};
}

constexpr bool IsHighSurrogate(uint32_t unit) noexcept {
    return unit >= 0xD800u && unit <= 0xDBFFu;
}
constexpr bool IsLowSurrogate(uint32_t unit) noexcept {
    return unit >= 0xDC00u && unit <= 0xDFFFu;
}

inline void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace detail

// Any bytes: command sequences, records without a type of their own.
inline Value<ByteView> Commands(ByteView bytes) noexcept {
    return {QDB_OK, bytes};
}
inline Value<ByteView> Commands(const Answer &answer) noexcept {
    return detail::BytesOf(answer);
}
Value<ByteView> Commands(const Answer &&answer) = delete;

inline Value<NumberView> Numbers(ByteView bytes) noexcept {
    if (bytes.size == 0 || bytes.size % sizeof(int32_t) != 0)
        return detail::Refuse<NumberView>(kWrongKind);
    return {QDB_OK, NumberView{bytes}};
}
inline Value<NumberView> Numbers(const Answer &answer) noexcept {
    const Value<ByteView> bytes = detail::BytesOf(answer);
    return bytes ? Numbers(bytes.value) : detail::Refuse<NumberView>(bytes.result);
}
Value<NumberView> Numbers(const Answer &&answer) = delete;

// Exactly one number.
inline Value<int32_t> Number(ByteView bytes) noexcept {
    if (bytes.size != sizeof(int32_t)) return detail::Refuse<int32_t>(kWrongKind);
    return {QDB_OK, NumberView{bytes}[0]};
}
inline Value<int32_t> Number(const Answer &answer) noexcept {
    const Value<ByteView> bytes = detail::BytesOf(answer);
    return bytes ? Number(bytes.value) : detail::Refuse<int32_t>(bytes.result);
}

// An item list; an empty list is a list.
inline Value<ItemView> Items(ByteView bytes) noexcept {
    if (bytes.size % sizeof(QDB_ITEM) != 0) return detail::Refuse<ItemView>(kWrongKind);
    return {QDB_OK, ItemView{bytes}};
}
inline Value<ItemView> Items(const Answer &answer) noexcept {
    const Value<ByteView> bytes = detail::BytesOf(answer);
    return bytes ? Items(bytes.value) : detail::Refuse<ItemView>(bytes.result);
}
Value<ItemView> Items(const Answer &&answer) = delete;

inline Value<QDB_PRINT_MODE> PrintMode(ByteView bytes) noexcept {
    if (bytes.size != sizeof(QDB_PRINT_MODE)) return detail::Refuse<QDB_PRINT_MODE>(kWrongKind);
    Value<QDB_PRINT_MODE> v{QDB_OK, {}};
    std::memcpy(&v.value, bytes.data, sizeof v.value);
    return v;
}
inline Value<QDB_PRINT_MODE> PrintMode(const Answer &answer) noexcept {
    const Value<ByteView> bytes = detail::BytesOf(answer);
    return bytes ? PrintMode(bytes.value) : detail::Refuse<QDB_PRINT_MODE>(bytes.result);
}

// UTF-16 text, without its terminating NUL.
inline Value<std::u16string> Utf16(ByteView bytes) noexcept {
    Value<std::u16string> v{QDB_OK, {}};
    v.result = detail::TextUnits(bytes, v.value).result;
    if (v.result != QDB_OK) v.value.clear();
    return v;
}
inline Value<std::u16string> Utf16(const Answer &answer) noexcept {
    const Value<ByteView> bytes = detail::BytesOf(answer);
    return bytes ? Utf16(bytes.value) : detail::Refuse<std::u16string>(bytes.result);
}

// The same text as UTF-8; an unpaired surrogate is not text.
inline Value<std::string> Utf8(ByteView bytes) noexcept {
    std::u16string units;
    const Value<std::u16string_view> text = detail::TextUnits(bytes, units);
    if (!text) return detail::Refuse<std::string>(text.result);
    Value<std::string> v{QDB_OK, {}};
    QDBAPI_HPP_TRY {
        const std::u16string_view u = text.value;
        for (size_t i = 0; i < u.size(); ++i) {
            uint32_t cp = u[i];
            const uint32_t next = i + 1 < u.size() ? uint32_t{u[i + 1]} : 0u;
            if (detail::IsHighSurrogate(cp) && detail::IsLowSurrogate(next)) {
                cp = 0x10000u + ((cp - 0xD800u) << 10) + (next - 0xDC00u);
                ++i;
            } else if (detail::IsHighSurrogate(cp) || detail::IsLowSurrogate(cp)) {
                return detail::Refuse<std::string>(kWrongKind);
            }
            detail::AppendUtf8(v.value, cp);
        }
    }
    QDBAPI_HPP_CATCH_NO_MEMORY(return detail::Refuse<std::string>(kNoMemory))
    return v;
}
inline Value<std::string> Utf8(const Answer &answer) noexcept {
    const Value<ByteView> bytes = detail::BytesOf(answer);
    return bytes ? Utf8(bytes.value) : detail::Refuse<std::string>(bytes.result);
}

} // namespace qdbapi

#undef QDBAPI_HPP_TRY
#undef QDBAPI_HPP_CATCH_NO_MEMORY

#endif // QDBAPI_HPP
