// run_browse.cpp - qdbq keys and qdbq tree: what the database holds, key
// by key, and one key's tree in the source form or as a Graphviz graph.
#include "commands.h"
#include "explain.h"
#include "families.h"
#include "image_source.h"
#include "json_writer.h"
#include "text_format.h"
#include "value_kind.h"

#include "cli_options.h"
#include "decode_records.h"
#include "engine/engine.h"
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

int WriteOut(const std::string &text) {
    return WriteText(stdout, text) ? kExitOk : kExitWriteFailed;
}

// Takes "--db PATH" at args[i]; 0 when it is not that option, -1 on error.
int TakeDbOption(std::span<const std::string_view> args, size_t i, std::string_view &path,
                 std::string &error) {
    if (args[i] != "--db") return 0;
    if (i + 1 >= args.size()) {
        error = "--db needs a path";
        return -1;
    }
    path = args[i + 1];
    return 2;
}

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
    switch (CompoundOf(qdb::Family::Drv, key)) {
    case Compound::Sequence: {
        const std::optional<uint32_t> row = FindSequenceRow(image, key);
        if (!row) return {};
        const uint32_t n = image.pSeqCounts[*row];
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
    DB_IMAGE image{};
    std::vector<int16_t> keys;
    std::vector<uint32_t> keyNodes;
    std::vector<uint32_t> roots; // for the graph
    std::string what;            // what the view shows
};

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
    view.image = PoolsOnly(image);
    const Compound compound = CompoundOf(qdb::Family::Drv, key);
    if (compound == Compound::Sequence) {
        const std::optional<uint32_t> row = FindSequenceRow(image, key);
        if (!row) {
            error = "key " + KeyText(key) + " is not in the sequence table";
            return false;
        }
        view.image.pSeqKeys = image.pSeqKeys + *row;
        view.image.pSeqCounts = image.pSeqCounts + *row;
        view.image.pSeqStarts = image.pSeqStarts + *row;
        view.image.cSeqs = 1;
        view.image.pSeqNodes = image.pSeqNodes;
        view.image.cSeqNodes = image.cSeqNodes;
        const int64_t start = image.pSeqStarts[*row];
        for (uint32_t i = 0; i < image.pSeqCounts[*row]; ++i) {
            if (start + i >= 0 && start + i < image.cSeqNodes)
                view.roots.push_back(image.pSeqNodes[start + i]);
        }
        view.what = "command sequence";
        return true;
    }
    if (compound == Compound::PrintMode) {
        if (!HasPrintModeTables(image)) {
            error = "the image has no print-mode tables";
            return false;
        }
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
    view.image.pKeys = view.keys.data();
    view.image.pKeyNodes = view.keyNodes.data();
    view.image.cKeys = static_cast<uint32_t>(view.keys.size());
    view.roots.push_back(root);
    view.what = "tree";
    return true;
}

// Graphviz ----------------------------------------------------------------

std::string DotQuote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

struct DotState {
    const DB_IMAGE &image;
    std::vector<bool> visited;
    std::string out;
};

void VisitDot(DotState &st, uint32_t index, unsigned depth);

void AddEdge(DotState &st, uint32_t from, uint32_t to, const std::string &label, unsigned depth) {
    st.out += Format("  n%u -> n%u [label=%s];\n", from, to, DotQuote(label).c_str());
    VisitDot(st, to, depth + 1);
}

// Nodes deeper than any walk goes are drawn without their children (a
// malformed image may chain nodes without end).
void VisitDot(DotState &st, uint32_t index, unsigned depth) {
    if (depth > qdb::kMaxWalkDepth) {
        st.out += Format("  n%u [label=%s, color=red];\n", index,
                         DotQuote(Format("%u: deeper than any walk", index)).c_str());
        return;
    }
    if (!qdb::IsNodeIndex(st.image, index)) {
        st.out += Format("  n%u [label=%s, color=red];\n", index,
                         DotQuote(Format("%u: invalid index", index)).c_str());
        return;
    }
    if (st.visited[index]) return;
    st.visited[index] = true;
    const DB_NODE node = st.image.pNodes[index];
    const uint8_t kind = NodeKindOf(node);
    const qdb::KindInfo *pInfo = qdb::FindKindInfo(kind);
    std::string label = Format("%u: ", index) + DescribeNode(st.image, node);
    const bool leaf = pInfo != nullptr && pInfo->fLeaf;
    if (leaf) label += "\n" + PreviewLeafValue(st.image, node);
    st.out +=
        Format("  n%u [label=%s%s];\n", index, DotQuote(label).c_str(), leaf ? ", shape=box" : "");
    // A run of children is numbered; a switch's edges go to its cases'
    // targets, labelled with the case.
    const qdb::SuccessorRun run = qdb::NodeSuccessors(st.image, node);
    if (!run.fValid) return;
    for (uint32_t i = 0; i < run.count; ++i) {
        uint32_t next = 0;
        if (!qdb::SuccessorAt(st.image, run, i, &next)) break;
        const std::string edge = qdb::LeadsThroughCases(run)
                                     ? DescribeCase(st.image, st.image.pNodes[run.first + i])
                                     : std::to_string(i + 1);
        AddEdge(st, index, next, edge, depth);
    }
}

std::string TreeToDot(const DB_IMAGE &image, uint16_t key, const TreeView &view) {
    DotState st{image, std::vector<bool>(image.cNodes, false), {}};
    st.out = "digraph qdb_" + KeyText(key).substr(2) + " {\n  node [fontname=\"monospace\"];\n";
    const bool sequence = CompoundOf(qdb::Family::Drv, key) == Compound::Sequence;
    if (sequence || view.roots.empty()) {
        st.out += Format("  key [label=%s, shape=doubleoctagon];\n",
                         DotQuote(KeyText(key) + "\n" + view.what).c_str());
    }
    for (size_t i = 0; i < view.roots.size(); ++i) {
        if (sequence) {
            st.out += Format("  key -> n%u [label=%s];\n", view.roots[i],
                             DotQuote(Format("entry %zu", i + 1)).c_str());
        }
        VisitDot(st, view.roots[i], 0);
    }
    st.out += "}\n";
    return st.out;
}

std::string TreeToSource(uint16_t key, const TreeView &view, const char *pszDescription,
                         std::string &error) {
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::DumpImage(view.image, text, exact, errors)) {
        error = "cannot write the tree: " +
                (errors.empty() ? std::string("unknown failure") : errors[0].message);
        return {};
    }
    // The dump's own header line speaks of a whole image; this is one key's.
    if (text.rfind("# ", 0) == 0) text.erase(0, text.find('\n') + 1);
    while (!text.empty() && (text.front() == '\n'))
        text.erase(0, 1);
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        text.pop_back();
    const FamilyInfo *pFamily = FindFamilyOfKey(key);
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
        if (pFamily != pShown) {
            text += std::string(pFamily != nullptr ? pFamily->pszTitle : "no family") + "\n";
            pShown = pFamily;
        }
        text += "  " + KeyText(key) + "  ";
        if (!tag.empty()) text += "[" + tag + "] ";
        const std::string summary = CompoundSummary(image, key);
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
    std::optional<uint16_t> key;
    std::string_view db = kBuiltinName;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        const int taken = TakeDbOption(args, i, db, error);
        if (taken < 0) return ReportBadInput(error);
        if (taken > 0) {
            ++i;
        } else if (args[i] == "--dot") {
            dot = true;
        } else if (!key && !args[i].starts_with("--")) {
            uint16_t k = 0;
            if (!ParseKey(args[i], k))
                return ReportBadInput("malformed key '" + std::string(args[i]) + "'");
            key = k;
        } else {
            return ReportBadInput("unknown argument '" + std::string(args[i]) + "' for tree");
        }
    }
    if (!key) return ReportBadInput("tree needs a key");
    if (FindFamilyOfKey(*key) == nullptr)
        return ReportBadInput("key " + KeyText(*key) + " belongs to no family");
    LoadedImage loaded;
    std::string error;
    if (!LoadImageSource(db, loaded, error)) return ReportBadInput(error);
    const DB_IMAGE &image = ImageOf(loaded);
    TreeView view;
    if (!MakeTreeView(image, *key, view, error)) return ReportBadInput(error);
    if (dot) {
        return WriteOut(TreeToDot(image, *key, view));
    }
    const std::string source = TreeToSource(*key, view, FindKeyDescription(loaded, *key), error);
    if (source.empty()) return ReportBadInput(error);
    return WriteOut(source);
}

} // namespace qdbq
