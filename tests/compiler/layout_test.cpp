// How the compiler lays sources out: shared subtrees, shared pool values,
// the key table, and an answer through the engine.
#ifdef QDB_HAVE_COMPILER

#include "engine/engine.h"
#include "qdbc.h"
#include "query_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed compile is recorded with EXPECT because a function that returns a value cannot use
// ASSERT, so the calling test goes on with whatever the image holds. The empty check keeps the
// failure message from reading errors[0] when there is no diagnostic.
qdbc::CompiledImage Compile(const char *source) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    bool ok = qdbc::CompileText(source, image, errors);
    EXPECT_TRUE(ok) << (errors.empty() ? std::string() : qdbc::FormatDiagnostic(errors[0]));
    return image;
}

// Equality of both words means the same kind, the same operands and the same target, so a copied
// switch still leads to the case nodes of its original.
bool SameNode(const DB_NODE &a, const DB_NODE &b) {
    return a.dwHead == b.dwHead && a.dwData == b.dwData;
}

// pKeys and pKeyNodes run in parallel, so the index of the key is the index of its root. A missing
// key is recorded as a failure, but the 0 returned is also a valid root, so later checks may fail
// as a consequence.
uint32_t RootOf(const qdbc::CompiledImage &image, uint16_t key) {
    for (uint32_t i = 0; i < image.image.cKeys; ++i) {
        if (static_cast<uint16_t>(image.image.pKeys[i]) == key) return image.image.pKeyNodes[i];
    }
    ADD_FAILURE() << "no key " << key;
    return 0;
}

// The leaf starts zeroed, so a failed lookup that writes nothing still returns a defined node.
DB_NODE Leaf(const qdbc::CompiledImage &image, uint16_t key, qdb::test::Ctx &ctx) {
    DB_NODE leaf{};
    EXPECT_EQ(qdb::LookupKey(image.image, key, ctx.ctx(), &leaf), QDB_OK);
    return leaf;
}

// The subtree is used in three positions: as a child of a sequence, as a direct case target, and
// as the only child of a braced case.
TEST(CompilerLayout, NamedSubtreeIsStoredOnceAndShared) {
    qdbc::CompiledImage image = Compile(R"(
node shared = switch setting 9 { case 0: int8 0x1007 [24]  case 1: int8 0x1007 [8] }
key 0x1007 = { switch setting 2 { case 5: int8 0x1007 [1] }  @shared }
key 0x1008 = switch setting 1 { case 1: @shared  case 2: { @shared }  default: int8 [5] }
)");
    const std::vector<DB_NODE> &nodes = image.tables.nodes;
    // Key 0x1007: sequence 0, children 1 and 2; the first need of `shared`
    // was a child position, so its home is node 2.
    ASSERT_EQ(RootOf(image, 0x1007), 0u);
    // A sequence names only its first child; the others follow it directly, which is why the
    // second child of node 0 is node 2.
    ASSERT_EQ(qdb::NodeArg(nodes[0]), 1u);
    const uint32_t home = 2;
    ASSERT_EQ(qdb::NodeKindOf(nodes[home]), qdb::NODE_SWITCH_SETTING);

    // The cases of a switch also lie side by side from its argument on, so case 2 is one node
    // after case 1.
    const DB_NODE &sw = nodes[RootOf(image, 0x1008)];
    const DB_NODE &case1 = nodes[qdb::NodeArg(sw)];
    const DB_NODE &case2 = nodes[qdb::NodeArg(sw) + 1];
    EXPECT_EQ(qdb::NodeArg(case1), home); // a case target points at it
    // The braces of case 2 put a node of their own between the case and the subtree, and its
    // argument is the index of its child.
    const DB_NODE &wrapper = nodes[qdb::NodeArg(case2)];
    uint32_t copy = qdb::NodeArg(wrapper);
    EXPECT_NE(copy, home);
    EXPECT_TRUE(SameNode(nodes[copy], nodes[home])); // a child holds a copy
    // One switch body: the two case leaves exist once.
    size_t switches = 0, leaves = 0;
    for (const DB_NODE &n : nodes) {
        // The high half of a switch node is the setting it reads and that of a leaf is its key.
        // The switches on settings 1 and 2 are therefore not counted, and neither is the default
        // leaf [5], which answers 0x1008.
        switches += qdb::NodeKindOf(n) == qdb::NODE_SWITCH_SETTING && qdb::NodeHi(n) == 9;
        leaves += qdb::NodeKindOf(n) == qdb::LEAF_INT8 && qdb::NodeHi(n) == 0x1007;
    }
    EXPECT_EQ(switches, 2u); // home and one copy of its 8 bytes
    EXPECT_EQ(leaves, 3u);   // [1], [24], [8]
    EXPECT_TRUE(qdbc::CheckImage(image.image).empty());
}

