// layout.cpp - places the parsed program into the image tables.
//
// Layout rules (the dump relies on them to reproduce an image exactly):
// - Key statements are laid out in ascending order of their smallest key,
//   then sequence statements in the order written.
// - A node in a single-node position (key root, case target, sequence entry)
//   takes the next free index; its children or cases then take a block of
//   consecutive indices, filled in order, each child's own descendants laid
//   out before the next child. A switch allocates its NODE_MASK first, then
//   its case block, then the string descriptors of its cases, then the case
//   targets in case order.
// - A named subtree is laid out where it is first needed: as a block slot
//   when that is a child position, as a node of its own otherwise. Later
//   child positions hold a copy of its 8 bytes (sharing its children); later
//   single-node positions point at it.
// - Pools are filled in layout order; an identical value is stored once.
#include "source_form.h"

#include <algorithm>
#include <array>
#include <map>

namespace qdbc {
namespace {

// The state moves from 0 to 1 when layout starts, then to 2 or 3. home is the index of the
// finished node and means something only in state 2. stmt points into Program::nodes, which must
// not change during the layout.
struct NamedEntry {
    const NodeStmt *stmt = nullptr;
    int state = 0; // 0 not laid out, 1 being laid out, 2 done, 3 failed
    uint32_t home = 0;
};

// Which key a leaf without a key filter answers, or why it has none.
struct Scope {
    uint16_t key = 0;
    const char *missing = "";
};

// Shared by all steps of one run. t, origins and errors belong to the caller. nodes and origins
// are grown only in Alloc, and by the same amount, so one index serves both. The pool maps lead
// from a stored value to its offset, and lets and named must be filled before anything is laid
// out.
struct LayoutState {
    const Program &prog;
    ImageTables &t;
    std::vector<NodeOrigin> &origins;
    std::vector<Diagnostic> &errors;
    LetTable lets;
    std::map<std::string, NamedEntry> named;
    std::map<std::string, uint32_t> bytePool; // keyed by the bytes as text
    std::map<std::vector<uint16_t>, uint32_t> shortPool;
    std::map<std::vector<int32_t>, uint32_t> intPool;
    std::map<std::string, uint32_t> stringPool;
    int depth = 0;
};

bool Fail(LayoutState &st, uint32_t file, int line, int column, const std::string &message) {
    st.errors.push_back({st.prog.files[file], line, message, column});
    return false;
}

std::string Where(const LayoutState &st, uint32_t file, int line) {
    return st.prog.files[file] + ":" + std::to_string(line);
}

// Appends count zeroed nodes and returns the index of the first. The resize may move the table, so
// callers hold indices, not references, and build a node in a local variable before storing it. A
// count of 0 adds nothing and yields index 0.
bool Alloc(LayoutState &st, const Node &n, uint32_t count, uint32_t &first) {
    size_t size = st.t.nodes.size();
    if (count == 0) {
        first = 0;
        return true;
    }
    // size + count - 1 is the last index of the new block, so a block may end exactly at kMaxArg.
    // The count of 0 was handled above, since it would wrap here on an empty table.
    if (size + count - 1 > qdb::kMaxArg)
        return Fail(st, n.file, n.line, n.column, "node table exceeds the 24-bit node index");
    first = static_cast<uint32_t>(size);
    st.t.nodes.resize(size + count, DB_NODE{0, 0});
    st.origins.resize(size + count, NodeOrigin{n.file, n.line, {}, {}});
    return true;
}

// Only whole values are shared. With 10 elements in the pool, {5, 7} goes to offset 10; a second
// {5, 7} gets 10 again, while {7} alone is appended at 12. An empty value takes no space and gets
// offset 0, its count of 0 telling the reader that nothing is there.
template <typename T, typename Index, typename Key>
bool AddToPool(LayoutState &st, uint32_t file, int line, int column, std::vector<T> &pool,
               Index &index, const std::vector<T> &value, const Key &key, uint32_t &offset) {
    if (value.empty()) {
        offset = 0;
        return true;
    }
    auto it = index.find(key);
    if (it != index.end()) {
        offset = it->second;
        return true;
    }
    // Only the start has to fit the offset field; the value itself may run beyond that limit.
    if (pool.size() > qdb::kMaxArg)
        return Fail(st, file, line, column, "pool exceeds the 24-bit offset of a leaf");
    offset = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), value.begin(), value.end());
    index.emplace(key, offset);
    return true;
}

