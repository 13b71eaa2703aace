// capability_diff.h - how the exported description of a printer changes
// between two databases: the schema's facts and the capabilities the PPD
// and IPP exports write, as lines such as "media-supported lost
// iso_a6_105x148mm" or "print-quality-default changed for media type 263:
// 4 -> 5". Part of qdbq diff A B.
#ifndef QDBQ_CAPABILITY_DIFF_H
#define QDBQ_CAPABILITY_DIFF_H

#include <string>
#include <vector>

namespace qdbq {

struct LoadedImage;
struct PrinterModel;

// Every change from model a to model b, one line each; empty when equal.
std::vector<std::string> ModelChanges(const PrinterModel &a, const PrinterModel &b);

// The changes between two databases. Databases without schema facts (binary
// images) have no exported description: then the only line, if any, is a
// note that says why nothing was compared, in `note`.
std::vector<std::string> CapabilityChanges(const LoadedImage &a, const LoadedImage &b,
                                           std::string &note);

// Adds the changes and the note to a diff report: lines after the text
// report, or the fields "capability_changes" and "capability_note" of the
// JSON object.
void AddCapabilityChanges(bool json, const std::vector<std::string> &changes,
                          const std::string &note, std::string &report);

} // namespace qdbq

#endif // QDBQ_CAPABILITY_DIFF_H
