// The checks over the whole program: dead leaves, and the key and setting
// schema (declared, described, answered, of the declared kind).
#ifdef QDB_HAVE_COMPILER

#include "qdbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The list is printed when a row does not find its message, so that the diagnostics that did come
// can be compared with it.
std::string Errors(const std::vector<qdbc::Diagnostic> &errors) {
    std::string out;
    for (const qdbc::Diagnostic &d : errors)
        out += qdbc::FormatDiagnostic(d) + "\n";
    return out;
}

// Each row is a whole program with one fault in focus, together with the place and the wording by
// which that fault must be reported.
struct FaultySource {
    const char *what;
    const char *source;
    int line;
    // Only a part is compared, which lets a row leave out wording that does not matter to it. A
    // row that names a second place, as "first at <text>:1", checks that position too.
    const char *message; // a part of the expected message
};

// A schema for the keys the faulty sources use; each row adds its fault.
#define SCHEMA                                                                                     \
    "declare key 0x1007 colour_depth numbers \"Colour depth\"\n"                                   \
    "declare key 0x1008 level_attributes numbers \"Level attributes\"\n"                           \
    "declare setting drv 9 colour_mode \"Colour mode\"\n"

const FaultySource kFaulty[] = {
    // Dead leaves (no schema needed).
    {"leaf for a key its statement does not ask",
     "key 0x1007 = switch setting 9 {\n case 0: int8 0x1008 [1]\n case 1: int8 [8] }\n", 2,
     "dead leaf: its key 0x1008 is never asked here; the tree of the key statement at "
     "<text>:1 is walked only for 0x1007"},
    {"leaf in a subtree no key of its filter reaches",
     "node n = { int8 0x1007 [1] int8 0x1009 [2] }\nkey 0x1007, 0x1008 = @n\n"
     "key 0x100A = { @n int8 [3] }\n",
     1,
     "its key 0x1009 is never asked here; named subtree 'n' (<text>:1) is walked only for "
     "0x1007, 0x1008, 0x100A"},
    {"leaf in a sequence for a key other than the fragments",
     "key 0x5008 = bytes [ 1 ]\nsequence 0x1019 {\n bytes [ 2 ]\n bytes 0x1007 [ 3 ] }\n", 4,
     "its key 0x1007 is never asked here; the sequence at <text>:2 is walked only for 0x5008"},
    // Leaf kinds.
    {"text leaf for a key of numbers",
     SCHEMA "declare key 0x200A lm_flag numbers \"Flag\"\n\nkey 0x200A = wtext \"1\"\n", 6,
     "a wtext leaf does not fit key 0x200A, which answers numbers (declared at <text>:4)"},
    {"number leaf for a key of bytes",
     SCHEMA "declare key 0x5008 fragment bytes \"Fragments\"\nkey 0x5008 = int8 [1]\n", 5,
     "a number leaf does not fit key 0x5008, which answers bytes"},
    {"generated command for a key of numbers",
     SCHEMA "declare key 0x1004 area numbers \"Area\"\nkey 0x1004 = generated page_format\n", 5,
     "a generated leaf does not fit key 0x1004"},
    {"leaf for a command-sequence key",
     SCHEMA "declare key 0x1019 page_start sequence \"Page start\"\n"
            "sequence 0x1019 { bytes [ 1 ] }\nkey 0x1007 = { int8 [1] int8 0x1019 [1] }\n",
     6, "a number leaf does not fit key 0x1019, which answers sequence"},
    // Declarations.
    {"undeclared key",
     SCHEMA "key 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n\nkey 0x1009 = int8 [1]\n", 7,
     "key 0x1009 is not declared"},
    {"undeclared leaf key filter",
     SCHEMA "key 0x1008 = int8 [2]\nkey 0x1007, 0x1009 = {\n int8 0x1007 [1]\n int8 0x1009 [1] }\n",
     5, "key 0x1009 is not declared"},
    {"declared key nothing answers", SCHEMA "key 0x1007 = int8 [1]\n", 2,
     "key 0x1008 is declared but nothing answers it as numbers"},
    {"declared print-mode record without its tables",
     SCHEMA "declare key 0x101E print_mode record \"Print mode\"\n"
            "key 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n",
     4, "key 0x101E is declared but nothing answers it as record"},
    {"undescribed key", "declare key 0x1007 colour_depth numbers \"\"\nkey 0x1007 = int8 [1]\n", 1,
     "empty description"},
    {"key without a description",
     "declare key 0x1007 colour_depth numbers\nkey 0x1007 = int8 [1]\n", 2,
     "expected a description in quotes"},
    {"description in the key statement",
     SCHEMA "key 0x1007 \"Depth\" = int8 [1]\nkey 0x1008 = int8 [2]\n", 4,
     "the description belongs in the key's declaration"},
    {"unknown answer kind", "declare key 0x1007 colour_depth number \"Depth\"\n", 1,
     "expected an answer kind"},
    {"key name not in identifier style",
     SCHEMA "declare key 0x1009 ColourFlags numbers \"Flags\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\nkey 0x1009 = int8 [2]\n",
     4, "key name 'ColourFlags' must be lower case"},
    {"key declared twice",
     SCHEMA "key 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n"
            "declare key 0x1007 depth numbers \"Depth\"\n",
     6, "key 0x1007 declared twice (first at <text>:1)"},
    {"key name given twice",
     SCHEMA "declare key 0x1009 colour_depth numbers \"Again\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\nkey 0x1009 = int8 [3]\n",
     4, "key name 'colour_depth' declared twice (first at <text>:1)"},
    {"former name of another key",
     SCHEMA "declare key 0x1009 drv_flags numbers \"Flags\" formerly colour_depth\n"
            "key 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\nkey 0x1009 = int8 [3]\n",
     4, "key name 'colour_depth' declared twice (first at <text>:1)"},
    {"former name not in identifier style",
     SCHEMA "declare key 0x1009 drv_flags numbers \"Flags\" formerly Flags\n"
            "key 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\nkey 0x1009 = int8 [3]\n",
     4, "key name 'Flags' must be lower case"},
    {"setting read but not declared",
     SCHEMA "key 0x1007 = switch setting 9 { case 0: int8 [1] }\n"
            "key 0x1008 = switch setting 8 {\n case 1: int8 [2] }\n",
     5, "setting 8 of the drv family is read here but not declared"},
    {"setting declared for another family",
     SCHEMA "declare key 0x2012 lm_status numbers \"Status\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\nkey 0x2012 = switch setting 9 { case 0: int8 [1] }\n",
     7, "setting 9 of the lm family is read here but not declared"},
    {"setting declared twice",
     SCHEMA
     "declare setting drv 9 colour \"Colour\"\nkey 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n",
     4, "setting 9 of the drv family declared twice (first at <text>:3)"},
    {"setting named as the family's count",
     SCHEMA "declare setting drv 3 drv_count \"Count\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\n",
     4, "setting name 'drv_count' would name the family's setting count"},
    {"paper name not in PWG form",
     SCHEMA "declare paper 9 \"A4\" \"A4\"\nkey 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n", 4,
     "'A4' is not a PWG self-describing media name"},
    {"one PWG name for two papers",
     SCHEMA "declare paper 9 \"iso_a4_210x297mm\" \"A4\"\n"
            "declare paper 10 \"iso_a4_210x297mm\" \"A4 small\"\n"
            "key 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n",
     5, "media name 'iso_a4_210x297mm' given to two papers (first at <text>:4)"},
    // The size name takes no '.', the class must be known for the unit, a
    // dimension has no trailing zero decimal.
    {"PWG size name with a dot",
     SCHEMA "declare paper 9 \"custom_13.5x17in_13.5x17in\" \"x\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\n",
     4, "is not a PWG self-describing media name"},
    {"PWG class unknown for the unit",
     SCHEMA "declare paper 9 \"iso_a4_8x11in\" \"x\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\n",
     4, "is not a PWG self-describing media name"},
    {"PWG dimension with a trailing zero",
     SCHEMA "declare paper 9 \"custom_a_9x13.30in\" \"x\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\n",
     4, "is not a PWG self-describing media name"},
    {"paper named but the paper tree stores no size",
     SCHEMA "declare paper 8 \"iso_a3_297x420mm\" \"A3\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = if setting 28 { when 9 { int16 0x1003 [21000, 29700] } }\n",
     4, "paper 8 has a name but the paper tree stores no size"},
#ifdef QDB_HAVE_CUPS
    {"PWG name of another size",
     SCHEMA "declare paper 9 \"iso_a4_210x298mm\" \"A4\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = if setting 28 { when 9 { int16 0x1003 [21000, 29700] } }\n",
     4,
     "'iso_a4_210x298mm' is 21000 x 29800 (1/100 mm) by libcups, but the paper tree stores "
     "21000 x 29700"},
#endif
    {"unknown fact",
     SCHEMA "declare fact colour 1 \"x\" \"y\"\nkey 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n", 4,
     "unknown fact 'colour'"},
    {"fact value of the wrong form",
     SCHEMA "declare fact level 5 \"fast\" \"y\"\nkey 0x1007 = int8 [1]\nkey 0x1008 = int8 [2]\n",
     4, "fact 'level' has the value 'fast'; expected draft, normal or high"},
    {"fact range reversed",
     SCHEMA "declare fact custom_width \"500 400\" \"y\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\n",
     4, "expected \"MIN MAX\" in 1/100 mm"},
    {"fact declared twice",
     SCHEMA "declare fact media_type 2 \"transparency\" \"y\"\n"
            "declare fact media_type 2 \"envelope\" \"y\"\nkey 0x1007 = int8 [1]\n"
            "key 0x1008 = int8 [2]\n",
     5, "fact 'media_type' declared twice (first at <text>:4)"},
};