bool CheckCount(LayoutState &st, const Node &n, size_t count, const char *what) {
    if (count <= qdb::kMaxHalf) return true;
    return Fail(st, n.file, n.line, n.column,
                std::string(what) + " " + std::to_string(count) + " exceeds 65535");
}

// Direct gives a node an index of its own, while Slot fills an index that a block already owns.
// Both are declared early because the encoders below call them for children and targets, and they
// call the encoders in turn.
bool Direct(LayoutState &st, const Node &n, const Scope &scope, uint32_t &index);
bool Slot(LayoutState &st, const Node &n, const Scope &scope, uint32_t slot);

// A text takes one byte per UTF-16 unit while every unit fits one.
uint8_t TextKind(const std::u16string &text) {
    // One wide unit decides for the whole text: a text with U+00E9 still takes one byte per unit,
    // one with U+20AC takes two bytes for every unit.
    for (char16_t unit : text) {
        if (unit > 0xFF) return qdb::LEAF_WIDE_TEXT16;
    }
    return qdb::LEAF_WIDE_TEXT;
}

// Builds the leaf in out and puts its data into the pool of its kind. The node itself is stored by
// the caller, Direct or Slot.
bool EncodeLeaf(LayoutState &st, const Node &n, const Scope &scope, DB_NODE &out) {
    const uint8_t kind = n.kind == qdb::LEAF_WIDE_TEXT ? TextKind(n.text) : n.kind;
    // The leaf's own filter wins over the key of the surrounding statement.
    uint16_t key = n.hasKey ? n.key : scope.key;
    if (key == 0)
        return Fail(st, n.file, n.line, n.column,
                    std::string("leaf needs a key filter: ") + scope.missing);
    uint32_t offset = 0;
    size_t count = 0;
    const qdb::KindInfo &info = qdb::kKindInfo[kind];
    switch (info.pool) {
    // A kind without pool data has no offset or count, so the subtype takes the place where the
    // other kinds keep their count.
    case qdb::Pool::None: out = qdb::MakeNode(kind, 0, key, n.subtype); return true;
    case qdb::Pool::Ints: {
        std::vector<int32_t> v(n.ints.begin(), n.ints.end());
        count = v.size();
        if (!CheckCount(st, n, count, "element count")) return false;
        if (!AddToPool(st, n.file, n.line, n.column, st.t.ints, st.intPool, v, v, offset))
            return false;
        break;
    }
    case qdb::Pool::Shorts: {
        std::vector<uint16_t> v;
        if (kind == qdb::LEAF_WIDE_TEXT16) {
            v.assign(n.text.begin(), n.text.end());
            // The terminating zero is part of the count: a text of 3 units gives 4, and the
            // longest text allowed has 65534 units.
            v.push_back(0);
        }
        // Keeps the low 16 bits, so -1 is stored as 65535.
        for (int64_t x : n.ints)
            v.push_back(static_cast<uint16_t>(x & 0xFFFF));
        count = v.size();
        if (!CheckCount(st, n, count,
                        kind == qdb::LEAF_WIDE_TEXT16 ? "text length" : "element count"))
            return false;
        if (!AddToPool(st, n.file, n.line, n.column, st.t.shorts, st.shortPool, v, v, offset))
            return false;
        break;
    }
    case qdb::Pool::Bytes: {
        std::vector<uint8_t> v;
        if (kind == qdb::LEAF_WIDE_TEXT) {
            // The cast loses nothing, because TextKind chose this kind only after finding every
            // unit at or below 0xFF.
            for (char16_t unit : n.text)
                v.push_back(static_cast<uint8_t>(unit));
            v.push_back(0);
        } else if (kind == qdb::LEAF_BYTES) {
            if (!EvalBytes(n.bytes, n.file, st.lets, v, st.errors)) return false;
        } else {
            for (int64_t x : n.ints)
                v.push_back(static_cast<uint8_t>(x & 0xFF));
        }
        count = v.size();
        if (!CheckCount(st, n, count, kind == qdb::LEAF_WIDE_TEXT ? "text length" : "byte count"))
            return false;
        // All byte kinds share one pool and one index. The text "A" and a byte leaf 41 00
        // therefore get the same offset.
        if (!AddToPool(st, n.file, n.line, n.column, st.t.bytes, st.bytePool, v,
                       std::string(v.begin(), v.end()), offset))
            return false;
        break;
    }
    }
    out = qdb::MakeNode(kind, offset, key, static_cast<uint32_t>(count));
    return true;
}

