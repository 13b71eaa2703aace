// outer_tests.cpp - finds the cases and `when` branches that an outer test
// of the same input rules out: `case 2` under `case 1` of the same setting,
// a text case under another text of the same string, a default under a case
// whose values the inner cases all take. Each finding names the outer test.
//
// Along a path, what is known of an input is either a finite set of values
// (after an equal case, a `when` or a text case), tested exactly with the
// engine's first-match rule, or a list of limits (ranges and masked
// values), each of which a case must be able to meet.
#include "masked_values.h"
#include "source_form.h"

#include <algorithm>
#include <map>
#include <set>

namespace qdbc {
namespace {

// One input of the context: a setting or a context string.
using Input = std::pair<bool, uint32_t>; // (is a string, index)

// A test of `x & mask` (read as signed): one of a set of values, or a range.
struct Limit {
    uint32_t mask = 0xFFFFFFFFu;
    bool isRange = false;
    std::vector<int32_t> values;
    int64_t low = 0, high = 0;
    int line = 0;
};

struct Known {
    bool finite = false;
    std::set<int64_t> values;    // settings, when finite
    std::set<std::string> texts; // strings, when finite
    std::vector<Limit> limits;   // settings, when not finite
    std::vector<int> lines;      // of the outer tests that made it
};

struct PathState {
    const Program &prog;
    std::vector<Diagnostic> &errors;
    std::map<Input, Known> known;
};

int32_t Normalised(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF));
}

std::string At(const PathState &st, uint32_t file, int line) {
    return st.prog.files[file] + ":" + std::to_string(line);
}

std::string LineList(const PathState &st, uint32_t file, std::vector<int> lines) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i)
        s += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + At(st, file, lines[i]);
    return s;
}

std::string InputText(const Input &in) {
    return (in.first ? "string " : "setting ") + std::to_string(in.second);
}

// The limit a value case (or a `when`) puts on its input.
Limit CaseLimit(const Node &sw, const Case &c) {
    Limit l;
    l.mask = sw.kind == qdb::NODE_SWITCH_MASKED ? sw.mask : 0xFFFFFFFFu;
    l.line = c.line;
    l.isRange = c.kind == qdb::NODE_CASE_RANGE;
    l.low = c.low;
    l.high = c.high;
    for (int64_t v : c.values)
        l.values.push_back(Normalised(v));
    return l;
}

bool Meets(const Limit &l, int64_t x) {
    const auto v = static_cast<int32_t>(static_cast<uint32_t>(x) & l.mask);
    if (l.isRange) return l.low <= v && v <= l.high;
    return std::find(l.values.begin(), l.values.end(), v) != l.values.end();
}

// Can one value meet both limits? Exact except for two ranges under
// different masks, which are taken to meet.
bool CanMeetBoth(const Limit &a, const Limit &b) {
    if (!a.isRange && !b.isRange) {
        for (int32_t va : a.values) {
            for (int32_t vb : b.values) {
                const auto ua = static_cast<uint32_t>(va), ub = static_cast<uint32_t>(vb);
                if ((ua & ~a.mask) == 0 && (ub & ~b.mask) == 0 &&
                    ((ua ^ ub) & a.mask & b.mask) == 0)
                    return true;
            }
        }
        return false;
    }
    if (a.isRange && b.isRange) {
        if (a.mask != b.mask) return true;
        const int64_t low = std::max(a.low, b.low), high = std::min(a.high, b.high);
        return low <= high && MaskCanGiveIn(a.mask, low, high);
    }
    const Limit &set = a.isRange ? b : a;
    const Limit &range = a.isRange ? a : b;
    // y = x & range.mask: its bits inside set.mask are fixed by the value,
    // its bits outside range.mask are 0, the rest are free.
    const uint32_t fixed = (set.mask & range.mask) | ~range.mask;
    for (int32_t v : set.values) {
        const uint32_t bits = static_cast<uint32_t>(v) & set.mask & range.mask;
        if ((static_cast<uint32_t>(v) & ~set.mask) == 0 &&
            ExistsWithBitsIn(fixed, bits, range.low, range.high))
            return true;
    }
    return false;
}

