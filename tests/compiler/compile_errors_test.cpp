// Every kind of fault the compiler refuses, with the line it is reported at.
#ifdef QDB_HAVE_COMPILER

#include "qdbc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the fault table. The source is compiled by itself, and only the first diagnostic of
// that run is compared with the row, so the fault under test must be the first one reported;
// anything after it goes unchecked.
struct BrokenSource {
    const char *what;
    // A complete source text. OK_LINE is joined to it by literal concatenation and already enters
    // key 0x0002, so a row must use other keys or it collects an "entered twice" error as well.
    const char *source;
    int line;
    const char *message; // a part of the expected message
};

// A valid first line keeps every reported line above 1.
#define OK_LINE "key 0x0002 = wtext \"1.50\"\n"

// Several rows rest on arithmetic. The doubled lets give 20000 * 2 * 2 = 80000 bytes, above 65535,
// and zeros(65000) with zeros(1048576) gives 1113576. The cases 0xFFFFFFFF and -1 are the same
// 32-bit value, so the second is a repeat. A setting within 3..9 masked with 0xF0 is always 0, so
// an inner case 0x10 cannot match. Cases -2147483648..0 and 1..2147483647 cover every 32-bit value
// and leave nothing for a default.
const BrokenSource kBroken[] = {
    // Syntax.
    {"stray character", OK_LINE "key 0x0003 = int8 [1] $\n", 2, "unexpected character '$'"},
    {"missing equals", OK_LINE "key 0x0003 int8 [1]\n", 2, "expected '='"},
    {"unterminated text", OK_LINE "key 0x0003 = wtext \"abc\n", 2, "unterminated text"},
    {"odd hex digits", OK_LINE "key 0x0003 = bytes [ x\"1B 2\" ]\n", 2,
     "odd number of hexadecimal"},
    {"unknown escape", OK_LINE "key 0x0003 = wtext \"a\\q\"\n", 2, "unknown escape"},
    {"unreached without a reason", OK_LINE "key 0x0003 = unreached int8 [1]\n", 2,
     "expected the reason in quotes"},
    {"unreached with an empty reason", OK_LINE "key 0x0003 = unreached \"\" int8 [1]\n", 2,
     "an unreached node needs a reason"},
    {"missing brace", OK_LINE "key 0x0003 = {\n int8 [1]\n", 4,
     "expected '}', found end of file (the '{' opened at line 2 is not closed)"},
    {"brace left open before the next statement",
     OK_LINE "key 0x0003 = {\n int8 [1]\nkey 0x0004 = int8 [2]\n", 4,
     "(the '{' opened at line 2 is not closed)"},
    {"byte list left open before the next statement",
     OK_LINE "key 0x0003 = bytes [ 1 2\nkey 0x0004 = int8 [2]\n", 3,
     "expected ']' before 'key' (the '[' opened at line 2 is not closed)"},
    {"bracket closed by a brace", OK_LINE "key 0x0003 = {\n int8 [1\n }\n", 4,
     "found '}' (the '[' opened at line 3 is not closed)"},
    // Text.
    {"invalid UTF-8",
     OK_LINE "# a comment\nkey 0x0003 = wtext \"Gr\xC3"
             "(e\"\n",
     3, "invalid UTF-8 (byte 0xC3)"},
    {"overlong UTF-8", OK_LINE "key 0x0003 = wtext \"\xC0\xAF\"\n", 2, "invalid UTF-8 (byte 0xC0)"},
    {"UTF-8 of a surrogate", OK_LINE "key 0x0003 = wtext \"\xED\xA0\x80\"\n", 2,
     "invalid UTF-8 (byte 0xED)"},
    {"escape of a surrogate", OK_LINE "key 0x0003 = wtext \"\\u{D800}\"\n", 2,
     "\\u{D800} is not a Unicode scalar value"},
    {"escape beyond Unicode", OK_LINE "key 0x0003 = wtext \"\\u{110000}\"\n", 2,
     "is not a Unicode scalar value"},
    {"text escape that is not UTF-8", OK_LINE "key 0x0003 = wtext \"a\\xC3\"\n", 2,
     "text is not UTF-8"},
    {"escape without braces", OK_LINE "key 0x0003 = wtext \"\\u00F6\"\n", 2,
     "\\u needs a code point in braces"},

    {"malformed number", OK_LINE "key 0x0003 = int8 [12ab]\n", 2, "malformed number"},
    // Unknown words.
    {"unknown statement", OK_LINE "\nkeys 0x0003 = int8 [1]\n", 3, "unknown statement 'keys'"},
    {"unknown leaf type", OK_LINE "key 0x0003 = int64 [1]\n", 2,
     "unknown node or leaf type 'int64'"},
    {"unknown generator", OK_LINE "key 0x0003 = generated clock\n", 2,
     "unknown generator subtype 'clock'"},
    {"unknown selector", OK_LINE "key 0x0003 = switch settings 4 { }\n", 2, "expected 'setting'"},
    {"unknown record table", OK_LINE "mode_records E { }\n", 2, "record table A, B, C or D"},
    {"unknown byte function", OK_LINE "key 0x0003 = bytes [ be24(1) ]\n", 2,
     "unknown byte function"},
    // Values that do not fit.
    {"int8 too large", OK_LINE "key 0x0003 = int8 [1, 2,\n 128]\n", 3,
     "int8 value 128 out of range"},
    {"uint16 negative", OK_LINE "key 0x0003 = uint16 [-1]\n", 2, "uint16 value -1 out of range"},
    {"int32 too large", OK_LINE "key 0x0003 = int32 [0x80000000]\n", 2, "int32 value"},
    {"byte too large", OK_LINE "key 0x0003 = bytes [ 0x1B 256 ]\n", 2, "byte 256 out of range"},
    {"be16 too large", OK_LINE "key 0x0003 = bytes [ be16(65536) ]\n", 2, "out of range"},
    {"when beyond 16 bits", OK_LINE "key 0x0003 = if setting 4 {\n when 65536 { int8 [1] } }\n", 3,
     "when value"},
    {"setting beyond 16 bits", OK_LINE "key 0x0003 = switch setting 65536 { }\n", 2,
     "setting index"},
    {"case beyond 32 bits",
     OK_LINE "key 0x0003 = switch setting 1 { case 0x100000000: int8 [1] }\n", 2, "case value"},
    {"empty range", OK_LINE "key 0x0003 = switch setting 1 {\n case 5..4: int8 [1] }\n", 3,
     "empty range"},
    // Values beyond the largest a leaf holds are refused before they are made.
    {"zeros beyond a leaf", OK_LINE "\nkey 0x0003 = bytes [ zeros(65536) ]\n", 3,
     "byte count 65536 exceeds 65535, the most a leaf holds"},
    {"many zeros beyond a leaf", OK_LINE "key 0x0003 = bytes [\n zeros(65000)\n zeros(1048576) ]\n",
     4, "byte count 1113576 exceeds 65535"},
    {"lets doubling beyond a leaf",
     OK_LINE "let a = [ zeros(20000) ]\nlet b = [ a a ]\nlet c = [\n b b ]\n"
             "key 0x0003 = bytes [ c ]\n",
     5, "byte count 80000 exceeds 65535"},
    {"patch beyond a leaf",
     OK_LINE "let a = [ zeros(40000) ]\nkey 0x0003 = bytes [ a\n patch(a, 0: 1) ]\n", 4,
     "byte count 80000 exceeds 65535"},
    {"control text beyond a leaf",
     OK_LINE "let a = [ zeros(65520) ]\nkey 0x0003 = bytes [\n control(a) ]\n", 4,
     "exceeds 65535, the most a leaf holds"},

    {"record of wrong size", OK_LINE "mode_records B {\n [ zeros(39) ] }\n", 3,
     "holds 40 bytes, not 39"},
    {"patch beyond its let", OK_LINE "let a = [ 1 2 ]\nkey 0x0003 = bytes [ patch(a, 2: 0) ]\n", 3,
     "patch offset 2"},
    // Keys.
    {"key zero", OK_LINE "key 0x0000 = int8 [1]\n", 2, "key 0x0000 outside"},
    {"first key of a family", OK_LINE "key 0x0003 = {\n int8 0x2000 [1] }\n", 3,
     "key 0x2000 belongs to no family"},
    {"first key of the SM family", OK_LINE "key 0x6000 = int8 [1]\n", 2,
     "key 0x6000 belongs to no family"},
    {"key beyond families", OK_LINE "key 0x0003, 0x7000 = int8 0x0003 [1]\n", 2,
     "key 0x7000 outside"},
    {"leaf key beyond families", OK_LINE "key 0x0003 = int8 0x7001 [1]\n", 2, "key 0x7001 outside"},
    {"key entered twice", OK_LINE "key 0x0003 = int8 [1]\n\nkey 0x0004, 0x0003 = int8 0x0004 [1]\n",
     4, "key 0x0003 entered twice"},
    {"leaf without key, several keys", OK_LINE "key 0x0003, 0x0004 = {\n int8 [1] }\n", 3,
     "statement names several keys"},
    {"leaf without key, named subtree", OK_LINE "node n = {\n int8 [1] }\nkey 0x0003 = @n\n", 3,
     "named subtree serves every key"},
    // Names.
    {"undefined subtree", OK_LINE "key 0x0003 = {\n @missing }\n", 3,
     "undefined named subtree 'missing'"},
    {"unused subtree", OK_LINE "node spare = int8 0x0003 [1]\n", 2, "'spare' is never used"},
    {"subtree defined twice",
     OK_LINE "node n = int8 0x0003 [1]\nnode n = int8 0x0003 [2]\nkey 0x0003 = @n\n", 3,
     "defined twice"},
    {"undefined let", OK_LINE "key 0x0003 = bytes [\n nothing ]\n", 3, "undefined let 'nothing'"},
    {"unused let", OK_LINE "let spare = [ 1 ]\n", 2, "let 'spare' is never used"},
    {"let defined twice", OK_LINE "let a = [ 1 ]\nlet a = [ 2 ]\nkey 0x0003 = bytes [ a ]\n", 3,
     "defined twice"},
    {"cycle of subtrees", OK_LINE "node a = { @b }\nnode b = {\n @a }\nkey 0x0003 = @a\n", 4,
     "contains itself"},
    {"let using itself", OK_LINE "let a = [ 1\n a ]\nkey 0x0003 = bytes [ a ]\n", 3,
     "refers to itself"},
    {"cycle of lets", OK_LINE "let a = [ b ]\nlet b = [ 1\n a ]\nkey 0x0003 = bytes [ a ]\n", 4,
     "let 'a' refers to itself through let 'b' (broken.qdb:3)"},
    // Misplaced cases.
    {"case outside a switch", OK_LINE "key 0x0003 = {\n case 1: int8 [1] }\n", 3,
     "'case' outside a switch"},
    {"default outside a switch", OK_LINE "default: int8 [1]\n", 2, "'default' outside a switch"},
    {"when outside if", OK_LINE "key 0x0003 = {\n when 1 { int8 [1] } }\n", 3,
     "'when' outside 'if'"},
    {"text case in a value switch",
     OK_LINE "key 0x0003 = switch setting 1 {\n case \"a\": int8 [1] }\n", 3,
     "needs a switch on a string"},
    {"number case in a string switch",
     OK_LINE "key 0x0003 = switch string 1 {\n case 1: int8 [1] }\n", 3, "takes text cases"},
    // Cases and branches that can never be taken.
    {"repeated equal case",
     OK_LINE "key 0x0003 = switch setting 1 {\n case 0: int8 [1]\n case 0: int8 [2] }\n", 4,
     "repeated case 0 (first at broken.qdb:3)"},
    {"repeated case after 32-bit normalisation",
     OK_LINE "key 0x0003 = switch setting 1 {\n case 0xFFFFFFFF: int8 [1]\n case -1: int8 [2] }\n",
     4, "repeated case -1 (first at broken.qdb:3)"},
    {"repeated value in one case",
     OK_LINE "key 0x0003 = switch setting 1 {\n case 2, 2: int8 [1] }\n", 3,
     "repeated case 2 (first at broken.qdb:3)"},
    {"repeated masked case",
     OK_LINE "key 0x0003 = switch setting 1 & 0xF0 {\n case 0x10: int8 [1]\n case 16: int8 [2] }\n",
     4, "repeated case 0x10 (first at broken.qdb:3)"},
    {"masked case outside its mask",
     OK_LINE
     "key 0x0003 = switch setting 1 & 0xF0 {\n case 0x10: int8 [1]\n case 0x110: int8 [2] }\n",
     4, "case 0x110 has bits outside the mask 0xF0"},
    {"repeated string case",
     OK_LINE "key 0x0003 = switch string 0 {\n case \"SSR\": int8 [1]\n case \"SFA\", \"SSR\": "
             "int8 [2] }\n",
     4, "repeated case \"SSR\" (first at broken.qdb:3)"},
    {"value inside an earlier range",
     OK_LINE "key 0x0003 = switch setting 1 {\n case 0..5: int8 [1]\n case 3: int8 [2] }\n", 4,
     "case 3 is covered by the range at broken.qdb:3"},
    {"range inside earlier cases",
     OK_LINE "key 0x0003 = switch setting 1 {\n case 0..5: int8 [1]\n case 6: int8 [2]\n"
             " case 4..6: int8 [3] }\n",
     5, "range 4..6 is covered by the cases at broken.qdb:3 and broken.qdb:4"},
    {"second default",
     OK_LINE "key 0x0003 = switch setting 1 {\n default: int8 [1]\n default: int8 [2] }\n", 4,
     "second default (first at broken.qdb:3)"},
    {"case after the default",
     OK_LINE "key 0x0003 = switch printerdata 2 {\n default: int8 [1]\n case 1: int8 [2] }\n"
             "key 0x0008 = wtext \"Mode\"\n",
     4, "case after the default at broken.qdb:3 is never taken"},
    {"masked range the mask never gives",
     OK_LINE "key 0x0003 = switch setting 1 & 0xFF {\n case 0x100..0x1FF: int8 [1] }\n", 3,
     "range 0x100..0x1FF is never taken: the mask 0xFF gives no value in it"},
    {"default after cases taking every value",
     OK_LINE "key 0x0003 = switch setting 1 {\n case -2147483648..0: int8 [1]\n"
             " case 1..2147483647: int8 [2]\n default: int8 [3] }\n",
     5, "default is never taken: the cases at broken.qdb:3 and broken.qdb:4 take every value"},
    {"default after cases taking every masked value",
     OK_LINE "key 0x0003 = switch setting 1 & 0x3 {\n case 0, 1: int8 [1]\n case 2..3: int8 [2]\n"
             " default: int8 [3] }\n",
     5, "default is never taken: the cases at broken.qdb:3 and broken.qdb:4 take every value"},
    {"empty switch", OK_LINE "key 0x0003 = {\n switch setting 1 { }\n int8 [1] }\n", 3,
     "empty switch: it never answers"},
    {"empty if", OK_LINE "key 0x0003 = {\n if setting 1 { }\n int8 [1] }\n", 3,
     "empty if: it never answers"},
    // Cases an outer test of the same input rules out.
    {"inner case of the same setting",
     OK_LINE "key 0x0003 = switch setting 5 {\n case 1: switch setting 5 {\n case 2: int8 [1]\n"
             " case 1: int8 [2] } }\n",
     4, "case 2 is never taken: the outer test of setting 5 at broken.qdb:3 rules it out"},
    {"inner default of the same setting",
     OK_LINE "key 0x0003 = switch setting 5 {\n case 1: switch setting 5 {\n case 1: int8 [1]\n"
             " default: int8 [2] } }\n",
     5, "default is never taken: the outer test of setting 5 at broken.qdb:3 rules it out"},
    {"inner text case of the same string",
     OK_LINE "key 0x0003 = switch string 0 {\n case \"A\", \"C\": switch string 0 {\n"
             " case \"B\": int8 [1]\n default: int8 [2] } }\n",
     4, "case \"B\" is never taken: the outer test of string 0 at broken.qdb:3 rules it out"},
    {"inner when of the same setting",
     OK_LINE "key 0x0003 = if setting 4 {\n when 1 { if setting 4 {\n when 2 { int8 [1] } } }\n"
             " int8 [2] }\n",
     4, "when 2 is never taken: the outer test of setting 4 at broken.qdb:3 rules it out"},
    {"case under a when of the same setting",
     OK_LINE "key 0x0003 = if setting 5 {\n when 1 { switch setting 5 {\n case 3: int8 [1] } }\n"
             " int8 [2] }\n",
     4, "case 3 is never taken: the outer test of setting 5 at broken.qdb:3 rules it out"},
    {"inner masked case under an outer range",
     OK_LINE "key 0x0003 = switch setting 7 {\n case 3..9: switch setting 7 & 0xF0 {\n"
             " case 0x10: int8 [1]\n case 0: int8 [2] } }\n",
     4, "case 0x10 is never taken: the outer test of setting 7 at broken.qdb:3 rules it out"},
    {"inner even case under an odd mask",
     OK_LINE "key 0x0003 = switch setting 7 & 0x1 {\n case 1: switch setting 7 {\n"
             " case 4: int8 [1]\n case 5: int8 [2] } }\n",
     4, "case 4 is never taken: the outer test of setting 7 at broken.qdb:3 rules it out"},
    {"leaf after an unconditional leaf",
     OK_LINE "key 0x0003 = {\n int8 [1]\n switch setting 1 {\n case 1: int8 [2] } }\n", 5,
     "leaf for key 0x0003 is never reached: the leaf at broken.qdb:3 always answers it first"},
    {"leaf after a list that always answers",
     OK_LINE "key 0x0003, 0x0004 = {\n { int8 0x0004 [1] }\n int8 (0x0003, 0x0004) [2] }\n", 4,
     "leaf for key 0x0004 is never reached: the leaf at broken.qdb:3 always answers it first"},
    // Trees that never answer.
    {"key without a leaf for it", OK_LINE "key 0x0003, 0x0004 = int8 0x0004 [1]\n", 2,
     "the tree of key 0x0003 has no leaf for it: it never answers"},
    {"sequence entry without a fragment",
     OK_LINE "node f = int8 0x0003 [1]\nkey 0x0003 = @f\nsequence 0x101B {\n bytes [1]\n @f }\n", 6,
     "sequence entry has no leaf for the fragment key 0x5008"},
    {"printer-data item without a value name",
     OK_LINE "key 0x0008 = switch setting 0 {\n case 2: wtext \"Mode\" }\n"
             "key 0x0003 = switch printerdata 3 {\n case 0: int8 [1]\n default: int8 [2] }\n",
     4, "printer-data item 3 has no value name: key 0x0008 gives no text for it"},
    {"repeated when",
     OK_LINE
     "key 0x0003 = if setting 4 {\n when 1 { int8 [1] }\n int8 [2]\n when 1 { int8 [3] } }\n",
     5, "repeated when 1 (first at broken.qdb:3)"},
    // Drv tables.
    {"sequence written twice",
     OK_LINE "sequence 0x101B { bytes [1] }\nsequence 0x101B { bytes [2] }\n", 3,
     "sequence 0x101B written twice"},
    {"item map written twice", OK_LINE "itemmap setting 5 { 1: 2 }\nitemmap setting 5 { 3: 4 }\n",
     3, "item map of setting 5 written twice"},
    {"item mapped twice", OK_LINE "itemmap setting 5 {\n 1: 2\n 1: 3 }\n", 4,
     "item 1 mapped twice"},
    {"selector beyond its records",
     OK_LINE
     "mode_records A { [ zeros(48) ] }\nmode_selectors {\n 1, 0, 1, 2, 1, 0 -> 1, 0, 0, 0 }\n",
     4, "record A1 but table A holds 1"},
    {"selector repeated",
     OK_LINE
     "mode_records A { [ zeros(48) ] }\nmode_records B { [ zeros(40) ] }\n"
     "mode_records C { [ zeros(36) ] }\nmode_records D { [ zeros(48) ] }\n"
     "mode_selectors {\n 1, 0, 1, 2, 1, 0 -> 0, 0, 0, 0\n 1, 0, 1, 2, 1, 0 -> 0, 0, 0, 0 }\n",
     8, "selector is never chosen: the selector at broken.qdb:7 has the same setting values"},
};

