// schema_checks.cpp - the checks that need the whole program: which keys'
// walks reach each leaf, and (when the sources declare a schema) every key
// declared, described and answered, every leaf of its key's kind, every
// setting read declared. Also derives what each key's tree reads.
#include "source_form.h"

#include "drv/list_keys.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

namespace qdbc {
namespace {

using KeySet = std::set<uint16_t>;

// Shared by the passes that CheckProgramSchema runs in order. It is filled positionally there, so
// a new member needs its place in that initializer too. The pointers in the maps refer to
// statements inside prog, which must outlive this state and stay unmoved.
struct SchemaState {
    const Program &prog;
    std::vector<Diagnostic> &errors;
    std::map<std::string, const NodeStmt *> subtrees;
    std::map<std::string, KeySet> reach;     // keys whose walk reaches a subtree
    std::map<std::string, KeySet> keysBelow; // keys of the leaves inside a subtree
    std::map<uint16_t, const KeyDeclStmt *> keyDecls;
    std::map<std::pair<uint8_t, uint16_t>, const SettingDeclStmt *> settingDecls;
    // Family and index of undeclared settings already reported, so that a setting read in many
    // conditions gives one error, at the first read met.
    std::set<std::pair<uint8_t, uint16_t>> settingsReported;
    std::set<std::tuple<uint16_t, uint32_t, int>> undeclaredReported; // key, file, line
    std::map<uint16_t, KeyReads> reads;
    bool hasSchema = false;
};

// The file is an index into prog.files. Column comes last because Diagnostic keeps it after the
// message.
void Error(SchemaState &st, uint32_t file, int line, int column, std::string message) {
    st.errors.push_back({st.prog.files[file], line, std::move(message), column});
}

std::string Where(const SchemaState &st, uint32_t file, int line) {
    return st.prog.files[file] + ":" + std::to_string(line);
}

// Gives the keys in ascending order, since the set is sorted, so the message text does not depend
// on the order in which the keys were found.
std::string KeyList(const KeySet &keys) {
    std::string out;
    for (uint16_t k : keys)
        out += (out.empty() ? "" : ", ") + HexKey(k);
    return out;
}

// The key a leaf answers: its filter, else the key its statement gives.
uint16_t LeafKey(const Node &leaf, uint16_t defaultKey) {
    // A default of 0 means the statement gives no single key. Callers test for that case before
    // they use the result.
    return leaf.hasKey ? leaf.key : defaultKey;
}

// ---- Reach ----

// Adds the subtree names a tree refers to (not through other subtrees).
void CollectRefs(const Node &n, std::set<std::string> &out) {
    if (n.form == Form::Ref) out.insert(n.name);
    ForEachChild(n, [&](const Node &c) { CollectRefs(c, out); });
}

// Fills st.reach in two steps: first the subtrees that key statements and sequences refer to
// directly, then those reached through other subtrees. Sequence entries are walked for the
// fragment key, not for the sequence's own key, so that is the key they pass on.
void ComputeReach(SchemaState &st) {
    for (const KeyStmt &k : st.prog.keys) {
        std::set<std::string> refs;
        CollectRefs(k.root, refs);
        for (const std::string &r : refs)
            st.reach[r].insert(k.keys.begin(), k.keys.end());
    }
    for (const SequenceStmt &s : st.prog.sequences) {
        std::set<std::string> refs;
        for (const Node &e : s.entries)
            CollectRefs(e, refs);
        for (const std::string &r : refs)
            st.reach[r].insert(kFragmentKey);
    }
    // Subtrees pass on what reaches them; each round adds at least one key
    // or ends, so the loop is bounded by subtrees x keys.
    for (bool changed = true; changed;) {
        // Several rounds may be needed because subtrees come in source order. Say a key's tree
        // refers to A, A to B and B to C, with B written before A. Round 1 finds B still empty and
        // passes the key from A to B, round 2 passes it from B to C, and round 3 changes nothing
        // and ends the loop.
        changed = false;
        for (const NodeStmt &n : st.prog.nodes) {
            // Taken as a copy, so the set being read is never the one being inserted into. The
            // lookup also creates an empty entry for a subtree nothing refers to, which is why
            // CheckAllLeafReach tests for an empty set as well as a missing one.
            const KeySet from = st.reach[n.name];
            std::set<std::string> refs;
            CollectRefs(n.node, refs);
            for (const std::string &r : refs) {
                KeySet &to = st.reach[r];
                const size_t before = to.size();
                to.insert(from.begin(), from.end());
                changed = changed || to.size() != before;
            }
        }
    }
}

// Every leaf's key must be one of the keys whose walk reaches it.
void CheckLeafReach(SchemaState &st, const Node &n, uint16_t defaultKey, const KeySet &reach,
                    const std::string &origin) {
    if (n.form == Form::Leaf) {
        if (!n.hasKey && defaultKey == 0) return; // refused by the layout
        const uint16_t key = LeafKey(n, defaultKey);
        // An error here means the walk can arrive at the leaf but never with the key the leaf
        // answers. A tree for key 0x1003 holding a leaf filtered to another key is such a case.
        if (reach.count(key) == 0)
            Error(st, n.file, n.line, n.column,
                  "dead leaf: its key " + HexKey(key) + " is never asked here; " + origin +
                      " is walked only for " + KeyList(reach));
        return;
    }
    ForEachChild(n, [&](const Node &c) { CheckLeafReach(st, c, defaultKey, reach, origin); });
}

// Needs ComputeReach to have run, because the subtrees' key sets come from st.reach. Key
// statements and sequences carry their own sets. Named subtrees are checked on their own, once,
// against the union of the keys of their users.
void CheckAllLeafReach(SchemaState &st) {
    for (const KeyStmt &k : st.prog.keys) {
        const KeySet reach(k.keys.begin(), k.keys.end());
        // An unfiltered leaf can be given a key only when the statement names exactly one. With
        // two or more keys the default is 0 and a leaf needs its own filter.
        const uint16_t defaultKey = k.keys.size() == 1 ? k.keys[0] : 0;
        CheckLeafReach(st, k.root, defaultKey, reach,
                       "the tree of the key statement at " + Where(st, k.file, k.line));
    }
    const KeySet fragment{kFragmentKey};
    for (const SequenceStmt &s : st.prog.sequences) {
        for (const Node &e : s.entries)
            CheckLeafReach(st, e, kFragmentKey, fragment,
                           "the sequence at " + Where(st, s.file, s.line));
    }
    for (const NodeStmt &n : st.prog.nodes) {
        const auto it = st.reach.find(n.name);
        if (it == st.reach.end() || it->second.empty()) continue; // unused: the layout says so
        CheckLeafReach(st, n.node, 0, it->second,
                       "named subtree '" + n.name + "' (" + Where(st, n.file, n.line) + ")");
    }
}

// ---- What each key's tree reads ----

const KeySet &KeysBelowSubtree(SchemaState &st, const std::string &name);

// Collects the keys of the leaves under a node, following references. It recurses with
// KeysBelowSubtree, which keeps the result per subtree, so a subtree used in many places is walked
// once.
void AddKeysBelow(SchemaState &st, const Node &n, uint16_t defaultKey, KeySet &out) {
    if (n.form == Form::Leaf) {
        if (n.hasKey || defaultKey != 0) out.insert(LeafKey(n, defaultKey));
        return;
    }
    if (n.form == Form::Ref) {
        // The reference points into st.keysBelow. A std::map does not move its elements when
        // others are added, so it stays valid while the recursion fills in more subtrees.
        const KeySet &below = KeysBelowSubtree(st, n.name);
        out.insert(below.begin(), below.end());
        return;
    }
    ForEachChild(n, [&](const Node &c) { AddKeysBelow(st, c, defaultKey, out); });
}

// Leaves of named subtrees carry their key filters, so the set is the same
// wherever the subtree is used. Subtrees never contain themselves (the
// layout refuses it before these checks run).
const KeySet &KeysBelowSubtree(SchemaState &st, const std::string &name) {
    // An unknown name is remembered too, as an empty set. For that reason st.subtrees must be
    // complete before the first call, or a real subtree would stay empty for the rest of the run.
    if (const auto it = st.keysBelow.find(name); it != st.keysBelow.end()) return it->second;
    KeySet below;
    if (const auto it = st.subtrees.find(name); it != st.subtrees.end())
        AddKeysBelow(st, it->second->node, 0, below);
    // Stored only after the walk has finished, because the walk itself may add entries for the
    // subtrees below this one.
    return st.keysBelow[name] = std::move(below);
}

// Every key a key statement names must have a leaf in its tree, and every
// entry of a sequence a fragment leaf: without one they never answer.
void CheckTreesAnswer(SchemaState &st) {
    // The counterpart of CheckAllLeafReach: that pass finds leaves no key asks for, this one finds
    // keys no leaf answers. A statement with two keys and leaves for one of them gives one error,
    // for the other key.
    for (const KeyStmt &k : st.prog.keys) {
        KeySet below;
        AddKeysBelow(st, k.root, k.keys.size() == 1 ? k.keys[0] : uint16_t{0}, below);
        for (uint16_t key : k.keys)
            if (below.count(key) == 0)
                Error(st, k.file, k.line, k.column,
                      "the tree of key " + HexKey(key) + " has no leaf for it: it never answers");
    }
    for (const SequenceStmt &s : st.prog.sequences) {
        for (const Node &e : s.entries) {
            KeySet below;
            AddKeysBelow(st, e, kFragmentKey, below);
            // An entry's unfiltered leaves count as fragment leaves through the default key. An
            // entry fails when its leaves are all filtered to other keys or when it has no leaves.
            if (below.count(kFragmentKey) == 0)
                Error(st, e.file, e.line, e.column,
                      "sequence entry has no leaf for the fragment key " + HexKey(kFragmentKey) +
                          ": it never adds a fragment");
        }
    }
}

// Keeps the order in which values are first met; CollectReads sorts the lists at the end. Indices
// are stored in 16 bits, the width the declarations use.
void AddUnique(std::vector<uint16_t> &v, uint32_t x) {
    const auto value = static_cast<uint16_t>(x);
    if (std::find(v.begin(), v.end(), value) == v.end()) v.push_back(value);
}

// Reports a setting that a condition reads and no declaration names. It needs CollectDeclarations
// to have filled st.settingDecls, otherwise every setting would look undeclared.
void NoteSettingRead(SchemaState &st, const Node &n, uint8_t family, uint32_t setting) {
    if (!st.hasSchema) return;
    const auto id = std::make_pair(family, static_cast<uint16_t>(setting));
    // The order of the two tests matters: a declared setting returns before the insert, so
    // settingsReported holds undeclared ones only. A failed insert means the error has already
    // been given.
    if (st.settingDecls.count(id) != 0 || !st.settingsReported.insert(id).second) return;
    Error(st, n.file, n.line, n.column,
          "setting " + std::to_string(setting) + " of the " + kSettingFamilies[family] +
              " family is read here but not declared (declare setting " + kSettingFamilies[family] +
              " " + std::to_string(setting) + " NAME \"...\")");
}

// One walk of a statement's tree: the inputs of every condition count for
// the asked keys whose leaves lie below it. `answerOf` maps a leaf key to
// the key the reads are filed under (a sequence files its fragments' reads
// under its own key).
struct ReadWalk {
    // A reference, so the caller's set must live as long as the walk.
    const KeySet &asked;
    uint16_t defaultKey;
    uint16_t sequenceKey; // 0: not a sequence
    // Subtrees already entered in this walk. One visit is enough, since a subtree's leaves carry
    // their own keys and a second visit would file the same reads again. The entries of a sequence
    // share this set.
    std::set<std::string> visited;
};

// For a sequence, the asked key is the fragment key, but the reads belong to the sequence's key,
// because that is the key a caller queries.
uint16_t ReadsKey(const ReadWalk &w, uint16_t key) {
    return w.sequenceKey != 0 ? w.sequenceKey : key;
}

// Goes down the tree once and files reads at two places: at generated leaves, for what the
// generator itself uses, and at conditions, for what the node tests. Other leaves read nothing and
// end the descent.
void WalkReads(SchemaState &st, ReadWalk &w, const Node &n) {
    if (n.form == Form::Ref) {
        if (!w.visited.insert(n.name).second) return;
        if (const auto it = st.subtrees.find(n.name); it != st.subtrees.end())
            WalkReads(st, w, it->second->node);
        return;
    }
    if (n.form == Form::Leaf) {
        const uint16_t key = LeafKey(n, w.defaultKey);
        // The subtype test guards the dereference of FindGeneratorInfo's result below; a subtype
        // that is no generator is passed over here.
        if (n.kind == qdb::LEAF_GENERATED && w.asked.count(key) != 0 &&
            qdb::IsGeneratorSubtype(n.subtype)) {
            KeyReads &r = st.reads[ReadsKey(w, key)];
            const qdb::GeneratorInfo &info = *qdb::FindGeneratorInfo(n.subtype);
            if (std::find(r.generators.begin(), r.generators.end(), info.pszName) ==
                r.generators.end())
                r.generators.emplace_back(info.pszName);
            // What the generator reads counts as read by the key, as a tree's
            // switches do (the generators' settings are declared with them).
            for (const uint16_t setting : info.settings.aIndex) {
                // Unused slots of the generator's settings array hold the marker value, which must
                // not be filed as a setting index.
                if (setting != qdb::kNoGeneratorSetting) AddUnique(r.settings, setting);
            }
            if (info.printerDataItem != qdb::kNoPrinterDataItem)
                AddUnique(r.printerData, static_cast<uint32_t>(info.printerDataItem));
        }
        return;
    }
    if (n.form == Form::If || n.form == Form::Switch) {
        // A condition is filed only for the keys with a leaf below it. If a statement asks 0x1003
        // and a second key, and a switch on setting 28 has only 0x1003 leaves under it, then 28 is
        // filed for 0x1003 and the second key does not appear to depend on it.
        KeySet below;
        AddKeysBelow(st, n, w.defaultKey, below);
        for (uint16_t key : below) {
            if (w.asked.count(key) == 0) continue;
            KeyReads &r = st.reads[ReadsKey(w, key)];
            switch (n.kind) {
            case qdb::NODE_IF_SETTING:
            case qdb::NODE_SWITCH_SETTING:
            case qdb::NODE_SWITCH_MASKED:
                AddUnique(r.settings, n.hi);
                // The family comes from the key the read is filed under, so conditions in a
                // sequence are checked against the family of the sequence's key and not that of
                // the fragment key.
                NoteSettingRead(st, n, SettingFamilyOfKey(ReadsKey(w, key)), n.hi);
                break;
            case qdb::NODE_SWITCH_STRING: AddUnique(r.strings, n.hi); break;
            case qdb::NODE_SWITCH_PRINTER_DATA: AddUnique(r.printerData, n.hi); break;
            case qdb::NODE_SWITCH_COUNTRY: r.country = true; break;
            default: break;
            }
        }
    }
    ForEachChild(n, [&](const Node &c) { WalkReads(st, w, c); });
}

void CollectReads(SchemaState &st) {
    // A statement's keys share one walk. A key whose tree has neither conditions nor generators
    // gets no entry in st.reads, since entries are made when a read is filed.
    for (const KeyStmt &k : st.prog.keys) {
        const KeySet asked(k.keys.begin(), k.keys.end());
        ReadWalk w{asked, k.keys.size() == 1 ? k.keys[0] : uint16_t{0}, 0, {}};
        WalkReads(st, w, k.root);
    }
    const KeySet fragment{kFragmentKey};
    for (const SequenceStmt &s : st.prog.sequences) {
        ReadWalk w{fragment, kFragmentKey, s.key, {}};
        // Creates the entry up front, so a sequence appears in the reads even when its entries
        // test nothing.
        st.reads[s.key].key = s.key;
        for (const Node &e : s.entries)
            WalkReads(st, w, e);
    }
    for (const ItemMapStmt &m : st.prog.itemMaps) {
        // Item maps have no tree, so a bare node carries the file and line for the message. Their
        // settings are checked here against family 1 but not filed under a key, which is why
        // DeriveContextCounts goes through the item maps again.
        Node at;
        at.file = m.file;
        at.line = m.line;
        NoteSettingRead(st, at, 1, m.setting);
    }
    // Runs after all walks: the lists are in the order met until now, and the key is still 0 in
    // entries that were created by lookup. Generator names are left in walk order.
    for (auto &[key, r] : st.reads) {
        r.key = key;
        std::sort(r.settings.begin(), r.settings.end());
        std::sort(r.strings.begin(), r.strings.end());
        std::sort(r.printerData.begin(), r.printerData.end());
    }
}

// ---- Declarations ----

bool IsIdentifierName(const std::string &s) {
    // The empty test must come first, because the next one reads the first character. So
    // version_text passes, while 2up, _x and Paper are refused.
    if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// PWG 5101.1 self-describing name, class_name_WIDTHxLENGTHunit, in the form
// both PWG and the printing system's test suite accept: a class known for
// its unit, a size name of lower case letters, digits and '-' (no '.'), and
// dimensions without leading zeros or trailing zero decimals.
bool IsPwgMediaName(const std::string &s) {
    // In iso_a4_210x297mm the first '_' is at 3 and the last at 6, which gives class iso, name a4
    // and size 210x297mm. A single '_', or one at either end, is refused. Further '_' signs fall
    // into the name, where the character test refuses them.
    const size_t first = s.find('_');
    const size_t last = s.rfind('_');
    if (first == std::string::npos || first == 0 || last == first || last + 1 >= s.size())
        return false;
    const std::string cls = s.substr(0, first);
    const std::string name = s.substr(first + 1, last - first - 1);
    const bool nameOk =
        !name.empty() && name[0] != '-' && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
    std::string size = s.substr(last + 1);
    // The length test protects the two substr and resize steps that cut off the unit: with fewer
    // than two characters the subtraction would wrap round.
    if (!nameOk || size.size() < 2) return false;
    const std::string unit = size.substr(size.size() - 2);
    static constexpr const char *kInchClasses[] = {"custom", "na", "asme", "roc", "oe", "roll"};
    static constexpr const char *kMmClasses[] = {"custom", "iso", "jis", "jpn",
                                                 "prc",    "om",  "roll"};
    auto known = [&cls](const auto &classes) {
        return std::any_of(std::begin(classes), std::end(classes),
                           [&cls](const char *c) { return cls == c; });
    };
    // The unit chooses the class list: na goes with in, iso with mm, and custom and roll with
    // both. A unit other than these two is refused whatever the class.
    if (!(unit == "in" ? known(kInchClasses) : unit == "mm" && known(kMmClasses))) return false;
    size.resize(size.size() - 2);
    const size_t x = size.find('x');
    // Accepts 8.5, 210 and 0.5. Refuses 8.50 (trailing zero), 08 (leading zero), 8. (point without
    // decimals) and 0 (no size at all). Without a point, substr takes the whole part and frac
    // stays empty.
    auto number = [](const std::string &part) {
        const size_t dot = part.find('.');
        const std::string whole = part.substr(0, dot);
        const std::string frac = dot == std::string::npos ? "" : part.substr(dot + 1);
        auto digits = [](const std::string &d) {
            return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (whole.empty() || !digits(whole) || !digits(frac)) return false;
        if (dot != std::string::npos && (frac.empty() || frac.back() == '0')) return false;
        return whole == "0" ? !frac.empty() : whole[0] != '0';
    };
    // Splits at the first 'x'. A second one lands in the length, where the digit test refuses it;
    // a missing width or length fails as an empty whole part.
    return x != std::string::npos && number(size.substr(0, x)) && number(size.substr(x + 1));
}

// ---- Facts for the exports ----

enum class FactValue : uint8_t { Text, Keyword, Range, Number, Quality, ColourMode };

struct FactRule {
    const char *name;
    bool indexed; // one declaration per index (media type, level, colour mode)
    FactValue value;
};
// The complete list of fact names the sources may declare; CheckFacts refuses others. A new kind
// of value also needs a case in FactValueProblem.
constexpr FactRule kFactRules[] = {
    {"manufacturer", false, FactValue::Text},     {"model", false, FactValue::Text},
    {"nickname", false, FactValue::Text},         {"custom_width", false, FactValue::Range},
    {"custom_length", false, FactValue::Range},   {"paper_default", false, FactValue::Number},
    {"media_type", true, FactValue::Keyword},     {"level", true, FactValue::Quality},
    {"colour_mode", true, FactValue::ColourMode},
};

bool IsDecimal(const std::string &s) {
    // Nine digits keep the value at 999999999 or less, which fits a 32-bit long, so the std::stol
    // calls on accepted text cannot go out of range.
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns nullptr when the value fits its kind, else a phrase that CheckFacts puts after
// "expected".
const char *FactValueProblem(FactValue kind, const std::string &v) {
    switch (kind) {
    case FactValue::Text:
        if (v.empty() || v.size() > 127) return "a text of 1 to 127 characters";
        return std::all_of(v.begin(), v.end(),
                           [](char c) { return c >= ' ' && c <= '~' && c != '"'; })
                   ? nullptr
                   : "printable ASCII without '\"'";
    case FactValue::Keyword:
        return !v.empty() && v[0] >= 'a' && v[0] <= 'z' &&
                       std::all_of(v.begin(), v.end(),
                                   [](char c) {
                                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                              c == '-';
                                   })
                   ? nullptr
                   : "a keyword of lower case letters, digits and '-'";
    case FactValue::Range: {
        const size_t sp = v.find(' ');
        // The digit tests must come before std::stol, which throws on text that is not a number.
        // "7620 21590" splits at 4 and passes as 7620 <= 21590; "300 200" is refused, and equal
        // ends are allowed. A second space makes the right part fail the digit test.
        const bool ok = sp != std::string::npos && IsDecimal(v.substr(0, sp)) &&
                        IsDecimal(v.substr(sp + 1)) &&
                        std::stol(v.substr(0, sp)) <= std::stol(v.substr(sp + 1));
        return ok ? nullptr : "\"MIN MAX\" in 1/100 mm, MIN at most MAX";
    }
    case FactValue::Number: return IsDecimal(v) ? nullptr : "a number";
    case FactValue::Quality:
        return v == "draft" || v == "normal" || v == "high" ? nullptr : "draft, normal or high";
    case FactValue::ColourMode:
        return v == "color" || v == "monochrome" ? nullptr : "color or monochrome";
    }
    return nullptr;
}

void CheckFacts(SchemaState &st, Schema &schema) {
    // Keyed by name and index together, so level 1 and level 2 are separate facts while a second
    // level 1 is a duplicate. Facts without an index all use 0, so a repeated name collides.
    std::map<std::pair<std::string, int64_t>, const FactDeclStmt *> seen;
    for (const FactDeclStmt &d : st.prog.factDecls) {
        const FactDecl &f = d.decl;
        const auto *rule = std::find_if(std::begin(kFactRules), std::end(kFactRules),
                                        [&](const FactRule &r) { return f.name == r.name; });
        if (rule == std::end(kFactRules)) {
            Error(st, d.file, d.line, d.column, "unknown fact '" + f.name + "'");
            // Without a rule there is nothing to check the value against. A known fact with a bad
            // value is still recorded, so that one run can report its other problems too.
            continue;
        }
        if (!rule->indexed && f.index != 0)
            Error(st, d.file, d.line, d.column, "fact '" + f.name + "' takes no index");
        if (const char *problem = FactValueProblem(rule->value, f.value))
            Error(st, d.file, d.line, d.column,
                  "fact '" + f.name + "' has the value '" + f.value + "'; expected " + problem);
        if (const auto [it, fresh] = seen.emplace(std::make_pair(f.name, f.index), &d); !fresh)
            Error(st, d.file, d.line, d.column,
                  "fact '" + f.name + "' declared twice (first at " +
                      Where(st, it->second->file, it->second->line) + ")");
        schema.facts.push_back(f);
    }
}

// Checks the declarations for clashes and copies them into the schema. An error does not stop the
// pass. For duplicates the maps keep the first declaration, which is the one the messages point to
// and the later checks use.
void CollectDeclarations(SchemaState &st, Schema &schema) {
    std::map<std::string, const KeyDeclStmt *> keyNames;
    for (const KeyDeclStmt &d : st.prog.keyDecls) {
        if (const auto [it, fresh] = st.keyDecls.emplace(d.decl.key, &d); !fresh)
            Error(st, d.file, d.line, d.column,
                  "key " + HexKey(d.decl.key) + " declared twice (first at " +
                      Where(st, it->second->file, it->second->line) + ")");
        // A former name stays a name of its key, so it may name no other.
        for (const std::string *name : {&d.decl.name, &d.decl.formerName}) {
            // An empty former name means none, and must not enter the map, where two keys without
            // one would clash. Since both names go into the same map, a former name equal to the
            // key's current name is refused as well.
            if (name->empty()) continue;
            if (!IsIdentifierName(*name))
                Error(st, d.file, d.line, d.column,
                      "key name '" + *name + "' must be lower case letters, digits and '_'");
            if (const auto [it, fresh] = keyNames.emplace(*name, &d); !fresh)
                Error(st, d.file, d.line, d.column,
                      "key name '" + *name + "' declared twice (first at " +
                          Where(st, it->second->file, it->second->line) + ")");
        }
        schema.keys.push_back(d.decl);
    }
    // Setting names are unique across the families, so that a name alone
    // names a setting (qdbq --set paper_code=9).
    std::map<std::string, const SettingDeclStmt *> settingNames;
    for (const SettingDeclStmt &d : st.prog.settingDecls) {
        // The index is used unchecked here, so the family must already be below the size of
        // kSettingFamilies.
        const std::string family = kSettingFamilies[d.decl.family];
        if (!IsIdentifierName(d.decl.name))
            Error(st, d.file, d.line, d.column,
                  "setting name '" + d.decl.name + "' must be lower case letters, digits and '_'");
        if (const auto [it, fresh] =
                st.settingDecls.emplace(std::make_pair(d.decl.family, d.decl.index), &d);
            !fresh)
            Error(st, d.file, d.line, d.column,
                  "setting " + std::to_string(d.decl.index) + " of the " + family +
                      " family declared twice (first at " +
                      Where(st, it->second->file, it->second->line) + ")");
        if (d.decl.name == "count" || d.decl.name == family + "_count")
            Error(st, d.file, d.line, d.column,
                  "setting name '" + d.decl.name + "' would name the family's setting count");
        if (const auto [it, fresh] = settingNames.emplace(d.decl.name, &d); !fresh)
            Error(st, d.file, d.line, d.column,
                  "setting name '" + d.decl.name + "' declared twice (first at " +
                      Where(st, it->second->file, it->second->line) + ")");
        schema.settings.push_back(d.decl);
    }
    // Both directions must be unique: a paper code has one media name, and a media name belongs to
    // one code.
    std::map<uint16_t, const PaperDeclStmt *> paperCodes;
    std::map<std::string, const PaperDeclStmt *> paperNames;
    for (const PaperDeclStmt &d : st.prog.paperDecls) {
        if (!IsPwgMediaName(d.decl.pwg))
            Error(st, d.file, d.line, d.column,
                  "'" + d.decl.pwg +
                      "' is not a PWG self-describing media name (class_name_WxHin or _WxHmm)");
        if (const auto [it, fresh] = paperCodes.emplace(d.decl.code, &d); !fresh)
            Error(st, d.file, d.line, d.column,
                  "paper " + std::to_string(d.decl.code) + " declared twice (first at " +
                      Where(st, it->second->file, it->second->line) + ")");
        if (const auto [it, fresh] = paperNames.emplace(d.decl.pwg, &d); !fresh)
            Error(st, d.file, d.line, d.column,
                  "media name '" + d.decl.pwg + "' given to two papers (first at " +
                      Where(st, it->second->file, it->second->line) + ")");
        schema.papers.push_back(d.decl);
    }
    CheckFacts(st, schema);
    // Sorting moves the copies in the schema only. The maps in st point at the statements in prog,
    // so they stay valid.
    std::sort(schema.keys.begin(), schema.keys.end(),
              [](const KeyDecl &a, const KeyDecl &b) { return a.key < b.key; });
    std::sort(schema.settings.begin(), schema.settings.end(),
              [](const SettingDecl &a, const SettingDecl &b) {
                  return std::tie(a.family, a.index) < std::tie(b.family, b.index);
              });
}

const char *LeafTypeName(const Node &leaf) {
    switch (leaf.kind) {
    case qdb::LEAF_WIDE_TEXT: return "wtext";
    case qdb::LEAF_BYTES: return "bytes";
    case qdb::LEAF_GENERATED: return "generated";
    default: return "number";
    }
}

// Whether a leaf can give the answer of a key of this kind.
bool LeafFitsKind(const Node &leaf, AnswerKind kind) {
    // No stored or generated leaf fits a Sequence or Record key, since those answers are assembled
    // and not read from one leaf. Plain number leaves also serve Items, whose tree holds numbers.
    switch (leaf.kind) {
    case qdb::LEAF_WIDE_TEXT: return kind == AnswerKind::Text;
    case qdb::LEAF_BYTES: return kind == AnswerKind::Bytes;
    case qdb::LEAF_GENERATED:
        return kind ==
               (qdb::GeneratesNumbers(leaf.subtype) ? AnswerKind::Numbers : AnswerKind::Bytes);
    default: return kind == AnswerKind::Numbers || kind == AnswerKind::Items;
    }
}

void RequireDeclared(SchemaState &st, uint32_t file, int line, int column, uint16_t key) {
    // The declared test comes first, so only undeclared keys are remembered. Reporting once per
    // key, file and line keeps a key statement and an unfiltered leaf on the same line from giving
    // the same error twice.
    if (st.keyDecls.count(key) == 0 && st.undeclaredReported.emplace(key, file, line).second)
        Error(st, file, line, column,
              "key " + HexKey(key) + " is not declared (declare key " + HexKey(key) +
                  " NAME KIND \"description\")");
}

void CheckLeafKinds(SchemaState &st, const Node &n, uint16_t defaultKey) {
    if (n.form == Form::Leaf) {
        // A leaf without any key cannot be matched to a declaration; CheckLeafReach passes it over
        // for the same reason.
        if (!n.hasKey && defaultKey == 0) return;
        const uint16_t key = LeafKey(n, defaultKey);
        const auto it = st.keyDecls.find(key);
        if (it == st.keyDecls.end()) {
            RequireDeclared(st, n.file, n.line, n.column, key);
            return;
        }
        const KeyDeclStmt &d = *it->second;
        if (!LeafFitsKind(n, d.decl.kind))
            Error(st, n.file, n.line, n.column,
                  std::string("a ") + LeafTypeName(n) + " leaf does not fit key " + HexKey(key) +
                      ", which answers " + kAnswerKindNames[static_cast<size_t>(d.decl.kind)] +
                      " (declared at " + Where(st, d.file, d.line) + ")");
        return;
    }
    ForEachChild(n, [&](const Node &c) { CheckLeafKinds(st, c, defaultKey); });
}

// Keys the library answers without a tree of their own.
bool IsMapListKey(uint16_t key) {
    const auto *pList = std::find_if(std::begin(qdb::kListKeys), std::end(qdb::kListKeys),
                                     [&](const qdb::ListKeyInfo &l) { return l.key == key; });
    // The end test guards the dereference. A list key with a source other than Map still needs a
    // key statement to count as answered.
    return pList != std::end(qdb::kListKeys) && pList->source == qdb::ListSource::Map;
}

void CheckDeclaredKeys(SchemaState &st) {
    // Checks both directions. The first loops require a declaration for each key the trees and
    // sequences answer, and the last loop requires an answer for each declaration. The two sets
    // are filled by the former and read by the latter, so the order is fixed.
    KeySet entered, sequenced;
    for (const KeyStmt &k : st.prog.keys) {
        for (uint16_t key : k.keys) {
            entered.insert(key);
            RequireDeclared(st, k.file, k.line, k.column, key);
        }
        if (!k.description.empty())
            Error(st, k.file, k.line, k.column,
                  "the description belongs in the key's declaration, not in its key statement");
        CheckLeafKinds(st, k.root, k.keys.size() == 1 ? k.keys[0] : 0);
    }
    for (const SequenceStmt &s : st.prog.sequences) {
        sequenced.insert(s.key);
        RequireDeclared(st, s.file, s.line, s.column, s.key);
        if (const auto it = st.keyDecls.find(s.key);
            it != st.keyDecls.end() && it->second->decl.kind != AnswerKind::Sequence)
            Error(st, s.file, s.line, s.column,
                  "key " + HexKey(s.key) + " is declared " +
                      kAnswerKindNames[static_cast<size_t>(it->second->decl.kind)] +
                      " but answered by a command sequence");
        for (const Node &e : s.entries)
            CheckLeafKinds(st, e, kFragmentKey);
    }
    for (const NodeStmt &n : st.prog.nodes)
        CheckLeafKinds(st, n.node, 0);
    // The print-mode record has no statement of its own, so the presence of selectors stands for
    // its answer.
    const bool records = !st.prog.selectors.empty();
    for (const KeyDeclStmt &d : st.prog.keyDecls) {
        const uint16_t key = d.decl.key;
        bool answered = false;
        switch (d.decl.kind) {
        case AnswerKind::Sequence: answered = sequenced.count(key) != 0; break;
        // A Record key must not have a key statement as well, because a tree gives a leaf and not
        // an assembled record.
        case AnswerKind::Record: answered = records && entered.count(key) == 0; break;
        case AnswerKind::Items: answered = entered.count(key) != 0 || IsMapListKey(key); break;
        default: answered = entered.count(key) != 0; break;
        }
        if (!answered)
            Error(st, d.file, d.line, d.column,
                  "key " + HexKey(key) + " is declared but nothing answers it as " +
                      kAnswerKindNames[static_cast<size_t>(d.decl.kind)]);
    }
}

} // namespace

uint8_t SettingFamilyOfKey(uint16_t key) {
    // The result of the lookup can be ignored because the variable already holds the fallback.
    // InfoOf then maps the family to the one whose settings it reads, which need not be the same.
    qdb::Family family = qdb::Family::Drv; // a key of no family: as the Drv keys
    (void)qdb::FindFamilyOfKey(key, &family);
    return static_cast<uint8_t>(qdb::InfoOf(family).settings);
}

// Derived, never declared: a count stated beside the trees could disagree
// with them.
void DeriveContextCounts(const SchemaState &st, Schema &schema) {
    // Takes the highest index over all keys of a family. Reads of settings 9 and 28 give a count
    // of 29, so that index 28 is still inside the context. Widening to 32 bits lets index 65535
    // give 65536.
    for (const auto &[key, r] : st.reads) {
        ContextCounts &c = schema.counts[SettingFamilyOfKey(key)];
        for (const uint16_t s : r.settings)
            c.settings = std::max(c.settings, uint32_t{s} + 1);
        for (const uint16_t s : r.strings)
            c.strings = std::max(c.strings, uint32_t{s} + 1);
    }
    for (const ItemMapStmt &m : st.prog.itemMaps)
        schema.counts[1].settings = std::max(schema.counts[1].settings, uint32_t{m.setting} + 1);
}

// Runs all passes even after errors, so one run reports as much as it can. Reach, missing leaves
// and reads are worked out for sources without a schema too; the declaration checks are not.
bool CheckProgramSchema(const Program &prog, CompiledImage &out, std::vector<Diagnostic> &errors) {
    // Success means that this function added no error. Those already in the list do not count
    // against it.
    const size_t before = errors.size();
    SchemaState st{prog, errors, {}, {}, {}, {}, {}, {}, {}, {}, false};
    st.hasSchema = !prog.keyDecls.empty() || !prog.settingDecls.empty() ||
                   !prog.paperDecls.empty() || !prog.factDecls.empty();
    // Must come before the checks, because KeysBelowSubtree remembers what it finds. With a
    // repeated name the first subtree is kept.
    for (const NodeStmt &n : prog.nodes)
        st.subtrees.emplace(n.name, &n);
    ComputeReach(st);
    CheckAllLeafReach(st);
    CheckTreesAnswer(st);
    Schema schema;
    if (st.hasSchema) {
        // Comes before CheckDeclaredKeys, which looks keys up in st.keyDecls, and before
        // CollectReads, which looks settings up in st.settingDecls.
        CollectDeclarations(st, schema);
        CheckDeclaredKeys(st);
        CheckPaperNamesAgainstPwg(prog, errors, schema.pwgNotes);
    }
    CollectReads(st);
    // The map is ordered by key, so the list comes out sorted as Schema promises, without a sort
    // of its own.
    for (auto &[key, r] : st.reads)
        schema.reads.push_back(r);
    DeriveContextCounts(st, schema);
    if (st.hasSchema) {
        // With a schema the descriptions come from the declarations, so notes already in out are
        // replaced. Without one they are left as they are.
        out.notes.clear();
        for (const KeyDecl &k : schema.keys)
            out.notes.push_back(KeyNote{k.key, k.description});
    }
    // Moved last, since the notes above are built from schema.keys. It is set even when errors
    // were found, and then must not be relied on.
    out.schema = std::move(schema);
    return errors.size() == before;
}

} // namespace qdbc
