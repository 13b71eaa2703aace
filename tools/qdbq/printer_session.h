// printer_session.h - a working copy of a context with the printer opened
// by name, as an entry point makes one for a single query. The tool needs
// it where it walks trees itself (explanations, value kinds) so that those
// walks see the same printer handle as the library's own query.
#ifndef QDBQ_PRINTER_SESSION_H
#define QDBQ_PRINTER_SESSION_H

#include "qdbapi.h"

#include <string>
#include <string_view>

namespace qdbq {

struct PrinterSession {
    QDB_CONTEXT work{};
    bool opened = false; // work.hPrinter was opened here and must be closed
};

PrinterSession OpenPrinterSession(const QDB_CONTEXT &ctx);
void ClosePrinterSession(PrinterSession &session);

// Why printer `name` (UTF-8) could not be opened, naming where printers are
// looked for: on Linux the store folder of QDB_SPOOL_DIR.
std::string DescribeUnopenedPrinter(std::string_view name);

} // namespace qdbq

#endif // QDBQ_PRINTER_SESSION_H