void Report(PathState &st, uint32_t file, const Case &c, const std::string &what, const Input &in,
            const std::vector<int> &lines) {
    st.errors.push_back({st.prog.files[file], c.line,
                         what + " is never taken: the outer test" + (lines.size() > 1 ? "s" : "") +
                             " of " + InputText(in) + " at " + LineList(st, file, lines) + " rule" +
                             (lines.size() > 1 ? "" : "s") + " it out",
                         c.column});
}

// A case whose target is annotated `unreached "reason"` is meant to be
// taken by no context: coverage checks that, so it is not refused here.
void ReportCase(PathState &st, const Case &c, uint32_t file, const std::string &what,
                const Input &in, const std::vector<int> &lines) {
    if (c.target.empty() || c.target[0].unreached.empty()) Report(st, file, c, what, in, lines);
}

void Walk(PathState &st, const Node &n);

// Walks `targets` knowing `k` of `in`, then restores what was known.
void WalkKnowing(PathState &st, const Input &in, Known k, const std::vector<Node> &targets) {
    auto it = st.known.find(in);
    const bool had = it != st.known.end();
    Known saved;
    if (had) saved = std::move(it->second);
    st.known[in] = std::move(k);
    for (const Node &t : targets)
        Walk(st, t);
    if (had) {
        st.known[in] = std::move(saved);
    } else {
        st.known.erase(in);
    }
}

std::string CaseText(const Node &sw, const Case &c, bool fWhen) {
    if (c.kind == qdb::NODE_CASE_DEFAULT) return "default";
    if (fWhen) return "when " + std::to_string(c.values.front());
    const bool hex = sw.kind == qdb::NODE_SWITCH_MASKED;
    auto text = [&](int64_t v) {
        return hex ? "0x" + HexDigits(static_cast<uint32_t>(v), 1) : std::to_string(v);
    };
    if (c.kind == qdb::NODE_CASE_STRING) return "case \"" + c.texts.front() + "\"";
    if (c.kind == qdb::NODE_CASE_RANGE) return "case " + text(c.low) + ".." + text(c.high);
    return "case " + text(Normalised(c.values.front()));
}