// The keys are chosen so that equal values meet across statements, across signed and unsigned
// leaves of one width, and across case ranges and values.
TEST(CompilerLayout, IdenticalValuesAreStoredOnce) {
    qdbc::CompiledImage image = Compile(R"(
key 0x0008 = switch setting 0 { case 201: wtext "VekSLM_SSR"  case 202: wtext "VekSLM_SFA" }
key 0x0012 = switch string 0 { case "SSR": wtext "VekSLM_SSR"  case "SFA": wtext "VekSLM_SFA" }
key 0x0017, 0x001A, 0x001B = { int16 0x0017 [3, 1]  int8 0x001A [3, 1]  uint8 0x001B [3, 1] }
key 0x0018, 0x0019 = { int16 0x0018 [3, 1]  uint16 0x0019 [3, 1] }
key 0x6012 = switch setting 12 { case 1..2: int32 [1, 2]  case 5..6: int32 [5, 6] }
key 0x6013 = switch setting 13 { case 1..2: int32 [1, 2] }
)");
    // Setting 0 = 201 and string 0 = "SSR" lead through two different trees to the same text, so
    // both leaves must carry the same pool offset.
    qdb::test::Ctx byItem(1), byCode;
    byItem.Set(0, 201);
    byCode.Str(0, "SSR");
    DB_NODE a = Leaf(image, 0x0008, byItem), b = Leaf(image, 0x0012, byCode);
    EXPECT_EQ(qdb::NodeArg(a), qdb::NodeArg(b));
    // "VekSLM_SSR" has 10 characters and the stored length counts the terminator.
    EXPECT_EQ(qdb::NodeLo(b), 11u);
    // Two texts of 11 bytes and one pair of bytes.
    EXPECT_EQ(image.image.cBytes, 22u + 2u);
    // Three leaves, int16 0x0017, int16 0x0018 and uint16 0x0019, hold [3, 1] and all use one pair
    // of 16-bit values.
    EXPECT_EQ(image.image.cShorts, 2u);
    // Ranges and int32 leaves share the int pool: [1, 2] and [5, 6] once.
    EXPECT_EQ(image.image.cInts, 4u);
    // The case strings SSR and SFA take 3 bytes each, so they are stored without a terminator,
    // unlike the wide texts.
    EXPECT_EQ(image.image.cbStrings, 6u);
}

// The statements stand in neither key order nor tree order, so the expected positions can come
// only from sorting.
TEST(CompilerLayout, KeyTableIsSortedAndTreesFollowTheSmallestKey) {
    qdbc::CompiledImage image = Compile(R"(
key 0x6001 = int8 [3]
key 0x2001, 0x0002 = { wtext 0x0002 "1.50"  int8 0x2001 [2] }
key 0x1001 = int8 [1]
)");
    // The count must be fatal, since the loop below would otherwise read past a shorter key table.
    ASSERT_EQ(image.image.cKeys, 4u);
    const int16_t expected[] = {0x0002, 0x1001, 0x2001, 0x6001};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(image.image.pKeys[i], expected[i]);
    // One statement for two keys gives both the same root. Its smallest key is 0x0002, so its tree
    // comes first although 0x2001 is written first.
    EXPECT_EQ(RootOf(image, 0x0002), 0u);
    EXPECT_EQ(RootOf(image, 0x2001), 0u);
    // The first tree fills nodes 0 to 2, a sequence and two leaves; the single leaves of 0x1001
    // and 0x6001 follow at 3 and 4.
    EXPECT_EQ(RootOf(image, 0x1001), 3u);
    EXPECT_EQ(RootOf(image, 0x6001), 4u);
}

