// region_printers.h - the printers of the regions that read printer data:
// one temporary folder store for the run (named by QDB_SPOOL_DIR for the
// library), one printer per choice of stored values.
#ifndef QDBQ_REGION_PRINTERS_H
#define QDBQ_REGION_PRINTERS_H

#include "regions.h"

#include <optional>
#include <span>
#include <string>

namespace qdbq {

// The name of the printer holding the region's stored values under the
// value names of every image given (and of the built-in image), made on
// first use. None with `error` set when the store cannot be written.
std::optional<std::string> RegionPrinter(std::span<const DB_IMAGE *const> images,
                                         const Region &region, PrinterStore &store,
                                         std::string &error);

} // namespace qdbq

#endif // QDBQ_REGION_PRINTERS_H
