// Tree walking on crafted images: every node kind, every result code and
// the index checks that guard the image.
#include "engine/engine.h"
#include "image_builder.h"

#include <climits>
#include <gtest/gtest.h>

namespace qdb {
namespace {

using test::ImageBuilder;

// Builds small node tables by hand, walks them with EvaluateNode or LookupKey and checks the
// result code and the leaf that comes back. An ImageBuilder holds the nodes and pools, its Image()
// gives the DB_IMAGE to walk, and a Settings object supplies the context whose integers and
// strings the condition and switch nodes read. Walk starts at a chosen node, while the LookupKey
// tests enter through the key table. A node's index is its place in the order of Add calls, so
// inserting a node means renumbering the references to those after it.
struct Settings {
    std::vector<int32_t> values;
    std::vector<const char *> strings;
    QDB_CONTEXT ctx{};
    explicit Settings(std::vector<int32_t> v, std::vector<const char *> s = {})
        : values(std::move(v)), strings(std::move(s)) {
        // ctx points into this object's own vectors, so the object must outlive the call that uses
        // ctx, and the vectors must not be resized once the constructor has run.
        ctx.cValues = static_cast<QDB_DWORD>(values.size());
        ctx.pValues = values.empty() ? nullptr : values.data();
        ctx.cStrings = static_cast<QDB_DWORD>(strings.size());
        ctx.ppStrings = strings.empty() ? nullptr : strings.data();
    }
};

// The colour-mode attribute tree: keys 0x1007, 0x103A, 0x500B, 0x500C.
ImageBuilder AttributeTree() {
    ImageBuilder b;
    b.shorts = {20001};
    b.bytes = {1, 24, 8};
    // Node 0 tests setting 4 and has one child, node 1, which applies when that setting is 1. Node
    // 1 has four children from index 2: three leaves and the switch at node 5. The switch reads
    // setting 9 and has cases 6 and 7, where value 0 leads to leaf 8 and value 1 to leaf 9.
    b.Add(MakeNode(NODE_IF_SETTING, 1, 4, 1));
    b.Add(MakeNode(NODE_WHEN, 2, 1, 4));
    b.Add(MakeNode(LEAF_INT16, 0, 0x500C, 1));
    b.Add(MakeNode(LEAF_INT8, 0, 0x500B, 1));
    b.Add(MakeNode(LEAF_INT8, 0, 0x103A, 1));
    b.Add(MakeNode(NODE_SWITCH_SETTING, 6, 9, 2));
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 8, 0));
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 9, 1));
    b.Add(MakeNode(LEAF_INT8, 1, 0x1007, 1));
    b.Add(MakeNode(LEAF_INT8, 2, 0x1007, 1));
    // The four keys share root node 0, so the walk alone decides which leaf answers.
    for (uint16_t key : {0x1007, 0x103A, 0x500B, 0x500C})
        b.Key(key, 0);
    return b;
}

// Evaluates node `root` for `key`; on QDB_OK *pValue is the leaf's arg.
QDB_RESULT Walk(const ImageBuilder &b, uint32_t root, uint32_t key, const QDB_CONTEXT &ctx,
                DB_NODE *pLeaf = nullptr) {
    DB_IMAGE image = b.Image();
    // A recognisable fill pattern, so that a write to the leaf by a failing walk shows up below.
    DB_NODE leaf{0xAAAAAAAA, 0xBBBBBBBB};
    QDB_RESULT r = EvaluateNode(image, key, &ctx, b.nodes[root], &leaf);
    if (r != QDB_OK) {
        EXPECT_EQ(leaf.dwHead, 0xAAAAAAAAu) << "leaf written on failure";
    }
    // After a failure the caller receives the fill pattern, so a test may read pLeaf only once it
    // has asserted QDB_OK.
    if (pLeaf != nullptr) *pLeaf = leaf;
    return r;
}

