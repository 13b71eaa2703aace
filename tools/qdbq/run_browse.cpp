// run_browse.cpp - qdbq keys and qdbq tree: what the database holds, key
// by key, and one key's tree in the source form or as a Graphviz graph.
#include "commands.h"
#include "families.h"
#include "image_source.h"
#include "json_writer.h"
#include "node_text.h"
#include "text_format.h"
#include "value_kind.h"

#include "cli_options.h"
#include "decode_records.h"
#include "engine/engine.h"
#include "engine/evaluate_node_impl.h"
#include "engine/image_checks.h"
#include "engine/node_successors.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

namespace qdbq {
namespace {

using qdb::NodeArg;
using qdb::NodeHi;
using qdb::NodeKindOf;
using qdb::NodeLo;

// Both commands build their whole output in memory and hand it over once at the end, so a bad
// option or key is reported before anything reaches stdout. A failed write gets an exit code of
// its own.
int WriteOut(const std::string &text) {
    return WriteText(stdout, text) ? kExitOk : kExitWriteFailed;
}

// Takes "--db PATH" at args[i]; 0 when it is not that option, -1 on error.
int TakeDbOption(std::span<const std::string_view> args, size_t i, std::string_view &path,
                 std::string &error) {
    // Leaves path and error untouched, so the caller can go on to test args[i] against its other
    // options.
    if (args[i] != "--db") return 0;
    if (i + 1 >= args.size()) {
        error = "--db needs a path";
        return -1;
    }
    // The view borrows the argument's characters, so args must outlive path. If --db is given
    // twice, the last one wins.
    path = args[i + 1];
    // Counts the option and its value. Callers add one to i themselves and the loop's own ++i adds
    // the other; with --db at index 0 the next argument read is at index 2.
    return 2;
}

// An empty string means the key is no compound; RunKeys tests for that to leave the tag out of
// both output forms.
const char *CompoundTag(uint16_t key) {
    switch (CompoundOf(qdb::Family::Drv, key)) {
    case Compound::TreeList: return "list";
    case Compound::MapList: return "map list";
    case Compound::LevelList: return "level list";
    case Compound::Sequence: return "sequence";
    case Compound::PrintMode: return "record";
    case Compound::None: break;
    }
    return "";
}

// What a compound key answers, for keys the sources do not describe.
std::string CompoundSummary(const DB_IMAGE &image, uint16_t key) {
    // Tree lists and level lists fall to the default and get no summary. An empty result also
    // stands for a sequence key without a row, and RunKeys then prints its own placeholder.
    switch (CompoundOf(qdb::Family::Drv, key)) {
    case Compound::Sequence: {
        const std::optional<uint32_t> row = FindSequenceRow(image, key);
        if (!row) return {};
        const uint32_t n = image.pSeqCounts[*row];
        // The suffix completes the word: a count of 1 gives "1 entry", a count of 3 gives "3
        // entries".
        return Format("command sequence of %u entr%s", n, n == 1 ? "y" : "ies");
    }
    case Compound::PrintMode:
        return Format("print-mode record by %u selectors", image.cModeSelectors);
    case Compound::MapList:
        return Format("every item of setting %u in the item-name map",
                      qdb::FindListKey(key)->nameSetting);
    default: return {};
    }
}

// Tree views --------------------------------------------------------------

// An image that shares the nodes and pools of another but names only the
// tables of one key, so that the compiler's dump writes just that.
struct TreeView {
    // For a plain key, pKeys and pKeyNodes in here point into the two vectors below, and the other
    // tables belong to the source image. So the source must outlive the view, the vectors must not
    // grow once the pointers are set, and a copy of the view would still point at the first view's
    // vectors.
    DB_IMAGE image{};
    std::vector<int16_t> keys;
    std::vector<uint32_t> keyNodes;
    std::vector<uint32_t> roots; // for the graph
    std::string what;            // what the view shows
};

// Starts from a zeroed image and takes over the pointers and counts of the nodes and of each table
// marked as a pool, without copying any contents. Tables that are not pools stay null with count
// 0, so a dump finds no keys until MakeTreeView adds the ones it wants.
DB_IMAGE PoolsOnly(const DB_IMAGE &image) {
    DB_IMAGE view{};
    view.pNodes = image.pNodes;
    view.cNodes = image.cNodes;
    qdb::ForEachImageTable([&](auto table) {
        if (!table.fPool) return;
        view.*table.pointer = image.*table.pointer;
        view.*table.count = image.*table.count;
    });
    return view;
}

// False with a message when the key has no tree in the image.
bool MakeTreeView(const DB_IMAGE &image, uint16_t key, TreeView &view, std::string &error) {
    // Each branch below adds only the tables for its own kind of key. Tree lists and level lists
    // have no branch and go through the key table like a plain key.
    view.image = PoolsOnly(image);
    const Compound compound = CompoundOf(qdb::Family::Drv, key);
    if (compound == Compound::Sequence) {
        const std::optional<uint32_t> row = FindSequenceRow(image, key);
        if (!row) {
            error = "key " + KeyText(key) + " is not in the sequence table";
            return false;
        }
        // Moving the three parallel pointers on by the row and setting the count to 1 makes a
        // one-row table without copying: for row 2, index 0 of the view reads row 2 of the image.
        // The three must move together.
        view.image.pSeqKeys = image.pSeqKeys + *row;
        view.image.pSeqCounts = image.pSeqCounts + *row;
        view.image.pSeqStarts = image.pSeqStarts + *row;
        view.image.cSeqs = 1;
        // The node list is shared whole, because the start kept in the row is still an offset from
        // its beginning.
        view.image.pSeqNodes = image.pSeqNodes;
        view.image.cSeqNodes = image.cSeqNodes;
        // Signed 64-bit arithmetic keeps start + i from wrapping, so the range check below holds
        // for a negative or very large start too.
        const int64_t start = image.pSeqStarts[*row];
        for (uint32_t i = 0; i < image.pSeqCounts[*row]; ++i) {
            // Entries outside the node list are left out of the graph. With start 10, count 3 and
            // 12 sequence nodes, positions 10 and 11 become roots and 12 is dropped.
            if (start + i >= 0 && start + i < image.cSeqNodes)
                view.roots.push_back(image.pSeqNodes[start + i]);
        }
        // IsSequenceView compares against this exact text, so the two must change together.
        view.what = "command sequence";
        return true;
    }
    if (compound == Compound::PrintMode) {
        if (!HasPrintModeTables(image)) {
            error = "the image has no print-mode tables";
            return false;
        }
        // The selectors and all four record tables are shared as they are. No roots are added, so
        // a graph of this key is a single node that names what is shown.
        view.image.pModeSelectors = image.pModeSelectors;
        view.image.cModeSelectors = image.cModeSelectors;
        view.image.pModeRecordsA = image.pModeRecordsA;
        view.image.cModeRecordsA = image.cModeRecordsA;
        view.image.pModeRecordsB = image.pModeRecordsB;
        view.image.cModeRecordsB = image.cModeRecordsB;
        view.image.pModeRecordsC = image.pModeRecordsC;
        view.image.cModeRecordsC = image.cModeRecordsC;
        view.image.pModeRecordsD = image.pModeRecordsD;
        view.image.cModeRecordsD = image.cModeRecordsD;
        view.what = "print-mode selectors and records (no tree)";
        return true;
    }
    if (compound == Compound::MapList) {
        const uint16_t setting = qdb::FindListKey(key)->nameSetting;
        const std::optional<uint32_t> group = FindMapGroup(image, setting);
        if (!group) {
            error = Format("the item-name map has no group for setting %u", setting);
            return false;
        }
        // Cut down to one row in the same way as the sequence table; the item arrays stay whole
        // because the row's start counts from their beginning.
        view.image.pMapSettingIds = image.pMapSettingIds + *group;
        view.image.pMapCounts = image.pMapCounts + *group;
        view.image.pMapStarts = image.pMapStarts + *group;
        view.image.cMapGroups = 1;
        view.image.pMapItemIds = image.pMapItemIds;
        view.image.pMapNameIds = image.pMapNameIds;
        view.image.cMapItems = image.cMapItems;
        view.what = Format("item-name map entries of setting %u (no tree)", setting);
        return true;
    }
    uint32_t root = 0;
    // Only QDB_NO_KEY means that the key is absent; any other failure is reported as a malformed
    // table.
    const QDB_RESULT r = qdb::FindKeyNode(image, key, &root);
    if (r != QDB_OK) {
        error = r == QDB_NO_KEY ? "key " + KeyText(key) + " is not in the database"
                                : "the image's key table is malformed";
        return false;
    }
    // Every key that names the same tree is written with it.
    for (uint32_t i = 0; i < image.cKeys; ++i) {
        if (image.pKeyNodes[i] != root) continue;
        view.keys.push_back(image.pKeys[i]);
        view.keyNodes.push_back(root);
    }
    // Set only after the loop, since push_back may move the vectors' storage and leave earlier
    // pointers dangling.
    view.image.pKeys = view.keys.data();
    view.image.pKeyNodes = view.keyNodes.data();
    view.image.cKeys = static_cast<uint32_t>(view.keys.size());
    view.roots.push_back(root);
    view.what = "tree";
    return true;
}

// Tree graphs -------------------------------------------------------------

// The nodes a tree reaches and the edges between them, gathered once and
// written as Graphviz or JSON. Each node belongs to the sequence entry that
// reached it first (0 for a plain tree).
struct GraphNode {
    // Also the node's name in the Graphviz output, n followed by this number, which is how edges
    // find it.
    uint32_t index;
    std::string text;  // the node; for a node that cannot be read, why
    std::string value; // a leaf's value preview
    bool leaf = false;
    bool broken = false; // an invalid index, or deeper than any walk
    unsigned depth = 0;
    size_t entry = 0;
    // Stays 0 unless the depth limit cut the walk at this node; both writers mention it only when
    // it is above 0.
    uint32_t hidden = 0; // successors not shown (--depth)
};
struct GraphEdge {
    uint32_t from;
    uint32_t to;
    std::string label;
};
struct TreeGraph {
    std::vector<GraphNode> nodes;
    std::vector<GraphEdge> edges;
    // One flag for each node of the image, shared by all roots, so that a subtree used by several
    // entries is collected once.
    std::vector<bool> visited;
    // Empty means no limit from the user; the walk then stops only at kMaxWalkDepth.
    std::optional<unsigned> maxDepth; // --depth
};

// Nodes deeper than any walk goes are shown without their successors (a
// malformed image may chain nodes without end).
void CollectNode(const DB_IMAGE &image, TreeGraph &g, uint32_t index, unsigned depth,
                 size_t entry) {
    // Must come before the visited lookup, which an invalid index would read out of bounds. Broken
    // nodes are recorded as leaves of the graph, with the reason as their text, and are not marked
    // visited.
    if (depth > qdb::kMaxWalkDepth || !qdb::IsNodeIndex(image, index)) {
        g.nodes.push_back(
            {index,
             Format("%u: ", index) +
                 (depth > qdb::kMaxWalkDepth ? "deeper than any walk" : "invalid index"),
             {},
             false,
             true,
             depth,
             entry,
             0});
        return;
    }
    // A shared node keeps the depth and entry of its first visit. The caller has already added its
    // edge, so each parent still points to it.
    if (g.visited[index]) return;
    // Marked before the successors are followed, so a cycle ends when it comes back here instead
    // of recursing on.
    g.visited[index] = true;
    const DB_NODE node = image.pNodes[index];
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(NodeKindOf(node));
    GraphNode shown{
        index, Format("%u: ", index) + DescribeNode(image, node), {}, false, false, depth, entry,
        0};
    shown.leaf = pInfo != nullptr && pInfo->fLeaf;
    if (shown.leaf) shown.value = PreviewLeafValue(image, node);
    // The node is moved into the vector on the next line, so later changes to it go through this
    // position and not through the local variable.
    const size_t at = g.nodes.size();
    g.nodes.push_back(std::move(shown));
    // A run of children is numbered; a switch's edges go to its cases'
    // targets, labelled with the case.
    const qdb::SuccessorRun run = qdb::NodeSuccessors(image, node);
    // The node itself stays in the graph, just without edges.
    if (!run.fValid) return;
    // Roots have depth 0, so --depth 0 shows the roots alone and --depth 1 adds their direct
    // successors. A node at the limit records how many successors it has, with no edges to them.
    if (g.maxDepth && depth >= *g.maxDepth) {
        g.nodes[at].hidden = run.count;
        return;
    }
    for (uint32_t i = 0; i < run.count; ++i) {
        uint32_t next = 0;
        // The first successor that cannot be read ends the run; the edges found before it stay.
        if (!qdb::SuccessorAt(image, run, i, &next)) break;
        // For a switch, run.first + i is the case node, which supplies the label, while next is
        // already the target behind it. The case node gets no graph node of its own here. Other
        // runs are labelled from 1.
        const std::string label = qdb::LeadsThroughCases(run)
                                      ? DescribeCase(image, image.pNodes[run.first + i])
                                      : std::to_string(i + 1);
        // Added before the recursion, which may return at once for a node already seen; the edge
        // must exist in that case too.
        g.edges.push_back({index, next, label});
        CollectNode(image, g, next, depth + 1, entry);
    }
}

bool IsSequenceView(const TreeView &view) {
    // Relies on the text that MakeTreeView sets for sequences.
    return view.what == "command sequence";
}

TreeGraph CollectTree(const DB_IMAGE &image, const TreeView &view,
                      std::optional<unsigned> maxDepth) {
    TreeGraph g;
    // Sized to the node count, so that an index accepted by IsNodeIndex has a flag.
    g.visited.assign(image.cNodes, false);
    g.maxDepth = maxDepth;
    // Sequence entries are numbered from 1, because 0 marks a node of a plain tree. The walk reads
    // the full image, whose nodes the view shares.
    for (size_t i = 0; i < view.roots.size(); ++i)
        CollectNode(image, g, view.roots[i], 0, IsSequenceView(view) ? i + 1 : 0);
    return g;
}

std::string DotQuote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Quotes and backslashes get a backslash in front, so a"b becomes "a\"b" and cannot end
        // the string early.
        if (c == '"' || c == '\\') out += '\\';
        // A real newline becomes the two characters that Graphviz reads as a line break. They
        // bypass the escaping above, so callers must pass real newlines and quote a text just
        // once.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string DotNode(const GraphNode &n) {
    // Built with plain newlines and quoted as a whole afterwards, so text from the image is
    // escaped along with the rest.
    std::string label = n.text;
    if (n.leaf) label += "\n" + n.value;
    if (n.hidden > 0) label += Format("\n(%u successors not shown)", n.hidden);
    std::string attrs = "label=" + DotQuote(label);
    if (n.leaf) attrs += ", shape=box";
    if (n.broken) attrs += ", color=red";
    if (n.hidden > 0) attrs += ", style=dashed";
    return Format("n%u [%s];\n", n.index, attrs.c_str());
}

// Ranks run left to right, so a wide tree grows downwards; each sequence
// entry is a cluster of its own, stacked, not side by side.
std::string TreeToDot(uint16_t key, const TreeView &view, const TreeGraph &g) {
    // Drops the first two characters of the key's text and puts the rest into the graph's name.
    std::string out = "digraph qdb_" + KeyText(key).substr(2) + " {\n";
    out += "  rankdir=LR;\n  node [fontname=\"monospace\"];\n  edge [fontname=\"monospace\"];\n";
    const bool sequence = IsSequenceView(view);
    // Sequences need a key node to hang their entries on, and a view without roots would otherwise
    // give an empty graph. A plain tree starts at its root instead.
    if (sequence || view.roots.empty()) {
        out += Format("  key [label=%s, shape=doubleoctagon];\n",
                      DotQuote(KeyText(key) + "\n" + view.what).c_str());
    }
    const size_t clusters = sequence ? view.roots.size() : 0;
    // Pass 0 writes the nodes outside any cluster, passes 1 and up one cluster each. A plain tree
    // has only pass 0; a sequence has no nodes with entry 0, so its pass 0 writes nothing.
    for (size_t c = 0; c <= clusters; ++c) {
        const bool inCluster = c > 0;
        if (inCluster)
            out += Format("  subgraph cluster_%zu {\n    label=%s;\n", c,
                          DotQuote(Format("entry %zu", c)).c_str());
        for (const GraphNode &n : g.nodes) {
            if (n.entry == c) out += (inCluster ? "    " : "  ") + DotNode(n);
        }
        if (inCluster) out += "  }\n";
    }
    // Runs over the roots, not the nodes, so two entries that share a root each get an edge to it
    // although the node sits only in the first one's cluster.
    for (size_t i = 0; sequence && i < view.roots.size(); ++i)
        out += Format("  key -> n%u [label=%s];\n", view.roots[i],
                      DotQuote(Format("entry %zu", i + 1)).c_str());
    // Written after the clusters are closed: Graphviz would put both ends of an edge named inside
    // a cluster into that cluster, which is wrong for edges that cross between entries.
    for (const GraphEdge &e : g.edges)
        out += Format("  n%u -> n%u [label=%s];\n", e.from, e.to, DotQuote(e.label).c_str());
    out += "}\n";
    return out;
}

std::string TreeToJson(uint16_t key, const TreeView &view, const TreeGraph &g,
                       const char *pszDescription) {
    JsonWriter w;
    JsonBeginObject(w);
    const FamilyInfo *pFamily = FindFamilyOfKey(key);
    JsonField(w, "family", pFamily != nullptr ? pFamily->pszName : "none");
    JsonField(w, "key", KeyText(key));
    JsonField(w, "shows", view.what);
    // Always present, with null for a key without a description, so readers need not test for the
    // field. Each JsonKey must be followed by exactly one value.
    JsonKey(w, "description");
    if (pszDescription != nullptr) {
        JsonString(w, pszDescription);
    } else {
        JsonNull(w);
    }
    JsonKey(w, "keys");
    JsonBeginArray(w);
    // The image stores keys as signed 16-bit numbers. The cast restores the unsigned form: a
    // stored -32767 is written as key 0x8001 and not as a negative number.
    for (const int16_t k : view.keys)
        JsonString(w, KeyText(static_cast<uint16_t>(k)));
    JsonEndArray(w);
    JsonKey(w, "roots");
    JsonBeginArray(w);
    for (const uint32_t r : view.roots)
        JsonInt(w, r);
    JsonEndArray(w);
    JsonKey(w, "nodes");
    JsonBeginArray(w);
    for (const GraphNode &n : g.nodes) {
        JsonBeginObject(w);
        JsonField(w, "index", int64_t{n.index});
        JsonField(w, "node", n.text);
        JsonFieldBool(w, "leaf", n.leaf);
        // The value, broken, entry and successors_not_shown fields appear only where they apply,
        // so a reader must take a missing one as none, false or 0.
        if (n.leaf) JsonField(w, "value", n.value);
        if (n.broken) JsonFieldBool(w, "broken", true);
        JsonField(w, "depth", int64_t{n.depth});
        // The braces used for the 32-bit fields would reject a size_t as a narrowing conversion,
        // hence the cast.
        if (n.entry > 0) JsonField(w, "entry", static_cast<int64_t>(n.entry));
        if (n.hidden > 0) JsonField(w, "successors_not_shown", int64_t{n.hidden});
        JsonEndObject(w);
    }
    JsonEndArray(w);
    JsonKey(w, "edges");
    JsonBeginArray(w);
    for (const GraphEdge &e : g.edges) {
        JsonBeginObject(w);
        JsonField(w, "from", int64_t{e.from});
        JsonField(w, "to", int64_t{e.to});
        JsonField(w, "label", e.label);
        JsonEndObject(w);
    }
    JsonEndArray(w);
    JsonEndObject(w);
    return w.out + "\n";
}

// Returns an empty string only on failure, with the reason in error; a success has at least the
// heading line. RunTree depends on this to tell the two apart.
std::string TreeToSource(uint16_t key, const TreeView &view, const char *pszDescription,
                         std::string &error) {
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    // Dumps the reduced image, not the full one, so only this key's tables are written along with
    // what they use.
    if (!qdbc::DumpImage(view.image, text, exact, errors)) {
        error = "cannot write the tree: " +
                (errors.empty() ? std::string("unknown failure") : errors[0].message);
        return {};
    }
    // The dump's own header line speaks of a whole image; this is one key's.
    if (text.rfind("# ", 0) == 0) text.erase(0, text.find('\n') + 1);
    while (!text.empty() && (text.front() == '\n'))
        text.erase(0, 1);
    // Leaves one newline at the end: a text ending in three newlines loses two of them.
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        text.pop_back();
    const FamilyInfo *pFamily = FindFamilyOfKey(key);
    // Gives a comment line made of the family title, the key, a comma and what is shown, then a
    // colon and the description if there is one.
    std::string head = Format("# %s %s, %s", pFamily != nullptr ? pFamily->pszTitle : "?",
                              KeyText(key).c_str(), view.what.c_str());
    if (pszDescription != nullptr) head += ": " + std::string(pszDescription);
    return head + "\n" + text;
}

} // namespace

