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
#include "windows_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <map>
#include <mutex>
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

// The spooler's own functions, looked up in its DLL when first called. Not
// through __real_ names: lld, wrapping a function, also points the import
// thunk's pointer at the wrapper, so that __real_ would lead back to it.
template <typename Fn> Fn SpoolerFunction(const char *name) {
    static const HMODULE spooler = LoadLibraryW(L"winspool.drv");
    // Through void(*)(), the type every function pointer converts from.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(spooler, name)));
}

BOOL RealOpenPrinterW(LPWSTR pName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    static const auto call =
        SpoolerFunction<BOOL(WINAPI *)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW)>("OpenPrinterW");
    return call(pName, phPrinter, pDefault);
}

BOOL RealClosePrinter(HANDLE hPrinter) {
    static const auto call = SpoolerFunction<BOOL(WINAPI *)(HANDLE)>("ClosePrinter");
    return call(hPrinter);
}

DWORD RealGetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                          DWORD nSize, LPDWORD pcbNeeded) {
    static const auto call =
        SpoolerFunction<DWORD(WINAPI *)(HANDLE, LPWSTR, LPDWORD, LPBYTE, DWORD, LPDWORD)>(
            "GetPrinterDataW");
    return call(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

std::wstring Widen(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

// Opens a printer of the store for changing it, past the counters; null
// when it is not there.
HANDLE OpenForAdmin(const std::wstring &fullName) {
    std::wstring name = fullName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    return RealOpenPrinterW(name.data(), &printer, &defaults) ? printer : nullptr;
}

// The printers each spool added, so that the spool deletes exactly those.
// (Listing the spooler's printers is no help: while other test processes add
// and delete theirs, a listing can fail or miss some.)
struct AddedPrinters {
    std::mutex lock;
    std::multimap<std::string, std::wstring> bySpool;
};

AddedPrinters &TheAddedPrinters() {
    static AddedPrinters added;
    return added;
}

void NotePrinterAdded(const std::string &spool, const std::wstring &name) {
    AddedPrinters &added = TheAddedPrinters();
    std::lock_guard<std::mutex> g(added.lock);
    added.bySpool.emplace(spool, name);
}

std::vector<std::wstring> TakePrintersAdded(const std::string &spool) {
    AddedPrinters &added = TheAddedPrinters();
    std::lock_guard<std::mutex> g(added.lock);
    std::vector<std::wstring> names;
    const auto [first, last] = added.bySpool.equal_range(spool);
    for (auto it = first; it != last; ++it)
        names.push_back(it->second);
    added.bySpool.erase(first, last);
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

// The store is a printer-name prefix of this process and this moment, so
// that no other spool, in this or another test process, shares a printer.
TempSpool::TempSpool() {
    if (!AddTestDriver()) throw std::runtime_error("AddPrinterDriverExW failed");
    (void)TheAddedPrinters(); // made first, so that it outlives a spool kept in a static
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    dir = "qdb-spool-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(now.QuadPart) + " ";
    SetSpoolDirectory(dir);
}

TempSpool::~TempSpool() {
    SetSpoolDirectory("");
    for (const std::wstring &name : TakePrintersAdded(dir)) {
        HANDLE printer = OpenForAdmin(name);
        if (printer == nullptr) continue;
        DeletePrinter(printer);
        RealClosePrinter(printer);
    }
}

void TempSpool::AddPrinter(const std::string &printer) const {
    const std::wstring name = Widen(dir + printer);
    HANDLE added = AddTestPrinter(name);
    if (added == nullptr) {
        if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
            throw std::runtime_error("AddPrinterW failed");
        return;
    }
    RealClosePrinter(added);
    NotePrinterAdded(dir, name);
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
    (void)RemovePrinterValue(handle, Widen(dir + printer), Widen(valueName));
    RealClosePrinter(handle);
}

} // namespace qdb::test