TEST(EvaluateNode, WorkedExampleTree) {
    ImageBuilder b = AttributeTree();
    DB_IMAGE image = b.Image();
    struct Case {
        uint32_t key;
        std::vector<int32_t> settings;
        QDB_RESULT result;
        uint32_t leafNode; // expected leaf on QDB_OK
    } cases[] = {
        {0x1007, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, QDB_OK, 8},
        {0x1007, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, QDB_OK, 9},
        {0x1007, {0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, QDB_NOT_FOUND, 0},
        {0x1007, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, QDB_NOT_FOUND, 0},
        {0x500C, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, QDB_NOT_FOUND, 0},
        {0x500C, {0, 0, 0, 0, 1}, QDB_OK, 2}, // the switch is never reached
        {0x103A, {0, 0, 0, 0, 1}, QDB_OK, 4},
        {0x1007, {0, 0, 0, 0, 1}, QDB_BAD_SETTING, 0}, // setting 9 missing
        {0x500B, {0, 0, 0, 0}, QDB_BAD_SETTING, 0},
        {0x1007, {}, QDB_BAD_SETTING, 0},
    };
    // Trace of the first case: setting 4 is 1, so node 1 applies; leaves 2 to 4 hold other keys
    // and give QDB_NOT_FOUND; switch 5 reads setting 9, which is 0, and case 6 leads to leaf 8.
    // With just five settings the same path ends at the switch with QDB_BAD_SETTING, while 0x500C
    // is answered by leaf 2 before the switch is tried. With four settings, node 0 itself fails,
    // since index 4 is out of range.
    for (const Case &c : cases) {
        Settings s(c.settings);
        DB_NODE leaf{};
        EXPECT_EQ(LookupKey(image, c.key, &s.ctx, &leaf), c.result) << std::hex << c.key;
        if (c.result == QDB_OK) {
            // Leaves 8 and 9 differ in nothing but their arg, so both words are compared to prove
            // which case was taken.
            EXPECT_EQ(leaf.dwHead, b.nodes[c.leafNode].dwHead);
            EXPECT_EQ(leaf.dwData, b.nodes[c.leafNode].dwData);
        }
    }
}

TEST(EvaluateNode, LeafAnswersOnlyItsKeyLow16Bits) {
    ImageBuilder b;
    b.Add(MakeNode(LEAF_INT8, 0, 0x1234, 1));
    Settings s({});
    EXPECT_EQ(Walk(b, 0, 0x1234, s.ctx), QDB_OK);
    // 0xFFFF1234 cut to its low 16 bits is 0x1234, the key stored in the leaf.
    EXPECT_EQ(Walk(b, 0, 0xFFFF1234, s.ctx), QDB_OK);
    EXPECT_EQ(Walk(b, 0, 0x1235, s.ctx), QDB_NOT_FOUND);
}

TEST(EvaluateNode, MissingLeafOutParameterOrContextIsAnError) {
    ImageBuilder b = AttributeTree();
    DB_IMAGE image = b.Image();
    // Setting 4 is 1, so 0x500C would be answered by leaf 2. The errors below therefore come from
    // the null argument and not from the tree.
    Settings s({0, 0, 0, 0, 1});
    EXPECT_EQ(EvaluateNode(image, 0x500C, &s.ctx, b.nodes[0], nullptr), QDB_ERROR);
    EXPECT_EQ(LookupKey(image, 0x500C, &s.ctx, nullptr), QDB_ERROR);
    DB_NODE leaf{};
    EXPECT_EQ(EvaluateNode(image, 0x500C, nullptr, b.nodes[0], &leaf), QDB_ERROR);
}

TEST(EvaluateNode, SequenceStopsAtFirstAnswerOtherThanNotFound) {
    ImageBuilder b;
    b.Add(MakeNode(NODE_SEQUENCE, 1, 0, 3));       // 0
    b.Add(MakeNode(LEAF_INT8, 0, 0x2000, 1));      // 1: other key
    b.Add(MakeNode(NODE_SWITCH_SETTING, 9, 7, 0)); // 2: needs setting 7
    b.Add(MakeNode(LEAF_INT8, 0, 0x1000, 1));      // 3: never reached for 0x1000
    b.Add(MakeNode(NODE_SEQUENCE, 0, 0, 0));       // 4: empty sequence
    Settings none({});
    EXPECT_EQ(Walk(b, 0, 0x2000, none.ctx), QDB_OK);
    // Leaf 1 gives QDB_NOT_FOUND and the sequence goes on, but node 2 gives QDB_BAD_SETTING, which
    // ends it. Leaf 3 would have answered this key, so skipping over the failed switch would turn
    // the result into QDB_OK.
    EXPECT_EQ(Walk(b, 0, 0x1000, none.ctx), QDB_BAD_SETTING);
    // With no children there is nothing to answer, which counts as not found and not as an error.
    EXPECT_EQ(Walk(b, 4, 0x1000, none.ctx), QDB_NOT_FOUND);
}

TEST(EvaluateNode, ConditionNode) {
    ImageBuilder b;
    b.Add(MakeNode(NODE_IF_SETTING, 1, 0, 4)); // 0: if setting 0
    b.Add(MakeNode(LEAF_INT8, 0, 0x0001, 1));  // 1: plain child, no setting needed
    b.Add(MakeNode(NODE_WHEN, 5, 1, 1));       // 2: when 1 -> leaf for 0x0002 only
    b.Add(MakeNode(NODE_WHEN, 6, 1, 1));       // 3: when 1 again -> leaf for 0x0003
    b.Add(MakeNode(NODE_WHEN, 7, 0xFFFF, 1));  // 4: when 65535
    b.Add(MakeNode(LEAF_INT8, 0, 0x0002, 1));  // 5
    b.Add(MakeNode(LEAF_INT8, 0, 0x0003, 1));  // 6
    b.Add(MakeNode(LEAF_INT8, 0, 0x0004, 1));  // 7
    Settings none({});
    EXPECT_EQ(Walk(b, 0, 0x0001, none.ctx), QDB_OK) << "children before a WHEN read no setting";
    // This key passes leaf 1 and reaches the first WHEN, where setting 0 is needed and missing.
    EXPECT_EQ(Walk(b, 0, 0x0002, none.ctx), QDB_BAD_SETTING);
    struct Case {
        int32_t setting;
        uint32_t key;
        QDB_RESULT result;
    } cases[] = {
        {1, 0x0002, QDB_OK},
        {1, 0x0003, QDB_OK}, // the second WHEN of the same value is tried
        {65537, 0x0002, QDB_NOT_FOUND},
        {-65535, 0x0002, QDB_NOT_FOUND},
        {65535, 0x0004, QDB_OK},
        {-1, 0x0004, QDB_NOT_FOUND}, // a negative setting matches no WHEN
    };
    // The setting is compared at its full 32 bits. 65537 is 0x00010001 and -65535 is 0xFFFF0001,
    // so a compare of the low halves would wrongly match WHEN 1, just as -1 would match WHEN
    // 65535. For key 0x0003 and setting 1, node 2 matches but its leaf holds another key, so the
    // walk goes on to node 3; a switch would stop at its first match.
    for (const Case &c : cases) {
        Settings s({c.setting});
        EXPECT_EQ(Walk(b, 0, c.key, s.ctx), c.result) << c.setting;
    }
    // A WHEN reached outside a condition is a plain sequence.
    EXPECT_EQ(Walk(b, 2, 0x0002, none.ctx), QDB_OK);
}

TEST(EvaluateNode, FirstMatchingCaseDecides) {
    ImageBuilder b;
    b.Add(MakeNode(NODE_SWITCH_SETTING, 1, 0, 4)); // 0: switch setting 0
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 5, 1));    // 1: case 1 -> leaf of another key
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 6, 1));    // 2: case 1 again, never tried
    b.Add(MakeNodeData(NODE_CASE_DEFAULT, 6, 0));  // 3: default hides what follows
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 7, 2));    // 4: unreachable
    b.Add(MakeNode(LEAF_INT8, 0, 0x0009, 1));      // 5
    b.Add(MakeNode(LEAF_INT8, 0, 0x0001, 1));      // 6
    b.Add(MakeNode(LEAF_INT8, 1, 0x0001, 1));      // 7
    DB_NODE leaf{};
    Settings one({1});
    // Case 1 matches at node 1 and leads to leaf 5, which holds key 0x0009. Its QDB_NOT_FOUND is
    // final, although node 2 has the same value and leads to a leaf for this key.
    EXPECT_EQ(Walk(b, 0, 0x0001, one.ctx), QDB_NOT_FOUND);
    Settings two({2});
    ASSERT_EQ(Walk(b, 0, 0x0001, two.ctx, &leaf), QDB_OK);
    // Leaves 6 and 7 answer the same key, so the arg tells them apart: 0 comes through the default
    // at node 3, 1 would come through node 4.
    EXPECT_EQ(NodeArg(leaf), 0u) << "the default case, not the later case 2";
    Settings absent({});
    absent.ctx.cValues = 5; // a count without an array reads as no settings
    EXPECT_EQ(Walk(b, 0, 0x0001, absent.ctx), QDB_BAD_SETTING);
}