int RunKeys(std::span<const std::string_view> args) {
    bool json = false;
    std::string_view db = kBuiltinName;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        // Error is set only when the result is negative; db keeps the built-in name unless the
        // option is given.
        const int taken = TakeDbOption(args, i, db, error);
        if (taken < 0) return ReportBadInput(error);
        if (taken > 0) {
            ++i;
        } else if (args[i] == "--json") {
            json = true;
        } else {
            return ReportBadInput("unknown option '" + std::string(args[i]) + "' for keys");
        }
    }
    LoadedImage loaded;
    std::string error;
    if (!LoadImageSource(db, loaded, error)) return ReportBadInput(error);
    const DB_IMAGE &image = ImageOf(loaded);

    JsonWriter w;
    std::string text;
    // The array is opened and closed in text mode too; the last line then picks one of the two
    // outputs and drops the other.
    JsonBeginArray(w);
    const FamilyInfo *pShown = nullptr;
    for (const uint16_t key : CollectKeys(image)) {
        const FamilyInfo *pFamily = FindFamilyOfKey(key);
        const char *pszDescription = FindKeyDescription(loaded, key);
        const std::string tag = CompoundTag(key);
        if (json) {
            JsonBeginObject(w);
            JsonField(w, "family", pFamily != nullptr ? pFamily->pszName : "none");
            JsonField(w, "key", KeyText(key));
            // Keys without a schema name leave out both name and kind, unlike the description,
            // which is written as null.
            if (const KeySchemaName named = FindKeyName(loaded, key); named.name != nullptr) {
                JsonField(w, "name", named.name);
                JsonField(w, "kind", named.kind);
            }
            if (!tag.empty()) JsonField(w, "compound", tag);
            if (const std::string summary = CompoundSummary(image, key); !summary.empty())
                JsonField(w, "summary", summary);
            JsonKey(w, "description");
            if (pszDescription != nullptr) {
                JsonString(w, pszDescription);
            } else {
                JsonNull(w);
            }
            JsonEndObject(w);
            continue;
        }
        // A heading is written when the family differs from the previous key's, so a family whose
        // keys were not next to each other would get its heading again.
        if (pFamily != pShown) {
            text += std::string(pFamily != nullptr ? pFamily->pszTitle : "no family") + "\n";
            pShown = pFamily;
        }
        text += "  " + KeyText(key) + "  ";
        if (!tag.empty()) text += "[" + tag + "] ";
        const std::string summary = CompoundSummary(image, key);
        // The description wins; without one the compound's summary is shown in parentheses, and
        // only when both are missing the placeholder.
        text += pszDescription != nullptr ? std::string(pszDescription)
                : summary.empty()         ? std::string("(no description)")
                                          : "(" + summary + ")";
        text += "\n";
    }
    JsonEndArray(w);
    return WriteOut(json ? w.out + "\n" : text);
}