// Compiles each row in a run of its own and checks file, line and message of the first diagnostic.
// Columns are not compared here; ColumnPointsAtTheToken and the tests that compare whole formatted
// lines do that.
TEST(CompilerErrors, EachFaultIsReportedAtItsLine) {
    for (const BrokenSource &b : kBroken) {
        // The rows share one loop body, so a failure would show the same source position for each
        // of them; the trace adds the row's name.
        SCOPED_TRACE(b.what);
        // Declared inside the loop so that neither diagnostics nor image contents carry over from
        // the row before, which would put a stale entry at errors[0].
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        // The file name matters beyond the check below: many expected messages point back to an
        // earlier place as "broken.qdb:3", so renaming it here breaks those rows.
        EXPECT_FALSE(qdbc::CompileText(b.source, image, errors, "broken.qdb"));
        // Fatal because the lines below index errors[0]. It leaves the whole test, so the
        // remaining rows are not tried, while the EXPECT checks let the loop go on.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].file, "broken.qdb");
        EXPECT_EQ(errors[0].line, b.line) << qdbc::FormatDiagnostic(errors[0]);
        // A substring search, so a row may give just the telling part of a message. The full
        // diagnostic is printed on a mismatch.
        EXPECT_NE(errors[0].message.find(b.message), std::string::npos)
            << qdbc::FormatDiagnostic(errors[0]);
    }
}