TEST(EvaluateNode, MaskedSwitch) {
    ImageBuilder b;
    // The arg names the mask node, here node 1, and node 2 is the one case. The setting is masked
    // first and the result is then compared with the case value.
    b.Add(MakeNode(NODE_SWITCH_MASKED, 1, 79, 1)); // 0
    b.Add(MakeNodeData(NODE_MASK, 2, 0x800000));   // 1
    b.Add(MakeNodeData(NODE_CASE_EQUAL, 3, 0x800000));
    b.Add(MakeNode(LEAF_INT8, 0, 0x5008, 1));       // 3
    b.Add(MakeNode(NODE_SWITCH_MASKED, 3, 79, 1));  // 4: arg is not a mask
    b.Add(MakeNode(NODE_SWITCH_MASKED, 99, 79, 1)); // 5: arg out of range
    // 80 entries make index 79, the setting the switch reads, the last valid one.
    std::vector<int32_t> v(80, 0);
    // Each value has bit 23 set, so masking leaves 0x800000 whatever the other bits hold, as in
    // 0x00F00000 & 0x800000 = 0x800000. An unmasked compare would match the first value alone.
    for (int32_t s79 : {0x800000, 0x7FFFFFFF, -1, 0x00F00000}) {
        v[79] = s79;
        Settings s(v);
        EXPECT_EQ(Walk(b, 0, 0x5008, s.ctx), (s79 & 0x800000) ? QDB_OK : QDB_NOT_FOUND) << s79;
    }
    Settings none({});
    EXPECT_EQ(Walk(b, 0, 0x5008, none.ctx), QDB_BAD_SETTING);
    // Node 4 names leaf 3 where a mask is required. The context has no settings either, so
    // QDB_ERROR instead of QDB_BAD_SETTING shows which check comes first.
    EXPECT_EQ(Walk(b, 4, 0x5008, none.ctx), QDB_ERROR) << "mask checked before the setting";
    EXPECT_EQ(Walk(b, 5, 0x5008, none.ctx), QDB_ERROR);
}

