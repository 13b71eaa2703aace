// export_ipp.cpp - the printer model as IPP printer attributes in ipptool's
// attribute-file form (the form `ippeveprinter -a FILE` serves). Lengths are
// the database's own 1/100 mm, which IPP uses too.
#include "export_formats.h"

#include <algorithm>
#include <set>

namespace qdbq {
namespace {

// Job-template attributes every IPP printer describes and the database
// says nothing about: the least a printer can claim (one copy, no
// finishing, portrait, one bin, one side, one page a minute).
constexpr const char *kFixedAttributes = R"(ATTR integer copies-default 1
ATTR rangeOfInteger copies-supported 1-1
ATTR enum finishings-default 3
ATTR enum finishings-supported 3
ATTR enum orientation-requested-default 3
ATTR enum orientation-requested-supported 3
ATTR keyword output-bin-default "face-up"
ATTR keyword output-bin-supported "face-up"
ATTR keyword sides-default "one-sided"
ATTR keyword sides-supported "one-sided"
ATTR integer pages-per-minute 1
)";

// Adds the surrounding quotes and escapes nothing, so the text must not contain a double quote.
std::string Quoted(const std::string &s) {
    return "\"" + s + "\"";
}

// Formats each element and puts commas between them: {4, 5} with std::to_string gives "4,5", and
// an empty vector gives an empty string. The comma depends on the output being non-empty, so the
// formatter must not return an empty string for the first element.
template <typename T, typename F> std::string Joined(const std::vector<T> &v, F &&format) {
    std::string out;
    for (const T &x : v)
        out += (out.empty() ? "" : ",") + format(x);
    return out;
}

// Makes one member line of a collection. The value is inserted as it stands, so keyword values
// must come in already quoted.
std::string Member(const char *type, const char *name, const std::string &value) {
    return std::string("    MEMBER ") + type + " " + name + " " + value + "\n";
}

// Makes the nested media-size collection. The dimensions are passed as text so that one function
// serves both fixed sizes, with type integer, and the custom "min-max" form, with type
// rangeOfInteger. The extra four spaces indent the inner members one step deeper.
std::string SizeMember(const std::string &x, const std::string &y, const char *type) {
    return std::string("    MEMBER collection media-size {\n") + "    " +
           Member(type, "x-dimension", x) + "    " + Member(type, "y-dimension", y) + "    }\n";
}

// Margins are written in the model's own unit without conversion, as are the paper dimensions.
std::string MarginMembers(const Margins &m) {
    return Member("integer", "media-bottom-margin", std::to_string(m.bottom)) +
           Member("integer", "media-left-margin", std::to_string(m.left)) +
           Member("integer", "media-right-margin", std::to_string(m.right)) +
           Member("integer", "media-top-margin", std::to_string(m.top));
}

// One media-col entry: the paper's size, name and margins, with a media
// type where one is given. A borderless entry is keyed by its media type.
std::string MediaCol(const ModelPaper &p, bool borderless, const std::string &type) {
    // media-key tells the entries of one paper apart, while media-size-name below stays the plain
    // paper name in both the bordered and the borderless entry.
    const std::string key = borderless ? BorderlessMediaKey(p.pwg, type) : p.pwg;
    std::string out = "{\n" + Member("keyword", "media-key", Quoted(key)) +
                      SizeMember(std::to_string(p.width), std::to_string(p.length), "integer") +
                      Member("keyword", "media-size-name", Quoted(p.pwg)) +
                      MarginMembers(borderless ? p.borderlessMargins : p.margins);
    // An empty type leaves the member out, so the entry is not tied to one media type. The closing
    // brace has no line break after it, so that Joined can add a comma or Attr can end the line.
    if (!type.empty()) out += Member("keyword", "media-type", Quoted(type));
    return out + "}";
}

// Makes one attribute line. Several values must already be joined with commas, and keywords
// already quoted.
std::string Attr(const char *type, const char *name, const std::string &values) {
    return std::string("ATTR ") + type + " " + name + " " + values + "\n";
}

// The set removes duplicates and sorts, so margins 300, 0 and 300 come out as "0,300".
std::string IntegerSet(const std::set<int32_t> &values) {
    std::string out;
    for (int32_t v : values)
        out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

// Must give the same form as ResolutionsSupported, so that the default resolution reads exactly
// like its entry in the supported list.
std::string Resolution(const ModelLevel &l) {
    return std::to_string(l.xdpi) + "x" + std::to_string(l.ydpi) + "dpi";
}

} // namespace

std::string BorderlessMediaKey(const std::string &pwg, const std::string &mediaType) {
    return pwg + "_borderless_" + mediaType;
}

std::string CustomSizeName(const char *which, int32_t width, int32_t length) {
    return std::string("custom_") + which + "_" + MillimetreText(width) + "x" +
           MillimetreText(length) + "mm";
}

// Works in integers, so nothing is rounded. 10160 splits into 101 and 60, giving "101.6" with the
// last zero dropped; 21005 splits into 210 and 5, giving "210.05", where the zero tenth is kept.
// Expects a length that is not negative, since the remainder's sign would end up among the
// decimals.
std::string MillimetreText(int32_t hundredths) {
    std::string out = std::to_string(hundredths / 100);
    const int32_t frac = hundredths % 100;
    if (frac != 0) {
        out += "." + std::to_string(frac / 10);
        if (frac % 10 != 0) out += std::to_string(frac % 10);
    }
    return out;
}

// Keeps the papers in model order and adds two names for the custom range. Borderless printing
// adds no names here; it shows only in the media-col entries.
std::vector<std::string> MediaSupported(const PrinterModel &m) {
    std::vector<std::string> out;
    for (const ModelPaper &p : m.papers)
        out.push_back(p.pwg);
    out.push_back(CustomSizeName("min", m.customMin[0], m.customMin[1]));
    out.push_back(CustomSizeName("max", m.customMax[0], m.customMax[1]));
    return out;
}

// Collects the qualities over every medium, borderless choice and level; the set gives each one
// once.
std::vector<int> QualitiesSupported(const PrinterModel &m) {
    std::set<int> q;
    for (const ModelMedia &media : m.media)
        for (const ModelBorderlessChoice &c : media.choices)
            for (const ModelLevel &l : c.levels)
                q.insert(l.quality);
    return {q.begin(), q.end()};
}

std::vector<std::string> ResolutionsSupported(const PrinterModel &m) {
    // Number pairs sort by value, so 600x600 comes before 1200x600; sorted as text, "1200" would
    // come first.
    std::set<std::pair<int32_t, int32_t>> r;
    for (const ModelMedia &media : m.media)
        for (const ModelBorderlessChoice &c : media.choices)
            for (const ModelLevel &l : c.levels)
                r.emplace(l.xdpi, l.ydpi);
    std::vector<std::string> out;
    out.reserve(r.size());
    for (const auto &[x, y] : r)
        out.push_back(std::to_string(x) + "x" + std::to_string(y) + "dpi");
    return out;
}

// The result refers into m, so the model must outlive it. The lookup is dereferenced directly: the
// default choice must list its own default level.
const ModelLevel &DefaultLevel(const PrinterModel &m) {
    const ModelBorderlessChoice &c = DefaultChoice(m);
    return *FindLevel(c, c.defaultLevel);
}

// Builds the attribute text from top to bottom. The model must contain its default paper and
// default medium and have at least one colour mode, because these are used without a check. The
// margin lists are written late, since they are gathered while the media-col entries are built.
std::string WriteIppAttributes(const PrinterModel &m) {
    const ModelPaper &paper = *FindPaper(m, m.defaultPaper);
    const ModelMedia &media = *FindMedia(m, m.defaultMedia);
    // Only the exact keyword "color" counts as colour; it decides both color-supported and whether
    // a colour page rate is written.
    const bool colour = std::any_of(m.colourModes.begin(), m.colourModes.end(),
                                    [](const ModelColourMode &c) { return c.keyword == "color"; });
    std::string out = "# The printer's IPP attributes, written by qdbq export ipp from the "
                      "printer database.\n";
    out += Attr("textWithoutLanguage", "printer-make-and-model",
                Quoted(m.manufacturer + " " + m.model));
    out += Attr("boolean", "color-supported", colour ? "true" : "false");
    out += kFixedAttributes;
    if (colour) out += Attr("integer", "pages-per-minute-color", "1");

    out += Attr("keyword", "media-supported", Joined(MediaSupported(m), Quoted));
    out += Attr("keyword", "media-default", Quoted(paper.pwg));
    out += Attr("keyword", "media-ready", Quoted(paper.pwg));
    std::vector<std::string> database;
    std::set<int32_t> top, left, bottom, right;
    // Called for each entry put into the database, so the four margin-supported lists hold exactly
    // the margins those entries use.
    auto note = [&](const Margins &g) {
        top.insert(g.top);
        left.insert(g.left);
        bottom.insert(g.bottom);
        right.insert(g.right);
    };
    // A bordered entry serves every media type; a borderless one only the
    // media types that allow borderless printing.
    for (const ModelPaper &p : m.papers) {
        // A borderless paper with three media types, two of which allow borderless printing, gives
        // three entries: one bordered without a type and two borderless, one for each type.
        database.push_back(MediaCol(p, false, ""));
        note(p.margins);
        if (!p.borderless) continue;
        for (const ModelMedia &x : m.media) {
            if (!MediaAllowBorderless(x)) continue;
            database.push_back(MediaCol(p, true, x.keyword));
            note(p.borderlessMargins);
        }
    }
    // The user-defined sizes, as ranges, with the margins of the smallest.
    database.push_back(
        "{\n" +
        SizeMember(std::to_string(m.customMin[0]) + "-" + std::to_string(m.customMax[0]),
                   std::to_string(m.customMin[1]) + "-" + std::to_string(m.customMax[1]),
                   "rangeOfInteger") +
        MarginMembers(m.customMargins) + "}");
    note(m.customMargins);
    // The entries are already finished text, so the formatter returns them unchanged.
    out += Attr("collection", "media-col-database",
                Joined(database, [](const std::string &s) { return s; }));
    // Both must agree: a medium that defaults to borderless still gets the bordered entry when the
    // default paper has no borderless form.
    const bool borderlessDefault = media.defaultBorderless == 1 && paper.borderless;
    // The default names its media type even when bordered, unlike the bordered database entries.
    // The same text serves as the ready entry.
    const std::string col = MediaCol(paper, borderlessDefault, media.keyword);
    out += Attr("collection", "media-col-default", col);
    out += Attr("collection", "media-col-ready", col);
    // Each size is a collection value of its own here, not a nested member, so SizeMember does not
    // fit. The comma before the custom range needs at least one paper in front of it, which the
    // default paper lookup above already requires.
    out += Attr("collection", "media-size-supported",
                Joined(m.papers,
                       [](const ModelPaper &p) {
                           return "{\n" +
                                  Member("integer", "x-dimension", std::to_string(p.width)) +
                                  Member("integer", "y-dimension", std::to_string(p.length)) + "}";
                       }) +
                    ",{\n" +
                    Member("rangeOfInteger", "x-dimension",
                           std::to_string(m.customMin[0]) + "-" + std::to_string(m.customMax[0])) +
                    Member("rangeOfInteger", "y-dimension",
                           std::to_string(m.customMin[1]) + "-" + std::to_string(m.customMax[1])) +
                    "}");
    out += Attr("integer", "media-bottom-margin-supported", IntegerSet(bottom));
    out += Attr("integer", "media-left-margin-supported", IntegerSet(left));
    out += Attr("integer", "media-right-margin-supported", IntegerSet(right));
    out += Attr("integer", "media-top-margin-supported", IntegerSet(top));
    out += Attr("keyword", "media-type-supported",
                Joined(m.media, [](const ModelMedia &x) { return Quoted(x.keyword); }));

    // Default quality and default resolution come from the same level, so the two belong together.
    const ModelLevel &level = DefaultLevel(m);
    out += Attr("enum", "print-quality-default", std::to_string(level.quality));
    out += Attr("enum", "print-quality-supported",
                Joined(QualitiesSupported(m), [](int q) { return std::to_string(q); }));
    out += Attr("resolution", "printer-resolution-default", Resolution(level));
    out += Attr("resolution", "printer-resolution-supported",
                Joined(ResolutionsSupported(m), [](const std::string &s) { return s; }));
    // The first colour mode is the default, so the order in the model matters; the PPD takes its
    // default the same way.
    out += Attr("keyword", "print-color-mode-default", Quoted(m.colourModes.front().keyword));
    out += Attr("keyword", "print-color-mode-supported",
                Joined(m.colourModes, [](const ModelColourMode &c) { return Quoted(c.keyword); }));
    return out;
}

} // namespace qdbq
