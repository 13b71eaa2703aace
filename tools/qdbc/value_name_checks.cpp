// value_name_checks.cpp - every printer-data switch must find the name of
// its value: the engine asks key 0x0008 with the item in setting 0 (on a
// Root scratch context: that one setting and one empty string), and a
// switch whose item gets no text answers QDB_ERROR for every query that
// reaches it.
//
// The compiler cannot run the engine (the engine's built-in image is made
// by the compiler), so the walk of key 0x0008 is followed here on the
// sources, for the few forms a name table uses; a form it does not follow
// (printer data, the country) is taken to give a name.
#include "source_form.h"

#include "engine/key_families.h"

#include <algorithm>
#include <map>

namespace qdbc {
namespace {

enum class Walked : uint8_t { None, Text, NoText, Unknown };

struct NameState {
    const Program &prog;
    std::vector<Diagnostic> &errors;
    std::map<std::string, const Node *> subtrees;
    std::map<uint32_t, bool> named; // item -> has a name
    const KeyStmt *pNames = nullptr;
    size_t steps = 0; // of the current walk, bounded: shared subtrees can make it long
};

constexpr size_t kMaxWalkSteps = 100000;

bool Matches(const Node &sw, const Case &c, int32_t item) {
    const auto v = sw.kind == qdb::NODE_SWITCH_MASKED
                       ? static_cast<int32_t>(static_cast<uint32_t>(item) & sw.mask)
                       : item;
    switch (c.kind) {
    case qdb::NODE_CASE_DEFAULT: return true;
    case qdb::NODE_CASE_RANGE: return c.low <= v && v <= c.high;
    case qdb::NODE_CASE_STRING:
        return std::find(c.texts.begin(), c.texts.end(), std::string()) != c.texts.end();
    default:
        for (int64_t x : c.values)
            if (static_cast<int32_t>(static_cast<uint32_t>(x & 0xFFFFFFFF)) == v) return true;
        return false;
    }
}

Walked WalkName(NameState &st, const Node &n, int32_t item, int depth);

Walked WalkList(NameState &st, const std::vector<Node> &list, uint32_t setting, int32_t item,
                int depth) {
    for (const Node &c : list) {
        if (c.form == Form::When) {
            if (setting != 0) return Walked::NoText; // a setting the context lacks
            if (item != static_cast<int32_t>(c.hi)) continue;
            const Walked w = WalkList(st, c.children, setting, item, depth + 1);
            if (w != Walked::None) return w;
            continue;
        }
        const Walked w = WalkName(st, c, item, depth + 1);
        if (w != Walked::None) return w;
    }
    return Walked::None;
}

Walked WalkName(NameState &st, const Node &n, int32_t item, int depth) {
    if (depth > kMaxNesting || ++st.steps > kMaxWalkSteps) return Walked::Unknown;
    switch (n.form) {
    case Form::Leaf: {
        const uint16_t key = n.hasKey ? n.key : qdb::kValueNamesKey;
        if (key != qdb::kValueNamesKey) return Walked::None;
        return n.kind == qdb::LEAF_WIDE_TEXT ? Walked::Text : Walked::NoText;
    }
    case Form::Sequence:
    case Form::When: return WalkList(st, n.children, 0, item, depth);
    case Form::If: return WalkList(st, n.children, n.hi, item, depth);
    case Form::Ref: {
        const auto it = st.subtrees.find(n.name);
        return it == st.subtrees.end() ? Walked::Unknown
                                       : WalkName(st, *it->second, item, depth + 1);
    }
    case Form::Switch: break;
    }
    const bool isValue = n.kind == qdb::NODE_SWITCH_SETTING || n.kind == qdb::NODE_SWITCH_MASKED;
    if (!isValue && n.kind != qdb::NODE_SWITCH_STRING) return Walked::Unknown;
    if (n.hi != 0) return Walked::NoText; // a setting or string the context lacks
    for (const Case &c : n.cases) {
        if (!Matches(n, c, item)) continue;
        return c.target.empty() ? Walked::None : WalkName(st, c.target[0], item, depth + 1);
    }
    return Walked::None;
}

bool HasValueName(NameState &st, uint32_t item) {
    if (const auto it = st.named.find(item); it != st.named.end()) return it->second;
    st.steps = 0;
    const Walked w = st.pNames == nullptr
                         ? Walked::None
                         : WalkName(st, st.pNames->root, static_cast<int32_t>(item), 0);
    const bool named = w == Walked::Text || w == Walked::Unknown;
    st.named.emplace(item, named);
    return named;
}

void Walk(NameState &st, const Node &n) {
    if (n.form == Form::Switch && n.kind == qdb::NODE_SWITCH_PRINTER_DATA &&
        !HasValueName(st, n.hi))
        st.errors.push_back({st.prog.files[n.file], n.line,
                             "printer-data item " + std::to_string(n.hi) +
                                 " has no value name: key " + HexKey(qdb::kValueNamesKey) +
                                 " gives no text for it, so the switch always fails",
                             n.column});
    ForEachChild(n, [&](const Node &c) { Walk(st, c); });
}

} // namespace

void CheckPrinterDataNames(const Program &prog, std::vector<Diagnostic> &errors) {
    NameState st{prog, errors, {}, {}, nullptr, 0};
    for (const NodeStmt &n : prog.nodes)
        st.subtrees.emplace(n.name, &n.node);
    for (const KeyStmt &k : prog.keys)
        if (std::find(k.keys.begin(), k.keys.end(), qdb::kValueNamesKey) != k.keys.end())
            st.pNames = &k;
    for (const KeyStmt &k : prog.keys)
        Walk(st, k.root);
    for (const NodeStmt &n : prog.nodes)
        Walk(st, n.node);
    for (const SequenceStmt &s : prog.sequences)
        for (const Node &e : s.entries)
            Walk(st, e);
}

} // namespace qdbc
