// printer_session.cpp - open by name for one walk, close after it.
#include "printer_session.h"

#include "platform/platform.h"

namespace qdbq {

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

} // namespace qdbq
