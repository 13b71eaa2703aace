// page_format_call.h - the page-format byte functions of the sources:
// page_format(width, length[, layout][, left_margin = M][, bottom_margin = B])
// and page_format_borderless(width, length). Both build their 51 bytes with
// the library's own page-format code; the dump finds the call that gives a
// stored command back.
#ifndef QDBC_PAGE_FORMAT_CALL_H
#define QDBC_PAGE_FORMAT_CALL_H

#include "generators/page_format_command.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdbc {

struct PageFormatCall {
    int32_t width = 0;
    int32_t length = 0;
    int32_t layout = 0;
    qdb::PaperMargins margins; // the printer's own unless the call names others
    bool fBorderless = false;
};

// The command of `call` into out; false when the call describes no paper.
[[nodiscard]] bool BuildPageFormat(const PageFormatCall &call, uint8_t out[qdb::kPageFormatSize]);

// The call as the sources write it; named margins only where they differ
// from the printer's.
std::string PageFormatCallText(const PageFormatCall &call);

// The call with the roundest arguments that builds exactly the n bytes at
// p (at least a whole command), or false.
[[nodiscard]] bool FindPageFormatCall(const uint8_t *p, size_t n, PageFormatCall &call);

} // namespace qdbc

#endif // QDBC_PAGE_FORMAT_CALL_H
