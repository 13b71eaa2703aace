// leaf_order.cpp - finds the leaves that an earlier leaf for the same key
// always answers first: the children of a sequence, an if or a `when` are
// tried in order, and one that always answers a key ends the walk for it.
#include "source_form.h"

#include <algorithm>
#include <map>
#include <set>

namespace qdbc {
namespace {

struct OrderState {
    const Program &prog;
    std::vector<Diagnostic> &errors;
    std::map<std::string, const Node *> subtrees;
    // Per subtree, computed once (subtrees share subtrees): the keys it
    // always answers, and the keys of all its leaves.
    std::map<std::string, std::map<uint16_t, std::pair<uint32_t, int>>> always;
    std::map<std::string, std::set<uint16_t>> leafKeys;
    uint16_t unordered = 0; // a key whose leaves are not answered in order here
};

// The key a leaf answers; 0 when a statement of several keys leaves it open
// (the layout refuses such a leaf).
uint16_t LeafKey(const Node &leaf, uint16_t defaultKey) {
    return leaf.hasKey ? leaf.key : defaultKey;
}

// Where the leaf that answers each key first was written.
using Answered = std::map<uint16_t, std::pair<uint32_t, int>>;

const Node *Subtree(const OrderState &st, const Node &ref) {
    const auto it = st.subtrees.find(ref.name);
    return it == st.subtrees.end() ? nullptr : it->second;
}

// Adds the keys the node answers whatever the context: a leaf answers its
// key, a list the keys of the children it always tries (all but `when`s).
// Named subtrees are followed (their leaves carry their keys); the depth
// bound stops a cycle, which the layout reports.
void AddAlwaysAnswered(OrderState &st, const Node &n, uint16_t defaultKey, Answered &answered,
                       int depth = 0) {
    if (depth > kMaxNesting) return;
    if (n.form == Form::Leaf) {
        const uint16_t key = LeafKey(n, defaultKey);
        if (key != 0) answered.try_emplace(key, n.file, n.line);
        return;
    }
    if (n.form == Form::Ref) {
        const Node *pTree = Subtree(st, n);
        if (pTree == nullptr) return;
        auto it = st.always.find(n.name);
        if (it == st.always.end()) {
            Answered own;
            AddAlwaysAnswered(st, *pTree, 0, own, depth + 1);
            it = st.always.emplace(n.name, std::move(own)).first;
        }
        for (const auto &[key, at] : it->second)
            answered.try_emplace(key, at);
        return;
    }
    if (n.form != Form::Sequence && n.form != Form::If) return;
    for (const Node &c : n.children)
        if (c.form != Form::When) AddAlwaysAnswered(st, c, defaultKey, answered, depth + 1);
}

// Adds the keys of every leaf below the node.
void AddLeafKeys(OrderState &st, const Node &n, uint16_t defaultKey, std::set<uint16_t> &keys,
                 int depth = 0) {
    if (depth > kMaxNesting) return;
    if (n.form == Form::Leaf) {
        if (LeafKey(n, defaultKey) != 0) keys.insert(LeafKey(n, defaultKey));
        return;
    }
    if (n.form == Form::Ref) {
        const Node *pTree = Subtree(st, n);
        if (pTree == nullptr) return;
        auto it = st.leafKeys.find(n.name);
        if (it == st.leafKeys.end()) {
            std::set<uint16_t> own;
            AddLeafKeys(st, *pTree, 0, own, depth + 1);
            it = st.leafKeys.emplace(n.name, std::move(own)).first;
        }
        keys.insert(it->second.begin(), it->second.end());
        return;
    }
    ForEachChild(n, [&](const Node &c) { AddLeafKeys(st, c, defaultKey, keys, depth + 1); });
}

std::string Place(const OrderState &st, const std::pair<uint32_t, int> &at) {
    return st.prog.files[at.first] + ":" + std::to_string(at.second);
}

void Walk(OrderState &st, const Node &n, uint16_t defaultKey, Answered answered);

// A list of children tried in order: a child that always answers a key
// hides every later leaf for it.
void WalkList(OrderState &st, const std::vector<Node> &children, uint16_t defaultKey,
              Answered answered) {
    for (const Node &c : children) {
        Walk(st, c, defaultKey, answered);
        AddAlwaysAnswered(st, c, defaultKey, answered);
        if (st.unordered != 0) answered.erase(st.unordered);
    }
}

void Walk(OrderState &st, const Node &n, uint16_t defaultKey, Answered answered) {
    switch (n.form) {
    case Form::Leaf: {
        const auto it = answered.find(LeafKey(n, defaultKey));
        if (it == answered.end()) return;
        st.errors.push_back({st.prog.files[n.file], n.line,
                             "leaf for key " + HexKey(it->first) +
                                 " is never reached: the leaf at " + Place(st, it->second) +
                                 " always answers it first",
                             n.column});
        return;
    }
    case Form::Sequence:
    case Form::If:
    case Form::When: WalkList(st, n.children, defaultKey, std::move(answered)); return;
    case Form::Switch:
        for (const Case &c : n.cases)
            for (const Node &t : c.target)
                Walk(st, t, defaultKey, answered);
        return;
    case Form::Ref: {
        // A subtree whose every leaf answers a key answered before: it is
        // never reached here (it may be elsewhere).
        std::set<uint16_t> keys;
        AddLeafKeys(st, n, 0, keys);
        if (keys.empty() || !std::all_of(keys.begin(), keys.end(),
                                         [&](uint16_t k) { return answered.count(k) != 0; }))
            return;
        st.errors.push_back({st.prog.files[n.file], n.line,
                             "@" + n.name + " is never reached here: the leaf at " +
                                 Place(st, answered.at(*keys.begin())) + " always answers key " +
                                 HexKey(*keys.begin()) + " first",
                             n.column});
        return;
    }
    }
}

} // namespace

void CheckLeafOrder(const Program &prog, std::vector<Diagnostic> &errors) {
    OrderState st{prog, errors, {}, {}, {}};
    for (const NodeStmt &n : prog.nodes)
        st.subtrees.emplace(n.name, &n.node);
    // The fragment key's own statement lists the trees that hold fragments;
    // no query walks it for a fragment (the sequences walk each tree), so
    // its order hides no fragment.
    st.unordered = kFragmentKey;
    for (const KeyStmt &k : prog.keys)
        Walk(st, k.root, k.keys.size() == 1 ? k.keys[0] : uint16_t{0}, {});
    st.unordered = 0;
    for (const NodeStmt &n : prog.nodes)
        Walk(st, n.node, 0, {});
    for (const SequenceStmt &s : prog.sequences)
        for (const Node &e : s.entries)
            Walk(st, e, kFragmentKey, {});
}

} // namespace qdbc
