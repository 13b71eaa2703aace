// printer_model.cpp - builds the printer model from the library's answers,
// asked as a driver asks them: each list under the settings its items were
// chosen from, each geometry key under the paper it describes.
#include "printer_model.h"

#include "answers.h"
#include "image_source.h"
#include "key_descriptions.h"

#include "qdbapi.h"
#include "qdbapi_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace qdbq {
namespace {

// Fills a PrinterModel from schema facts and from Drv answers of one loaded database.
// BuildPrinterModel reads the facts first, since they supply the custom size range and the colour
// mode that later queries need, then the papers, the custom margins and the media. The readers
// share one Asker, whose settings persist from query to query: each reader sets what its keys
// depend on before it asks. Failures travel up as false or an empty optional, with the text in the
// shared error string. The Find functions at the end search the finished model.
constexpr int32_t kUserDefinedPaper = 256;
constexpr int32_t kModeValue = 1;       // the single value of setting 4
// Paired by position with kQualityNames, so both arrays must keep the same order and length:
// "high" at index 2 goes with 5.
constexpr int kQualities[] = {3, 4, 5}; // draft, normal, high
constexpr const char *kQualityNames[] = {"draft", "normal", "high"};

// One form for facts from either source, so that the readers need not know whether the database is
// built in or compiled.
struct Fact {
    std::string name;
    int64_t index;
    std::string value;
};

std::vector<Fact> FactsOf(const LoadedImage &loaded) {
    std::vector<Fact> out;
    if (loaded.builtin) {
        for (const qdb::FactName &f : qdb::BuiltinFacts())
            out.push_back({f.name, f.index, f.value});
    } else {
        for (const qdbc::FactDecl &f : loaded.compiled.schema.facts)
            out.push_back({f.name, f.index, f.value});
    }
    return out;
}

std::vector<std::pair<int32_t, std::string>> PapersOf(const LoadedImage &loaded) {
    std::vector<std::pair<int32_t, std::string>> out;
    if (loaded.builtin) {
        for (const qdb::PaperName &p : qdb::BuiltinPaperNames())
            out.emplace_back(p.code, p.pwg);
    } else {
        for (const qdbc::PaperDecl &p : loaded.compiled.schema.papers)
            out.emplace_back(p.code, p.pwg);
    }
    return out;
}

// Gives the first match, or null. The pointer leads into the caller's vector and holds only while
// that vector is unchanged. Facts declared per code, such as "level" or "media_type", are told
// apart by their index.
const Fact *FindFact(const std::vector<Fact> &facts, std::string_view name, int64_t index = 0) {
    for (const Fact &f : facts)
        if (f.name == name && f.index == index) return &f;
    return nullptr;
}

// The schema checked the ranges' form ("MIN MAX").
void ReadRange(const Fact &f, int32_t &min, int32_t &max) {
    // Splits at the first space: "100 600" has it at position 3, so the minimum is 100 and the
    // maximum is read from position 4 on.
    const size_t sp = f.value.find(' ');
    min = static_cast<int32_t>(std::stol(f.value.substr(0, sp)));
    max = static_cast<int32_t>(std::stol(f.value.substr(sp + 1)));
}

// The query state of one model build. A setting stays in force until it is set again, so the order
// of the set calls and the queries is part of the result.
struct Asker {
    const LoadedImage &loaded;
    // Sized for the whole Drv setting array, so that the QDB_DRV_SETTING constants can index it
    // directly.
    std::vector<int32_t> settings = std::vector<int32_t>(QDB_DRV_SETTING_COUNT, 0);
    // Refers to the caller's string; a later failure replaces the text of an earlier one.
    std::string &error;

