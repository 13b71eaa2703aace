// export_formats.h - the printer model written as a PPD file and as IPP
// printer attributes, and the attribute values both share.
#ifndef QDBQ_EXPORT_FORMATS_H
#define QDBQ_EXPORT_FORMATS_H

#include "printer_model.h"

#include <string>
#include <vector>

namespace qdbq {

// ipptool's attribute-file form, served by `ippeveprinter -a FILE`.
std::string WriteIppAttributes(const PrinterModel &m);

// A PPD 4.3 file. Size names are the standard PPD names libcups gives the
// PWG names; false with a message when the build has no libcups.
[[nodiscard]] bool WritePpd(const PrinterModel &m, std::string &out, std::string &error);

// The values of the IPP attributes the diff compares too.
std::vector<std::string> MediaSupported(const PrinterModel &m); // papers, then the custom range
std::vector<int> QualitiesSupported(const PrinterModel &m);     // ascending
std::vector<std::string> ResolutionsSupported(const PrinterModel &m); // "600x600dpi"
const ModelLevel &DefaultLevel(const PrinterModel &m);

// The media-key of a paper's borderless media-col entry for one media type:
// "iso_a4_210x297mm_borderless_stationery".
std::string BorderlessMediaKey(const std::string &pwg, const std::string &mediaType);
// "custom_min_101.6x152.4mm"
std::string CustomSizeName(const char *which, int32_t width, int32_t length);
// 10160 -> "101.6", 59400 -> "594"
std::string MillimetreText(int32_t hundredths);

} // namespace qdbq

#endif // QDBQ_EXPORT_FORMATS_H