TEST(CompilerSchemaChecks, EveryFaultIsReportedAtItsLine) {
    for (const FaultySource &f : kFaulty) {
        // The rows share one loop, so the description is what tells a failure of one from that of
        // another.
        SCOPED_TRACE(f.what);
        // The image and the list are new for each row, so no diagnostic of an earlier row can
        // satisfy a later one.
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(qdbc::CompileText(f.source, image, errors));
        // All diagnostics are searched, not just the first, because a short source can break more
        // than one rule. The row for paper 8, for example, also reads setting 28 without declaring
        // it. Line and message must match in the same diagnostic: the right text at a wrong line
        // does not count.
        const bool found = std::any_of(errors.begin(), errors.end(), [&](const auto &d) {
            return d.line == f.line && d.message.find(f.message) != std::string::npos;
        });
        // The check is not fatal, so one run reports every row that fails.
        EXPECT_TRUE(found) << "expected line " << f.line << ": " << f.message << "\ngot:\n"
                           << Errors(errors);
    }
}

// A schema with every kind: declarations become the key descriptions, and
// each key's reads are derived from the paths to its leaves.
TEST(CompilerSchemaChecks, DeclaredSchemaCompilesAndDerivesReads) {
    // The source declares nine keys and reaches each by a different construct: plain leaves,
    // switches on settings, strings and printer data, a shared subtree, generators and a sequence.
    // Key 0x100D has no statement of its own, and since a declared key without an answer is
    // refused, the itemmap at the end has to count as its answer. The node frag is used before it
    // is defined, so names are resolved after the whole text has been read.
    const char *source = R"(
declare key 0x0008 value_name text "Printer-data value name"
declare key 0x0012 code_name text "Value name by code"
declare key 0x1007 colour_depth numbers "Colour depth"
declare key 0x1008 drv_level numbers "Level" formerly level
declare key 0x1010 paper_list items "Paper list"
declare key 0x100D mode_list_all items "Every mode"
declare key 0x1019 page_start sequence "Page start"
declare key 0x5008 fragment bytes "Fragments"
declare key 0x1004 user_area numbers "Printable area of the user size"
declare setting drv 9 colour_mode "Colour mode"
declare setting drv 28 paper_code "Paper code"
declare setting drv 4 mode "Mode"
declare paper 9 "iso_a4_210x297mm" "A4"
declare paper 262 "custom_13-5x17in_13.5x17in" "13.5 x 17 in"
key 0x0008 = wtext "VekUI_Mode"
key 0x0012 = switch string 3 { case "SSR": wtext "VekSLM_SSR" }
node both = switch setting 9 { case 0: int8 0x1007 [24]  default: { int8 0x1008 [1] } }
key 0x1007, 0x1008 = switch setting 28 { case 9: @both  default: int8 0x1008 [2] }
key 0x1010 = int16 [9]
key 0x5008 = switch printerdata 2 { case 0: bytes [ 1 ] }
key 0x1004 = generated printable_area_user
sequence 0x1019 { switch setting 4 { case 1: bytes [ 2 ] } @frag }
node frag = generated 0x5008 page_format
itemmap setting 4 { 1: 15002 }
)";
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    // This is fatal because the checks below index into lists that a refused source need not fill.
    // It also shows what needs no declaration: string 3, printer data 2 and the settings that only
    // generators read.
    ASSERT_TRUE(qdbc::CompileText(source, image, errors)) << Errors(errors);
    const qdbc::Schema &schema = image.schema;
    // The count is fatal too, as front() on an empty list is undefined.
    ASSERT_EQ(schema.keys.size(), 9u);
    EXPECT_EQ(schema.keys.front().key, 0x0008);
    EXPECT_EQ(schema.settings.size(), 3u);
    // Both papers are accepted although no tree here stores a size for them, so a name without a
    // size is a fault only where the paper sizes are present. The second name also shows the rule
    // for decimals: the size name writes 13-5, while the dimensions write 13.5.
    EXPECT_EQ(schema.papers.size(), 2u);
    // Every declared key yields a note, so the descriptions come from the declarations here and no
    // longer from the key statements.
    ASSERT_EQ(image.notes.size(), 9u);
    // The notes are in key order: 0x0008, 0x0012 and 0x1004 come before 0x1007. In the order of
    // the declarations this entry would be at index 2.
    EXPECT_EQ(image.notes[3].text, "Colour depth");
    // A former name stays an alias of the new constant for one release.
    const std::string header = qdbc::SchemaToHeader(schema);
    // The alias refers to the new constant and not to the number, so the value is written in one
    // place. The spaces are part of the expected text, and a change of the column width has to be
    // made here as well.
    EXPECT_NE(header.find("#define QDB_KEY_LEVEL                           QDB_KEY_DRV_LEVEL\n"),
              std::string::npos)
        << header;
    // The reference lists the key with its former name first and its present name second.
    EXPECT_NE(qdbc::SchemaToReference(schema).find("| 0x1008 | `level` | `drv_level` |"),
              std::string::npos);
    // The typed C++ constants: family and kind from the schema, the number
    // from the C constant, the former name as an alias; internal keys have
    // none.
    const std::string keys = qdbc::SchemaToCppKeys(schema);
    // The rows cover the two families with typed constants used here and three of the kinds, each
    // with its exact padding. The alias is declared with auto and so takes over the family and
    // kind of the constant it names.
    for (const char *line :
         {"inline constexpr Key<Family::Root, Kind::Text>     CODE_NAME                       "
          "{QDB_KEY_CODE_NAME};\n",
          "inline constexpr Key<Family::Drv, Kind::Items>     PAPER_LIST                      "
          "{QDB_KEY_PAPER_LIST};\n",
          "inline constexpr Key<Family::Drv, Kind::Sequence>  PAGE_START                      "
          "{QDB_KEY_PAGE_START};\n",
          "inline constexpr auto LEVEL                           = DRV_LEVEL;\n"})
        EXPECT_NE(keys.find(line), std::string::npos) << line << keys;
    // Key 0x5008 is declared under the name fragment but is used only inside sequences, so callers
    // must find no constant for it.
    EXPECT_EQ(keys.find("FRAGMENT"), std::string::npos);

    // The entry is returned by value, and a key without one gives empty lists. A missing key
    // therefore shows up as a failed comparison and not as an access to nothing.
    auto reads = [&](uint16_t key) {
        for (const qdbc::KeyReads &r : schema.reads)
            if (r.key == key) return r;
        return qdbc::KeyReads{};
    };
    // The path reads setting 28 first and then 9 inside the shared subtree, but the list is in
    // ascending order.
    EXPECT_EQ(reads(0x1007).settings, (std::vector<uint16_t>{9, 28}));
    // Key 0x1008 has two leaves: the default of the outer switch needs only setting 28, while the
    // one in the shared subtree needs 9 as well. The result is the union over all paths.
    EXPECT_EQ(reads(0x1008).settings, (std::vector<uint16_t>{9, 28}));
    // String indexes have a list of their own, so string 3 is not mixed up with a setting 3.
    EXPECT_EQ(reads(0x0012).strings, (std::vector<uint16_t>{3}));
    // Printer data is kept apart in the same way.
    EXPECT_EQ(reads(0x5008).printerData, (std::vector<uint16_t>{2}));
    EXPECT_EQ(reads(0x1004).generators, (std::vector<std::string>{"printable_area_user"}));
    // A generator's inputs are the key's reads too.
    EXPECT_EQ(reads(0x1004).settings, (std::vector<uint16_t>{29, 30, 52}));
    // A sequence files its fragments' reads under its own key.
    EXPECT_EQ(reads(0x1019).settings, (std::vector<uint16_t>{4, 29, 30, 52}));
    // The generator reached through the named subtree is listed too, so following only the direct
    // children of the sequence would not be enough.
    EXPECT_EQ(reads(0x1019).generators, (std::vector<std::string>{"page_format"}));
    // The context sizes follow from the highest index read: Drv setting 52,
    // which the generators read (the internal key 0x5008 and the sequence
    // count as Drv), Root string 3; a family that reads nothing needs nothing.
    const auto counts = [&](size_t family) {
        return std::make_pair(schema.counts[family].settings, schema.counts[family].strings);
    };
    // Sizes are the highest index plus one: string 3 needs 4 entries. The keys of this family read
    // no setting, so that size is 0.
    EXPECT_EQ(counts(0), std::make_pair(0u, 4u));
    // Setting 52 is the highest index, so 53 entries are needed although the source itself names
    // no setting above 28. A size taken only from the declared settings would be 29 and too small
    // for the generators.
    EXPECT_EQ(counts(1), std::make_pair(53u, 0u));
    // No key of this family is declared, and its entry still exists with both sizes at 0.
    EXPECT_EQ(counts(5), std::make_pair(0u, 0u));
}

} // namespace

#endif // QDB_HAVE_COMPILER
