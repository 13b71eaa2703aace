// printer_session.cpp - open by name for one walk, close after it.
#include "printer_session.h"

#include "platform/platform.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qdbq {

// Gives a walk its own copy of a context, opening a printer only when the caller supplied a name
// and no handle. The opened flag carries ownership from the open to the close, so a handle the
// caller brought is dropped from the copy but left open. A failed open leaves a null handle in the
// copy.
PrinterSession OpenPrinterSession(const QDB_CONTEXT &ctx) {
    PrinterSession session;
    session.work = ctx;
    if (ctx.hPrinter == nullptr && ctx.pPrinterName != nullptr) {
        HANDLE h = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(ctx.pPrinterName), &h, nullptr)) h = nullptr;
        session.work.hPrinter = h;
        session.opened = h != nullptr;
    }
    return session;
}

void ClosePrinterSession(PrinterSession &session) {
    if (session.opened) ClosePrinter(session.work.hPrinter);
    session.opened = false;
    session.work.hPrinter = nullptr;
}

std::string DescribeUnopenedPrinter(std::string_view name) {
    std::string text = "printer '" + std::string(name) + "' could not be opened: ";
#ifdef _WIN32
    return text + "the spooler does not know it, or refused access";
#else
    const char *pszStore = std::getenv("QDB_SPOOL_DIR");
    if (pszStore == nullptr || *pszStore == '\0')
        return text + "QDB_SPOOL_DIR is not set, so there is no printer store";
    std::error_code ec;
    const std::filesystem::path store(pszStore);
    // With an error code passed in, a failed lookup comes back as false instead of an exception.
    if (!std::filesystem::is_directory(store, ec))
        return text + "the printer store QDB_SPOOL_DIR=" + pszStore + " is no readable folder";
    return text + "the printer store QDB_SPOOL_DIR=" + pszStore + " has no folder of that name";
#endif
}

} // namespace qdbq