TEST(CompilerLayout, KeyDescriptionsAreKeptPerKeyInKeyOrder) {
    qdbc::CompiledImage image = Compile(R"(
key 0x1007, 0x0003 "Two keys" = { int8 0x1007 [1]  int8 0x0003 [2] }
key 0x0002 "Version \"text\"" = wtext "1.50"
key 0x0004 = int8 [1]
)");
    // Four keys have only three notes: the description of a two-key statement is repeated for each
    // key, and 0x0004, which has none, gets no entry.
    ASSERT_EQ(image.notes.size(), 3u);
    EXPECT_EQ(image.notes[0].key, 0x0002);
    // The note holds the text with its escapes resolved. KeyNotesToCpp has to escape the quotes
    // again, or the generated string literal would end early.
    EXPECT_EQ(image.notes[0].text, "Version \"text\"");
    EXPECT_EQ(image.notes[1].key, 0x0003);
    EXPECT_EQ(image.notes[2].key, 0x1007);
    EXPECT_EQ(image.notes[2].text, "Two keys");
    std::vector<std::string> names = {"dir/a.qdb"};
    std::string cpp = qdbc::KeyNotesToCpp(image.notes, names);
    EXPECT_NE(cpp.find("{0x0002, \"Version \\\"text\\\"\"},"), std::string::npos) << cpp;
    // Only the file name is written, without "dir/", so the generated text does not depend on
    // where the sources lie.
    EXPECT_NE(cpp.find("written by qdbc from a.qdb"), std::string::npos);
}

TEST(CompilerLayout, LeafForSeveralKeysSharesItsValue) {
    qdbc::CompiledImage image = Compile("key 0x1039, 0x103D = uint8 (0x1039, 0x103D) [130, 1]\n");
    const std::vector<DB_NODE> &nodes = image.tables.nodes;
    // A leaf node has room for one key, so a list of two keys becomes a sequence of two leaves,
    // three nodes in all.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(qdb::NodeKindOf(nodes[0]), qdb::NODE_SEQUENCE);
    EXPECT_EQ(qdb::NodeHi(nodes[1]), 0x1039u);
    EXPECT_EQ(qdb::NodeHi(nodes[2]), 0x103Du);
    // Both leaves point at the same two bytes [130, 1], which the byte count below confirms.
    EXPECT_EQ(qdb::NodeArg(nodes[1]), qdb::NodeArg(nodes[2]));
    EXPECT_EQ(image.image.cBytes, 2u);
}

TEST(CompilerLayout, WorkedExampleAnswersThroughTheEngine) {
    qdbc::CompiledImage image = Compile(R"(
key 0x1007, 0x103A, 0x500B, 0x500C = if setting 4 {
    when 1 {
        int16 0x500C [20001]
        int8 0x500B [1]
        int8 0x103A [1]
        switch setting 9 { case 0: int8 0x1007 [24]  case 1: int8 0x1007 [8] }
    }
}
)");
    struct Row {
        int32_t setting9;
        int32_t answer;
    };
    for (Row r : {Row{0, 24}, Row{1, 8}}) {
        qdb::test::Ctx ctx(10);
        // Setting 4 = 1 opens the outer condition; setting 9 then picks the case, 0 for 24 and 1
        // for 8. Ten settings cover indexes 0 to 9, just enough for this path.
        ctx.Set(4, 1).Set(9, r.setting9);
        DB_NODE leaf = Leaf(image, 0x1007, ctx);
        int32_t value = 0;
        uint32_t needed = 0;
        ASSERT_EQ(qdb::FetchLeafValue(image.image, ctx.ctx(), 4, &value, &needed, leaf), QDB_OK);
        EXPECT_EQ(value, r.answer);
    }
    // Five settings cover indexes 0 to 4, enough for the outer condition but not for setting 9.
    // The leaf of 0x500C stands before the switch and is still found, while 0x1007 has to read
    // setting 9 and fails. A short context thus fails only the keys whose path needs the absent
    // setting.
    qdb::test::Ctx shortCtx(5);
    shortCtx.Set(4, 1);
    DB_NODE leaf{};
    EXPECT_EQ(qdb::LookupKey(image.image, 0x500C, shortCtx.ctx(), &leaf), QDB_OK);
    EXPECT_EQ(qdb::LookupKey(image.image, 0x1007, shortCtx.ctx(), &leaf), QDB_BAD_SETTING);
}

} // namespace

#endif // QDB_HAVE_COMPILER