TEST(EvaluateNode, RangeCases) {
    ImageBuilder b;
    // A range case holds the index of its lower bound in this pool, and the upper bound is the
    // entry after it. The two pairs cover every int32_t value except 0.
    b.ints = {1, INT32_MAX, INT32_MIN, -1};
    b.Add(MakeNode(NODE_SWITCH_SETTING, 1, 0, 2)); // 0
    b.Add(MakeNodeData(NODE_CASE_RANGE, 4, 0));    // 1: 1 .. INT32_MAX
    b.Add(MakeNodeData(NODE_CASE_RANGE, 4, 2));    // 2: INT32_MIN .. -1
    b.Add(MakeNode(NODE_SWITCH_SETTING, 5, 0, 1)); // 3: range at the pool's last entry
    b.Add(MakeNode(LEAF_INT8, 0, 0x6012, 1));      // 4
    b.Add(MakeNodeData(NODE_CASE_RANGE, 4, 3));    // 5: entries 3 and 4: past the pool
    // The four bounds are tested themselves because a range includes both ends; -5 lies inside the
    // second range.
    for (int32_t v : {1, INT32_MAX, INT32_MIN, -1, -5}) {
        Settings s({v});
        EXPECT_EQ(Walk(b, 0, 0x6012, s.ctx), QDB_OK) << v;
    }
    Settings zero({0});
    EXPECT_EQ(Walk(b, 0, 0x6012, zero.ctx), QDB_NOT_FOUND);
    // Node 5 starts at entry 3, the last of four, so its upper bound would be entry 4, past the
    // pool. That is an error and not a case that fails to match.
    EXPECT_EQ(Walk(b, 3, 0x6012, zero.ctx), QDB_ERROR);
    ImageBuilder noPool = b;
    noPool.ints.clear();
    EXPECT_EQ(Walk(noPool, 0, 0x6012, zero.ctx), QDB_ERROR);
}

