// qdbq export and the capability part of qdbq diff: a change of the
// schema's facts or names changes the exported description, which the diff
// reports as a difference although no answer differs.
#if defined(QDBQ_EXECUTABLE) && defined(QDBC_EXECUTABLE) && defined(QDB_HAVE_COMPILER)

#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qdb::test {
namespace {

constexpr const char *kQdbq = QDBQ_EXECUTABLE;

// The unnamed namespace keeps this helper local to the file, so other test files can have one of
// the same name.
bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A copy of the shipped sources with one text of the schema replaced.
std::string ChangedSources(const TempDir &dir, const std::string &from, const std::string &to) {
    // The iterator does not descend into subfolders, so only sources directly in the data
    // directory are copied.
    for (const auto &e : std::filesystem::directory_iterator(QDB_DATA_DIR)) {
        if (e.path().extension() != ".qdb") continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        if (e.path().filename() == "schema.qdb") {
            // Only the first occurrence is replaced, so the text to find must be long enough to
            // hit the intended declaration.
            const size_t at = s.find(from);
            // An ASSERT macro returns without a value and cannot be used in a function that
            // returns a string. The failure is only recorded here, and the next line guards the
            // replacement, which would throw for a position of npos.
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) s.replace(at, from.size(), to);
        }
        dir.Write(e.path().filename().string(), s);
    }
    // The path is good only as long as the caller's TempDir exists.
    return dir.path;
}

TEST(QdbqExport, DiffReportsChangesOfTheExportedDescription) {
    struct Case {
        const char *what, *from, *to;
        std::vector<const char *> lines;
    };
    // One changed text can show up in several places. A new size name is lost and gained in the
    // list of media and also adds an entry to the media collections. Renaming level 3 from normal
    // to high moves the quality from 4 to 5, the IPP numbers for those two words.
    const Case cases[] = {
        {"a paper's PWG name",
         "\"na_index-4x6_4x6in\"",
         "\"na_4x6_4x6in\"",
         {"media-supported lost na_index-4x6_4x6in\n", "media-supported gained na_4x6_4x6in\n",
          "media-col-database entry na_4x6_4x6in_borderless_stationery added\n"}},
        {"a level's quality",
         "declare fact level 3 \"normal\"",
         "declare fact level 3 \"high\"",
         {"print-quality-default changed for media type 2: 4 -> 5\n",
          "print-quality-supported for media type 263 gained 5\n"}},
        {"a media-type keyword",
         "declare fact media_type 263 \"envelope\"",
         "declare fact media_type 263 \"envelope-plain\"",
         {"media-type-supported lost envelope\n", "media-type-supported gained envelope-plain\n",
          "media-type changed for media type 263: envelope -> envelope-plain\n"}},
        {"the maker",
         "declare fact manufacturer \"QDB Project\"",
         "declare fact manufacturer \"QDB Works\"",
         {"printer-make-and-model changed: QDB Project QDB Printer -> QDB Works QDB Printer\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new directory, so a change made for one cannot reach the next.
        TempDir dir;
        const ToolRun run = RunTool(kQdbq, {"diff", "builtin", ChangedSources(dir, c.from, c.to)});
        // Status 1 stands for a difference found. Here it must come from the description alone, as
        // the next check requires that no answer differs.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.out, "no answer differs")) << run.out;
        for (const char *line : c.lines)
            EXPECT_TRUE(Contains(run.out, line)) << line << run.out;
    }
    // The counterpart: unchanged sources must equal the built-in database, or the differences
    // above would prove nothing about the replaced text.
    const ToolRun same = RunTool(kQdbq, {"diff", "builtin", QDB_DATA_DIR});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_FALSE(Contains(same.out, "exported description")) << same.out;
}

TEST(QdbqExport, RefusesWhatItCannotExport) {
    TempDir dir;
    const std::string image = dir.path + "/shipped.qdbimg";
    // The first case below needs this image. It answers queries but lacks the schema's facts,
    // which the export needs and the sources have.
    ASSERT_EQ(RunTool(QDBC_EXECUTABLE, {"--image", image, QDB_DATA_DIR}).status, 0);
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"export", "ipp", image}, "carries no schema facts"},
        {{"export", "pdf"}, "export writes 'ppd' or 'ipp', not 'pdf'"},
        {{"export", "ipp", "builtin", "builtin"}, "export takes one database"},
    };
    for (const auto &c : cases) {
        const ToolRun run = RunTool(kQdbq, c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }
    // The export of the built-in database and of its sources is the same.
    EXPECT_EQ(RunTool(kQdbq, {"export", "ipp"}).out,
              RunTool(kQdbq, {"export", "ipp", QDB_DATA_DIR}).out);
}

