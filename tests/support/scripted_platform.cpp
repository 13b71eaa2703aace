// scripted_platform.cpp - the platform layer of the test binary.
#include "scripted_platform.h"

#include "platform/posix_spooler_store.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace qdb::test {
namespace {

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
    s.fixedTime = SYSTEMTIME{static_cast<WORD>(year),
                             static_cast<WORD>(month),
                             0,
                             static_cast<WORD>(day),
                             static_cast<WORD>(hour),
                             static_cast<WORD>(minute),
                             static_cast<WORD>(second),
                             0};
    s.fixedClock = true;
}
void UseRealClock() {
    TheScript().fixedClock = false;
}

void SetLocaleCountry(const char *pszCountry) {
    Script &s = TheScript();
    std::lock_guard<std::mutex> g(s.lock);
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

TempSpool::TempSpool() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qdb-spool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    SetSpoolDirectory(dir);
}

TempSpool::~TempSpool() {
    SetSpoolDirectory("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void TempSpool::AddPrinter(const std::string &printer) const {
    std::filesystem::create_directories(std::filesystem::path(dir) / printer);
}

void TempSpool::SetValue(const std::string &printer, const std::string &valueName,
                         const std::vector<uint8_t> &bytes) const {
    AddPrinter(printer);
    std::ofstream out(std::filesystem::path(dir) / printer / valueName,
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void TempSpool::SetDword(const std::string &printer, const std::string &valueName,
                         uint32_t value) const {
    SetValue(printer, valueName,
             {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

void TempSpool::RemoveValue(const std::string &printer, const std::string &valueName) const {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(dir) / printer / valueName, ec);
}

std::u16string Utf16(const std::string &text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace qdb::test

using qdb::test::TheScript;

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE *phPrinter, void * /*pDefault*/) {
    if (phPrinter == nullptr) return 0;
    std::string dir;
    {
        std::lock_guard<std::mutex> g(TheScript().lock);
        dir = TheScript().spoolDir;
    }
    *phPrinter = qdb::posix::OpenStorePrinter(dir.c_str(), pPrinterName);
    if (*phPrinter == nullptr) return 0;
    ++TheScript().opens;
    return 1;
}

BOOL ClosePrinter(HANDLE hPrinter) {
    ++TheScript().closes;
    return qdb::posix::CloseStorePrinter(hPrinter);
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    ++TheScript().dataReads;
    if (DWORD code = TheScript().dataFailure; code != 0) return code;
    return qdb::posix::ReadStorePrinterData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

void GetLocalTime(SYSTEMTIME *pTime) {
    ++TheScript().clockReads;
    if (TheScript().fixedClock) {
        std::lock_guard<std::mutex> g(TheScript().lock);
        *pTime = TheScript().fixedTime;
        return;
    }
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    *pTime =
        SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                   static_cast<WORD>(local.tm_wday),        static_cast<WORD>(local.tm_mday),
                   static_cast<WORD>(local.tm_hour),        static_cast<WORD>(local.tm_min),
                   static_cast<WORD>(local.tm_sec),         0};
}

int GetLocaleInfoA(LCID locale, LCTYPE lcType, LPSTR pData, int cchData) {
    if (locale != LOCALE_USER_DEFAULT || lcType != LOCALE_ICOUNTRY || cchData < 0) return 0;
    std::lock_guard<std::mutex> g(TheScript().lock);
    if (!TheScript().hasCountry) return 0;
    const std::string &text = TheScript().country;
    const int cch = static_cast<int>(text.size() + 1);
    if (cchData == 0) return cch;
    if (cchData < cch || pData == nullptr) return 0;
    std::memcpy(pData, text.c_str(), text.size() + 1);
    return cch;
}

HGLOBAL GlobalAlloc(UINT /*uFlags*/, size_t cbBytes) {
    const long n = ++TheScript().allocations;
    const long failAt = TheScript().failAt;
    if (failAt != 0 && n == failAt) return nullptr;
    void *p = std::malloc(cbBytes != 0 ? cbBytes : 1);
    if (p != nullptr) ++TheScript().live;
    return p;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem != nullptr) --TheScript().live;
    std::free(hMem);
    return nullptr;
}