// The whole block is reserved before any child is encoded, which keeps the children consecutive.
// With two children at 10 and 11, the first child's own children start at 12 and the second
// child's follow all of the first one's descendants.
bool EncodeList(LayoutState &st, const Node &n, const Scope &scope, DB_NODE &out) {
    if (!CheckCount(st, n, n.children.size(), "child count")) return false;
    auto count = static_cast<uint32_t>(n.children.size());
    uint32_t first = 0;
    if (!Alloc(st, n, count, first)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!Slot(st, n.children[i], scope, first + i)) return false;
    }
    uint8_t kind = n.form == Form::If     ? qdb::NODE_IF_SETTING
                   : n.form == Form::When ? qdb::NODE_WHEN
                                          : qdb::NODE_SEQUENCE;
    // Only If and When carry n.hi; a plain sequence stores 0 there.
    out = qdb::MakeNode(kind, first, n.form == Form::Sequence ? 0 : n.hi, count);
    return true;
}

// A case with the values 1, 2 and 5 takes three nodes, a range or default one. EncodeSwitch sizes
// its block and fills it by this same number, so the two cannot disagree.
size_t CaseNodeCount(const Case &c) {
    if (c.kind == qdb::NODE_CASE_EQUAL) return c.values.size();
    if (c.kind == qdb::NODE_CASE_STRING) return c.texts.size();
    return 1;
}

// One string descriptor per string case, in case order, right after the
// case block; identical texts share their string-pool bytes.
bool AddDescriptors(LayoutState &st, const Node &n, std::vector<uint32_t> &descriptors) {
    for (const Case &c : n.cases) {
        for (const std::string &text : c.texts) {
            uint32_t d = 0, offset = 0;
            if (!Alloc(st, n, 1, d)) return false;
            // Alloc recorded the line of the switch; the line of the case is more exact.
            st.origins[d] = NodeOrigin{n.file, c.line, {}, {}};
            auto it = st.stringPool.find(text);
            if (it != st.stringPool.end()) {
                // An empty text falls through both branches: it keeps offset 0, adds nothing to
                // the pool and gets a length of 0. Other texts are appended without a terminator,
                // so their length in the descriptor is what ends them.
                offset = it->second;
            } else if (!text.empty()) {
                if (st.t.strings.size() > qdb::kMaxArg)
                    return Fail(st, n.file, c.line, c.column,
                                "string pool exceeds the 24-bit offset");
                offset = static_cast<uint32_t>(st.t.strings.size());
                st.t.strings += text;
                st.stringPool.emplace(text, offset);
            }
            st.t.nodes[d] =
                qdb::MakeNode(qdb::LEAF_BYTES, offset, 0, static_cast<uint32_t>(text.size()));
            descriptors.push_back(d);
        }
    }
    return true;
}

