// scripted_platform.cpp - the script behind the test binary's platform
// layer: its controls and the answers that every variant gives alike. The
// calls themselves are made in scripted_platform_posix.cpp (Linux, on the
// directory store) and scripted_platform_windows.cpp (Windows, around the
// system's own calls).
#include "scripted_platform.h"
#include "scripted_state.h"

#include "qdbapi_decode.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace qdb::test {
namespace {

// Keeps one process-wide script of counters and settings, which the control functions write and
// the platform calls consult. The counters and switches are atomics used without the lock, while
// the strings, hasCountry and the fixed time change under it. A platform call reports itself
// through the scripted namespace, which counts it and supplies a refusal, a failure code or a
// scripted value where one is set. A test that wants counts from zero calls ResetPlatform before
// the code it measures.
struct Script {
    std::atomic<long> allocations{0};
    std::atomic<long> failAt{0};
    std::atomic<long> live{0};
    std::atomic<long> opens{0};
    std::atomic<long> closes{0};
    std::atomic<long> dataReads{0};
    std::atomic<long> clockReads{0};
    std::atomic<DWORD> dataFailure{0};
    std::atomic<bool> fixedClock{false};
    SYSTEMTIME fixedTime{};
    std::mutex lock; // guards the strings below and fixedTime
    std::string spoolDir;
    bool hasCountry = true;
    std::string country = "1";
};

Script &TheScript() {
    static Script script;
    return script;
}

} // namespace

// A block allocated before the reset and freed after it takes the live count to -1, so reset while
// no block is outstanding. The old fixedTime stays, unread while fixedClock is false.
void ResetPlatform() {
    Script &s = TheScript();
    s.allocations = 0;
    s.failAt = 0;
    s.live = 0;
    s.opens = 0;
    s.closes = 0;
    s.dataReads = 0;
    s.clockReads = 0;
    s.dataFailure = 0;
    s.fixedClock = false;
    std::lock_guard<std::mutex> g(s.lock);
    s.spoolDir.clear();
    s.hasCountry = true;
    s.country = "1";
}

void FailAllocationNumber(long n) {
    // Kept as an absolute allocation number: with 5 allocations counted, n = 2 stores 7, so the
    // next one succeeds and the one after it fails.
    TheScript().failAt = n > 0 ? TheScript().allocations.load() + n : 0;
}
long AllocationCount() {
    return TheScript().allocations;
}
long LiveBlocks() {
    return TheScript().live;
}

void SetLocalTime(int year, int month, int day, int hour, int minute, int second) {
    Script &s = TheScript();
    std::lock_guard<std::mutex> g(s.lock);
    // The two zeros are the day of the week, which is not worked out from the date, and the
    // milliseconds.
    s.fixedTime = SYSTEMTIME{static_cast<WORD>(year),
                             static_cast<WORD>(month),
                             0,
                             static_cast<WORD>(day),
                             static_cast<WORD>(hour),
                             static_cast<WORD>(minute),
                             static_cast<WORD>(second),
                             0};
    // Set after the time is stored, so a reader that sees the flag and then takes the lock finds a
    // complete time.
    s.fixedClock = true;
}
void UseRealClock() {
    TheScript().fixedClock = false;
}

void SetLocaleCountry(const char *pszCountry) {
    Script &s = TheScript();
    std::lock_guard<std::mutex> g(s.lock);
    // Null and "" differ: null makes the locale call return 0, while "" is answered as a lone NUL
    // with length 1.
    s.hasCountry = pszCountry != nullptr;
    s.country = pszCountry != nullptr ? pszCountry : "";
}

void SetSpoolDirectory(const std::string &dir) {
    Script &s = TheScript();
    std::lock_guard<std::mutex> g(s.lock);
    s.spoolDir = dir;
}
void FailPrinterData(DWORD code) {
    TheScript().dataFailure = code;
}
long OpenCount() {
    return TheScript().opens;
}
long CloseCount() {
    return TheScript().closes;
}
long PrinterDataReads() {
    return TheScript().dataReads;
}
long ClockReads() {
    return TheScript().clockReads;
}

std::u16string Utf16(const std::string &text) {
    std::u16string out;
    (void)qdbapi::decode::Utf8ToUtf16(text, out); // the names the tests write are UTF-8
    return out;
}

} // namespace qdb::test

namespace qdb::test::scripted {

bool AdmitAllocation() {
    // The increment's own result is used, so concurrent callers get different numbers. Refused
    // allocations are counted too.
    const long n = ++TheScript().allocations;
    const long failAt = TheScript().failAt;
    // Equality makes the failure happen once; later allocations succeed again without a reset.
    return failAt == 0 || n != failAt;
}
void NoteBlockAllocated() {
    ++TheScript().live;
}
void NoteBlockFreed() {
    --TheScript().live;
}

bool ReadFixedClock(SYSTEMTIME *pTime) {
    ++TheScript().clockReads;
    if (!TheScript().fixedClock) return false;
    std::lock_guard<std::mutex> g(TheScript().lock);
    *pTime = TheScript().fixedTime;
    return true;
}

int ReadScriptedLocale(LCID locale, LCTYPE lcType, LPSTR pData, int cchData) {
    if (locale != LOCALE_USER_DEFAULT || lcType != LOCALE_ICOUNTRY || cchData < 0) return 0;
    std::lock_guard<std::mutex> g(TheScript().lock);
    if (!TheScript().hasCountry) return 0;
    const std::string &text = TheScript().country;
    // The length includes the NUL: for "1" it is 2, so a size of 0 returns 2, a size of 1 returns
    // 0 with nothing written, and a size of 2 gets the text.
    const int cch = static_cast<int>(text.size() + 1);
    if (cchData == 0) return cch;
    if (cchData < cch || pData == nullptr) return 0;
    std::memcpy(pData, text.c_str(), text.size() + 1);
    return cch;
}

std::string SpoolDirectory() {
    std::lock_guard<std::mutex> g(TheScript().lock);
    return TheScript().spoolDir;
}
void NoteOpen() {
    ++TheScript().opens;
}
void NoteClose() {
    ++TheScript().closes;
}
DWORD NotePrinterDataRead() {
    ++TheScript().dataReads;
    return TheScript().dataFailure;
}

} // namespace qdb::test::scripted