// String switch on context string 1: "CL", "NO", default.
ImageBuilder StringTree() {
    ImageBuilder b;
    // String() returns the text's offset in the string pool. The pool holds the four bytes of CL
    // and NO without terminators, so a text's length comes from its descriptor.
    const uint32_t cl = b.String("CL");
    const uint32_t no = b.String("NO");
    b.Add(MakeNode(NODE_SWITCH_STRING, 1, 1, 3)); // 0
    // The data of a string case is the index of a descriptor node, so 7 and 8 must stay equal to
    // the positions of the two LEAF_BYTES nodes added last.
    b.Add(MakeNodeData(NODE_CASE_STRING, 4, 7));  // 1: "CL" -> 4
    b.Add(MakeNodeData(NODE_CASE_STRING, 5, 8));  // 2: "NO" -> 5
    b.Add(MakeNodeData(NODE_CASE_DEFAULT, 6, 0)); // 3: default -> 6
    b.Add(MakeNode(LEAF_INT8, 0, 0x2001, 1));     // 4
    b.Add(MakeNode(LEAF_INT8, 1, 0x2001, 1));     // 5
    b.Add(MakeNode(LEAF_INT8, 2, 0x2001, 1));     // 6
    b.Add(MakeNode(LEAF_BYTES, cl, 0, 2));        // 7: descriptor "CL"
    b.Add(MakeNode(LEAF_BYTES, no, 0, 2));        // 8: descriptor "NO", ends the pool
    b.bytes = {0, 1, 2};
    return b;
}

TEST(EvaluateNode, StringCasesMatchExactly) {
    ImageBuilder b = StringTree();
    struct Case {
        const char *text; // nullptr: a null entry
        uint32_t arg;
    } cases[] = {{"CL", 0}, {"NO", 1}, {"cl", 2}, {"CLX", 2}, {"C", 2}, {"", 2}, {nullptr, 2}};
    for (const Case &c : cases) {
        // The switch reads string 1, so "x" merely fills index 0. A longer text, a shorter one,
        // another letter case, an empty text and a null entry all miss both cases and take the
        // default; a null entry is not an error.
        Settings s({}, {"x", c.text});
        DB_NODE leaf{};
        ASSERT_EQ(Walk(b, 0, 0x2001, s.ctx, &leaf), QDB_OK) << (c.text ? c.text : "(null)");
        EXPECT_EQ(NodeArg(leaf), c.arg) << (c.text ? c.text : "(null)");
    }
    Settings oneString({}, {"CL"});
    // The one string given would match, but it sits at index 0 and the switch asks for index 1.
    EXPECT_EQ(Walk(b, 0, 0x2001, oneString.ctx), QDB_BAD_STRING);
    Settings absent({});
    // As with settings, a count without an array must read as no strings and must not be followed.
    absent.ctx.cStrings = 4;
    EXPECT_EQ(Walk(b, 0, 0x2001, absent.ctx), QDB_BAD_STRING);
}

