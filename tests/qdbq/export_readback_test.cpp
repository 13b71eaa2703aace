// The exported descriptions read back by the printing system's own code:
// the PPD through libcups (page sizes, printable areas, the marked defaults,
// the constraints), the served IPP attributes as ipptool wrote them. Each
// paper's size and margins and each default must equal the library's own
// answers, asked here through the entry points.
#if defined(QDBQ_EXECUTABLE) && defined(QDB_HAVE_CUPS) && defined(QDB_HAVE_COMPILER)

#include "qdbc.h"
#include "query_helpers.h"
#include "tool_runner.h"

#include "qdbapi_keys.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qdb::test {
namespace {

// Compares two exported printer descriptions with the library's own answers. ShippedSchema
// compiles the data files for their names and facts, and LibraryPapers, Defaults and
// MediaBorderless ask the driver entry point for geometry, defaults and borderless support. One
// test exports a PPD with the tool and reads it through libcups; the other parses a saved listing
// of served IPP attributes and is skipped when the environment names none. Lengths are compared in
// hundredths of a millimetre, and settings must be placed in the context before the queries that
// depend on them.
struct LibraryPaper {
    std::string pwg;
    // The four margins stand in the order top, left, bottom, right, which the positional
    // initialisers further down rely on.
    int32_t width, length, top, left, bottom, right;
    bool borderless;
};

// The numbers stay 0 when the library or the schema gives no answer, so a missing default shows up
// as a mismatch in the tests.
struct LibraryDefaults {
    std::string paper, mediaKeyword, colourKeyword;
    int32_t level = 0, xdpi = 0, quality = 0;
};

// The context is held by reference, so a query sees the settings made up to the moment of the
// call. Callers reuse one context and change it between queries.
Answer Drv(uint16_t key, Ctx &c) {
    return Collect([&](uint32_t cb, void *p, uint32_t *n) {
        return CallEntryPoint(QDB_AccessDrvDataBase, key, c.ctx(), cb, p, n);
    });
}

// Copies the raw answer into aligned records. Bytes beyond the last whole record are dropped, and
// an empty answer gives an empty list without calling memcpy.
std::vector<QDB_ITEM> Items(const Answer &a) {
    std::vector<QDB_ITEM> v(a.bytes.size() / sizeof(QDB_ITEM));
    if (!v.empty()) std::memcpy(v.data(), a.bytes.data(), v.size() * sizeof(QDB_ITEM));
    return v;
}

// Returns the value of the first item flagged as default. With no flagged item the result is 0,
// which looks the same as a flagged item whose value is 0.
int32_t Marked(const std::vector<QDB_ITEM> &items) {
    for (const QDB_ITEM &i : items)
        if (i.lDefault != 0) return i.lValue;
    return 0;
}

qdbc::Schema ShippedSchema() {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(QDB_DATA_DIR))
        if (e.path().extension() == ".qdb") files.push_back(e.path().string());
    // Directory iteration has no fixed order, so sorting gives the compiler the same file sequence
    // on each run.
    std::sort(files.begin(), files.end());
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_TRUE(qdbc::CompileFiles(files, image, errors));
    return image.schema;
}

// Returns the first fact with this name and index. An absent fact gives an empty string, which
// callers use to choose a fallback keyword.
std::string Fact(const qdbc::Schema &s, const std::string &name, int64_t index = 0) {
    for (const qdbc::FactDecl &f : s.facts)
        if (f.name == name && f.index == index) return f.value;
    return {};
}