// Turns diagnostics into their printed lines, in the order given. Comparing the resulting vector
// as a whole pins the number of errors, their order, file, line, column and wording at once, so an
// extra or a missing diagnostic fails the test too.
std::vector<std::string> Formatted(const std::vector<qdbc::Diagnostic> &errors) {
    std::vector<std::string> lines;
    for (const qdbc::Diagnostic &d : errors)
        lines.push_back(qdbc::FormatDiagnostic(d));
    return lines;
}

// Four runs: syntax faults over three files, faults of the layout, a mixture of both kinds, and
// more faults than a run reports. The image and the error list are reused, so the list is cleared
// before each later run to compare only what that run added.
TEST(CompilerErrors, EveryErrorOfARunIsReportedInLineOrder) {
    // Syntax faults: the parser goes on at the next statement.
    const std::vector<qdbc::SourceText> syntax = {
        {"a.qdb", "key 0x0002 = {\n int8 [1]\nkey 0x0003 = int8 [1 }\n"},
        {"b.qdb", "key 0x0004 = switch setting 1 {\n case 1: int8 [1]\n case 1: int8 [2] }\n"
                  "key 0x0005 = int9 [1]\n"},
        {"c.qdb", "key 0x0006 = int8 [1 $ ]\nkey 0x0007 = int9 [1]\n"},
    };
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    EXPECT_FALSE(qdbc::CompileSources(syntax, image, errors));
    EXPECT_EQ(
        Formatted(errors),
        (std::vector<std::string>{
            "a.qdb:3:1: error: expected '}' before 'key' (the '{' opened at line 1 is not closed)",
            "a.qdb:3:22: error: expected int8 value, found '}' (the '[' opened at line 3 is not "
            "closed)",
            "b.qdb:3:2: error: repeated case 1 (first at b.qdb:2)",
            "b.qdb:4:14: error: unknown node or leaf type 'int9'",
            // The rest of a line the lexer cannot read is skipped, and
            // with it the fault it causes (the ']' is missing).
            "c.qdb:1:22: error: unexpected character '$'",
            "c.qdb:2:14: error: unknown node or leaf type 'int9'",
        }));

    // Faults found while laying out: every statement is still laid out.
    errors.clear();
    EXPECT_FALSE(qdbc::CompileText("key 0x0002 = bytes [ nothing ]\n"
                                   "key 0x0003 = @missing\n"
                                   "key 0x0003 = int8 [1]\n"
                                   "key 0x0004 = bytes [ zeros(70000) ]\n",
                                   image, errors, "c.qdb"));
    EXPECT_EQ(Formatted(errors),
              (std::vector<std::string>{
                  "c.qdb:1:22: error: undefined let 'nothing'",
                  "c.qdb:2:14: error: undefined named subtree 'missing'",
                  "c.qdb:3:1: error: key 0x0003 entered twice (first at c.qdb:2)",
                  "c.qdb:4:22: error: byte count 70000 exceeds 65535, the most a leaf "
                  "holds",
              }));

    // Cases that are never taken and faults of the layout, in one run.
    errors.clear();
    // The repeated case and the undefined let are faults of different kinds. Neither may hide the
    // other, and they come out in line order.
    EXPECT_FALSE(qdbc::CompileText("key 0x0002 = switch setting 1 {\n case 1: int8 [1]\n"
                                   " case 1: int8 [2] }\nkey 0x0003 = bytes [ nothing ]\n",
                                   image, errors, "e.qdb"));
    EXPECT_EQ(Formatted(errors), (std::vector<std::string>{
                                     "e.qdb:3:2: error: repeated case 1 (first at e.qdb:2)",
                                     "e.qdb:4:22: error: undefined let 'nothing'",
                                 }));

    // Beyond the limit the run stops and says so.
    std::string many;
    // Each statement stands on its own line and has one unknown type, so the n-th error belongs to
    // line n. Thirty of them are more than the limit.
    for (int i = 0; i < 30; ++i)
        many += "key 0x0002 = int9 [1]\n";
    errors.clear();
    EXPECT_FALSE(qdbc::CompileText(many, image, errors, "d.qdb"));
    // The limit's worth of errors plus one closing note, 21 entries in all. It is fatal because
    // the next checks index the list by kMaxErrors.
    ASSERT_EQ(errors.size(), qdbc::kMaxErrors + 1);
    // With one error a line, the last real error before the note must sit on the line whose number
    // equals the limit. The note's text spells out 20, so a change of kMaxErrors needs a change of
    // that text as well.
    EXPECT_EQ(errors[qdbc::kMaxErrors - 1].line, static_cast<int>(qdbc::kMaxErrors));
    EXPECT_EQ(qdbc::FormatDiagnostic(errors.back()),
              "d.qdb: note: too many errors; stopped after 20");
}

