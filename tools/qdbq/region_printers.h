// region_printers.h - the printers of the regions that read printer data:
// one temporary folder store for the run (named by QDB_SPOOL_DIR for the
// library), one printer per choice of stored values.
#ifndef QDBQ_REGION_PRINTERS_H
#define QDBQ_REGION_PRINTERS_H

#include "regions.h"

#include <optional>
#include <string>

namespace qdbq {

// The name of the printer holding the region's stored values, each under
// its own value name, made on first use. None with `error` set when the
// store cannot be written.
std::optional<std::string> RegionPrinter(const Region &region, PrinterStore &store,
                                         std::string &error);

// The value name of a printer-data item in an image (Root key 0x0008 on a
// context whose setting 0 is the item), as a store file name; none when the
// image gives the item no name.
std::optional<std::string> ValueFileName(const DB_IMAGE &image, uint32_t item);

} // namespace qdbq

#endif // QDBQ_REGION_PRINTERS_H