// The paper list's fixed papers with the geometry the library answers.
std::vector<LibraryPaper> LibraryPapers(const qdbc::Schema &schema) {
    Ctx c(QDB_DRV_SETTING_COUNT);
    const std::vector<QDB_ITEM> list = Items(Drv(QDB_KEY_DRV_PAPER_LIST, c));
    const std::vector<QDB_ITEM> bl = Items(Drv(QDB_KEY_DRV_BORDERLESS_PAPER_LIST, c));
    std::vector<LibraryPaper> out;
    for (const QDB_ITEM &item : list) {
        const auto name = std::find_if(schema.papers.begin(), schema.papers.end(),
                                       [&](const auto &p) { return p.code == item.lValue; });
        if (name == schema.papers.end()) continue; // the user-defined size
        // The size, printable area and margin queries below all depend on the paper code, so it
        // must be set first.
        c.Set(QDB_DRV_SETTING_PAPER_CODE, item.lValue);
        const std::vector<int32_t> size = Drv(QDB_KEY_DRV_PAPER_SIZE, c).Ints();
        const std::vector<int32_t> area = Drv(QDB_KEY_DRV_PRINTABLE_SIZE, c).Ints();
        const std::vector<int32_t> m = Drv(QDB_KEY_DRV_PAPER_MARGINS, c).Ints();
        // Each answer should hold two numbers. A paper with other counts is reported and left out,
        // so that the indexing below stays within the vectors.
        EXPECT_EQ(size.size() + area.size() + m.size(), 6u) << name->pwg;
        if (size.size() + area.size() + m.size() != 6) continue;
        const bool borderless = std::any_of(
            bl.begin(), bl.end(), [&](const QDB_ITEM &b) { return b.lValue == item.lValue; });
        // The library gives only the top and left margins; the others are what remains. For a
        // sheet 21000 wide with a left margin of 340 and a printable width of 20320, the right
        // margin is 21000 - 340 - 20320 = 340.
        out.push_back({name->pwg, size[0], size[1], m[0], m[1], size[1] - m[0] - area[1],
                       size[0] - m[1] - area[0], borderless});
    }
    return out;
}

LibraryDefaults Defaults(const qdbc::Schema &schema) {
    LibraryDefaults d;
    // The schema must hold a numeric paper_default, because std::stoi throws on an empty string.
    const int32_t paper = std::stoi(Fact(schema, "paper_default"));
    for (const auto &p : schema.papers)
        if (p.code == paper) d.paper = p.pwg;
    Ctx c(QDB_DRV_SETTING_COUNT);
    c.Set(QDB_DRV_SETTING_MODE, 1);
    // From here each default is fed back as a setting before the next list is asked for: media,
    // borderless, level, mode item and finally resolution. Changing the order would ask for later
    // defaults under other settings.
    const int32_t media = Marked(Items(Drv(QDB_KEY_DRV_MEDIA_LIST, c)));
    d.mediaKeyword = Fact(schema, "media_type", media);
    // A media type without a keyword fact is named by its number, so code 7 would become
    // qdb-media-7. MediaBorderless builds the same fallback.
    if (d.mediaKeyword.empty()) d.mediaKeyword = "qdb-media-" + std::to_string(media);
    c.Set(QDB_DRV_SETTING_MEDIA_TYPE, media);
    c.Set(QDB_DRV_SETTING_BORDERLESS, Marked(Items(Drv(QDB_KEY_DRV_BORDERLESS_LIST, c))));
    d.level = Marked(Items(Drv(QDB_KEY_DRV_LEVEL_LIST, c)));
    c.Set(QDB_DRV_SETTING_LEVEL, d.level);
    c.Set(QDB_DRV_SETTING_MODE_ITEM, Marked(Items(Drv(QDB_KEY_DRV_MODE_ITEM_LIST, c))));
    const std::vector<int32_t> res = Drv(QDB_KEY_DRV_PRINT_RESOLUTION, c).Ints();
    d.xdpi = res.empty() ? 0 : res[0];
    const std::string q = Fact(schema, "level", d.level);
    // 3, 4 and 5 are the IPP print-quality values for draft, normal and high. Any other level name
    // gives 0.
    d.quality = q == "draft" ? 3 : q == "normal" ? 4 : q == "high" ? 5 : 0;
    // Only the first non-empty colour_mode fact counts, so the order of the facts decides the
    // default.
    for (const qdbc::FactDecl &f : schema.facts)
        if (f.name == "colour_mode" && d.colourKeyword.empty()) d.colourKeyword = f.value;
    return d;
}

// Each media type's keyword, and whether its borderless list holds 1.
std::vector<std::pair<std::string, bool>> MediaBorderless(const qdbc::Schema &schema) {
    Ctx c(QDB_DRV_SETTING_COUNT);
    c.Set(QDB_DRV_SETTING_MODE, 1);
    std::vector<std::pair<std::string, bool>> out;
    for (const QDB_ITEM &m : Items(Drv(QDB_KEY_DRV_MEDIA_LIST, c))) {
        std::string keyword = Fact(schema, "media_type", m.lValue);
        if (keyword.empty()) keyword = "qdb-media-" + std::to_string(m.lValue);
        // The borderless list is asked for per media type, so the type must be set before the
        // query.
        c.Set(QDB_DRV_SETTING_MEDIA_TYPE, m.lValue);
        const std::vector<QDB_ITEM> bl = Items(Drv(QDB_KEY_DRV_BORDERLESS_LIST, c));
        out.emplace_back(keyword, std::any_of(bl.begin(), bl.end(),
                                              [](const QDB_ITEM &i) { return i.lValue == 1; }));
    }
    return out;
}