// Checks three size limits: one text, one source, and all sources of a run together. The last two
// diagnostics carry no line or column, because the fault lies in the size of a source and not at a
// place within it.
TEST(CompilerErrors, OversizedValuesAndSourcesAreRefused) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    // The 65535 letters are reported as length 65536, so the counted length is one more than the
    // letters written. The limit is therefore already passed by a text of 65535 letters.
    EXPECT_FALSE(qdbc::CompileText("key 0x0002 = wtext \"" + std::string(65535, 'a') + "\"\n",
                                   image, errors, "t.qdb"));
    EXPECT_EQ(Formatted(errors),
              std::vector<std::string>{"t.qdb:1:14: error: text length 65536 exceeds 65535"});
    errors.clear();
    // One byte over the limit, and nothing but spaces, so the size is the only thing that can be
    // refused.
    EXPECT_FALSE(
        qdbc::CompileText(std::string(qdbc::kMaxSourceBytes + 1, ' '), image, errors, "big.qdb"));
    EXPECT_EQ(
        Formatted(errors),
        std::vector<std::string>{"big.qdb: error: source larger than 1 MiB, the most one source "
                                 "may hold"});
    // The file that crosses the total is named, not the first.
    std::vector<qdbc::SourceText> sources;
    // Each of the five sources holds exactly kMaxSourceBytes, which the limit for one source still
    // allows. The files a to d add up to exactly 4 MiB and pass; e brings the total to 5 MiB and
    // is the one named.
    for (char c = 'a'; c <= 'e'; ++c)
        sources.push_back({std::string(1, c) + ".qdb", std::string(qdbc::kMaxSourceBytes, ' ')});
    errors.clear();
    EXPECT_FALSE(qdbc::CompileSources(sources, image, errors));
    EXPECT_EQ(Formatted(errors),
              std::vector<std::string>{"e.qdb: error: sources larger than 4 MiB together with this "
                                       "one, the most a run compiles"});
}

