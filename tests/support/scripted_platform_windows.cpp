// scripted_platform_windows.cpp - the scripted platform on Windows. The
// test binary is linked with --wrap for each platform call of the library
// (tests/CMakeLists.txt lists them), so that every call reaches the wrapper
// here first; the wrapper counts it, fails it or answers it as scripted, and
// otherwise makes the system's own call.
//
// Printers are real ones of the system's spooler. A TempSpool adds them under
// a name prefix of its own and removes them again; OpenPrinterW puts that
// prefix in front of the name the library asks for, so that tests running in
// parallel processes never share a printer.
#include "scripted_platform.h"
#include "scripted_state.h"

#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The linker's names for a wrapped call. A spooler function is wrapped by its
// own symbol; a kernel function is called through its import pointer, which
// is wrapped instead (the wrapper is then a pointer as well). 32-bit symbols
// carry the stdcall decoration (argument bytes) and the leading underscore.
#ifdef _WIN64
#define QDB_WRAP_LABEL(kind, symbol) kind symbol
#define QDB_FUNCTION_SYMBOL(name, argBytes) #name
#define QDB_IMPORT_SYMBOL(name, argBytes) "__imp_" #name
#else
#define QDB_WRAP_LABEL(kind, symbol) "_" kind symbol
#define QDB_FUNCTION_SYMBOL(name, argBytes) #name "@" #argBytes
#define QDB_IMPORT_SYMBOL(name, argBytes) "_imp__" #name "@" #argBytes
#endif
#define QDB_WRAPPER(symbol) __asm__(QDB_WRAP_LABEL("__wrap_", symbol))
#define QDB_REAL(symbol) __asm__(QDB_WRAP_LABEL("__real_", symbol))

using GlobalAllocFn = HGLOBAL(WINAPI *)(UINT, SIZE_T);
using GlobalFreeFn = HGLOBAL(WINAPI *)(HGLOBAL);
using GetLocalTimeFn = VOID(WINAPI *)(LPSYSTEMTIME);
using GetLocaleInfoAFn = int(WINAPI *)(LCID, LCTYPE, LPSTR, int);

extern "C" {
BOOL WINAPI RealOpenPrinterW(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW)
    QDB_REAL(QDB_FUNCTION_SYMBOL(OpenPrinterW, 12));
BOOL WINAPI RealClosePrinter(HANDLE) QDB_REAL(QDB_FUNCTION_SYMBOL(ClosePrinter, 4));
DWORD WINAPI RealGetPrinterDataW(HANDLE, LPWSTR, LPDWORD, LPBYTE, DWORD, LPDWORD)
    QDB_REAL(QDB_FUNCTION_SYMBOL(GetPrinterDataW, 24));
extern const GlobalAllocFn RealGlobalAlloc QDB_REAL(QDB_IMPORT_SYMBOL(GlobalAlloc, 8));
extern const GlobalFreeFn RealGlobalFree QDB_REAL(QDB_IMPORT_SYMBOL(GlobalFree, 4));
extern const GetLocalTimeFn RealGetLocalTime QDB_REAL(QDB_IMPORT_SYMBOL(GetLocalTime, 4));

BOOL WINAPI WrapOpenPrinterW(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW)
    QDB_WRAPPER(QDB_FUNCTION_SYMBOL(OpenPrinterW, 12));
BOOL WINAPI WrapClosePrinter(HANDLE) QDB_WRAPPER(QDB_FUNCTION_SYMBOL(ClosePrinter, 4));
DWORD WINAPI WrapGetPrinterDataW(HANDLE, LPWSTR, LPDWORD, LPBYTE, DWORD, LPDWORD)
    QDB_WRAPPER(QDB_FUNCTION_SYMBOL(GetPrinterDataW, 24));
extern const GlobalAllocFn WrapGlobalAlloc QDB_WRAPPER(QDB_IMPORT_SYMBOL(GlobalAlloc, 8));
extern const GlobalFreeFn WrapGlobalFree QDB_WRAPPER(QDB_IMPORT_SYMBOL(GlobalFree, 4));
extern const GetLocalTimeFn WrapGetLocalTime QDB_WRAPPER(QDB_IMPORT_SYMBOL(GetLocalTime, 4));
extern const GetLocaleInfoAFn WrapGetLocaleInfoA QDB_WRAPPER(QDB_IMPORT_SYMBOL(GetLocaleInfoA, 16));
}

namespace scripted = qdb::test::scripted;

namespace {

std::wstring Widen(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

// Registers the system's built-in PostScript driver for the test printers;
// registering it again is harmless.
void AddTestDriver() {
    wchar_t name[] = L"Wine PostScript Driver";
    wchar_t driver[] = L"wineps.drv";
    wchar_t data[] = L"generic.ppd";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name;
    info.pDriverPath = driver;
    info.pDataFile = data;
    info.pConfigFile = driver;
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&info),
                             APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY))
        throw std::runtime_error("AddPrinterDriverExW failed");
}

// Opens a printer of the store for changing it, past the counters; null
// when it is not there.
HANDLE OpenForAdmin(const std::wstring &fullName) {
    std::wstring name = fullName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    return RealOpenPrinterW(name.data(), &printer, &defaults) ? printer : nullptr;
}

std::vector<std::wstring> PrintersNamedWith(const std::wstring &prefix) {
    DWORD cbNeeded = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &cbNeeded, &count);
    std::vector<BYTE> buffer(cbNeeded);
    std::vector<std::wstring> names;
    if (cbNeeded == 0 ||
        !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), cbNeeded, &cbNeeded, &count))
        return names;
    const auto *info = reinterpret_cast<const PRINTER_INFO_4W *>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const std::wstring name = info[i].pPrinterName;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    return names;
}