// Case node i of case c (one per value or text) leading to target.
bool EncodeCase(LayoutState &st, const Node &n, const Case &c, size_t i, uint32_t target,
                uint32_t descriptor, DB_NODE &out) {
    switch (c.kind) {
    case qdb::NODE_CASE_EQUAL:
        // The value is stored as its 32-bit pattern, so -1 becomes 0xFFFFFFFF.
        out = qdb::MakeNodeData(c.kind, target, static_cast<uint32_t>(c.values[i]));
        return true;
    case qdb::NODE_CASE_STRING: out = qdb::MakeNodeData(c.kind, target, descriptor); return true;
    case qdb::NODE_CASE_RANGE: {
        uint32_t at = 0;
        // The bounds go into the int pool as a pair, low first, and the node holds the offset of
        // the pair. A range 1 to 5 shares its storage with an int leaf holding {1, 5}.
        std::vector<int32_t> pair{static_cast<int32_t>(c.low), static_cast<int32_t>(c.high)};
        if (!AddToPool(st, n.file, c.line, c.column, st.t.ints, st.intPool, pair, pair, at))
            return false;
        out = qdb::MakeNodeData(c.kind, target, at);
        return true;
    }
    default: out = qdb::MakeNodeData(qdb::NODE_CASE_DEFAULT, target, 0); return true;
    }
}

// The order of allocation fixes the numbering. Take a masked switch at free index 20 with one case
// for the values 1 and 2 and a default: the mask gets 20, the cases 21 to 23, and the first target
// 24, unless it is a reference already laid out.
bool EncodeSwitch(LayoutState &st, const Node &n, const Scope &scope, DB_NODE &out) {
    size_t total = 0;
    for (const Case &c : n.cases)
        total += CaseNodeCount(c);
    // The limit applies to case nodes, not to cases as written; a single case with many values can
    // exceed it.
    if (!CheckCount(st, n, total, "case count")) return false;
    auto count = static_cast<uint32_t>(total);
    uint32_t mask = 0, first = 0;
    bool masked = n.kind == qdb::NODE_SWITCH_MASKED;
    if (masked && !Alloc(st, n, 1, mask)) return false;
    if (!Alloc(st, n, count, first)) return false;
    std::vector<uint32_t> descriptors;
    if (!AddDescriptors(st, n, descriptors)) return false;

    uint32_t slot = first;
    size_t nextDescriptor = 0;
    for (const Case &c : n.cases) {
        uint32_t target = 0;
        // A target is laid out once per case, and every value of the case points at it: in the
        // example above, nodes 21 and 22 both lead to 24.
        if (!Direct(st, c.target[0], scope, target)) return false;
        for (size_t i = 0; i < CaseNodeCount(c); ++i, ++slot) {
            uint32_t descriptor = 0;
            if (c.kind == qdb::NODE_CASE_STRING) descriptor = descriptors[nextDescriptor++];
            DB_NODE caseNode{};
            if (!EncodeCase(st, n, c, i, target, descriptor, caseNode)) return false;
            // Stored only now, by index, because laying out the target may have moved the node
            // table.
            st.t.nodes[slot] = caseNode;
            st.origins[slot] = NodeOrigin{n.file, c.line, {}, c.target[0].unreached};
        }
    }
    // With a mask, the switch points at the mask node and that one points at the case block. The
    // case count stays in the switch node either way.
    if (masked) {
        st.t.nodes[mask] = qdb::MakeNodeData(qdb::NODE_MASK, first, n.mask);
        out = qdb::MakeNode(n.kind, mask, n.hi, count);
    } else {
        out = qdb::MakeNode(n.kind, first, n.hi, count);
    }
    return true;
}

bool EncodeForm(LayoutState &st, const Node &n, const Scope &scope, DB_NODE &out) {
    switch (n.form) {
    case Form::Leaf: return EncodeLeaf(st, n, scope, out);
    case Form::Switch: return EncodeSwitch(st, n, scope, out);
    case Form::Sequence:
    case Form::If:
    case Form::When: return EncodeList(st, n, scope, out);
    // Direct and Slot resolve references before they call Encode, so this is reached only if a new
    // caller skips that step.
    case Form::Ref: break;
    }
    return Fail(st, n.file, n.line, n.column, "internal: reference encoded as a node");
}

// Named subtrees nest without bound in the source, so the layout counts its
// own depth as well. The dump writes a subtree used once in place and may end
// a path in a reference, one level more than laid out here; one level below
// the parser's limit keeps the dump of every image made here parseable.
constexpr int kMaxLayoutDepth = kMaxNesting - 1;

