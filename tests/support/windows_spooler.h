// windows_spooler.h - setting up printers and their data on the system's
// spooler, for the Windows test programs. The caller opens and closes the
// printer handles, so that the scripted platform can do it past its counters.
#ifndef QDB_TESTS_WINDOWS_SPOOLER_H
#define QDB_TESTS_WINDOWS_SPOOLER_H

#include <windows.h>
#include <winspool.h>

#include <string>

namespace qdb::test {

inline constexpr wchar_t kTestDriverName[] = L"Wine PostScript Driver";

// Registers the built-in PostScript driver that the test printers use; a
// second registration, from this or another process, is harmless.
inline bool AddTestDriver() {
    std::wstring name = kTestDriverName;
    wchar_t driver[] = L"wineps.drv";
    wchar_t data[] = L"generic.ppd";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pDriverPath = driver;
    info.pDataFile = data;
    info.pConfigFile = driver;
    return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&info),
                               APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) != FALSE;
}

// Adds a local printer on the test driver. Returns the new printer's handle,
// or null with the error in GetLastError (ERROR_PRINTER_ALREADY_EXISTS when
// it is there already).
inline HANDLE AddTestPrinter(const std::wstring &printerName) {
    std::wstring name = printerName;
    std::wstring driver = kTestDriverName;
    wchar_t port[] = L"FILE:";
    wchar_t processor[] = L"WinPrint";
    wchar_t datatype[] = L"RAW";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port;
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor;
    info.pDatatype = datatype;
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// Removes a value that SetPrinterDataW stored. Wine's spooler does not
// delete printer data (it answers ERROR_INVALID_PARAMETER); there the value
// is removed from the registry key that holds it.
inline DWORD RemovePrinterValue(HANDLE admin, const std::wstring &printerName,
                                const std::wstring &valueName) {
    std::wstring key = L"PrinterDriverData";
    std::wstring value = valueName;
    const DWORD error = DeletePrinterDataExW(admin, key.data(), value.data());
    if (error != ERROR_INVALID_PARAMETER) return error;
    const std::wstring path =
        L"System\\CurrentControlSet\\Control\\Print\\Printers\\" + printerName + L"\\" + key;
    return static_cast<DWORD>(
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), valueName.c_str()));
}

} // namespace qdb::test

#endif // QDB_TESTS_WINDOWS_SPOOLER_H