TEST(EvaluateNode, StringSwitchChecksStringsOnlyAtStringCases) {
    ImageBuilder b = StringTree();
    // The switch still names string 1, which the context lacks, but a default case compares
    // nothing and so needs no string.
    b.nodes[0] = MakeNode(NODE_SWITCH_STRING, 3, 1, 1); // only the default case
    Settings none({});
    EXPECT_EQ(Walk(b, 0, 0x2001, none.ctx), QDB_OK);
}

TEST(EvaluateNode, StringDescriptorsAreChecked) {
    // "zz" matches neither text, so the walk has to check both descriptors before it takes the
    // default. A matching first case would hide a fault in the second.
    Settings s({}, {"x", "zz"});
    ImageBuilder atEdge = StringTree();
    EXPECT_EQ(Walk(atEdge, 0, 0x2001, s.ctx), QDB_OK) << "a text ending at the pool's end";
    ImageBuilder past = StringTree();
    // Offset 3 plus length 2 is 5, and the pool has 4 bytes.
    past.nodes[8] = MakeNode(LEAF_BYTES, 3, 0, 2); // one byte past the pool
    EXPECT_EQ(Walk(past, 0, 0x2001, s.ctx), QDB_ERROR);
    ImageBuilder wrongKind = StringTree();
    wrongKind.nodes[7] = MakeNode(LEAF_INT8, 0, 0, 2);
    EXPECT_EQ(Walk(wrongKind, 0, 0x2001, s.ctx), QDB_ERROR);
    ImageBuilder outside = StringTree();
    outside.nodes[1] = MakeNodeData(NODE_CASE_STRING, 4, 99);
    EXPECT_EQ(Walk(outside, 0, 0x2001, s.ctx), QDB_ERROR);
    ImageBuilder noPool = StringTree();
    noPool.strings.clear();
    EXPECT_EQ(Walk(noPool, 0, 0x2001, s.ctx), QDB_ERROR);
    ImageBuilder equalCase = StringTree();
    // An integer case inside a string switch is an error; it is not skipped in favour of the later
    // cases.
    equalCase.nodes[1] = MakeNodeData(NODE_CASE_EQUAL, 4, 0);
    EXPECT_EQ(Walk(equalCase, 0, 0x2001, s.ctx), QDB_ERROR);
}

TEST(EvaluateNode, IndicesAndKindsAreChecked) {
    ImageBuilder b;
    b.Add(MakeNode(NODE_SEQUENCE, 1, 0, 2));  // 0: children 1, 2 (2 is missing)
    b.Add(MakeNode(LEAF_INT8, 0, 0x0009, 1)); // 1
    Settings s({0});
    // Child 1 holds key 0x0009 and gives QDB_NOT_FOUND, so the walk moves on to index 2 in a table
    // of two nodes. A query for 0x0009 would end before the bad index.
    EXPECT_EQ(Walk(b, 0, 0x0001, s.ctx), QDB_ERROR) << "child index past the table";

    const DB_NODE bad[] = {
        MakeNode(KIND_INVALID, 0, 0, 0),
        MakeNode(KIND_COUNT, 0, 0, 0),
        MakeNode(255, 0, 0, 0),
        MakeNodeData(NODE_MASK, 1, 0),
        MakeNodeData(NODE_CASE_STRING, 1, 0),
        MakeNodeData(NODE_CASE_RANGE, 1, 0),
        MakeNode(NODE_SWITCH_SETTING, 1, 0, 1), // case is a leaf
        MakeNode(NODE_SWITCH_SETTING, 7, 0, 1), // case index past the table
        MakeNode(NODE_SWITCH_SETTING, 3, 0, 1), // case target past the table
    };
    // The node under test is placed at index 0, before a leaf for the queried key at 1, another
    // leaf at 2 and a default case with target 50 at 3. The mask, string case and range case have
    // arg 1, so treating them as plain containers could reach the matching leaf and give QDB_OK.
    for (const DB_NODE &n : bad) {
        ImageBuilder t;
        t.Add(n);
        t.Add(MakeNode(LEAF_INT8, 0, 0x0001, 1));
        t.Add(MakeNode(LEAF_INT8, 0, 0x0002, 1));
        t.Add(MakeNodeData(NODE_CASE_DEFAULT, 50, 0));
        EXPECT_EQ(Walk(t, 0, 0x0001, s.ctx), QDB_ERROR) << std::hex << n.dwHead;
    }
    // A case kind reached as a node walks its children.
    ImageBuilder caseAsNode;
    caseAsNode.Add(MakeNodeData(NODE_CASE_EQUAL, 1, 1));
    caseAsNode.Add(MakeNode(LEAF_INT8, 0, 0x0001, 1));
    EXPECT_EQ(Walk(caseAsNode, 0, 0x0001, s.ctx), QDB_OK);
}