// Every nested node passes through here, so depth counts the nodes on the current path, across
// references too. It is lowered after a failure as well, because LayoutProgram goes on with the
// next statement and that must start from 0 again.
bool Encode(LayoutState &st, const Node &n, const Scope &scope, DB_NODE &out) {
    if (st.depth >= kMaxLayoutDepth)
        return Fail(st, n.file, n.line, n.column, "subtrees nested too deeply");
    ++st.depth;
    bool ok = EncodeForm(st, n, scope, out);
    --st.depth;
    return ok;
}

// Without a key here, a leaf inside a named subtree must bring its own filter. Inheriting the key
// of the first user would answer every later user with that key.
constexpr Scope kNamedScope{0, "a named subtree serves every key that uses it"};

// Finds the named subtree of a reference and marks it being laid out.
bool BeginNamed(LayoutState &st, const Node &ref, NamedEntry *&entry) {
    auto it = st.named.find(ref.name);
    if (it == st.named.end())
        return Fail(st, ref.file, ref.line, ref.column,
                    "undefined named subtree '" + ref.name + "'");
    // Pointers to map entries stay valid while the layout recurses. On success the state is 0 or
    // 2; a caller that finds 0 must set 1 before it descends, or a cycle would not be noticed.
    entry = &it->second;
    if (entry->state == 3) return false; // reported where it failed
    // State 1 means that this reference lies inside the subtree it names. If a uses b and b uses
    // a, the error is placed at the reference to a within b.
    if (entry->state == 1) {
        return Fail(st, ref.file, ref.line, ref.column,
                    "named subtree '" + ref.name + "' contains itself (cycle through " +
                        Where(st, entry->stmt->file, entry->stmt->line) + ")");
    }
    return true;
}

// Returns the index at which the node can be found. For a reference that is the subtree's home,
// shared by all single-node uses, even when the home is a slot in some block.
bool Direct(LayoutState &st, const Node &n, const Scope &scope, uint32_t &index) {
    if (n.form == Form::Ref) {
        NamedEntry *e = nullptr;
        if (!BeginNamed(st, n, e)) return false;
        if (e->state == 0) {
            e->state = 1;
            uint32_t home = 0;
            // The named node may itself be a reference; the recursion then yields the home of the
            // subtree behind it.
            if (!Direct(st, e->stmt->node, kNamedScope, home)) {
                e->state = 3;
                return false;
            }
            e->home = home;
            e->state = 2;
        }
        index = e->home;
        return true;
    }
    // The index is taken before encoding, so a node stands ahead of its descendants.
    if (!Alloc(st, n, 1, index)) return false;
    DB_NODE node{};
    if (!Encode(st, n, scope, node)) return false;
    st.t.nodes[index] = node;
    return true;
}

// Fills a slot that the caller has allocated. A block needs its nodes side by side, so a reference
// cannot simply point elsewhere as in Direct.
bool Slot(LayoutState &st, const Node &n, const Scope &scope, uint32_t slot) {
    if (n.form == Form::Ref) {
        NamedEntry *e = nullptr;
        if (!BeginNamed(st, n, e)) return false;
        if (e->state == 0) {
            e->state = 1;
            // The first use builds the subtree right in the slot, which then becomes its home for
            // later references.
            if (!Slot(st, e->stmt->node, kNamedScope, slot)) {
                e->state = 3;
                return false;
            }
            e->home = slot;
            e->state = 2;
        } else {
            // Copying the node is enough, since its index or pool offset stays valid anywhere. If
            // home is 12, slot 30 gets the contents of node 12 and leads to the same children.
            st.t.nodes[slot] = st.t.nodes[e->home];
        }
        // Replaces what an inner Slot call recorded for this index, so the origin names the
        // reference as written here and not the definition.
        st.origins[slot] = NodeOrigin{n.file, n.line, n.name, n.unreached};
        return true;
    }
    DB_NODE node{};
    if (!Encode(st, n, scope, node)) return false;
    st.t.nodes[slot] = node;
    st.origins[slot] = NodeOrigin{n.file, n.line, {}, n.unreached};
    return true;
}

