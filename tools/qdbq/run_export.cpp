// run_export.cpp - qdbq export ppd|ipp [DATABASE] [--output FILE]: the printer's
// description for the standard printing stack, a PPD file or the IPP
// printer attributes, made from the database's answers and schema facts.
#include "commands.h"
#include "export_formats.h"
#include "image_source.h"
#include "options_table.h"
#include "printer_model.h"
#include "text_format.h"

#include "qdbc.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace qdbq {

// Checks the arguments, loads the database, builds a model of the printer and turns it into text
// in the chosen format. The text is complete before any output is opened, so a failed conversion
// writes nothing.
int RunExport(std::span<const std::string_view> args) {
    std::string_view format, path = kBuiltinName, output;
    bool pathGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Settled first, so that the checks below can tell a missing value from a repeated option:
        // a second --output or --db fails its own test and ends in the error branch.
        const bool takesValue = arg == "--output" || arg == "--db";
        if (takesValue && i + 1 >= args.size())
            return ReportBadInput(std::string(arg) + " needs a value");
        if (arg == "--output" && output.empty()) {
            output = args[++i];
        } else if (arg == "--db" && !pathGiven) {
            path = args[++i];
            pathGiven = true;
        } else if (takesValue || arg.starts_with("--")) {
            return ReportBadInput("export takes ppd or ipp, one database and one --output FILE, "
                                  "not '" +
                                  std::string(arg) + "'");
        } else if (format.empty()) {
            // The first plain argument is the format and the second the database, which may also
            // be given with --db, but not both ways.
            format = arg;
        } else if (!pathGiven) {
            path = arg;
            pathGiven = true;
        } else {
            return ReportBadInput("export takes one database, not also '" + std::string(arg) + "'");
        }
    }
    // A missing format is an empty string, which is refused here too.
    if (std::find(std::begin(kExportFormats), std::end(kExportFormats), format) ==
        std::end(kExportFormats))
        return ReportBadInput("export writes 'ppd' or 'ipp', not '" + std::string(format) + "'");
    LoadedImage loaded;
    std::string error;
    if (!LoadImageSource(path, loaded, error)) return ReportBadInput(error);
    PrinterModel model;
    if (!BuildPrinterModel(loaded, model, error)) return ReportBadInput(error);
    std::string text;
    // The IPP writer always gives a text; only the PPD writer can fail with an error.
    if (format == "ipp") {
        text = WriteIppAttributes(model);
    } else if (!WritePpd(model, text, error)) {
        return ReportBadInput(error);
    }
    if (output.empty()) return WriteText(stdout, text) ? kExitOk : kExitWriteFailed;
    // Problems with the file go to stderr one by one, and the exit code is the same as for a
    // failed write to stdout.
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::WriteFileBytes(std::string(output), text, errors)) {
        for (const qdbc::Diagnostic &d : errors)
            (void)std::fprintf(stderr, "%s\n", qdbc::FormatDiagnostic(d).c_str());
        return kExitWriteFailed;
    }
    return kExitOk;
}

} // namespace qdbq
