// qdbapi.hpp - the C++ interface to the printer-dependence library.
//
// Header only, over the C functions of qdbapi.h, whose ABI it leaves as it
// is. Compiles as C++17 and later.
//
//   qdbapi::Context job(qdbapi::Family::Drv);   sized for the Drv queries
//   if (!job.Set(QDB_DRV_SETTING_MEDIA_TYPE, 2)) ...;
//   const auto list = qdbapi::Ask(qdbapi::key::DRV_MEDIA_LIST, job);
//   if (const auto items = qdbapi::Items(list))
//       for (const QDB_ITEM &item : *items) use(item);
//
// The typed keys of qdbapi_keys.hpp (qdbapi::key::NAME) carry their family
// and the kind of their answer: Ask needs no family, and only the views of
// the key's kind accept its answer (Items on a numbers key does not
// compile). The named keys and settings of qdbapi_keys.h and plain numbers
// work too, with a family and the views of any kind.
//
// Ask makes the two-call exchange: a size call without a buffer, then, on
// QDB_MORE_DATA, a call with a buffer of the needed size. AskInto makes one
// call into the caller's buffer and allocates nothing. The views read an
// answer in place as numbers, UTF-16 text, QDB_ITEM records or printer
// commands; Utf16, Utf8 and PrintMode copy it out.
//
// Errors: every function returns its outcome and none throws. A Result<T>
// holds a value or the QDB_RESULT that says why there is none: one of the
// library's codes, or one of this header's own codes below. A result type
// rather than exceptions, because driver code is often built without
// exceptions, the library answers in result codes already, and a caller then
// checks one code whether the library or the header refused. With
// exceptions enabled, a failed allocation is caught here and answered with
// kNoMemory; in a build without exceptions it ends the program, as every
// allocation there does. The library calls nothing back, so no exception
// can cross into it.
#ifndef QDBAPI_HPP
#define QDBAPI_HPP

#include "qdbapi.h"
#include "qdbapi_decode.h"
#include "qdbapi_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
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
inline constexpr QDB_RESULT kWrongKind = -100;  // the answer is not of the kind asked for
inline constexpr QDB_RESULT kNoMemory = -101;   // an allocation failed
inline constexpr QDB_RESULT kBadIndex = -102;   // a setting or string index no context holds
inline constexpr QDB_RESULT kOutOfRange = -103; // a setting value outside int32_t

// The code's name, "QDB_OK" to "kOutOfRange"; "unknown" for any other.
[[nodiscard]] inline const char *ResultName(QDB_RESULT code) noexcept {
    switch (code) {
    case kWrongKind: return "kWrongKind";
    case kNoMemory: return "kNoMemory";
    case kBadIndex: return "kBadIndex";
    case kOutOfRange: return "kOutOfRange";
    default: return qdb_result_name(code);
    }
}

// ---------------------------------------------------------------------------
// Results

