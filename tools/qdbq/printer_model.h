// printer_model.h - what a print system needs to know about the printer,
// gathered from a database through the queries a driver makes (the paper,
// media, borderless, level and mode-item lists with their defaults, the
// geometry and resolution keys) and from the schema's facts. The PPD and
// IPP exports and the capability diff read this record only.
#ifndef QDBQ_PRINTER_MODEL_H
#define QDBQ_PRINTER_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace qdbq {

struct LoadedImage;

// Lengths in 1/100 mm, as the database and IPP give them.
struct Margins {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

struct ModelPaper {
    int32_t code = 0;
    std::string pwg; // PWG 5101.1 media name from the schema
    int32_t width = 0, length = 0;
    Margins margins;           // normal layout
    bool borderless = false;   // the paper has a borderless variant
    Margins borderlessMargins; // as the database answers them (zero)
};

struct ModelLevel {
    int32_t level = 0;
    int32_t xdpi = 0, ydpi = 0; // key 0x1008 under the mode item's default
    int quality = 0;            // IPP print-quality: 3 draft, 4 normal, 5 high
};

// The levels a medium allows with borderless printing off or on.
struct ModelBorderlessChoice {
    int32_t borderless = 0; // value of setting 81
    std::vector<ModelLevel> levels;
    int32_t defaultLevel = 0;
};

struct ModelMedia {
    int32_t code = 0;
    std::string keyword; // IPP media-type
    std::vector<ModelBorderlessChoice> choices;
    int32_t defaultBorderless = 0;
};

struct ModelColourMode {
    int32_t mode = 0;
    std::string keyword; // IPP print-color-mode
};

struct PrinterModel {
    std::string manufacturer, model, nickname;
    int32_t customMin[2] = {}, customMax[2] = {}; // width, length
    Margins customMargins;                        // of the smallest user-defined size
    std::vector<ModelPaper> papers;               // the paper list's order
    int32_t defaultPaper = 0;
    std::vector<ModelMedia> media; // the media list's order
    int32_t defaultMedia = 0;
    std::vector<ModelColourMode> colourModes; // the first is the default
};

// False with a message when the database does not answer a query the model
// needs, or the image carries no facts (a binary image file has no schema).
[[nodiscard]] bool BuildPrinterModel(const LoadedImage &loaded, PrinterModel &out,
                                     std::string &error);

// Lookups in a built model; null when absent.
const ModelPaper *FindPaper(const PrinterModel &m, int32_t code);
const ModelMedia *FindMedia(const PrinterModel &m, int32_t code);
const ModelBorderlessChoice *FindChoice(const ModelMedia &media, int32_t borderless);
const ModelLevel *FindLevel(const ModelBorderlessChoice &choice, int32_t level);

// The default medium's default choice (what a job gets with no options).
const ModelBorderlessChoice &DefaultChoice(const PrinterModel &m);
// Whether any medium allows borderless printing.
bool MediaAllowBorderless(const ModelMedia &media);

// "draft", "normal", "high" for the IPP enum values 3, 4, 5.
const char *QualityName(int quality);

} // namespace qdbq

#endif // QDBQ_PRINTER_MODEL_H