    // The context borrows the settings array, so it must not outlive the Asker or a resize of the
    // vector.
    QDB_CONTEXT Context() const {
        QDB_CONTEXT c{};
        c.cValues = static_cast<QDB_DWORD>(settings.size());
        c.pValues = settings.data();
        return c;
    }
    std::optional<Answer> Ask(uint16_t key, const char *what) {
        const QDB_CONTEXT c = Context();
        Answer a = AskLoaded(loaded, qdb::Family::Drv, key, c);
        if (a.result == QDB_OK) return a;
        // "0x" and the four digits of a 16-bit key take 6 characters, plus the terminating NUL.
        char hex[8];
        (void)std::snprintf(hex, sizeof hex, "0x%04X", key);
        error = std::string("the database does not answer ") + what + " (key " + hex + ", " +
                qdb_result_name(a.result) + ")";
        return std::nullopt;
    }
    std::optional<std::vector<int32_t>> Numbers(uint16_t key, const char *what, size_t count) {
        const std::optional<Answer> a = Ask(key, what);
        if (!a) return std::nullopt;
        // The count is a minimum, checked here so that callers can index up to it without a test
        // of their own. Longer answers are returned whole.
        if (a->bytes.size() < count * sizeof(int32_t)) {
            error = std::string(what) + " answers fewer than " + std::to_string(count) + " numbers";
            return std::nullopt;
        }
        // Division drops an incomplete last number: 10 bytes give 2. The copy avoids reading the
        // byte buffer through an int32_t pointer.
        std::vector<int32_t> v(a->bytes.size() / sizeof(int32_t));
        std::memcpy(v.data(), a->bytes.data(), v.size() * sizeof(int32_t));
        return v;
    }
    // Unlike Numbers, this sets no minimum: a successful answer without records gives an empty
    // list, and not an error.
    std::optional<std::vector<QDB_ITEM>> Items(uint16_t key, const char *what) {
        const std::optional<Answer> a = Ask(key, what);
        if (!a) return std::nullopt;
        std::vector<QDB_ITEM> v(a->bytes.size() / sizeof(QDB_ITEM));
        std::memcpy(v.data(), a->bytes.data(), v.size() * sizeof(QDB_ITEM));
        return v;
    }
};

// The marked item of a list, else its first.
int32_t DefaultOf(const std::vector<QDB_ITEM> &items) {
    for (const QDB_ITEM &i : items)
        if (i.lDefault != 0) return i.lValue;
    // An empty list gives 0, the same value that an ordinary item may have.
    return items.empty() ? 0 : items.front().lValue;
}

// The index is not checked and must be below QDB_DRV_SETTING_COUNT.
void set(Asker &a, uint32_t index, int32_t value) {
    a.settings[index] = value;
}

bool ReadPaper(Asker &a, int32_t code, const std::string &pwg, ModelPaper &p) {
    set(a, QDB_DRV_SETTING_PAPER_CODE, code);
    set(a, QDB_DRV_SETTING_LAYOUT, 0);
    set(a, QDB_DRV_SETTING_BORDERLESS, 0);
    // These queries depend on the paper code, layout and borderless settings made just above, so
    // they must come after them.
    const auto size = a.Numbers(QDB_KEY_DRV_PAPER_SIZE, "the paper size", 2);
    const auto area = a.Numbers(QDB_KEY_DRV_PRINTABLE_SIZE, "the printable size", 2);
    const auto margins = a.Numbers(QDB_KEY_DRV_PAPER_MARGINS, "the paper margins", 2);
    // All three queries have run by now, so if several failed, the error names the last of them.
    if (!size || !area || !margins) {
        a.error += " for paper " + std::to_string(code);
        return false;
    }
    p.code = code;
    p.pwg = pwg;
    p.width = (*size)[0];
    p.length = (*size)[1];
    p.margins.top = (*margins)[0];
    p.margins.left = (*margins)[1];
    // The database gives only the top and left margins; the others are what the printable area
    // leaves over. A width of 2100 with a left margin of 30 and an area 2040 wide leaves 30 on the
    // right.
    p.margins.right = p.width - p.margins.left - (*area)[0];
    p.margins.bottom = p.length - p.margins.top - (*area)[1];
    return true;
}

// Needs the width and length that ReadPaper stored in p, so it must run after it.
bool ReadBorderless(Asker &a, ModelPaper &p) {
    set(a, QDB_DRV_SETTING_PAPER_CODE, p.code);
    set(a, QDB_DRV_SETTING_BORDERLESS, 1);
    const auto area = a.Numbers(QDB_KEY_DRV_PRINTABLE_SIZE, "the borderless printable size", 2);
    const auto margins = a.Numbers(QDB_KEY_DRV_PAPER_MARGINS, "the borderless margins", 2);
    set(a, QDB_DRV_SETTING_BORDERLESS, 0);
    // Tested only after the borderless setting is back at 0, so it is restored on failure too.
    if (!area || !margins) return false;
    p.borderless = true;
    // Filled by position: top, left, then the rest of the length and the rest of the width. An
    // area larger than the paper gives negative margins: width 2100, left -25 and area 2150 leave
    // -25.
    p.borderlessMargins = {(*margins)[0], (*margins)[1], p.length - (*margins)[0] - (*area)[1],
                           p.width - (*margins)[1] - (*area)[0]};
    return true;
}

bool ReadPapers(Asker &a, const LoadedImage &loaded, PrinterModel &m) {
    const auto list = a.Items(QDB_KEY_DRV_PAPER_LIST, "the paper list");
    // Both lists are asked before the loop, because ReadPaper changes the settings they would be
    // asked under.
    const auto borderless = a.Items(QDB_KEY_DRV_BORDERLESS_PAPER_LIST, "the borderless paper list");
    if (!list || !borderless) return false;
    const auto names = PapersOf(loaded);
    for (const QDB_ITEM &item : *list) {
        // The user-defined paper has no fixed size; its limits come from the facts and its margins
        // from ReadCustomMargins.
        if (item.lValue == kUserDefinedPaper) continue;
        const auto name = std::find_if(names.begin(), names.end(),
                                       [&](const auto &n) { return n.first == item.lValue; });
        // One paper without a name fails the whole model instead of dropping out of it.
        if (name == names.end()) {
            a.error = "paper " + std::to_string(item.lValue) + " of the paper list has no PWG name";
            return false;
        }
        ModelPaper p;
        if (!ReadPaper(a, item.lValue, name->second, p)) return false;
        const bool hasBorderless =
            std::any_of(borderless->begin(), borderless->end(),
                        [&](const QDB_ITEM &b) { return b.lValue == p.code; });
        if (hasBorderless && !ReadBorderless(a, p)) return false;
        m.papers.push_back(std::move(p));
    }
    return true;
}

// The printable area of the smallest user-defined size gives its margins.
bool ReadCustomMargins(Asker &a, PrinterModel &m) {
    set(a, QDB_DRV_SETTING_PAPER_CODE, kUserDefinedPaper);
    set(a, QDB_DRV_SETTING_USER_PAPER_WIDTH, m.customMin[0]);
    set(a, QDB_DRV_SETTING_USER_PAPER_LENGTH, m.customMin[1]);
    // The answer is left, width, top, height, unlike the separate margin and size keys of the
    // fixed papers.
    const auto area =
        a.Numbers(QDB_KEY_DRV_USER_PRINTABLE_AREA, "the user-defined printable area", 4);
    if (!area) return false;
    m.customMargins.left = (*area)[0];
    m.customMargins.top = (*area)[2];
    // With a smallest width of 900, a left offset of 30 and an area 840 wide, 30 remain on the
    // right.
    m.customMargins.right = m.customMin[0] - (*area)[0] - (*area)[1];
    m.customMargins.bottom = m.customMin[1] - (*area)[2] - (*area)[3];
    return true;
}

bool ReadLevel(Asker &a, int32_t level, const std::vector<Fact> &facts, ModelLevel &out) {
    set(a, QDB_DRV_SETTING_LEVEL, level);
    // The steps build on each other: the level selects the mode items, and the default item, once
    // set, selects the resolution.
    const auto items = a.Items(QDB_KEY_DRV_MODE_ITEM_LIST, "the mode-item list");
    if (!items) return false;
    set(a, QDB_DRV_SETTING_MODE_ITEM, DefaultOf(*items));
    const auto res = a.Numbers(QDB_KEY_DRV_PRINT_RESOLUTION, "the print resolution", 2);
    if (!res) return false;
    // The quality does not come from a query; the schema declares it per level as a fact.
    const Fact *q = FindFact(facts, "level", level);
    if (q == nullptr) {
        a.error = "the schema declares no quality for level " + std::to_string(level);
        return false;
    }
    const auto *name = std::find(std::begin(kQualityNames), std::end(kQualityNames), q->value);
    out = {level, (*res)[0], (*res)[1],
           kQualities[static_cast<size_t>(name - std::begin(kQualityNames))]};
    return true;
}

bool ReadMedium(Asker &a, int32_t code, const std::vector<Fact> &facts, ModelMedia &out) {
    out.code = code;
    const Fact *keyword = FindFact(facts, "media_type", code);
    // A medium without a declared keyword still gets a unique one from its code: 7 becomes
    // "qdb-media-7".
    out.keyword = keyword != nullptr ? keyword->value : "qdb-media-" + std::to_string(code);
    set(a, QDB_DRV_SETTING_MEDIA_TYPE, code);
    const auto borderless = a.Items(QDB_KEY_DRV_BORDERLESS_LIST, "the borderless list");
    if (!borderless) return false;
    out.defaultBorderless = DefaultOf(*borderless);
    // Levels depend on the borderless value, so the level list is asked anew under each of them.
    for (const QDB_ITEM &b : *borderless) {
        set(a, QDB_DRV_SETTING_BORDERLESS, b.lValue);
        const auto levels = a.Items(QDB_KEY_DRV_LEVEL_LIST, "the level list");
        if (!levels) return false;
        // The default level is kept per borderless value, as each has its own list.
        ModelBorderlessChoice choice{b.lValue, {}, DefaultOf(*levels)};
        for (const QDB_ITEM &l : *levels) {
            ModelLevel level;
            if (!ReadLevel(a, l.lValue, facts, level)) return false;
            choice.levels.push_back(level);
        }
        out.choices.push_back(std::move(choice));
    }
    set(a, QDB_DRV_SETTING_BORDERLESS, 0);
    return true;
}

// Needs at least one colour mode, which ReadFacts has made sure of; the first one declared stands
// for all in these queries.
bool ReadMedia(Asker &a, const std::vector<Fact> &facts, PrinterModel &m) {
    set(a, QDB_DRV_SETTING_MODE, kModeValue);
    set(a, QDB_DRV_SETTING_COLOUR_MODE, m.colourModes.front().mode);
    const auto media = a.Items(QDB_KEY_DRV_MEDIA_LIST, "the media list");
    if (!media) return false;
    m.defaultMedia = DefaultOf(*media);
    for (const QDB_ITEM &item : *media) {
        ModelMedia medium;
        if (!ReadMedium(a, item.lValue, facts, medium)) {
            // Adds the medium to the message of the inner failure, which names only the key or
            // level.
            a.error += " for media type " + std::to_string(item.lValue);
            return false;
        }
        m.media.push_back(std::move(medium));
    }
    return true;
}

bool ReadFacts(const std::vector<Fact> &facts, PrinterModel &m, std::string &error) {
    const char *required[] = {"manufacturer", "model",         "nickname",
                              "custom_width", "custom_length", "paper_default"};
    // Presence is checked for the whole list first, so the lookups below can be dereferenced
    // directly. A new lookup of that kind needs its name in this list.
    for (const char *name : required) {
        if (FindFact(facts, name) == nullptr) {
            error = std::string("the schema declares no fact '") + name + "'";
            return false;
        }
    }
    m.manufacturer = FindFact(facts, "manufacturer")->value;
    m.model = FindFact(facts, "model")->value;
    m.nickname = FindFact(facts, "nickname")->value;
    // Index 0 of the custom limits is the width and index 1 the length.
    ReadRange(*FindFact(facts, "custom_width"), m.customMin[0], m.customMax[0]);
    ReadRange(*FindFact(facts, "custom_length"), m.customMin[1], m.customMax[1]);
    m.defaultPaper = static_cast<int32_t>(std::stol(FindFact(facts, "paper_default")->value));
    // Schema order is kept, and with it which mode ReadMedia uses.
    for (const Fact &f : facts)
        if (f.name == "colour_mode")
            m.colourModes.push_back({static_cast<int32_t>(f.index), f.value});
    if (m.colourModes.empty()) {
        error = "the schema declares no colour mode";
        return false;
    }
    return true;
}

} // namespace