TEST(EvaluateNode, AbsentNodeTableFailsCompositesOnly) {
    ImageBuilder b;
    b.Add(MakeNode(NODE_SEQUENCE, 0, 0, 0));
    DB_IMAGE image = b.Image();
    image.pNodes = nullptr;
    Settings s({});
    DB_NODE leaf{};
    // The same empty sequence gives QDB_NOT_FOUND when the table is present. A leaf is passed in
    // by value and can answer without the table.
    EXPECT_EQ(EvaluateNode(image, 1, &s.ctx, MakeNode(NODE_SEQUENCE, 0, 0, 0), &leaf), QDB_ERROR);
    EXPECT_EQ(EvaluateNode(image, 1, &s.ctx, MakeNode(LEAF_INT8, 0, 1, 1), &leaf), QDB_OK);
}

TEST(EvaluateNode, CycleInMalformedImageIsAnError) {
    ImageBuilder b;
    // First child 0 with a count of 1 leads straight back to this node, so the walk needs a limit
    // of its own to end in QDB_ERROR instead of recursing without end.
    b.Add(MakeNode(NODE_SEQUENCE, 0, 0, 1)); // its own child
    Settings s({});
    EXPECT_EQ(Walk(b, 0, 0x0001, s.ctx), QDB_ERROR);
}

TEST(LookupKey, KeyTable) {
    ImageBuilder b;
    b.Add(MakeNode(LEAF_INT8, 0, 0x0012, 1));
    b.Add(MakeNode(LEAF_INT8, 1, 0x0012, 1));
    b.Key(0x0012, 0);
    b.Key(0x0012, 1); // a repeated key answers from its first entry
    b.Key(0x0013, 7); // past the node table
    b.bytes = {5, 6};
    DB_IMAGE image = b.Image();
    Settings s({});
    DB_NODE leaf{};
    // The key is cut to 0x0012 before the search. Arg 0 below identifies node 0, the target of the
    // first of the two equal entries.
    ASSERT_EQ(LookupKey(image, 0xABCD0012, &s.ctx, &leaf), QDB_OK);
    EXPECT_EQ(NodeArg(leaf), 0u);
    EXPECT_EQ(LookupKey(image, 0x0011, &s.ctx, &leaf), QDB_NO_KEY);
    // The key exists but its node index 7 lies outside a table of two nodes, so the result is
    // QDB_ERROR; QDB_NO_KEY is kept for keys the table does not list.
    EXPECT_EQ(LookupKey(image, 0x0013, &s.ctx, &leaf), QDB_ERROR);
    // Each copy below lacks one part of the image. An empty key table also counts as a broken
    // image and does not give QDB_NO_KEY.
    DB_IMAGE empty = image;
    empty.cKeys = 0;
    EXPECT_EQ(LookupKey(empty, 0x0012, &s.ctx, &leaf), QDB_ERROR);
    DB_IMAGE noIndex = image;
    noIndex.pKeyNodes = nullptr;
    EXPECT_EQ(LookupKey(noIndex, 0x0012, &s.ctx, &leaf), QDB_ERROR);
    DB_IMAGE noNodes = image;
    noNodes.pNodes = nullptr;
    EXPECT_EQ(LookupKey(noNodes, 0x0012, &s.ctx, &leaf), QDB_ERROR);
}