TEST(CompilerErrors, ReportNamesTheFileOfTheFault) {
    std::vector<qdbc::SourceText> sources = {
        {"first.qdb", "key 0x0002 = wtext \"1.50\"\n"},
        {"second.qdb", "# comment\nkey 0x0002 = int8 [1]\n"},
    };
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_FALSE(qdbc::CompileSources(sources, image, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(qdbc::FormatDiagnostic(errors[0]),
              "second.qdb:2:1: error: key 0x0002 entered twice (first at first.qdb:1)");
}

// Calls CheckImage directly on images altered by hand. A small image is compiled first, then
// single nodes are replaced in copies of it, and last the key table is put out of order and then
// left without a key for one node.
TEST(CompilerErrors, ImageCheckFindsWhatTheEngineWouldRefuse) {
    // Crafted images: each breaks one rule the engine relies on.
    qdbc::CompiledImage good;
    std::vector<qdbc::Diagnostic> errors;
    ASSERT_TRUE(qdbc::CompileText("key 0x1007 = switch setting 79 & 0x800000 {\n"
                                  "  case 0x800000: int8 [1]\n}\n",
                                  good, errors));
    // The baseline: the unaltered image gives no findings, so whatever is reported for a copy
    // comes from the change made to it.
    EXPECT_TRUE(qdbc::CheckImage(good.image).empty());

    // One replaced node and a part of the finding it must cause. The indexes rely on the four-node
    // layout noted below, so a change of the source text compiled above, or of the order in which
    // nodes are laid out, means revising the rows. For example, case index 9 and target 40 are
    // wrong only because the table ends at node 3.
    struct Mutation {
        const char *what;
        uint32_t node;
        DB_NODE value;
        const char *message;
    };
    // Layout: 0 switch, 1 mask, 2 case, 3 leaf.
    const Mutation kMutations[] = {
        {"mask replaced", 1, qdb::MakeNode(qdb::LEAF_INT8, 0, 0x1007, 1),
         "must point at a NODE_MASK"},
        {"case index beyond the table", 1, qdb::MakeNodeData(qdb::NODE_MASK, 9, 0x800000),
         "run past the node table"},
        {"case kind as a plain node", 3, qdb::MakeNodeData(qdb::NODE_CASE_EQUAL, 3, 0),
         "case kind outside"},
        {"leaf past its pool", 3, qdb::MakeNode(qdb::LEAF_INT8, 0, 0x1007, 5),
         "runs past the byte pool"},
        {"string case in a value switch", 2, qdb::MakeNodeData(qdb::NODE_CASE_STRING, 3, 3),
         "not an equal"},
        {"target beyond the table", 2, qdb::MakeNodeData(qdb::NODE_CASE_EQUAL, 40, 0x800000),
         "beyond"},
    };
    for (const Mutation &m : kMutations) {
        SCOPED_TRACE(m.what);
        qdbc::CompiledImage bad;
        // A fresh copy for each row keeps the changes from adding up and leaves the good image
        // intact for the next one.
        qdbc::CopyImage(good.image, bad);
        // Guards the write below: if the layout ever got shorter, a row's index could fall outside
        // the vector.
        ASSERT_LT(m.node, bad.tables.nodes.size());
        // Overwrites an element in place, so the vector keeps its storage and size, and the check
        // of bad.image sees the new node without another BindImage. The push_back further down
        // changes the size and may move the storage, so BindImage is called there.
        bad.tables.nodes[m.node] = m.value;
        std::vector<qdbc::Diagnostic> findings = qdbc::CheckImage(bad.image);
        ASSERT_FALSE(findings.empty());
        // One wrong node can break more than one rule, so the expected message may stand anywhere
        // among the findings, not just first.
        bool found = false;
        for (const qdbc::Diagnostic &f : findings)
            found = found || f.message.find(m.message) != std::string::npos;
        EXPECT_TRUE(found) << findings[0].message;
    }

    qdbc::CompiledImage unsorted;
    qdbc::CopyImage(good.image, unsorted);
    // Becomes node 4, behind the four compiled nodes. It is a leaf for key 0x1008, which the key
    // table set next leads to.
    unsorted.tables.nodes.push_back(qdb::MakeNode(qdb::LEAF_INT8, 0, 0x1008, 1));
    // The two vectors run in parallel: 0x1008 leads to node 4 and 0x1007 to node 0. Each key finds
    // its own tree and each tree has a key, so the descending order is the only rule broken and
    // exactly one finding is expected.
    unsorted.tables.keys = {0x1008, 0x1007};
    unsorted.tables.keyNodes = {4, 0};
    // Needed after the tables have been resized or reassigned, so that the image describes their
    // present contents before it is checked.
    qdbc::BindImage(unsorted);
    std::vector<qdbc::Diagnostic> findings = qdbc::CheckImage(unsorted.image);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].message.find("not sorted"), std::string::npos);

    // With key 0x1008 gone the order is right again, but no key leads to node 4 any more. Keys and
    // key nodes are shortened together to stay parallel.
    unsorted.tables.keys = {0x1007};
    unsorted.tables.keyNodes = {0};
    qdbc::BindImage(unsorted);
    findings = qdbc::CheckImage(unsorted.image);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].message.find("not reachable"), std::string::npos);
    // This finding holds the node's index plus one in its line field, so node 4 reads as 5.
    EXPECT_EQ(findings[0].line, 5); // node 4
}

} // namespace