// A switch on a setting (plain or masked) or on a string; `bodies`, when
// given, holds the nodes each case leads to in place of its target (the
// children of a `when`).
void WalkValueCases(PathState &st, const Node &sw, const Input &in,
                    const std::vector<Node> *pBody = nullptr) {
    auto TargetsOf = [&](const Case &c) -> const std::vector<Node> & {
        return pBody != nullptr ? *pBody : c.target;
    };
    const auto found = st.known.find(in);
    const Known *pOuter = found == st.known.end() ? nullptr : &found->second;
    std::set<int64_t> left; // finite values no earlier case took
    std::set<std::string> leftTexts;
    if (pOuter != nullptr && pOuter->finite) {
        left = pOuter->values;
        leftTexts = pOuter->texts;
    }
    for (const Case &c : sw.cases) {
        Known inner;
        if (pOuter != nullptr && pOuter->finite) {
            inner.finite = true;
            inner.lines = pOuter->lines;
            if (c.kind == qdb::NODE_CASE_STRING) {
                bool any = false;
                for (const std::string &t : c.texts) {
                    any = any || pOuter->texts.count(t) != 0;
                    if (leftTexts.erase(t) != 0) inner.texts.insert(t);
                }
                if (!any)
                    ReportCase(st, c, sw.file, CaseText(sw, c, pBody != nullptr), in,
                               pOuter->lines);
                if (!any || inner.texts.empty()) continue;
            } else if (c.kind == qdb::NODE_CASE_DEFAULT) {
                inner.values = left;
                inner.texts = leftTexts;
                left.clear();
                leftTexts.clear();
            } else {
                const Limit l = CaseLimit(sw, c);
                bool any = false;
                for (int64_t v : pOuter->values)
                    any = any || Meets(l, v);
                for (auto it = left.begin(); it != left.end();) {
                    if (!Meets(l, *it)) {
                        ++it;
                        continue;
                    }
                    inner.values.insert(*it);
                    it = left.erase(it);
                }
                // Values the earlier cases took are theirs to report.
                if (!any)
                    ReportCase(st, c, sw.file, CaseText(sw, c, pBody != nullptr), in,
                               pOuter->lines);
                if (!any) continue;
            }
            if (inner.values.empty() && inner.texts.empty()) {
                // A default after cases that take every value left here.
                if (c.kind == qdb::NODE_CASE_DEFAULT)
                    ReportCase(st, c, sw.file, CaseText(sw, c, pBody != nullptr), in,
                               pOuter->lines);
                continue;
            }
            inner.lines.push_back(c.line);
            WalkKnowing(st, in, std::move(inner), TargetsOf(c));
            continue;
        }
        if (c.kind == qdb::NODE_CASE_DEFAULT || c.kind == qdb::NODE_CASE_STRING) {
            if (c.kind == qdb::NODE_CASE_STRING) {
                inner.finite = true;
                inner.texts.insert(c.texts.begin(), c.texts.end());
                inner.lines.push_back(c.line);
                WalkKnowing(st, in, std::move(inner), TargetsOf(c));
            } else {
                for (const Node &t : TargetsOf(c))
                    Walk(st, t);
            }
            continue;
        }
        const Limit l = CaseLimit(sw, c);
        // A masked value with bits outside the mask is the case checks' to
        // report.
        if (std::any_of(l.values.begin(), l.values.end(),
                        [&](int32_t v) { return (static_cast<uint32_t>(v) & ~l.mask) != 0; }))
            continue;
        if (pOuter != nullptr) {
            const auto clash = std::find_if(pOuter->limits.begin(), pOuter->limits.end(),
                                            [&](const Limit &o) { return !CanMeetBoth(o, l); });
            if (clash != pOuter->limits.end()) {
                ReportCase(st, c, sw.file, CaseText(sw, c, pBody != nullptr), in, {clash->line});
                continue;
            }
            inner.limits = pOuter->limits;
            inner.lines = pOuter->lines;
        }
        inner.lines.push_back(c.line);
        if (!l.isRange && l.mask == 0xFFFFFFFFu) {
            // Equal values: from here on the input is one of them.
            inner.finite = true;
            for (int32_t v : l.values) {
                if (std::all_of(inner.limits.begin(), inner.limits.end(),
                                [&](const Limit &o) { return Meets(o, v); }))
                    inner.values.insert(v);
            }
            inner.limits.clear();
        } else {
            inner.limits.push_back(l);
        }
        WalkKnowing(st, in, std::move(inner), TargetsOf(c));
    }
}

// An if reads its setting at each `when`; its other children are walked as
// they are.
void WalkIf(PathState &st, const Node &n) {
    const Input in{false, n.hi};
    for (const Node &child : n.children) {
        if (child.form != Form::When) {
            Walk(st, child);
            continue;
        }
        // A `when` is an equal case of its own: the next one is tried
        // whatever this one gives.
        Node sw;
        sw.file = child.file;
        sw.kind = qdb::NODE_SWITCH_SETTING;
        Case c;
        c.kind = qdb::NODE_CASE_EQUAL;
        c.line = child.line;
        c.column = child.column;
        c.values.push_back(child.hi);
        sw.cases.push_back(std::move(c));
        WalkValueCases(st, sw, in, &child.children);
    }
}

void Walk(PathState &st, const Node &n) {
    switch (n.form) {
    case Form::If: WalkIf(st, n); return;
    case Form::Switch:
        if (n.kind == qdb::NODE_SWITCH_SETTING || n.kind == qdb::NODE_SWITCH_MASKED) {
            WalkValueCases(st, n, Input{false, n.hi});
            return;
        }
        if (n.kind == qdb::NODE_SWITCH_STRING) {
            WalkValueCases(st, n, Input{true, n.hi});
            return;
        }
        break;
    default: break;
    }
    ForEachChild(n, [&](const Node &c) { Walk(st, c); });
}

} // namespace

void CheckOuterTests(const Program &prog, std::vector<Diagnostic> &errors) {
    PathState st{prog, errors, {}};
    for (const KeyStmt &k : prog.keys)
        Walk(st, k.root);
    for (const NodeStmt &n : prog.nodes)
        Walk(st, n.node);
    for (const SequenceStmt &s : prog.sequences)
        for (const Node &e : s.entries)
            Walk(st, e);
}

} // namespace qdbc