// Registers every name before the layout starts, so a subtree may be used ahead of its definition.
// Of two definitions the first is kept, and the second is reported.
bool CollectNamed(LayoutState &st) {
    bool ok = true;
    for (const NodeStmt &s : st.prog.nodes) {
        auto [it, fresh] = st.named.try_emplace(s.name);
        if (!fresh) {
            ok = Fail(st, s.file, s.line, s.column,
                      "named subtree '" + s.name + "' defined twice (first at " +
                          Where(st, it->second.stmt->file, it->second.stmt->line) + ")");
            continue;
        }
        it->second.stmt = &s;
    }
    return ok;
}

bool LayoutKeys(LayoutState &st, std::vector<KeyNote> &notes) {
    bool ok = true;
    std::map<uint16_t, const KeyStmt *> owner;
    for (const KeyStmt &k : st.prog.keys) {
        for (uint16_t key : k.keys) {
            // Catches a key repeated within one statement as well as across statements.
            auto [it, fresh] = owner.try_emplace(key, &k);
            if (!fresh) {
                ok = Fail(st, k.file, k.line, k.column,
                          "key " + HexKey(key) + " entered twice (first at " +
                              Where(st, it->second->file, it->second->line) + ")");
            }
        }
    }
    std::vector<const KeyStmt *> order;
    for (const KeyStmt &k : st.prog.keys)
        order.push_back(&k);
    // Relies on each key statement naming at least one key; the minimum of an empty list could not
    // be dereferenced.
    auto smallest = [](const KeyStmt *k) {
        return *std::min_element(k->keys.begin(), k->keys.end());
    };
    // Statements for {9, 3} and {5} are laid out in this order, by 3 and 5. The stable sort leaves
    // statements with equal smallest keys as written.
    std::stable_sort(order.begin(), order.end(),
                     [&](const KeyStmt *a, const KeyStmt *b) { return smallest(a) < smallest(b); });

    std::vector<std::pair<uint16_t, uint32_t>> table;
    for (const KeyStmt *k : order) {
        // Only a statement for a single key can lend that key to its leaves. With several keys the
        // shared nodes could not say which one is meant.
        Scope scope{0, "the key statement names several keys"};
        if (k->keys.size() == 1) scope.key = k->keys[0];
        uint32_t root = 0;
        if (!Direct(st, k->root, scope, root)) {
            ok = false;
            continue;
        }
        for (uint16_t key : k->keys) {
            // All keys of a statement share one root, so its tree is stored once.
            table.emplace_back(key, root);
            if (!k->description.empty()) notes.push_back(KeyNote{key, k->description});
        }
    }
    // Layout order is not key order: {3, 9} before {5} gives 3, 9, 5. The pairs are sorted while
    // keys are still unsigned, so 0x9000 follows 0x1000 although it becomes negative in the
    // int16_t table.
    std::sort(table.begin(), table.end());
    for (const auto &[key, root] : table) {
        st.t.keys.push_back(static_cast<int16_t>(key));
        st.t.keyNodes.push_back(root);
    }
    std::sort(notes.begin(), notes.end(),
              [](const KeyNote &a, const KeyNote &b) { return a.key < b.key; });
    return ok;
}

