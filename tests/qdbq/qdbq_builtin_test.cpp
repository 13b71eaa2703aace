// The query tool on the built-in database: answers decoded from the
// content the library holds (command sequences, item lists, records).
#include "drv/list_keys.h"
#include "scripted_platform.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Built where the tool is (not in cross builds).
#ifdef QDBQ_EXECUTABLE

namespace qdb::test {
namespace {

constexpr const char *kQdbq = QDBQ_EXECUTABLE;

// Mode 1, colour mode 0, media type 1, level 2, setting 6 = 1, no
// borderless printing.
const std::vector<std::string> kMode = {"--set", "4=1", "--set", "9=0", "--set", "5=1",
                                        "--set", "8=2", "--set", "6=1", "--set", "81=0"};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(QdbqBuiltin, PageStartSequenceForA4) {
    const ToolRun json = RunTool(kQdbq, With({"drv", "0x1019", "--set", "28=9", "--json"}, kMode));
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(Contains(json.out, R"("result":"QDB_OK","code":0,"needed":116,)")) << json.out;
    EXPECT_TRUE(Contains(json.out,
                         R"("hex":"1b2862010001)"
                         R"(1b28630300300003)"
                         R"(1b2864040002580258)"
                         R"(1b28741e00808401020004020004020004010002000000000000000000000000000000)"
                         R"(1b28702e0002ab000001e000000000000002580000005000000046000012c000001aab)"
                         R"(00000000000000000000136100001b68)"
                         R"(1b286c020034)"
                         R"(00")"))
        << json.out;

    const ToolRun text = RunTool(kQdbq, With({"drv", "0x1019", "--set", "28=9"}, kMode));
    for (const char *line : {
             "  @0    ESC ( b      length 1   01\n",
             "  @58   ESC ( p      length 46   (page format)\n",
             "         printable length           683 (1/60 in, 289.1 mm)\n",
             "         printable width            480 (1/60 in, 203.2 mm)\n",
             "         paper width                4961 (1/600 in, 210.0 mm)\n",
             "         paper length               7016 (1/600 in, 297.0 mm)\n",
             "  @109  ESC ( l      length 2   34 00  (media)\n",
         })
        EXPECT_TRUE(Contains(text.out, line)) << line << text.out;
}

TEST(QdbqBuiltin, PaperListAsItemTable) {
    const ToolRun run = RunTool(kQdbq, With({"drv", "0x1010"}, kMode));
    EXPECT_EQ(run.status, 0);
    // The list answers leave the needed size alone on QDB_OK.
    EXPECT_TRUE(Contains(run.out, "call 2: buffer of 180 bytes -> QDB_OK, needed not written\n"));
    // Paper codes come with their PWG media names; the user-defined size has none.
    EXPECT_TRUE(Contains(run.out, R"(value: 9 items (item list)
      lValue    lNameId     lAttr1     lAttr2   lDefault  PWG media name
          11      15762      15712          0          0  iso_a5_148x210mm
           9      15760      15710          0          0  iso_a4_210x297mm
          13      15767      15717          0          0  jis_b5_182x257mm
           1      15751      15701          0          0  na_letter_8.5x11in
           5      15755      15705          0          0  na_legal_8.5x14in
          20      15780      15747          0          0  na_number-10_4.125x9.5in
          27      15781      15748          0          0  iso_dl_110x220mm
         280      15796      15682          0          0  na_index-4x6_4x6in
         256      15744      15744          0          0
)")) << run.out;

    // One call into a larger buffer: the list's size comes from a size call.
    const ToolRun one = RunTool(kQdbq, With({"drv", "0x1010", "--buffer", "200"}, kMode));
    EXPECT_TRUE(Contains(one.out, "call 1: buffer of 200 bytes -> QDB_OK, needed not written\n"
                                  "call 2: no buffer -> QDB_MORE_DATA, needed 180\n"))
        << one.out;
    EXPECT_TRUE(Contains(one.out, "value: 9 items (item list)\n")) << one.out;
}

// A setting given by its schema name; the walk names the settings it reads
// and the paper code's PWG name.
TEST(QdbqBuiltin, SettingsByNameInTheContextAndTheWalk) {
    const ToolRun run = RunTool(kQdbq, {"drv", "0x1001", "--set", "paper_code=9", "--explain"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Contains(run.out, "context: 83 settings (28 = 9 (iso_a4_210x297mm)), 0 strings\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "      setting 28 (paper code) = 9 (iso_a4_210x297mm)\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "setting 52 (layout) = 0\n")) << run.out;

    const ToolRun bad = RunTool(kQdbq, {"drv", "0x1001", "--set", "paper_size=9"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Contains(bad.err, "unknown setting 'paper_size'")) << bad.err;
}

TEST(QdbqBuiltin, ListsMarkTheirDefault) {
    const ToolRun media = RunTool(kQdbq, {"drv", "0x100F", "--set", "4=1", "--set", "9=0"});
    EXPECT_TRUE(Contains(media.out, "           1      15101          0          0          1\n"))
        << media.out;
    const ToolRun levels = RunTool(kQdbq, With({"drv", "0x1016"}, kMode));
    EXPECT_TRUE(Contains(levels.out, R"(           2          1         -4          0          0
           3          0         -4          0          0
           4          2         -3          0          1
           5          3         -2          0          0
)")) << levels.out;
}

TEST(QdbqBuiltin, StatusRecordByItsFields) {
    const ToolRun run = RunTool(kQdbq, {"sm", "0x6001", "--set", "5=28", "--strings", "6"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Contains(run.out, "value: 6 numbers (LEAF_INT32)\n"
                                  "  65536 4203 7129 1 1 27107\n"
                                  "  status record: element 1 0x10000, element 2 4203, "
                                  "identifier 7129\n"
                                  "    group 1: 27107\n"))
        << run.out;
}

TEST(QdbqBuiltin, PrintModeRecordAndItsSelector) {
    const std::vector<std::string> args = {"drv",   "0x101E", "--set", "4=1",   "--set",
                                           "9=0",   "--set",  "5=1",   "--set", "8=4",
                                           "--set", "6=2",    "--set", "81=0",  "--explain"};
    const ToolRun run = RunTool(kQdbq, args);
    EXPECT_EQ(run.status, 0);
    for (const char *line : {
             "    +14  setting-6 flag (1 for 1, 0 for 2)  0\n",
             "    +18  resolution 1 (dpi)                 600\n",
             "    +28  table file                         \"vqt_4700.tbl\"\n",
             "  record B (bytes 48-87): all zero\n",
             "    +6   5 x (level - 1)                    15\n",
             "    +8   paper width (1/100 mm)             21590\n",
             "selector 2 matches: records A1, B0, C2, D0\n",
         })
        EXPECT_TRUE(Contains(run.out, line)) << line << run.out;
}

// The explanation of a list shows the steps the library ran for it, and
// only those: every list key under one context that lets each answer.
TEST(QdbqBuiltin, ListExplanationShowsTheLibrarysSteps) {
    for (const ListKeyInfo &info : kListKeys) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%04X", info.key);
        const ToolRun run = RunTool(kQdbq, With({"drv", key, "--set", "28=9", "--explain"}, kMode));
        ASSERT_TRUE(Contains(run.out, "every step answered QDB_OK")) << key << run.out;
        const struct {
            const char *note;
            bool expected;
        } steps[] = {
            {"\n  names: ", info.nameSetting != kNoSetting},
            {"\n  attributes: ", info.attrSetting != kNoSetting},
            {"\n  membership: ", info.membershipKey != kNoKey},
            {"\n  default: ", info.defaultKey != kNoKey},
        };
        for (const auto &step : steps)
            EXPECT_EQ(Contains(run.out, step.note), step.expected) << key << step.note << run.out;
    }
}

// The parallel-port text follows the printer's stored value; without a
// printer the sequence stops at that entry.
TEST(QdbqBuiltin, PrinterDataChoosesTheParallelPortText) {
    TempSpool spool;
    spool.SetDword("Office", "VekUI_CustomECPMode", 0);
    const ToolRun run = RunTool(
        kQdbq, {"drv", "0x1018", "--printer", "Office", "--set", "79=0x800000", "--explain"},
        spool.dir);
    EXPECT_EQ(run.status, 0);
    for (const char *line : {
             "needed: 148 bytes\n",
             "         \"SelectParallel=Nibble\"\n",
             "  @136  ESC ( $      length 7   01 00 01 00 00 00 01  (option command)\n",
             "found \"VekUI_CustomECPMode\"\n",
             "      printer data read: 0\n",
             "      setting 79 (option flags) = 8388608 (0x800000), masked 0x800000\n",
         })
        EXPECT_TRUE(Contains(run.out, line)) << line << run.out;

    const ToolRun none = RunTool(kQdbq, {"drv", "0x1018", "--explain"}, spool.dir);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.out, "result: QDB_NO_CONTEXT\n"));
    EXPECT_TRUE(Contains(none.out, "  the sequence query ends here with QDB_NO_CONTEXT; later "
                                   "entries are not walked\n"))
        << none.out;
}

// A key the built-in image's tables answer is explained by its table row
// (each input's class, the cell's answer) beside the walk the row was
// recorded from, which finds the same leaf; that walk is the one the
// library runs on the built-in image: the indexed condition node over the
// paper code goes straight to its branch, where the checked walk of the
// same sources, given with --db, skips the branches before it.
TEST(QdbqBuiltin, ExplanationShowsTheTableRowAndTheWalkTheLibraryRuns) {
    const ToolRun plain = RunTool(kQdbq, With({"drv", "0x1008", "--explain"}, kMode));
    EXPECT_TRUE(Contains(plain.out, "  answer table: setting 4 (mode) = 1: class ")) << plain.out;
    const size_t at = plain.out.find("the cell answers the leaf at node ");
    ASSERT_NE(at, std::string::npos) << plain.out;
    const std::string node = plain.out.substr(at + 34, plain.out.find(';', at) - at - 34);
    EXPECT_TRUE(Contains(plain.out, "    leaf: node " + node + " ")) << node << plain.out;

    const std::vector<std::string> list =
        With({"drv", "0x1011", "--set", "28=9", "--explain"}, kMode);
    const ToolRun builtin = RunTool(kQdbq, list);
    EXPECT_TRUE(Contains(builtin.out, "the cell answers recorded answer ")) << builtin.out;
#ifdef QDB_DATA_DIR
    const ToolRun sources = RunTool(kQdbq, With(list, {"--db", QDB_DATA_DIR}));
    EXPECT_FALSE(Contains(sources.out, "answer table")) << sources.out;
    const std::string skipped = "NODE_WHEN 11: skipped\n";
    EXPECT_TRUE(Contains(sources.out, skipped)) << sources.out;
    EXPECT_FALSE(Contains(builtin.out, skipped)) << builtin.out;
    EXPECT_TRUE(Contains(builtin.out, "NODE_WHEN 9, 3 children: taken\n")) << builtin.out;
#endif
}

} // namespace
} // namespace qdb::test

#endif // QDBQ_EXECUTABLE