// The top-level values of an attribute file, by attribute name; quotes
// dropped, collections left out.
std::map<std::string, std::vector<std::string>> TopLevelValues(const std::string &file) {
    // A line is read as the word ATTR, a type, a name and the remaining values. For example, ATTR
    // keyword x "a","b" gives x the values a and b. Lines inside a collection start with another
    // word and are passed over.
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string head, type, name, values;
        words >> head >> type >> name;
        std::getline(words >> std::ws, values);
        if (head != "ATTR" || type == "collection") continue;
        std::vector<std::string> &v = out[name];
        // The split is made at every comma, even inside quotes, and blanks are kept, so it suits
        // lists whose values hold no commas. A part that starts with a quote loses its first and
        // last character.
        std::istringstream parts(values);
        for (std::string part; std::getline(parts, part, ',');) {
            if (part.size() >= 2 && part.front() == '"') part = part.substr(1, part.size() - 2);
            v.push_back(part);
        }
    }
    return out;
}

TEST(QdbqExport, EveryIppDefaultIsInItsSupportedList) {
    const ToolRun run = RunTool(kQdbq, {"export", "ipp"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto values = TopLevelValues(run.out);
    const std::pair<const char *, const char *> pairs[] = {
        {"media-default", "media-supported"},
        {"media-ready", "media-supported"},
        {"print-quality-default", "print-quality-supported"},
        {"printer-resolution-default", "printer-resolution-supported"},
        {"print-color-mode-default", "print-color-mode-supported"},
        {"copies-default", "copies-supported"},
        {"finishings-default", "finishings-supported"},
        {"orientation-requested-default", "orientation-requested-supported"},
        {"output-bin-default", "output-bin-supported"},
        {"sides-default", "sides-supported"},
    };
    for (const auto &[def, supported] : pairs) {
        // The count is checked first because at() throws for a name that is not there. A default
        // must also be a single value, as only the first is compared.
        ASSERT_EQ(values.count(def), 1u) << def;
        ASSERT_EQ(values.at(def).size(), 1u) << def;
        const std::vector<std::string> &list = values.at(supported);
        const std::string &value = values.at(def).front();
        // A rangeOfInteger ("1-1") holds the integers between its ends.
        auto number = [](const std::string &t) {
            // The test for empty matters because all_of is true for an empty text, and std::stoi
            // would then throw.
            return !t.empty() && std::all_of(t.begin(), t.end(), ::isdigit);
        };
        // A range is considered only when the list has a single value. For "1-1" the dash is at 1,
        // both ends are 1, and a default of 1 fits. A keyword such as "one-sided" has a dash too,
        // but "one" is not a number, and the chain stops before std::stoi sees it.
        const size_t dash = list.size() == 1 ? list[0].find('-') : std::string::npos;
        const bool inRange = dash != std::string::npos && number(value) &&
                             number(list[0].substr(0, dash)) && number(list[0].substr(dash + 1)) &&
                             std::stoi(value) >= std::stoi(list[0].substr(0, dash)) &&
                             std::stoi(value) <= std::stoi(list[0].substr(dash + 1));
        EXPECT_TRUE(std::find(list.begin(), list.end(), value) != list.end() || inRange)
            << def << " " << value << " is not in " << supported;
    }
    EXPECT_EQ(values.at("media-ready"), values.at("media-default"));
    // The default media-col names a served size and media type.
    const size_t col = run.out.find("ATTR collection media-col-default {");
    ASSERT_NE(col, std::string::npos);
    // The entry ends at the first closing brace at the start of a line, so the indented braces of
    // inner collections do not cut it short.
    const std::string entry = run.out.substr(col, run.out.find("\n}", col) - col);
    const std::vector<std::string> &types = values.at("media-type-supported");
    // The quotes are part of the text searched for, so a type matches only as a whole and not as
    // the beginning of a longer one.
    EXPECT_TRUE(std::any_of(types.begin(), types.end(), [&](const std::string &t) {
        return Contains(entry, "media-type \"" + t + "\"");
    })) << entry;
    EXPECT_TRUE(Contains(entry, "media-size-name \"" + values.at("media-default").front() + "\""))
        << entry;
}

} // namespace
} // namespace qdb::test

#endif