bool BuildPrinterModel(const LoadedImage &loaded, PrinterModel &out, std::string &error) {
    const std::vector<Fact> facts = FactsOf(loaded);
    if (facts.empty()) {
        error = "'" + loaded.name +
                "' carries no schema facts (a binary image has none): export the built-in "
                "database or a folder of sources";
        return false;
    }
    PrinterModel m;
    if (!ReadFacts(facts, m, error)) return false;
    Asker a{loaded, std::vector<int32_t>(QDB_DRV_SETTING_COUNT, 0), error};
    // The order counts, as the settings carry over: the paper lists are asked while all settings
    // are 0, and the media while the paper code is still the user-defined one.
    if (!ReadPapers(a, loaded, m) || !ReadCustomMargins(a, m) || !ReadMedia(a, facts, m))
        return false;
    // The default comes from a fact and the papers from a query, so their agreement has to be
    // checked.
    if (FindPaper(m, m.defaultPaper) == nullptr) {
        error = "the default paper " + std::to_string(m.defaultPaper) + " is not in the paper list";
        return false;
    }
    // Assigned only at the end, so a failed build leaves the caller's model as it was.
    out = std::move(m);
    return true;
}

// The pointer is into the model and holds while its paper vector is unchanged; null means that the
// code is not listed.
const ModelPaper *FindPaper(const PrinterModel &m, int32_t code) {
    for (const ModelPaper &p : m.papers)
        if (p.code == code) return &p;
    return nullptr;
}