// A value, or the code that says why there is none. Reading the value of a
// result without one gives a default-made T (never undefined behaviour).
template <class T> class [[nodiscard]] Result {
  public:
    static Result Of(T value) noexcept(std::is_nothrow_move_constructible_v<T>) {
        Result r;
        r.code_ = QDB_OK;
        r.value_ = std::move(value);
        return r;
    }
    // code must not be QDB_OK.
    static Result Failure(QDB_RESULT code) noexcept {
        Result r;
        r.code_ = code == QDB_OK ? QDB_ERROR : code;
        return r;
    }

    [[nodiscard]] bool has_value() const noexcept { return code_ == QDB_OK; }
    explicit operator bool() const noexcept { return has_value(); }
    // QDB_OK with a value, else why there is none.
    [[nodiscard]] QDB_RESULT error() const noexcept { return code_; }

    [[nodiscard]] const T &operator*() const &noexcept { return value_; }
    [[nodiscard]] T &operator*() &noexcept { return value_; }
    // By value from a temporary result, so that `for (x : *Items(answer))`
    // holds the view for the whole loop.
    [[nodiscard]] T operator*() &&noexcept(std::is_nothrow_move_constructible_v<T>) {
        return std::move(value_);
    }
    [[nodiscard]] const T *operator->() const noexcept { return &value_; }
    [[nodiscard]] T *operator->() noexcept { return &value_; }
    template <class U> [[nodiscard]] T value_or(U &&fallback) const & {
        return has_value() ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U> [[nodiscard]] T value_or(U &&fallback) && {
        return has_value() ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    Result() = default;
    QDB_RESULT code_ = QDB_ERROR;
    T value_{};
};

// The outcome of a change: QDB_OK, or why it was refused.
class [[nodiscard]] Status {
  public:
    constexpr Status() noexcept = default;
    constexpr explicit Status(QDB_RESULT code) noexcept : code_(code) {}
    [[nodiscard]] constexpr bool has_value() const noexcept { return code_ == QDB_OK; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] constexpr QDB_RESULT error() const noexcept { return code_; }

  private:
    QDB_RESULT code_ = QDB_OK;
};

// ---------------------------------------------------------------------------
// Families and keys

enum class Family : uint8_t { Root, Drv, LM, Mnt, PA, SM };

// What a key answers, as the key reference names it.
enum class Kind : uint8_t {
    Numbers,  // 32-bit integers
    Text,     // UTF-16 text with its NUL
    Bytes,    // printer commands as stored or generated
    Items,    // QDB_ITEM records
    Sequence, // a command sequence
    Record,   // QDB_PRINT_MODE
};

// A key with its family and the kind of its answer (qdbapi_keys.hpp).
template <Family F, Kind K> struct Key {
    uint16_t number;
    static constexpr Family family = F;
    static constexpr Kind kind = K;
};

// The settings and strings a context needs for the family's queries
// (QDB_<FAMILY>_SETTING_COUNT, _STRING_COUNT of qdbapi_keys.h).
[[nodiscard]] constexpr uint32_t SettingCount(Family family) noexcept {
    constexpr uint32_t kCounts[] = {QDB_ROOT_SETTING_COUNT, QDB_DRV_SETTING_COUNT,
                                    QDB_LM_SETTING_COUNT,   QDB_MNT_SETTING_COUNT,
                                    QDB_PA_SETTING_COUNT,   QDB_SM_SETTING_COUNT};
    return kCounts[static_cast<size_t>(family)];
}
[[nodiscard]] constexpr uint32_t StringCount(Family family) noexcept {
    constexpr uint32_t kCounts[] = {QDB_ROOT_STRING_COUNT, QDB_DRV_STRING_COUNT,
                                    QDB_LM_STRING_COUNT,   QDB_MNT_STRING_COUNT,
                                    QDB_PA_STRING_COUNT,   QDB_SM_STRING_COUNT};
    return kCounts[static_cast<size_t>(family)];
}

// ---------------------------------------------------------------------------
// The context

// A query context that owns what its QDB_CONTEXT record points to. It is
// made for a family, with the settings (0) and strings (empty) that the
// family's queries read; Set and String grow it where asked. Record() stays
// valid until the context is next changed, moved from or destroyed; copies
// and moves carry their own arrays. An absent printer name is passed as
// null. A refused change leaves the context as it was. A copy that cannot
// allocate marks the copy failed: every query on it answers kNoMemory. The
// library never writes the context, so one that is not being changed can be
// asked from many threads at once.
class Context {
  public:
    using Handle = decltype(QDB_CONTEXT::hPrinter);
    // The highest index a setting or string can have: the database reads
    // them by 16-bit index.
    static constexpr uint32_t kMaxIndex = 0xFFFFu;

    explicit Context(Family family) noexcept {
        if (!ResizeSettings(qdbapi::SettingCount(family)) ||
            !ResizeStrings(qdbapi::StringCount(family)))
            failed_ = true;
        Refresh();
    }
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
    // QDB_DRV_SETTING_MEDIA_TYPE) to `value`. kBadIndex for an index below 0
    // or above kMaxIndex, kOutOfRange for a value int32_t cannot hold.
    template <class Index, class Setting> Status Set(Index index, Setting value) noexcept {
        static_assert(std::is_integral_v<Index> || std::is_enum_v<Index>, "setting index");
        static_assert(std::is_integral_v<Setting> || std::is_enum_v<Setting>, "setting value");
        const Status checked = Check(index, value);
        if (!checked) return checked;
        const auto at = static_cast<size_t>(index);
        if (at >= values_.size() && !ResizeSettings(at + 1)) return Status(kNoMemory);
        values_[at] = static_cast<int32_t>(value);
        return {};
    }
    // Several settings at once, in order; the first refusal stops there.
    struct SettingValue {
        int64_t index;
        int64_t value;
    };
    Status Set(std::initializer_list<SettingValue> settings) noexcept {
        for (const SettingValue &s : settings) {
            const Status done = Set(s.index, s.value);
            if (!done) return done;
        }
        return {};
    }
    // Exactly `count` settings: more are 0, fewer cut the tail.
    Status SettingCount(size_t count) noexcept {
        if (count > size_t{kMaxIndex} + 1) return Status(kBadIndex);
        return ResizeSettings(count) ? Status() : Status(kNoMemory);
    }
    Status String(size_t index, std::string_view text) noexcept {
        if (index > kMaxIndex) return Status(kBadIndex);
        if (index >= strings_.size() && !ResizeStrings(index + 1)) return Status(kNoMemory);
        QDBAPI_HPP_TRY {
            strings_[index].assign(text.data(), text.size());
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(return Status(kNoMemory))
        stringIsNull_[index] = 0;
        Refresh();
        return {};
    }
    // A null entry: the library reads it as the empty string.
    Status NullString(size_t index) noexcept {
        if (index > kMaxIndex) return Status(kBadIndex);
        if (index >= strings_.size() && !ResizeStrings(index + 1)) return Status(kNoMemory);
        strings_[index].clear();
        stringIsNull_[index] = 1;
        Refresh();
        return {};
    }
    // Used by the library only while no printer handle is set.
    Status PrinterName(std::u16string_view name) noexcept {
        QDBAPI_HPP_TRY {
            printerName_.assign(name.data(), name.size());
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(return Status(kNoMemory))
        hasPrinterName_ = true;
        Refresh();
        return {};
    }
    void NoPrinterName() noexcept {
        printerName_.clear();
        hasPrinterName_ = false;
        Refresh();
    }
    void Printer(Handle handle) noexcept { record_.hPrinter = handle; }

    [[nodiscard]] size_t SettingCount() const noexcept { return values_.size(); }
    [[nodiscard]] size_t StringCount() const noexcept { return strings_.size(); }
    [[nodiscard]] int32_t Setting(size_t index) const noexcept {
        return index < values_.size() ? values_[index] : 0;
    }
    [[nodiscard]] bool Failed() const noexcept { return failed_; }
    // The C record, or null for a failed copy.
    [[nodiscard]] const QDB_CONTEXT *Record() const noexcept {
        return failed_ ? nullptr : &record_;
    }

  private:
    template <class Index, class Value> static Status Check(Index index, Value value) noexcept {
        using I = typename std::conditional_t<std::is_enum_v<Index>, std::underlying_type<Index>,
                                              std::common_type<Index>>::type;
        using V = typename std::conditional_t<std::is_enum_v<Value>, std::underlying_type<Value>,
                                              std::common_type<Value>>::type;
        const auto i = static_cast<I>(index);
        const auto v = static_cast<V>(value);
        if constexpr (std::is_signed_v<I>) {
            if (i < 0) return Status(kBadIndex);
        }
        if (static_cast<uint64_t>(i) > kMaxIndex) return Status(kBadIndex);
        if constexpr (std::is_signed_v<V>) {
            const auto wide = static_cast<int64_t>(v);
            if (wide < std::numeric_limits<int32_t>::min() ||
                wide > std::numeric_limits<int32_t>::max())
                return Status(kOutOfRange);
        } else {
            if (static_cast<uint64_t>(v) > uint64_t{std::numeric_limits<int32_t>::max()})
                return Status(kOutOfRange);
        }
        return {};
    }
    bool ResizeSettings(size_t count) noexcept {
        QDBAPI_HPP_TRY {
            values_.resize(count, 0);
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(return false)
        Refresh();
        return true;
    }
    bool ResizeStrings(size_t count) noexcept {
        QDBAPI_HPP_TRY {
            strings_.resize(count);
            stringIsNull_.resize(count, 0);
            stringPointers_.resize(count, nullptr);
        }
        QDBAPI_HPP_CATCH_NO_MEMORY(return false)
        Refresh();
        return true;
    }
    // Points the record at this context's own arrays.
    void Refresh() noexcept {
        for (size_t i = 0; i < strings_.size() && i < stringPointers_.size(); ++i)
            stringPointers_[i] = stringIsNull_[i] != 0 ? nullptr : strings_[i].c_str();
        using Count = decltype(QDB_CONTEXT::cValues);
        using Name = decltype(QDB_CONTEXT::pPrinterName);
        static_assert(sizeof(std::remove_pointer_t<Name>) == sizeof(char16_t),
                      "printer names are UTF-16");
        const size_t strings =
            strings_.size() < stringPointers_.size() ? strings_.size() : stringPointers_.size();
        record_.cStrings = static_cast<Count>(strings);
        record_.ppStrings = strings == 0 ? nullptr : stringPointers_.data();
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

using AccessFunction = QDB_RESULT(QDBAPI_CALL *)(QDB_KEY_ARG, const QDB_CONTEXT *, QDB_SIZE_ARG,
                                                 void *, QDB_SIZE_ARG *);

// The family's exported entry point.
[[nodiscard]] inline AccessFunction EntryPoint(Family family) noexcept {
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
    [[nodiscard]] const uint8_t *begin() const noexcept { return data; }
    [[nodiscard]] const uint8_t *end() const noexcept { return data + size; }
};

// The outcome of a two-call exchange. `needed` is the answer's size in
// bytes (with QDB_OK, the size of `bytes`; with QDB_MORE_DATA, the size the
// last call asked for). `bytes` holds the answer with QDB_OK; after a
// failed filling call, the buffer as that call left it (a partly written
// answer, never to be used as one: the typed views refuse it).
struct [[nodiscard]] Answer {
    QDB_RESULT result = QDB_ERROR;
    uint32_t needed = 0;
    std::vector<uint8_t> bytes;
    CallLog log;
    [[nodiscard]] bool has_value() const noexcept { return result == QDB_OK; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] QDB_RESULT error() const noexcept { return result; }
    [[nodiscard]] ByteView View() const noexcept { return {bytes.data(), bytes.size()}; }
};

// The outcome of a call into the caller's buffer: with QDB_OK, `size` bytes
// of the buffer hold the answer; with QDB_MORE_DATA, `needed` is the size a
// buffer must have.
struct [[nodiscard]] Filled {
    QDB_RESULT result = QDB_ERROR;
    uint32_t needed = 0;
    uint32_t size = 0;
    CallLog log;
    [[nodiscard]] bool has_value() const noexcept { return result == QDB_OK; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] QDB_RESULT error() const noexcept { return result; }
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
[[nodiscard]] inline auto EntryPointCall(AccessFunction fn, uint32_t key,
                                         const QDB_CONTEXT *ctx) noexcept {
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
[[nodiscard]] inline ByteView ViewOf(const Filled &filled, const void *pBuf) noexcept {
    return {filled.result == QDB_OK ? static_cast<const uint8_t *>(pBuf) : nullptr,
            filled.result == QDB_OK ? filled.size : 0};
}

// ---------------------------------------------------------------------------
// Typed answers: what Ask and AskInto answer for a typed key.

// An answer's code and bytes, tagged with the kind of its key; the views
// of that kind take it. Made from a named reply, never from a temporary one,
// which would leave it pointing at freed bytes.
template <Kind K> struct KindBytes {
    QDB_RESULT result = QDB_ERROR;
    ByteView bytes;
};

// The two-call exchange's answer to a typed key.
template <Kind K> struct [[nodiscard]] Reply {
    Answer answer;
    [[nodiscard]] bool has_value() const noexcept { return answer.result == QDB_OK; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] QDB_RESULT error() const noexcept { return answer.result; }
    operator KindBytes<K>() const &noexcept { return {answer.result, answer.View()}; }
    operator KindBytes<K>() const && = delete;
};

// The caller's-buffer answer to a typed key. Its bytes are the caller's, so
// a view may be taken of a temporary one.
template <Kind K> struct [[nodiscard]] FilledReply {
    Filled filled;
    ByteView bytes; // the filled part of the caller's buffer
    [[nodiscard]] bool has_value() const noexcept { return filled.result == QDB_OK; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] QDB_RESULT error() const noexcept { return filled.result; }
    operator KindBytes<K>() const noexcept { return {filled.result, bytes}; }
};

template <Family F, Kind K>
Reply<K> Ask(Key<F, K> key, const Context &ctx, uint8_t fill = 0) noexcept {
    return Reply<K>{Ask(F, key.number, ctx, fill)};
}
template <Family F, Kind K>
Reply<K> Ask(Key<F, K> key, const QDB_CONTEXT *ctx, uint8_t fill = 0) noexcept {
    return Reply<K>{Ask(F, key.number, ctx, fill)};
}
template <Family F, Kind K>
FilledReply<K> AskInto(Key<F, K> key, const Context &ctx, void *pBuf, uint32_t cbBuf) noexcept {
    const Filled filled = AskInto(F, key.number, ctx, pBuf, cbBuf);
    return FilledReply<K>{filled, ViewOf(filled, pBuf)};
}

// ---------------------------------------------------------------------------
// Views. Each takes an answer (its code passes through when it is not
// QDB_OK), a typed reply of its kind, or a byte range, and answers
// kWrongKind when the bytes do not have the kind's shape: the C answer
// carries no tag, so the shape is what can be checked. The views read the
// answer in place and iterate (begin, end); they are not made from a
// temporary answer, which would leave them reading freed bytes.

namespace detail {

// An iterator over a view's elements by index; each element is read (a
// copy) where it lies. It holds a copy of the view, which is two words.
template <class Container, class T> struct IndexIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    Container view;
    size_t at = 0;
    T operator*() const noexcept { return view[at]; }
    IndexIterator &operator++() noexcept {
        ++at;
        return *this;
    }
    const IndexIterator operator++(int) noexcept {
        IndexIterator before = *this;
        ++at;
        return before;
    }
    friend bool operator==(const IndexIterator &a, const IndexIterator &b) noexcept {
        return a.at == b.at;
    }
    friend bool operator!=(const IndexIterator &a, const IndexIterator &b) noexcept {
        return a.at != b.at;
    }
};

} // namespace detail

// 32-bit numbers.
struct NumberView {
    ByteView bytes;
    using iterator = detail::IndexIterator<NumberView, int32_t>;
    [[nodiscard]] size_t size() const noexcept { return bytes.size / sizeof(int32_t); }
    [[nodiscard]] int32_t operator[](size_t i) const noexcept {
        return decode::NumberAt(bytes.data, i);
    }
    [[nodiscard]] iterator begin() const noexcept { return {*this, 0}; }
    [[nodiscard]] iterator end() const noexcept { return {*this, size()}; }
};

// UTF-16 code units, the terminating NUL left out.
struct TextView {
    ByteView bytes; // with the NUL
    using iterator = detail::IndexIterator<TextView, char16_t>;
    [[nodiscard]] size_t size() const noexcept { return bytes.size / sizeof(char16_t) - 1; }
    [[nodiscard]] char16_t operator[](size_t i) const noexcept {
        return decode::Utf16UnitAt(bytes.data, i);
    }
    [[nodiscard]] iterator begin() const noexcept { return {*this, 0}; }
    [[nodiscard]] iterator end() const noexcept { return {*this, size()}; }
};

// QDB_ITEM records; the default item is the first one that carries a
// default mark.
struct ItemView {
    ByteView bytes;
    using iterator = detail::IndexIterator<ItemView, QDB_ITEM>;
    [[nodiscard]] size_t size() const noexcept { return decode::ItemCount(bytes.size); }
    [[nodiscard]] QDB_ITEM operator[](size_t i) const noexcept {
        return decode::ItemAt(bytes.data, i);
    }
    [[nodiscard]] iterator begin() const noexcept { return {*this, 0}; }
    [[nodiscard]] iterator end() const noexcept { return {*this, size()}; }
    // The default item's index, or size() when no item is marked.
    [[nodiscard]] size_t DefaultIndex() const noexcept {
        return decode::DefaultItem(bytes.data, size());
    }
    [[nodiscard]] bool HasDefault() const noexcept { return DefaultIndex() < size(); }
};

// One printer command or run of bytes (decode::Piece) with its parameter
// bytes.
struct Command : decode::Piece {
    ByteView params;
};

// Printer commands, walked by their framing (qdbapi_decode.h): raster
// commands ESC ( x with their parameters, control texts, the printer
// reset, form feeds, and the runs of text or bytes between them.
struct CommandView {
    ByteView bytes;
    struct iterator {
        using iterator_category = std::input_iterator_tag;
        using value_type = Command;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Command;
        ByteView bytes;
        size_t at = 0;
        Command operator*() const noexcept {
            Command c;
            static_cast<decode::Piece &>(c) = decode::NextPiece(bytes.data, bytes.size, at);
            c.params = {bytes.data + c.paramsOffset, c.paramsSize};
            return c;
        }
        iterator &operator++() noexcept {
            at += decode::NextPiece(bytes.data, bytes.size, at).size;
            return *this;
        }
        const iterator operator++(int) noexcept {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator &a, const iterator &b) noexcept {
            return a.at == b.at;
        }
        friend bool operator!=(const iterator &a, const iterator &b) noexcept {
            return a.at != b.at;
        }
    };
    [[nodiscard]] iterator begin() const noexcept { return {bytes, 0}; }
    [[nodiscard]] iterator end() const noexcept { return {bytes, bytes.size}; }
};

static_assert(sizeof(QDB_PRINT_MODE) == 192, "QDB_PRINT_MODE is the 192-byte record");

// Over byte ranges.

[[nodiscard]] inline Result<CommandView> Commands(ByteView bytes) noexcept {
    return Result<CommandView>::Of(CommandView{bytes});
}
[[nodiscard]] inline Result<NumberView> Numbers(ByteView bytes) noexcept {
    if (bytes.size == 0 || bytes.size % sizeof(int32_t) != 0)
        return Result<NumberView>::Failure(kWrongKind);
    return Result<NumberView>::Of(NumberView{bytes});
}
// Exactly one number.
[[nodiscard]] inline Result<int32_t> Number(ByteView bytes) noexcept {
    if (bytes.size != sizeof(int32_t)) return Result<int32_t>::Failure(kWrongKind);
    return Result<int32_t>::Of(decode::NumberAt(bytes.data, 0));
}
// An item list; an empty list is a list.
[[nodiscard]] inline Result<ItemView> Items(ByteView bytes) noexcept {
    if (!decode::IsItemList(bytes.size)) return Result<ItemView>::Failure(kWrongKind);
    return Result<ItemView>::Of(ItemView{bytes});
}
[[nodiscard]] inline Result<QDB_PRINT_MODE> PrintMode(ByteView bytes) noexcept {
    if (bytes.size != sizeof(QDB_PRINT_MODE)) return Result<QDB_PRINT_MODE>::Failure(kWrongKind);
    QDB_PRINT_MODE record{};
    std::memcpy(&record, bytes.data, sizeof record);
    return Result<QDB_PRINT_MODE>::Of(record);
}
// UTF-16 text with its terminating NUL.
[[nodiscard]] inline Result<TextView> Text(ByteView bytes) noexcept {
    if (bytes.size < sizeof(char16_t) || bytes.size % sizeof(char16_t) != 0 ||
        decode::Utf16UnitAt(bytes.data, bytes.size / sizeof(char16_t) - 1) != u'\0')
        return Result<TextView>::Failure(kWrongKind);
    return Result<TextView>::Of(TextView{bytes});
}
// The text's units, without the NUL.
[[nodiscard]] inline Result<std::u16string> Utf16(ByteView bytes) noexcept {
    const Result<TextView> text = Text(bytes);
    if (!text) return Result<std::u16string>::Failure(text.error());
    std::u16string units;
    QDBAPI_HPP_TRY {
        units.assign(text->begin(), text->end());
    }
    QDBAPI_HPP_CATCH_NO_MEMORY(return Result<std::u16string>::Failure(kNoMemory))
    return Result<std::u16string>::Of(std::move(units));
}
// The same text as UTF-8; an unpaired surrogate is not text.
[[nodiscard]] inline Result<std::string> Utf8(ByteView bytes) noexcept {
    const Result<std::u16string> units = Utf16(bytes);
    if (!units) return Result<std::string>::Failure(units.error());
    std::string out;
    QDBAPI_HPP_TRY {
        if (!decode::Utf16ToUtf8(*units, out, decode::Unpaired::Refuse))
            return Result<std::string>::Failure(kWrongKind);
    }
    QDBAPI_HPP_CATCH_NO_MEMORY(return Result<std::string>::Failure(kNoMemory))
    return Result<std::string>::Of(std::move(out));
}

// Over answers and typed replies: the answer's code passes through.

namespace detail {

template <class Fn>
auto Through(QDB_RESULT result, ByteView bytes, Fn view) noexcept -> decltype(view(bytes)) {
    using R = decltype(view(bytes));
    return result == QDB_OK ? view(bytes) : R::Failure(result);
}

} // namespace detail

#define QDBAPI_HPP_VIEW_OF(Name, ResultType)                                                       \
    [[nodiscard]] inline Result<ResultType> Name(const Answer &answer) noexcept {                  \
        return detail::Through(answer.result, answer.View(),                                       \
                               [](ByteView b) noexcept { return Name(b); });                       \
    }
#define QDBAPI_HPP_TYPED_VIEW(Name, ResultType, KindOfKey)                                         \
    [[nodiscard]] inline Result<ResultType> Name(KindBytes<Kind::KindOfKey> answer) noexcept {     \
        return detail::Through(answer.result, answer.bytes,                                        \
                               [](ByteView b) noexcept { return Name(b); });                       \
    }

QDBAPI_HPP_VIEW_OF(Commands, CommandView)
QDBAPI_HPP_VIEW_OF(Numbers, NumberView)
QDBAPI_HPP_VIEW_OF(Number, int32_t)
QDBAPI_HPP_VIEW_OF(Items, ItemView)
QDBAPI_HPP_VIEW_OF(PrintMode, QDB_PRINT_MODE)
QDBAPI_HPP_VIEW_OF(Text, TextView)
QDBAPI_HPP_VIEW_OF(Utf16, std::u16string)
QDBAPI_HPP_VIEW_OF(Utf8, std::string)
// The in-place views are not taken of a temporary answer.
Result<CommandView> Commands(const Answer &&answer) = delete;
Result<NumberView> Numbers(const Answer &&answer) = delete;
Result<ItemView> Items(const Answer &&answer) = delete;
Result<TextView> Text(const Answer &&answer) = delete;

QDBAPI_HPP_TYPED_VIEW(Commands, CommandView, Bytes)
QDBAPI_HPP_TYPED_VIEW(Commands, CommandView, Sequence)
QDBAPI_HPP_TYPED_VIEW(Numbers, NumberView, Numbers)
QDBAPI_HPP_TYPED_VIEW(Number, int32_t, Numbers)
QDBAPI_HPP_TYPED_VIEW(Items, ItemView, Items)
QDBAPI_HPP_TYPED_VIEW(PrintMode, QDB_PRINT_MODE, Record)
QDBAPI_HPP_TYPED_VIEW(Text, TextView, Text)
QDBAPI_HPP_TYPED_VIEW(Utf16, std::u16string, Text)
QDBAPI_HPP_TYPED_VIEW(Utf8, std::string, Text)

#undef QDBAPI_HPP_VIEW_OF
#undef QDBAPI_HPP_TYPED_VIEW

// The copying views of a temporary reply.
[[nodiscard]] inline Result<int32_t> Number(const Reply<Kind::Numbers> &&reply) noexcept {
    return Number(reply.answer);
}
[[nodiscard]] inline Result<QDB_PRINT_MODE> PrintMode(const Reply<Kind::Record> &&reply) noexcept {
    return PrintMode(reply.answer);
}
[[nodiscard]] inline Result<std::u16string> Utf16(const Reply<Kind::Text> &&reply) noexcept {
    return Utf16(reply.answer);
}
[[nodiscard]] inline Result<std::string> Utf8(const Reply<Kind::Text> &&reply) noexcept {
    return Utf8(reply.answer);
}

// The view of a typed reply's kind: numbers, text, bytes and sequences as
// commands, items, the print-mode record.
template <Kind K> [[nodiscard]] auto View(KindBytes<K> answer) noexcept {
    if constexpr (K == Kind::Numbers)
        return Numbers(answer);
    else if constexpr (K == Kind::Text)
        return Text(answer);
    else if constexpr (K == Kind::Items)
        return Items(answer);
    else if constexpr (K == Kind::Record)
        return PrintMode(answer);
    else
        return Commands(answer);
}
template <Kind K> [[nodiscard]] auto View(const Reply<K> &reply) noexcept {
    return View(static_cast<KindBytes<K>>(reply));
}
template <Kind K> [[nodiscard]] auto View(const FilledReply<K> &reply) noexcept {
    return View(static_cast<KindBytes<K>>(reply));
}
template <Kind K> void View(const Reply<K> &&reply) = delete;

} // namespace qdbapi

#undef QDBAPI_HPP_TRY
#undef QDBAPI_HPP_CATCH_NO_MEMORY

#include "qdbapi_keys.hpp"

#endif // QDBAPI_HPP