BOOL WINAPI OpenScriptedPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter,
                                LPPRINTER_DEFAULTSW pDefault) {
    const std::string spool = scripted::SpoolDirectory();
    if (spool.empty() || pPrinterName == nullptr) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    std::wstring name = Widen(spool) + pPrinterName;
    if (!RealOpenPrinterW(name.data(), phPrinter, pDefault)) return FALSE;
    scripted::NoteOpen();
    return TRUE;
}

BOOL WINAPI CloseScriptedPrinter(HANDLE hPrinter) {
    scripted::NoteClose();
    return RealClosePrinter(hPrinter);
}

DWORD WINAPI ReadScriptedPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType,
                                     LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
    if (DWORD code = scripted::NotePrinterDataRead(); code != 0) return code;
    return RealGetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

HGLOBAL WINAPI AllocScriptedBlock(UINT uFlags, SIZE_T cbBytes) {
    if (!scripted::AdmitAllocation()) return nullptr;
    HGLOBAL block = RealGlobalAlloc(uFlags, cbBytes);
    if (block != nullptr) scripted::NoteBlockAllocated();
    return block;
}

HGLOBAL WINAPI FreeScriptedBlock(HGLOBAL hMem) {
    if (hMem != nullptr) scripted::NoteBlockFreed();
    return RealGlobalFree(hMem);
}

VOID WINAPI ReadScriptedClock(LPSYSTEMTIME pTime) {
    if (!scripted::ReadFixedClock(pTime)) RealGetLocalTime(pTime);
}

int WINAPI ReadScriptedLocaleInfo(LCID locale, LCTYPE lcType, LPSTR pData, int cchData) {
    return scripted::ReadScriptedLocale(locale, lcType, pData, cchData);
}

} // namespace

extern "C" {
BOOL WINAPI WrapOpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter,
                             LPPRINTER_DEFAULTSW pDefault) {
    return OpenScriptedPrinter(pPrinterName, phPrinter, pDefault);
}
BOOL WINAPI WrapClosePrinter(HANDLE hPrinter) {
    return CloseScriptedPrinter(hPrinter);
}
DWORD WINAPI WrapGetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                 DWORD nSize, LPDWORD pcbNeeded) {
    return ReadScriptedPrinterData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}
const GlobalAllocFn WrapGlobalAlloc = AllocScriptedBlock;
const GlobalFreeFn WrapGlobalFree = FreeScriptedBlock;
const GetLocalTimeFn WrapGetLocalTime = ReadScriptedClock;
const GetLocaleInfoAFn WrapGetLocaleInfoA = ReadScriptedLocaleInfo;
}

namespace qdb::test {

// The store is a printer-name prefix, unique to this process and this spool.
TempSpool::TempSpool() {
    AddTestDriver();
    dir = "qdb-spool-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(reinterpret_cast<uintptr_t>(this)) + " ";
    SetSpoolDirectory(dir);
}

TempSpool::~TempSpool() {
    SetSpoolDirectory("");
    for (const std::wstring &name : PrintersNamedWith(Widen(dir))) {
        HANDLE printer = OpenForAdmin(name);
        if (printer == nullptr) continue;
        DeletePrinter(printer);
        RealClosePrinter(printer);
    }
}

void TempSpool::AddPrinter(const std::string &printer) const {
    std::wstring name = Widen(dir + printer);
    wchar_t port[] = L"FILE:";
    wchar_t driver[] = L"Wine PostScript Driver";
    wchar_t processor[] = L"WinPrint";
    wchar_t datatype[] = L"RAW";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port;
    info.pDriverName = driver;
    info.pPrintProcessor = processor;
    info.pDatatype = datatype;
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (added != nullptr)
        RealClosePrinter(added);
    else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
        throw std::runtime_error("AddPrinterW failed");
}

namespace {

void StoreValue(const std::string &fullName, const std::string &valueName, DWORD type,
                const std::vector<uint8_t> &bytes) {
    HANDLE printer = OpenForAdmin(Widen(fullName));
    if (printer == nullptr) throw std::runtime_error("OpenPrinterW failed");
    std::wstring value = Widen(valueName);
    const DWORD error =
        SetPrinterDataW(printer, value.data(), type, const_cast<LPBYTE>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
    RealClosePrinter(printer);
    if (error != ERROR_SUCCESS) throw std::runtime_error("SetPrinterDataW failed");
}

} // namespace

void TempSpool::SetValue(const std::string &printer, const std::string &valueName,
                         const std::vector<uint8_t> &bytes) const {
    AddPrinter(printer);
    StoreValue(dir + printer, valueName, REG_BINARY, bytes);
}

void TempSpool::SetDword(const std::string &printer, const std::string &valueName,
                         uint32_t value) const {
    AddPrinter(printer);
    StoreValue(dir + printer, valueName, REG_DWORD,
               {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

void TempSpool::RemoveValue(const std::string &printer, const std::string &valueName) const {
    HANDLE handle = OpenForAdmin(Widen(dir + printer));
    if (handle == nullptr) return;
    std::wstring key = L"PrinterDriverData"; // where SetPrinterDataW stores
    std::wstring value = Widen(valueName);
    DeletePrinterDataExW(handle, key.data(), value.data());
    RealClosePrinter(handle);
}

} // namespace qdb::test