// The column counts characters from 1 (a UTF-8 sequence is one), at the
// token the parser or lexer stopped at.
TEST(CompilerErrors, ColumnPointsAtTheToken) {
    // The expected text is the beginning of the formatted diagnostic, up to and including the
    // column and the first words of the message; what follows may vary.
    struct Case {
        const char *source;
        const char *expected;
    };
    // In the second row each two-byte letter counts as one column, which puts '$' at 27; counted
    // in bytes it would be 29. The tab in the fourth row is also one column, so the large number
    // starts at 11. In the last row column 21 is the opening quote of the text, not the backslash
    // after it.
    const Case cases[] = {
        {"key 0x0002 = int9 [1]\n", "p.qdb:1:14: error: unknown node or leaf type 'int9'"},
        {"key 0x0002 \"\u00f6\u00f6\" = int8 [1 $ ]\n",
         "p.qdb:1:27: error: unexpected character '$'"},
        {"key 0x0002 = wtext \"\u00e9\" \u00e9\n", "p.qdb:1:24: error: unexpected character 0xC3"},
        {"key 0x0002 =\n\tint8 [1, 99999999999]\n", "p.qdb:2:11: error: int8 value 99999999999"},
        {"key 0x0002 = int8 [1]\nkey 0x0003 = bytes [\"\\q\"]\n",
         "p.qdb:2:21: error: unknown escape \\q"},
    };
    for (const Case &c : cases) {
        qdbc::CompiledImage image;
        std::vector<qdbc::Diagnostic> errors;
        EXPECT_FALSE(qdbc::CompileText(c.source, image, errors, "p.qdb"));
        ASSERT_FALSE(errors.empty()) << c.source;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; a match further along gives npos and fails.
        EXPECT_EQ(qdbc::FormatDiagnostic(errors[0]).rfind(c.expected, 0), 0u)
            << qdbc::FormatDiagnostic(errors[0]);
    }
}

#endif // QDB_HAVE_COMPILER