bool LayoutSequences(LayoutState &st) {
    bool ok = true;
    std::map<uint16_t, const SequenceStmt *> seen;
    // Leaves written directly in a sequence entry fall back to kFragmentKey; those in a named
    // subtree still need a filter.
    constexpr Scope kFragmentScope{kFragmentKey, ""};
    for (const SequenceStmt &s : st.prog.sequences) {
        auto [it, fresh] = seen.try_emplace(s.key, &s);
        if (!fresh) {
            ok = Fail(st, s.file, s.line, s.column,
                      "sequence " + HexKey(s.key) + " written twice (first at " +
                          Where(st, it->second->file, it->second->line) + ")");
            continue;
        }
        if (s.entries.size() > qdb::kMaxHalf) {
            ok = Fail(st, s.file, s.line, s.column, "sequence has more than 65535 entries");
            continue;
        }
        // The three tables are parallel, one row per sequence in the order written. Each start is
        // the size of seqNodes so far: sequences with 2 and 3 entries start at 0 and 2.
        st.t.seqKeys.push_back(s.key);
        st.t.seqCounts.push_back(static_cast<uint16_t>(s.entries.size()));
        st.t.seqStarts.push_back(static_cast<int32_t>(st.t.seqNodes.size()));
        for (const Node &entry : s.entries) {
            uint32_t index = 0;
            if (!Direct(st, entry, kFragmentScope, index)) ok = false;
            // Entries are listed by index because their nodes need not be adjacent: the
            // descendants of one come before the next. A failed entry still adds its row, which
            // keeps the counts in step while further errors are collected.
            st.t.seqNodes.push_back(index);
        }
    }
    return ok;
}

bool LayoutItemMaps(LayoutState &st) {
    bool ok = true;
    std::map<uint16_t, const ItemMapStmt *> seen;
    for (const ItemMapStmt &m : st.prog.itemMaps) {
        auto [it, fresh] = seen.try_emplace(m.setting, &m);
        if (!fresh) {
            ok = Fail(st, m.file, m.line, m.column,
                      "item map of setting " + std::to_string(m.setting) +
                          " written twice (first at " +
                          Where(st, it->second->file, it->second->line) + ")");
            continue;
        }
        if (m.items.size() > qdb::kMaxHalf) {
            ok = Fail(st, m.file, m.line, m.column, "item map group has more than 65535 entries");
            continue;
        }
        // Remembers the line on which each item first appeared. m.lines runs parallel to m.items.
        std::map<uint16_t, int> items;
        for (size_t i = 0; i < m.items.size(); ++i) {
            auto [at, first] = items.try_emplace(m.items[i].first, m.lines[i]);
            if (!first) {
                ok = Fail(st, m.file, m.lines[i], 0,
                          "item " + std::to_string(m.items[i].first) + " mapped twice (first at " +
                              Where(st, m.file, at->second) + ")");
            }
        }
        st.t.mapSettingIds.push_back(m.setting);
        st.t.mapCounts.push_back(static_cast<uint16_t>(m.items.size()));
        // mapItemIds and mapNameIds grow together, so one start and one count describe a group in
        // both, with the items in the order written.
        st.t.mapStarts.push_back(static_cast<uint32_t>(st.t.mapItemIds.size()));
        for (const auto &[item, name] : m.items) {
            st.t.mapItemIds.push_back(item);
            st.t.mapNameIds.push_back(name);
        }
    }
    return ok;
}

template <typename Record>
bool AppendRecord(LayoutState &st, const RecordsStmt &r, size_t i, std::vector<Record> &table) {
    std::vector<uint8_t> bytes;
    if (!EvalBytes(r.records[i], r.file, st.lets, bytes, st.errors)) return false;
    // The record type of the table fixes the length. Shorter or longer input is refused, not
    // padded or cut.
    Record rec{};
    if (bytes.size() != sizeof rec.ab) {
        return Fail(st, r.file, r.lines[i], 0,
                    std::string("a record of table ") + r.table + " holds " +
                        std::to_string(sizeof rec.ab) + " bytes, not " +
                        std::to_string(bytes.size()));
    }
    std::copy(bytes.begin(), bytes.end(), rec.ab);
    table.push_back(rec);
    return true;
}

