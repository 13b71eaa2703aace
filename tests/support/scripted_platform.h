// scripted_platform.h - the platform layer the tests link in place of the
// Linux stand-in. It counts and fails allocations, fixes the clock and the
// locale, counts printer opens and closes, and serves printers from a
// directory store of the test's own making (see TempSpool). On Windows it
// wraps the system's own calls and the store is a set of real printers.
#ifndef QDB_TESTS_SCRIPTED_PLATFORM_H
#define QDB_TESTS_SCRIPTED_PLATFORM_H

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdb::test {

// Restores every default: real clock, locale country "1", no failures, no
// store, counters at zero.
void ResetPlatform();

// Memory. The n-th GlobalAlloc from now on fails (1-based); 0 disables.
void FailAllocationNumber(long n);
long AllocationCount(); // GlobalAlloc calls since the reset
long LiveBlocks();      // blocks allocated and not yet freed

// Clock: a fixed local time, or the process's real local time.
void SetLocalTime(int year, int month, int day, int hour, int minute, int second);
void UseRealClock();

// Locale: the country-code text GetLocaleInfoA answers; nullptr makes it fail.
void SetLocaleCountry(const char *pszCountry);

// Spooler: printers are folders of the store named here (nullptr: none open).
void SetSpoolDirectory(const std::string &dir);
// Makes every GetPrinterDataW return this code (0 restores normal reads).
void FailPrinterData(DWORD code);
long OpenCount();        // successful OpenPrinterW calls
long CloseCount();       // ClosePrinter calls
long PrinterDataReads(); // GetPrinterDataW calls
long ClockReads();       // GetLocalTime calls

// A temporary store: a directory removed again on destruction. Sets itself
// as the scripted platform's spool directory. On Windows, dir is a printer-name
// prefix of its own and the printers are added to the system's spooler and
// deleted again.
struct TempSpool {
    std::string dir;
    TempSpool();
    ~TempSpool();
    TempSpool(const TempSpool &) = delete;
    TempSpool &operator=(const TempSpool &) = delete;
    void AddPrinter(const std::string &printer) const;
    void SetValue(const std::string &printer, const std::string &valueName,
                  const std::vector<uint8_t> &bytes) const;
    void SetDword(const std::string &printer, const std::string &valueName, uint32_t value) const;
    void RemoveValue(const std::string &printer, const std::string &valueName) const;
};

// A UTF-16 copy of an ASCII or UTF-8 printer name.
std::u16string Utf16(const std::string &text);

} // namespace qdb::test

#endif // QDB_TESTS_SCRIPTED_PLATFORM_H
