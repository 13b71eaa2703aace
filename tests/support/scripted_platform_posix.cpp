// scripted_platform_posix.cpp - the scripted platform on Linux: the test
// binary's own definitions of the platform calls, printers served from the
// directory store of a TempSpool.
#include "scripted_platform.h"
#include "scripted_state.h"

#include "platform/posix_local_time.h"
#include "platform/posix_spooler_store.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace qdb::test {

// Serves the printer, clock, locale and memory calls on Linux from a temporary directory and the
// shared script. A TempSpool creates the directory and registers it; its methods keep a folder for
// each printer and a file for each value, which the store functions read through the handle
// OpenPrinterW returns. Only one directory is registered at a time, so a second TempSpool replaces
// the first, and destroying either one clears the registration.
TempSpool::TempSpool() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qdb-spool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    SetSpoolDirectory(dir);
}

TempSpool::~TempSpool() {
    SetSpoolDirectory("");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::filesystem::remove_all(dir, ec);
}

void TempSpool::AddPrinter(const std::string &printer) const {
    // An existing folder is no error here, so SetValue can call this before every write.
    std::filesystem::create_directories(std::filesystem::path(dir) / printer);
}

void TempSpool::SetValue(const std::string &printer, const std::string &valueName,
                         const std::vector<uint8_t> &bytes) const {
    AddPrinter(printer);
    // As the store's writers do: the new bytes beside the value, then a
    // rename over it.
    const std::filesystem::path value = std::filesystem::path(dir) / printer / valueName;
    const std::filesystem::path fresh = value.string() + ".new";
    {
        // The inner scope closes the stream, and so flushes it, before the rename; otherwise the
        // value could appear without its last bytes.
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::rename(fresh, value);
}

void TempSpool::SetDword(const std::string &printer, const std::string &valueName,
                         uint32_t value) const {
    // Least significant byte first whatever the host's order: 0x12345678 is stored as 78 56 34 12.
    SetValue(printer, valueName,
             {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

void TempSpool::RemoveValue(const std::string &printer, const std::string &valueName) const {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(dir) / printer / valueName, ec);
}

} // namespace qdb::test

namespace scripted = qdb::test::scripted;

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE *phPrinter, void * /*pDefault*/) {
    if (phPrinter == nullptr) return 0;
    *phPrinter = qdb::posix::OpenStorePrinter(scripted::SpoolDirectory().c_str(), pPrinterName);
    if (*phPrinter == nullptr) return 0;
    // Counted only once the store has given a handle, whereas ClosePrinter counts each call
    // whatever its result.
    scripted::NoteOpen();
    return 1;
}

BOOL ClosePrinter(HANDLE hPrinter) {
    scripted::NoteClose();
    return qdb::posix::CloseStorePrinter(hPrinter);
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    // A scripted failure returns before the store is reached, so the type, data and needed size
    // stay as the caller left them.
    if (DWORD code = scripted::NotePrinterDataRead(); code != 0) return code;
    return qdb::posix::ReadStorePrinterData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

void GetLocalTime(SYSTEMTIME *pTime) {
    if (scripted::ReadFixedClock(pTime)) return;
    qdb::posix::ReadLocalClock(pTime);
}

int GetLocaleInfoA(LCID locale, LCTYPE lcType, LPSTR pData, int cchData) {
    return scripted::ReadScriptedLocale(locale, lcType, pData, cchData);
}

HGLOBAL GlobalAlloc(UINT /*uFlags*/, size_t cbBytes) {
    if (!scripted::AdmitAllocation()) return nullptr;
    // malloc(0) may return null, which a caller would take for a failed allocation, so an empty
    // request gets one byte.
    void *p = std::malloc(cbBytes != 0 ? cbBytes : 1);
    if (p != nullptr) scripted::NoteBlockAllocated();
    return p;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    // Freeing null is allowed but not counted, which keeps the live count in step with the blocks
    // handed out.
    if (hMem != nullptr) scripted::NoteBlockFreed();
    std::free(hMem);
    return nullptr;
}
