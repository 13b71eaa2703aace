// Root family content: fixed keys, the printer-data value names by item
// number (key 0x0008) and by three-letter code (key 0x0012).
#include "content_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qdb::test {
namespace {

// A text answer: the characters and their NUL as UTF-16 units.
std::u16string Wide(const std::string &text) {
    // Widens char by char, which is right only for ASCII text; the names in this test are all
    // ASCII.
    std::u16string w(text.begin(), text.end());
    w.push_back(u'\0');
    return w;
}

// One key whose answer does not depend on the context. A non-null text selects the text check and
// leaves ints unused; otherwise ints holds the expected numbers. kind is how the value is stored,
// not how it is returned.
struct FixedRoot {
    uint32_t key;
    const char *text;          // a text answer, or nullptr
    std::vector<int32_t> ints; // a numeric answer
    uint8_t kind;
};

// The keys 0x0008 and 0x0012 are left out because they depend on the context. A key added to the
// root table must be added here, or the key table test fails. 0x44C3 is 17603, too large for int8,
// and so is the one entry stored as LEAF_INT16.
std::vector<FixedRoot> FixedRootKeys() {
    return {
        {0x0002, "1.50", {}, LEAF_WIDE_TEXT},
        {0x0003, "vekub7k.dll", {}, LEAF_WIDE_TEXT},
        {0x0004, nullptr, {1}, LEAF_INT8},
        {0x0005, nullptr, {102}, LEAF_INT8},
        {0x0006, nullptr, {103}, LEAF_INT8},
        {0x0007, nullptr, {102}, LEAF_INT8},
        {0x0009, nullptr, {0}, LEAF_INT8},
        {0x000A, "veksm7k.exe", {}, LEAF_WIDE_TEXT},
        {0x000B, "veksh7k.hlp", {}, LEAF_WIDE_TEXT},
        {0x000C, nullptr, {1}, LEAF_INT8},
        {0x000D, nullptr, {0}, LEAF_INT8},
        {0x000E, nullptr, {14}, LEAF_INT8},
        {0x000F, nullptr, {1}, LEAF_INT8},
        {0x0010, "vekmh7k.hlp", {}, LEAF_WIDE_TEXT},
        {0x0011, nullptr, {0x44C3}, LEAF_INT16},
        {0x0013, "vekur7k.dll", {}, LEAF_WIDE_TEXT},
        {0x0014, "veksr7k.dll", {}, LEAF_WIDE_TEXT},
        {0x0015, nullptr, {1}, LEAF_INT8},
        {0x0016, nullptr, {1}, LEAF_INT8},
        {0x0017, nullptr, {3, 1}, LEAF_INT8},
        {0x0018, "vekpi7k.dll", {}, LEAF_WIDE_TEXT},
        {0x0019, "Orvel KX Port Driver Vekprt07", {}, LEAF_WIDE_TEXT},
        {0x001A, "vekss7k.smr", {}, LEAF_WIDE_TEXT},
        {0x001B, "vekss7k.exe", {}, LEAF_WIDE_TEXT},
        {0x001C, "KX Status Monitor", {}, LEAF_WIDE_TEXT},
        {0x001D, "vekin7k.ini", {}, LEAF_WIDE_TEXT},
        {0x001E, "vqtmc470.dll", {}, LEAF_WIDE_TEXT},
        {0x001F, nullptr, {0}, LEAF_INT8},
        {0x0021, nullptr, {1}, LEAF_INT8},
        {0x0022, nullptr, {0}, LEAF_INT8},
        {0x0023, "Orvel R720 Print Processor", {}, LEAF_WIDE_TEXT},
        {0x0024, nullptr, {1}, LEAF_INT8},
        {0x0025, "veksd7k.exe", {}, LEAF_WIDE_TEXT},
        {0x0026, "vekpp7k.dll", {}, LEAF_WIDE_TEXT},
        {0x0027, "vekfu7k.dll", {}, LEAF_WIDE_TEXT},
    };
}

struct NamedItem {
    int32_t item;
    std::string name;
};

// The order matters: the code at index i belongs to item 201 + i, so SSR is 201 and CIR is 223.
// Reordering the list would break the tests that compare the two keys.
const char *const kStatusCodes[] = {"SSR", "SFA", "RDC", "RST", "TLN", "FEP", "BST", "ECH",
                                    "PID", "TRB", "CHD", "CIL", "SPS", "OPT", "LVR", "MID",
                                    "HCU", "DJS", "DBS", "DWS", "DOC", "DSC", "CIR"};

// Items 201 to 223 are "VekSLM_" and the code of the same row.
std::vector<NamedItem> PrinterDataItems() {
    // The numbering has gaps, such as 155 and 312, which the not-found test relies on. Filling one
    // means removing that number from its list.
    std::vector<NamedItem> items = {
        {1, "VekUI_CustomPhotoDetect"},
        {2, "VekUI_CustomECPMode"},
        {3, "VekUI_CustomPausePage"},
        {4, "VekUI_CustomPauseScan"},
        {5, "VekUI_CustomPHAAfter"},
        {6, "VekUI_CustomManualPHA"},
        {7, "VekUI_CustomCleanAfter"},
        {8, "VekUI_CustomEconomyClean"},
        {9, "VekUI_CustomInkOutDetect"},
        {10, "VekUI_CustomPreventTrans"},
        {11, "VekUI_CustomEnableSealedPrintMode"},
        {12, "VekUI_CustomEvenlyPrint"},
        {51, "VekUI_InkDry"},
        {101, "VekSLM_CHDID"},
        {102, "VekSLM_CartridgeDetectID"},
        {151, "VekUI_AutoPowerOn"},
        {152, "VekUI_AutoPowerOff"},
        {153, "VekUI_SilentModeEnable"},
        {154, "VekUI_SilentModeTime"},
        {156, "VekUI_InkAlertEnable"},
        {301, "VekSLM_DeviceID"},
        {302, "VekSLM_Status"},
        {303, "VekSLM_UserName"},
        {304, "VekSLM_PaperSource"},
        {305, "VekSLM_JobId"},
        {306, "VekSLM_Page"},
        {307, "VekSLM_Notify"},
        {308, "VekSLM_ECP"},
        {309, "VekSLM_BSCCStatus"},
        {310, "VekSLM_TimeLastUpdated"},
        {311, "VekSLM_CartridgeJobInfo"},
        {313, "VekSLM_Version"},
        {314, "VekSLM_LMStatusType"},
        {315, "VekSLM_LMStatusNoofParam"},
        {316, "VekSLM_LMStatusParam1"},
        {317, "VekSLM_LMStatusParam2"},
        {318, "VekSLM_LMStatusParam3"},
        {319, "VekSLM_LMStatusParam4"},
        {320, "VekSLM_LMStatusParam5"},
        {321, "VekSLM_Bidirection"},
        {322, "VekSLM_AllowCancel"},
        {323, "VekSLM_WriteError"},
        {324, "VekSLM_DifferentPrinter"},
        {325, "VekSLM_StatusInfo"},
        {326, "VekSLM_LMStatusMagicNumber"},
        {327, "VekSLM_DisplayDialog"},
        {402, "VekUI_ManageablePrinter"},
        {403, "VekUI_ShipmentPlace"},
        {404, "VekUI_LanguageDefault"},
        {405, "VekUI_LanguageCurrent"},
        {406, "VekUI_LanguageSelect"},
        {501, "VekPP_Counter"},
        {502, "VekPP_LMCheck"},
        {503, "VekPP_TurnPage"},
        {504, "VekPP_DupInfo"},
    };
    // Guards the literal 23 in the loops over the codes, so that a longer or shorter list stops
    // the build instead of leaving codes untested or reading past the end.
    static_assert(std::size(kStatusCodes) == 23);
    for (int i = 0; i < 23; ++i)
        items.push_back({201 + i, std::string("VekSLM_") + kStatusCodes[i]});
    return items;
}

Answer QueryRoot(uint32_t key, Ctx &c) {
    return Query(QDB_AccessRootDataBase, key, c.ctx());
}

// Checks both steps of a query: the size request must return QDB_MORE_DATA, and the fetch QDB_OK.
// The size counts bytes including the terminating NUL, so "1.50" needs 2 * (4 + 1) = 10.
void ExpectText(const Answer &a, const std::string &text) {
    EXPECT_EQ(a.sizeResult, QDB_MORE_DATA);
    EXPECT_EQ(a.result, QDB_OK);
    EXPECT_EQ(a.cbNeeded, 2 * (text.size() + 1));
    EXPECT_EQ(a.Text(), Wide(text));
}

// Looks the key up in the image directly, because the access function returns only the value and
// not how it is stored. A failed lookup gives 0, which then shows up as a mismatch with the
// expected kind.
uint8_t LeafKind(uint32_t key, Ctx &c) {
    DB_NODE leaf{};
    if (LookupKey(BuiltinImage(), key, c.ctx(), &leaf) != QDB_OK) return 0;
    return NodeKindOf(leaf);
}

TEST(RootContent, KeyTableHoldsExactlyTheRootKeys) {
    std::set<uint32_t> expected = {0x0008, 0x0012};
    for (const FixedRoot &f : FixedRootKeys())
        expected.insert(f.key);
    // The 35 fixed keys and the two context-dependent ones. Since a set drops duplicates, a key
    // listed twice in the table also makes this fail.
    ASSERT_EQ(expected.size(), 37u);
    Ctx c;
    // Gives the two context-dependent keys an item and a code that exist, so that they get past
    // their lookup.
    c.Set(0, 1).Str(0, "SSR");
    for (uint32_t key = 0x0001; key <= 0x0FFF; ++key) {
        QDB_SIZE_ARG cb = 0;
        QDB_RESULT r = QDB_AccessRootDataBase(key, c.ctx(), 0, nullptr, &cb);
        // Only QDB_NO_KEY means the key is absent. With no buffer, a key that exists returns some
        // other result, so the comparison works in both directions and catches extra keys as well
        // as missing ones.
        EXPECT_EQ(r == QDB_NO_KEY, expected.count(key) == 0) << "key " << key;
    }
}

// Fixed keys read nothing: a context without settings and strings, and one
// with both, get the same value.
TEST(RootContent, FixedKeysAnswerTheirValueInAnyContext) {
    Ctx bare;
    Ctx full;
    // The values are ones that would matter to other keys, such as item 154 and code SSR, so a
    // fixed key that read the context by mistake could give a different answer.
    full.Set(0, 154).Set(3, -1).Str(0, "SSR").Str(1, "NO");
    for (const FixedRoot &f : FixedRootKeys()) {
        for (Ctx *c : {&bare, &full}) {
            SCOPED_TRACE("key " + std::to_string(f.key) +
                         (c == &bare ? " bare context" : " full context"));
            Answer a = QueryRoot(f.key, *c);
            if (f.text) {
                ExpectText(a, f.text);
            } else {
                EXPECT_EQ(a.result, QDB_OK);
                // Numbers are returned as four bytes each even when stored as int8: {3, 1} takes 8
                // bytes.
                EXPECT_EQ(a.cbNeeded, 4 * f.ints.size());
                EXPECT_EQ(a.Ints(), f.ints);
            }
            EXPECT_EQ(LeafKind(f.key, *c), f.kind);
        }
    }
}

TEST(RootContent, EveryItemNumberAnswersItsValueName) {
    std::vector<NamedItem> items = PrinterDataItems();
    // 55 items are written out and 23 are made from the status codes.
    ASSERT_EQ(items.size(), 78u);
    for (const NamedItem &item : items) {
        SCOPED_TRACE("item " + std::to_string(item.item));
        Ctx c;
        c.Set(0, item.item); // no strings needed
        ExpectText(QueryRoot(0x0008, c), item.name);
        EXPECT_EQ(LeafKind(0x0008, c), LEAF_WIDE_TEXT);
    }
}

TEST(RootContent, ItemNumbersWithoutNameAreNotFound) {
    // Mostly the numbers just outside each run of items, such as 13 and 50 around the gap before
    // 51. 65537 and 2 + 65536 have the low 16 bits of items 1 and 2, so they show that the whole
    // setting is compared.
    for (int32_t item : {0,   13,  50,  52,  100, 103, 155, 157, 200,   224,
                         300, 312, 328, 401, 407, 500, 505, -1,  65537, 2 + 65536}) {
        Ctx c;
        c.Set(0, item);
        EXPECT_EQ(QueryRoot(0x0008, c).sizeResult, QDB_NOT_FOUND) << "item " << item;
    }
}

TEST(RootContent, ItemNumberNeedsOneSetting) {
    Ctx none;
    // A string is supplied but no setting, which shows that key 0x0008 does not fall back on the
    // code.
    none.Str(0, "SSR");
    EXPECT_EQ(QueryRoot(0x0008, none).sizeResult, QDB_BAD_SETTING);
    Ctx one(1);
    one.Set(0, 11);
    Answer a = QueryRoot(0x0008, one);
    // Item 11 has 33 characters, and with the NUL that makes 34 units of 2 bytes.
    EXPECT_EQ(a.cbNeeded, 68u); // the longest name, 34 units
}

TEST(RootContent, EveryCodeAnswersTheTextOfItsItem) {
    for (int i = 0; i < 23; ++i) {
        const char *code = kStatusCodes[i];
        SCOPED_TRACE(code);
        Ctx byCode; // no settings needed
        byCode.Str(0, code);
        Answer a = QueryRoot(0x0012, byCode);
        ExpectText(a, std::string("VekSLM_") + code);
        Ctx byItem;
        byItem.Set(0, 201 + i);
        // Items and codes are separate lookups, so this ties them together: the code at index i
        // must give the same bytes as item 201 + i.
        EXPECT_EQ(a.bytes, QueryRoot(0x0008, byItem).bytes);
        EXPECT_EQ(LeafKind(0x0012, byCode), LEAF_WIDE_TEXT);
    }
}

// The 23 names are stored once: both keys' leaves point at the same bytes.
TEST(RootContent, CodeAndItemLeavesShareTheirText) {
    for (int i = 0; i < 23; ++i) {
        Ctx byCode;
        byCode.Str(0, kStatusCodes[i]);
        Ctx byItem;
        byItem.Set(0, 201 + i);
        DB_NODE codeLeaf{}, itemLeaf{};
        ASSERT_EQ(LookupKey(BuiltinImage(), 0x0012, byCode.ctx(), &codeLeaf), QDB_OK);
        ASSERT_EQ(LookupKey(BuiltinImage(), 0x0008, byItem.ctx(), &itemLeaf), QDB_OK);
        // Comparing the leaves' fields tells shared storage from two equal copies, which the byte
        // comparison of the previous test cannot do.
        EXPECT_EQ(NodeArg(codeLeaf), NodeArg(itemLeaf)) << kStatusCodes[i];
        EXPECT_EQ(NodeLo(codeLeaf), NodeLo(itemLeaf)) << kStatusCodes[i];
    }
}

TEST(RootContent, CodesMatchExactly) {
    // Covers wrong case, added blanks, a shortened and a lengthened code, the empty string and the
    // full value name. None may match, so the lookup neither trims nor compares prefixes.
    for (const char *code : {"ssr", "SSR ", " SSR", "SS", "SSRX", "", "VekSLM_SSR", "XYZ"}) {
        Ctx c;
        c.Str(0, code);
        EXPECT_EQ(QueryRoot(0x0012, c).sizeResult, QDB_NOT_FOUND) << '"' << code << '"';
    }
    Ctx null;
    // A null string that is present counts as a code that matches nothing, which is a different
    // result from a context with no string at all.
    null.NullStr(0);
    EXPECT_EQ(QueryRoot(0x0012, null).sizeResult, QDB_NOT_FOUND);
    Ctx none(1);
    // Item 201 would name the same text as SSR, but key 0x0012 must not use it: without a string
    // the result is QDB_BAD_STRING.
    none.Set(0, 201);
    EXPECT_EQ(QueryRoot(0x0012, none).sizeResult, QDB_BAD_STRING);
}

} // namespace
} // namespace qdb::test