TEST(LookupKey, AscendingKeyTableOnlyWhenSortedAndUniqueAsUnsigned) {
    // The pool stores int16_t but the order is that of uint16_t: -32768 is 0x8000 and follows
    // 0x7FFF, and -1 is 0xFFFF, the largest key.
    const int16_t ascending[] = {0x0002, 0x1003, 0x7FFF, -32768, -1}; // 0x8000, 0xFFFF
    const int16_t signedOrder[] = {-1, 0x0001};                       // 0xFFFF before 0x0001
    const int16_t repeated[] = {0x0002, 0x0002};
    EXPECT_TRUE(KeysStrictlyAscending(ascending, 5));
    EXPECT_TRUE(KeysStrictlyAscending(ascending, 1));
    EXPECT_FALSE(KeysStrictlyAscending(signedOrder, 2));
    EXPECT_FALSE(KeysStrictlyAscending(repeated, 2));
    // An absent table does not count as ascending.
    EXPECT_FALSE(KeysStrictlyAscending(nullptr, 0));
}

TEST(LookupKey, SearchOfAscendingTableAnswersAsTheScan) {
    // Keys on both sides of 0x8000, each with a leaf of its own, except
    // 0x6002, whose node index lies past the node table.
    ImageBuilder b;
    const uint16_t keys[] = {0x0002, 0x0008, 0x1003, 0x5008, 0x6001,
                             0x6002, 0x7FFF, 0x8000, 0xFFFF};
    // Add returns the index of the new node, which becomes the key's root. Index 99 is out of
    // range, so 0x6002 tests that both lookups report a bad entry alike.
    for (uint16_t key : keys)
        b.Key(key, key == 0x6002 ? 99 : b.Add(MakeNode(LEAF_INT8, 0, key, 1)));
    b.bytes = {1};
    const DB_IMAGE scanned = b.Image();
    // Setting fKeysAscending is right only for a strictly ascending table, so this is checked
    // before the flag is forced on.
    ASSERT_TRUE(KeysStrictlyAscending(scanned.pKeys, scanned.cKeys));
    DB_IMAGE searched = scanned;
    searched.fKeysAscending = true;
    Settings s({});
    // Covers all 65536 keys, including the gaps before, between and after the stored ones.
    for (uint32_t key = 0; key <= 0xFFFF; ++key) {
        DB_NODE fromScan{}, fromSearch{};
        const QDB_RESULT r = LookupKey(scanned, key, &s.ctx, &fromScan);
        // Bit 16 is added for the flagged image alone, so its lookup must also drop the upper half
        // of the key to agree with the other.
        ASSERT_EQ(LookupKey(searched, key | 0x10000u, &s.ctx, &fromSearch), r) << key;
        // Both leaves start at zero, so the comparison also makes sense for keys without an
        // answer.
        EXPECT_EQ(fromSearch.dwData, fromScan.dwData) << key;
    }
    DB_NODE leaf{};
    // The loop proves only that the two lookups agree; these three pin the actual results for a
    // hit, a bad node index and an unlisted key.
    EXPECT_EQ(LookupKey(searched, 0xFFFF, &s.ctx, &leaf), QDB_OK);
    EXPECT_EQ(LookupKey(searched, 0x6002, &s.ctx, &leaf), QDB_ERROR);
    EXPECT_EQ(LookupKey(searched, 0x0001, &s.ctx, &leaf), QDB_NO_KEY);
}

} // namespace
} // namespace qdb