// A point is 1/72 inch and an inch is 2540 hundredths of a millimetre: 612 points give 21590.
// Rounding absorbs the small error of a float, so 595.276 points give exactly 21000.
int32_t Hundredths(float points) {
    return static_cast<int32_t>(std::lround(points * 2540.0 / 72.0));
}

std::string PpdName(const std::string &pwg) {
    const pwg_media_t *m = pwgMediaForPWG(pwg.c_str());
    return m != nullptr && m->ppd != nullptr ? m->ppd : "";
}

TEST(ExportReadBack, PpdThroughLibcups) {
    const qdbc::Schema schema = ShippedSchema();
    TempDir dir;
    const std::string path = dir.path + "/printer.ppd";
    const ToolRun run = RunTool(QDBQ_EXECUTABLE, {"export", "ppd", "--output", path});
    ASSERT_EQ(run.status, 0) << run.err;
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(nullptr));
    // Without this step no choice is marked, and the checks of defaults and conflicts below would
    // have nothing to work on.
    ppdMarkDefaults(ppd);
    const std::vector<LibraryPaper> papers = LibraryPapers(schema);
    ASSERT_FALSE(papers.empty());
    for (const LibraryPaper &p : papers) {
        SCOPED_TRACE(p.pwg);
        struct Variant {
            std::string name;
            int32_t top, left, bottom, right;
        };
        std::vector<Variant> variants = {{PpdName(p.pwg), p.top, p.left, p.bottom, p.right}};
        // A borderless paper has a second page size with the suffix .Fullbleed, the same
        // dimensions and no margins.
        if (p.borderless) variants.push_back({PpdName(p.pwg) + ".Fullbleed", 0, 0, 0, 0});
        for (const Variant &v : variants) {
            const ppd_size_t *s = ppdPageSize(ppd, v.name.c_str());
            ASSERT_NE(s, nullptr) << v.name;
            EXPECT_EQ(Hundredths(s->width), p.width) << v.name;
            EXPECT_EQ(Hundredths(s->length), p.length) << v.name;
            EXPECT_EQ(Hundredths(s->left), v.left) << v.name;
            EXPECT_EQ(Hundredths(s->bottom), v.bottom) << v.name;
            // libcups gives the right and top edges as positions measured from the lower left
            // corner, not as margins. On a page 612 points wide, a right edge at 594 leaves 18
            // points, which is 635.
            EXPECT_EQ(Hundredths(s->width - s->right), v.right) << v.name;
            EXPECT_EQ(Hundredths(s->length - s->top), v.top) << v.name;
        }
    }
    const LibraryDefaults d = Defaults(schema);
    const std::pair<const char *, std::string> marked[] = {
        {"PageSize", PpdName(d.paper)},
        {"MediaType", d.mediaKeyword},
        {"Level", "Level" + std::to_string(d.level)},
        {"ColorModel", d.colourKeyword == "color" ? "RGB" : "Gray"},
    };
    for (const auto &[option, choice] : marked) {
        const ppd_choice_t *c = ppdFindMarkedChoice(ppd, option);
        ASSERT_NE(c, nullptr) << option;
        EXPECT_EQ(std::string(c->choice), choice) << option;
    }
    EXPECT_EQ(ppdConflicts(ppd), 0) << "the defaults conflict";
    // The database refuses level 5 for transparencies and borderless
    // printing on them; the constraints say so.
    ppdMarkOption(ppd, "MediaType", "transparency");
    ppdMarkOption(ppd, "Level", "Level5");
    EXPECT_GT(ppdConflicts(ppd), 0) << "transparency at level 5";
    // Marking Level3 replaces Level5, and the conflict count must return to 0. That way the
    // conflict expected next can only come from the borderless page size.
    ppdMarkOption(ppd, "Level", "Level3");
    EXPECT_EQ(ppdConflicts(ppd), 0) << "transparency at level 3";
    ppdMarkOption(ppd, "PageSize", (PpdName(d.paper) + ".Fullbleed").c_str());
    EXPECT_GT(ppdConflicts(ppd), 0) << "a borderless transparency";
    ppdClose(ppd);
}

// The served attributes as `ipptool --ippserver` wrote them: per media-col
// entry its key, size and margins, and the top-level single values.
struct ServedEntry {
    std::map<std::string, std::string> members;
};
struct Served {
    std::vector<ServedEntry> database;
    std::map<std::string, std::string> attributes; // first value, unquoted
};