const ModelMedia *FindMedia(const PrinterModel &m, int32_t code) {
    for (const ModelMedia &x : m.media)
        if (x.code == code) return &x;
    return nullptr;
}

const ModelBorderlessChoice *FindChoice(const ModelMedia &media, int32_t borderless) {
    for (const ModelBorderlessChoice &c : media.choices)
        if (c.borderless == borderless) return &c;
    return nullptr;
}

const ModelLevel *FindLevel(const ModelBorderlessChoice &choice, int32_t level) {
    for (const ModelLevel &l : choice.levels)
        if (l.level == level) return &l;
    return nullptr;
}

// For a model whose default medium and that medium's default borderless value are both among its
// entries; the two lookups are used without a null test.
const ModelBorderlessChoice &DefaultChoice(const PrinterModel &m) {
    const ModelMedia &media = *FindMedia(m, m.defaultMedia);
    return *FindChoice(media, media.defaultBorderless);
}

bool MediaAllowBorderless(const ModelMedia &media) {
    // 1 is the value ReadBorderless sets to ask for borderless printing; a medium offers it if its
    // borderless list had that item.
    return FindChoice(media, 1) != nullptr;
}

const char *QualityName(int quality) {
    // The way back from number to name by shared position: 4 is at index 1 and gives "normal".
    for (size_t i = 0; i < std::size(kQualities); ++i)
        if (kQualities[i] == quality) return kQualityNames[i];
    return "unknown";
}

} // namespace qdbq