bool LayoutModeTables(LayoutState &st) {
    bool ok = true;
    for (const RecordsStmt &r : st.prog.records) {
        for (size_t i = 0; i < r.records.size(); ++i) {
            // Statements for the same table append to it, so record numbers run on: after a
            // statement with two A records, the next A record is number 2.
            bool appended = r.table == 'A'   ? AppendRecord(st, r, i, st.t.recordsA)
                            : r.table == 'B' ? AppendRecord(st, r, i, st.t.recordsB)
                            : r.table == 'C' ? AppendRecord(st, r, i, st.t.recordsC)
                                             : AppendRecord(st, r, i, st.t.recordsD);
            ok = appended && ok;
        }
    }
    if (!ok) return false; // the record counts the selectors name are not known
    const size_t counts[4] = {st.t.recordsA.size(), st.t.recordsB.size(), st.t.recordsC.size(),
                              st.t.recordsD.size()};
    // The first selector of the six setting values is the one chosen; a
    // later one with the same values never is.
    std::map<std::array<int16_t, 6>, std::pair<uint32_t, int>> chosen;
    for (const SelectorsStmt &s : st.prog.selectors) {
        for (size_t i = 0; i < s.rows.size(); ++i) {
            const DB_MODE_SELECTOR &row = s.rows[i];
            const std::array<int16_t, 6> values = {row.nSetting4, row.nSetting9, row.nSetting5,
                                                   row.nSetting8, row.nSetting6, row.nSetting81};
            // Keeps the position of the first selector with these values, which is the one the
            // message refers to.
            if (const auto [it, fresh] = chosen.try_emplace(values, s.file, s.lines[i]); !fresh)
                ok = Fail(st, s.file, s.lines[i], 0,
                          "selector is never chosen: the selector at " +
                              st.prog.files[it->second.first] + ":" +
                              std::to_string(it->second.second) + " has the same setting values");
            const uint16_t index[4] = {row.wRecordA, row.wRecordB, row.wRecordC, row.wRecordD};
            for (int t = 0; t < 4; ++t) {
                // Record numbers start at 0, so number 3 needs a table of at least 4. The break
                // limits the report to the first bad number of a row.
                if (index[t] >= counts[t]) {
                    ok = Fail(st, s.file, s.lines[i], 0,
                              std::string("selector names record ") + static_cast<char>('A' + t) +
                                  std::to_string(index[t]) + " but table " +
                                  static_cast<char>('A' + t) + " holds " +
                                  std::to_string(counts[t]) + " records");
                    break;
                }
            }
            st.t.selectors.push_back(row);
        }
    }
    return ok;
}

// Expects a layout without errors, in which state 0 can only mean that no reference was followed.
// That includes a subtree used solely by another unused one. Reports the first unused name and
// stops.
bool CheckAllUsed(LayoutState &st) {
    for (const NodeStmt &s : st.prog.nodes) {
        if (st.named[s.name].state == 0)
            return Fail(st, s.file, s.line, s.column,
                        "named subtree '" + s.name + "' is never used");
    }
    for (const LetStmt &l : st.prog.lets) {
        if (!st.lets.entries[l.name].used)
            return Fail(st, l.file, l.line, l.column, "let '" + l.name + "' is never used");
    }
    return true;
}

} // namespace

// Clears out and origins, then fills them. The image is bound only at the end, when the tables no
// longer grow. On false the tables may hold part of a layout and are not bound, so the caller
// should look only at the errors.
bool LayoutProgram(const Program &prog, CompiledImage &out, std::vector<NodeOrigin> &origins,
                   std::vector<Diagnostic> &errors) {
    out.tables = ImageTables{};
    out.notes.clear();
    origins.clear();
    LayoutState st{prog, out.tables, origins, errors, {}, {}, {}, {}, {}, {}};
    // Every part is laid out even after an error, so that one run reports
    // the errors of all of them.
    bool ok = CollectLets(prog, st.lets, errors);
    // The call stands left of && so that it runs even when ok is already false. Lets and names are
    // collected first because every later step looks them up.
    ok = CollectNamed(st) && ok;
    ok = LayoutKeys(st, out.notes) && ok;
    ok = LayoutSequences(st) && ok;
    ok = LayoutItemMaps(st) && ok;
    ok = LayoutModeTables(st) && ok;
    // After an error some names were never reached; "never used" would be
    // a false report then.
    if (!ok || !CheckAllUsed(st)) return false;
    // Lets that only mode records or other lets use are evaluated by now.
    BindImage(out);
    return true;
}

} // namespace qdbc