// Keeps the first of several quoted values and strips its quotes. For "a","b" the cut leaves "a"
// with its closing quote, and the result is a. Text without quotes passes unchanged.
std::string Unquoted(std::string v) {
    if (const size_t comma = v.find("\",\""); comma != std::string::npos) v.resize(comma + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

Served ReadServed(const std::string &path) {
    std::ifstream in(path);
    Served s;
    bool inDatabase = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string head, type, name, value;
        words >> head >> type >> name;
        // Takes the rest of the line, so a value with spaces in it stays whole.
        std::getline(words >> std::ws, value);
        if (head == "ATTR") {
            // Each ATTR line decides anew whether the lines after it belong to the media database,
            // so members of other collections are not picked up.
            inDatabase = name == "media-col-database";
            if (inDatabase) s.database.emplace_back();
            // emplace does not overwrite, so the first value is kept if an attribute name appears
            // again.
            s.attributes.emplace(name, Unquoted(value));
        } else if (head == "MEMBER" && inDatabase && !s.database.empty()) {
            s.database.back().members[name] = Unquoted(value);
        } else if (head == "},{" && inDatabase) {
            // This line separates two collections, and the members after it belong to a new entry.
            s.database.emplace_back();
        }
    }
    return s;
}

TEST(ExportReadBack, ServedIppAttributes) {
    const char *served = std::getenv("QDB_SERVED_IPP");
    if (served == nullptr)
        GTEST_SKIP() << "QDB_SERVED_IPP names no attribute file: tools/test-printing-stack.sh "
                        "serves the export with ippeveprinter and runs this test";
    const qdbc::Schema schema = ShippedSchema();
    const Served s = ReadServed(served);
    // Finds a database entry by its media-key. A null result is also used below to prove that an
    // entry is absent.
    auto entry = [&](const std::string &key) -> const ServedEntry * {
        for (const ServedEntry &e : s.database) {
            const auto it = e.members.find("media-key");
            if (it != e.members.end() && it->second == key) return &e;
        }
        return nullptr;
    };
    const std::vector<std::pair<std::string, bool>> media = MediaBorderless(schema);
    for (const LibraryPaper &p : LibraryPapers(schema)) {
        SCOPED_TRACE(p.pwg);
        std::vector<std::pair<std::string, std::array<int32_t, 4>>> keys = {
            {p.pwg, {p.top, p.left, p.bottom, p.right}}};
        // A borderless entry for each media type that allows it, none for
        // the others.
        for (const auto &[keyword, allowed] : media) {
            // The key joins paper and media, as in na_letter_8.5x11in_borderless_transparency. The
            // entry must exist only when both the paper and the media type allow borderless
            // printing.
            const std::string key = p.pwg + "_borderless_" + keyword;
            if (p.borderless && allowed) keys.push_back({key, {0, 0, 0, 0}});
            if (!p.borderless || !allowed) {
                EXPECT_EQ(entry(key), nullptr) << key;
            }
        }
        // The plain entry and the borderless ones share the paper's dimensions and differ only in
        // their margins.
        for (const auto &[key, margins] : keys) {
            const ServedEntry *e = entry(key);
            ASSERT_NE(e, nullptr) << key;
            const std::pair<const char *, int32_t> members[] = {
                {"x-dimension", p.width},
                {"y-dimension", p.length},
                {"media-top-margin", margins[0]},
                {"media-left-margin", margins[1]},
                {"media-bottom-margin", margins[2]},
                {"media-right-margin", margins[3]},
            };
            for (const auto &[member, value] : members) {
                const auto it = e->members.find(member);
                ASSERT_NE(it, e->members.end()) << key << " " << member;
                EXPECT_EQ(it->second, std::to_string(value)) << key << " " << member;
            }
        }
    }
    const LibraryDefaults d = Defaults(schema);
    // The resolution text uses the horizontal value on both sides, so 600 would be expected as
    // 600x600dpi.
    const std::pair<const char *, std::string> defaults[] = {
        {"media-default", d.paper},
        {"media-ready", d.paper},
        {"print-quality-default", std::to_string(d.quality)},
        {"printer-resolution-default",
         std::to_string(d.xdpi) + "x" + std::to_string(d.xdpi) + "dpi"},
        {"print-color-mode-default", d.colourKeyword},
    };
    for (const auto &[attribute, value] : defaults) {
        const auto it = s.attributes.find(attribute);
        ASSERT_NE(it, s.attributes.end()) << attribute;
        EXPECT_EQ(it->second, value) << attribute;
    }
}

} // namespace
} // namespace qdb::test

#endif