int RunTree(std::span<const std::string_view> args) {
    bool dot = false;
    bool json = false;
    std::optional<unsigned> depth;
    std::optional<std::string_view> keyText;
    std::string_view db = kBuiltinName;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        const int taken = TakeDbOption(args, i, db, error);
        if (taken < 0) return ReportBadInput(error);
        if (taken > 0) {
            ++i;
        } else if (args[i] == "--dot") {
            dot = true;
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--depth") {
            int64_t v = 0;
            if (i + 1 >= args.size()) return ReportBadInput("--depth needs a number");
            // Bounded by the walk's own limit, as CollectNode goes no deeper whatever is asked
            // for.
            if (!ParseInteger(args[i + 1], 0, qdb::kMaxWalkDepth, v))
                return ReportBadInput(Format("malformed depth '%s' (0 to %u)",
                                             std::string(args[i + 1]).c_str(),
                                             static_cast<unsigned>(qdb::kMaxWalkDepth)));
            depth = static_cast<unsigned>(v);
            ++i;
        } else if (!keyText && !args[i].starts_with("--")) {
            keyText = args[i];
        } else {
            return ReportBadInput("unknown argument '" + std::string(args[i]) + "' for tree");
        }
    }
    // Combinations are checked after the loop because options may come in any order, and before
    // the image is loaded so that a usage mistake is reported without that work.
    if (!keyText) return ReportBadInput("tree needs a key");
    if (dot && json) return ReportBadInput("tree takes --dot or --json, not both");
    if (depth && !dot && !json) return ReportBadInput("--depth goes with --dot or --json");
    // Declared before the view and so destroyed after it; the view's table pointers lead into the
    // image loaded here.
    LoadedImage loaded;
    std::string error;
    if (!LoadImageSource(db, loaded, error)) return ReportBadInput(error);
    uint16_t key = 0;
    if (!ResolveKey(loaded, *keyText, key, error)) return ReportBadInput(error);
    // Stricter than the keys command, which also lists keys that belong to no family.
    if (FindFamilyOfKey(key) == nullptr)
        return ReportBadInput("key " + KeyText(key) + " belongs to no family");
    const DB_IMAGE &image = ImageOf(loaded);
    TreeView view;
    if (!MakeTreeView(image, key, view, error)) return ReportBadInput(error);
    if (dot || json) {
        // A depth limit reaches only this branch; the source form below writes the whole tree.
        const TreeGraph graph = CollectTree(image, view, depth);
        return WriteOut(dot ? TreeToDot(key, view, graph)
                            : TreeToJson(key, view, graph, FindKeyDescription(loaded, key)));
    }
    const std::string source = TreeToSource(key, view, FindKeyDescription(loaded, key), error);
    // Error was filled by TreeToSource in this case.
    if (source.empty()) return ReportBadInput(error);
    return WriteOut(source);
}

} // namespace qdbq
