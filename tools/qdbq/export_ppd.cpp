// export_ppd.cpp - the printer model as a descriptive PPD 4.3 file: page
// sizes with their printable areas, borderless sizes as NAME.Fullbleed, the
// user-defined size range, the media types, the levels (resolution and
// quality), the colour modes, and constraints for what the database refuses.
#include "export_formats.h"

#include "qdbapi.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#ifdef QDB_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace qdbq {
namespace {

// Appended to a size's plain name, so the borderless form is a separate choice with its own
// printable area.
constexpr const char *kFullbleed = ".Fullbleed";

// Points from 1/100 mm, to the hundredth of a point (finer than 1/100 mm,
// so the value reads back exactly).
std::string Points(int32_t hundredthsMm) {
    // Enough for any int32_t input, which gives at most eight digits before the point, a sign and
    // two decimals.
    char buf[32];
    (void)std::snprintf(buf, sizeof buf, "%.2f", hundredthsMm * 72.0 / 2540.0);
    std::string s = buf;
    // Two decimals are always printed, so the point stops this loop before it reaches the zeros of
    // the whole part: 12700 gives "360.00", then "360.", then "360". 21000 gives "595.28" and
    // loses nothing.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// One selectable page size. A borderless paper can appear twice, once plain and once with
// borderless set, and both entries point at the same ModelPaper.
struct PpdSize {
    std::string name, text;
    // Not owned: points into the model's papers, which must stay in place while the sizes are in
    // use.
    const ModelPaper *paper;
    bool borderless;
};

// Gives the choice keyword of a level. The option, its default, the constraints and the resolvers
// all use it, so they name the same choice.
std::string LevelChoice(int32_t level) {
    return "Level" + std::to_string(level);
}

// Every keyword other than "color" becomes Gray.
std::string ColourChoice(const ModelColourMode &c) {
    return c.keyword == "color" ? "RGB" : "Gray";
}

void Line(std::string &out, const std::string &s) {
    out += s + "\n";
}

// One line from its parts, appended without temporaries.
void Line(std::string &out, std::initializer_list<std::string_view> parts) {
    for (const std::string_view p : parts)
        out += p;
    out += '\n';
}

// Writes the fixed head of the file; only the manufacturer, model and nickname come from the
// printer model. They go between the quotes unescaped, so they must not contain a double quote.
// Product holds a PostScript string, hence the parentheses inside its quotes.
void WriteHeader(const PrinterModel &m, std::string &out) {
    Line(out, "*PPD-Adobe: \"4.3\"");
    Line(out, "*% Written by qdbq export ppd from the printer database: a description of the");
    Line(out, "*% printer's papers, media and modes (no filter: not for printing).");
    Line(out, "*FormatVersion: \"4.3\"");
    Line(out, std::string("*FileVersion: \"") + QDBAPI_VERSION_STRING + "\"");
    Line(out, "*LanguageVersion: English");
    Line(out, "*LanguageEncoding: ISOLatin1");
    Line(out, "*PCFileName: \"QDBPRN.PPD\"");
    Line(out, "*Manufacturer: \"" + m.manufacturer + "\"");
    Line(out, "*Product: \"(" + m.model + ")\"");
    Line(out, "*ModelName: \"" + m.manufacturer + " " + m.model + "\"");
    Line(out, "*ShortNickName: \"" + m.model + "\"");
    Line(out, "*NickName: \"" + m.nickname + "\"");
    Line(out, "*PSVersion: \"(3010.000) 0\"");
    Line(out, "*LanguageLevel: \"3\"");
    Line(out, "*ColorDevice: True");
    Line(out, "*DefaultColorSpace: RGB");
    Line(out, "*FileSystem: False");
    Line(out, "*Throughput: \"1\"");
    Line(out, "*LandscapeOrientation: Plus90");
    Line(out, "*TTRasterizer: Type42");
    Line(out, "");
}

// Writes the size list four times: as PageSize, PageRegion, ImageableArea and PaperDimension,
// which must all use the same names. def must be the name of one of the sizes, as it is the
// default of each list.
void WriteSizes(const std::vector<PpdSize> &sizes, const std::string &def, std::string &out) {
    for (const char *ui : {"PageSize", "PageRegion"}) {
        const std::string k = ui;
        Line(out, "*OpenUI *" + k + "/Media Size: PickOne");
        Line(out, "*OrderDependency: 10 AnySetup *" + k);
        Line(out, {"*Default", k, ": ", def});
        for (const PpdSize &s : sizes)
            Line(out, {"*", k, " ", s.name, "/", s.text, ": \"<</PageSize[", Points(s.paper->width),
                       " ", Points(s.paper->length), "]/ImagingBBox null>>setpagedevice\""});
        Line(out, "*CloseUI: *" + k);
        Line(out, "");
    }
    Line(out, "*DefaultImageableArea: " + def);
    for (const PpdSize &s : sizes) {
        const ModelPaper &p = *s.paper;
        // The borderless flag, not the paper, selects the margins, so the two entries of one paper
        // get different printable areas.
        const Margins &g = s.borderless ? p.borderlessMargins : p.margins;
        // The area is given as left, bottom, right and top edges measured from the lower left
        // corner, so the right and top margins are subtracted from the sheet. Width 21000 with a
        // right margin of 340 gives 20660, or 585.64 points. Subtracting before converting means
        // each edge is rounded only once.
        Line(out, "*ImageableArea " + s.name + "/" + s.text + ": \"" + Points(g.left) + " " +
                      Points(g.bottom) + " " + Points(p.width - g.right) + " " +
                      Points(p.length - g.top) + "\"");
    }
    Line(out, "*DefaultPaperDimension: " + def);
    // The whole sheet without margins, so a paper's plain and borderless sizes have equal
    // dimensions.
    for (const PpdSize &s : sizes)
        Line(out, "*PaperDimension " + s.name + "/" + s.text + ": \"" + Points(s.paper->width) +
                      " " + Points(s.paper->length) + "\"");
    Line(out, "");
}

void WriteCustomSize(const PrinterModel &m, std::string &out) {
    const Margins &g = m.customMargins;
    // These are margin widths, not edges as in ImageableArea, so right and top are written without
    // subtraction.
    Line(out, "*HWMargins: " + Points(g.left) + " " + Points(g.bottom) + " " + Points(g.right) +
                  " " + Points(g.top));
    Line(out, "*VariablePaperSize: True");
    Line(out, "*MaxMediaWidth: \"" + Points(m.customMax[0]) + "\"");
    Line(out, "*MaxMediaHeight: \"" + Points(m.customMax[1]) + "\"");
    Line(out, "*NonUIOrderDependency: 10 AnySetup *CustomPageSize");
    // The five parameters below reach the stack in the order of their numbers. The three pops drop
    // orientation and both offsets, leaving width and height. After the dictionary mark, the key
    // and the array mark are pushed, "5 -2 roll" lifts width and height above them into the array.
    // Changing the parameter numbers would break this.
    Line(out, "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox "
              "null>>setpagedevice\"");
    Line(out, "*ParamCustomPageSize Width: 1 points " + Points(m.customMin[0]) + " " +
                  Points(m.customMax[0]));
    Line(out, "*ParamCustomPageSize Height: 2 points " + Points(m.customMin[1]) + " " +
                  Points(m.customMax[1]));
    // Offsets and orientation are pinned to zero by equal limits; the code above discards them,
    // but they must be declared so that there are three values to pop.
    Line(out, "*ParamCustomPageSize WidthOffset: 3 points 0 0");
    Line(out, "*ParamCustomPageSize HeightOffset: 4 points 0 0");
    Line(out, "*ParamCustomPageSize Orientation: 5 int 0 0");
    Line(out, "");
}

// Every level any medium allows, once, in ascending order, with the
// resolution the database gives it.
std::vector<ModelLevel> AllLevels(const PrinterModel &m) {
    std::vector<ModelLevel> out;
    for (const ModelMedia &media : m.media)
        for (const ModelBorderlessChoice &c : media.choices)
            for (const ModelLevel &l : c.levels) {
                // The first entry met with a level number is kept with its quality and resolution,
                // and later ones with that number are dropped. Media with levels 3, 2 and 4, 3
                // collect 3, 2, 4, which sort to 2, 3, 4.
                bool known = false;
                for (const ModelLevel &o : out)
                    known = known || o.level == l.level;
                if (!known) out.push_back(l);
            }
    std::sort(out.begin(), out.end(),
              [](const ModelLevel &a, const ModelLevel &b) { return a.level < b.level; });
    return out;
}

// Writes the media type, level and colour options, each with its default before its choices. The
// default medium must be in the model, because the lookup is dereferenced directly.
void WriteOptions(const PrinterModel &m, std::string &out) {
    Line(out, "*OpenUI *MediaType/Media Type: PickOne");
    Line(out, "*OrderDependency: 20 AnySetup *MediaType");
    Line(out, "*DefaultMediaType: " + FindMedia(m, m.defaultMedia)->keyword);
    for (const ModelMedia &x : m.media)
        Line(out, "*MediaType " + x.keyword + "/" + x.keyword + ": \"<</MediaType(" + x.keyword +
                      ")>>setpagedevice\"");
    Line(out, "*CloseUI: *MediaType");
    Line(out, "");
    const ModelLevel &def = DefaultLevel(m);
    Line(out, "*OpenUI *Level/Level: PickOne");
    Line(out, "*OrderDependency: 20 AnySetup *Level");
    Line(out, "*DefaultLevel: " + LevelChoice(def.level));
    for (const ModelLevel &l : AllLevels(m))
        Line(out, "*Level " + LevelChoice(l.level) + "/Level " + std::to_string(l.level) + " (" +
                      QualityName(l.quality) + ", " + std::to_string(l.xdpi) +
                      " dpi): \"<</HWResolution[" + std::to_string(l.xdpi) + " " +
                      std::to_string(l.ydpi) + "]>>setpagedevice\"");
    Line(out, "*CloseUI: *Level");
    // Only the horizontal resolution is named here; the level choices above carry both directions.
    Line(out, "*DefaultResolution: " + std::to_string(def.xdpi) + "dpi");
    Line(out, "");
    Line(out, "*OpenUI *ColorModel/Color Mode: PickOne");
    Line(out, "*OrderDependency: 20 AnySetup *ColorModel");
    Line(out, "*DefaultColorModel: " + ColourChoice(m.colourModes.front()));
    // The colour space number follows the same test as ColourChoice, so 1 goes with RGB and 0 with
    // Gray.
    for (const ModelColourMode &c : m.colourModes)
        Line(out, "*ColorModel " + ColourChoice(c) + "/" + c.keyword + ": \"<</cupsColorSpace " +
                      (c.keyword == "color" ? "1" : "0") + ">>setpagedevice\"");
    Line(out, "*CloseUI: *ColorModel");
    Line(out, "");
}

// Writes the pair in both orders, so the conflict is listed from either option's side.
void Constraint(std::string &out, const std::string &a, const std::string &b) {
    Line(out, "*UIConstraints: " + a + " " + b);
    Line(out, "*UIConstraints: " + b + " " + a);
}

// What the database refuses: a level no choice of a medium allows, a
// borderless size on a medium without borderless printing, and a level
// that a medium allows only with borders on a borderless size.
void WriteConstraints(const PrinterModel &m, const std::vector<PpdSize> &sizes, std::string &out) {
    // The same merged list that WriteOptions offers, so each level choice in the file is checked
    // against each medium.
    const std::vector<ModelLevel> levels = AllLevels(m);
    for (const ModelMedia &x : m.media) {
        const std::string media = "*MediaType " + x.keyword;
        for (const ModelLevel &l : levels) {
            // One choice, bordered or borderless, is enough to allow the level for the medium; a
            // level that only one of them has is handled per size below.
            bool allowed = false;
            for (const ModelBorderlessChoice &c : x.choices)
                allowed = allowed || FindLevel(c, l.level) != nullptr;
            if (!allowed) Constraint(out, media, "*Level " + LevelChoice(l.level));
        }
        const ModelBorderlessChoice *bl = FindChoice(x, 1);
        for (const PpdSize &s : sizes) {
            if (!s.borderless) continue;
            // PageSize and PageRegion offer the same sizes, so a refused size has to be excluded
            // under both keywords.
            for (const char *ui : {"*PageSize ", "*PageRegion "})
                if (bl == nullptr) Constraint(out, ui + s.name, media);
            // The size is already refused outright for this medium, so constraints on single
            // levels would add nothing.
            if (bl == nullptr) continue;
            const ModelBorderlessChoice *normal = FindChoice(x, 0);
            for (const ModelLevel &l : levels) {
                // Continues only for a level the medium allows with borders but not without. With
                // bordered levels 2, 3, 4 and borderless levels 3, 4, only level 2 gets a
                // constraint; a level 5 from another medium was already refused for the whole
                // medium above.
                if (FindLevel(*bl, l.level) != nullptr || normal == nullptr ||
                    FindLevel(*normal, l.level) == nullptr)
                    continue;
                // Resolved by the level the medium defaults to when borderless.
                const std::string name =
                    s.paper->pwg + "_" + x.keyword + "_" + LevelChoice(l.level);
                // Three options conflict together here, while UIConstraints takes only pairs, so
                // the cups form is used. The name joins paper, medium and level, which keeps it
                // distinct and ties the constraint to its resolver on the next line.
                Line(out, {"*cupsUIConstraints ", name, ": \"*PageSize ", s.name, " ", media,
                           " *Level ", LevelChoice(l.level), "\""});
                Line(out, {"*cupsUIResolver ", name, ": \"*Level ", LevelChoice(bl->defaultLevel),
                           "\""});
            }
        }
    }
    Line(out, "");
}

// The standard PPD name libcups gives a PWG media name.
bool PpdSizeName(const std::string &pwg, std::string &name, std::string &error) {
#ifdef QDB_HAVE_CUPS
    // The entry found may still lack a PPD name, so both pointers are checked before the name is
    // copied.
    const pwg_media_t *media = pwgMediaForPWG(pwg.c_str());
    if (media != nullptr && media->ppd != nullptr) {
        name = media->ppd;
        return true;
    }
    error = "libcups gives no PPD size name for '" + pwg + "'";
#else
    (void)name;
    // Without libcups every lookup fails, so the export stops at the first paper with this
    // message.
    error = "export ppd takes the standard size names of '" + pwg +
            "' and the others from libcups, and this qdbq was built without it";
#endif
    return false;
}

} // namespace

// Collects the sizes first, then writes the sections. A paper without a PPD name ends the call
// with false and error set before out is touched, so the caller's text stays as it was.
bool WritePpd(const PrinterModel &m, std::string &out, std::string &error) {
    std::vector<PpdSize> sizes;
    std::string def;
    for (const ModelPaper &p : m.papers) {
        std::string name;
        if (!PpdSizeName(p.pwg, name, error)) return false;
        // The default is the plain size, never the borderless one, and the default paper's code
        // must be among the papers for def to be filled.
        if (p.code == m.defaultPaper) def = name;
        sizes.push_back({name, name, &p, false});
    }
    // When no medium allows borderless printing, the borderless sizes are left out altogether
    // instead of being refused medium by medium.
    const bool anyBorderless = std::any_of(m.media.begin(), m.media.end(), MediaAllowBorderless);
    // n is fixed before the loop, so the appended sizes are not visited again. A4 and Letter with
    // borderless forms and Legal without give A4, Letter, Legal, A4.Fullbleed, Letter.Fullbleed.
    for (size_t i = 0, n = sizes.size(); i < n; ++i) {
        if (!sizes[i].paper->borderless || !anyBorderless) continue;
        const PpdSize base = sizes[i]; // a copy: the vector grows below
        sizes.push_back({base.name + kFullbleed, base.name + " (borderless)", base.paper, true});
    }
    out.clear();
    WriteHeader(m, out);
    WriteSizes(sizes, def, out);
    WriteCustomSize(m, out);
    WriteOptions(m, out);
    WriteConstraints(m, sizes, out);
    Line(out, "*% End of the file");
    return true;
}

} // namespace qdbq
