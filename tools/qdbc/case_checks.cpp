// case_checks.cpp - finds the cases and branches that can never be taken:
// repeated or covered switch cases, a second default, cases after a default,
// a default after cases that take every value, masked ranges the mask never
// gives, empty switches and conditions, and repeated `when` values. Each
// finding names the earlier case it conflicts with, as a C compiler names
// the first of two equal labels.
#include "masked_values.h"
#include "source_form.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>

namespace qdbc {
namespace {

struct CheckState {
    const Program &prog;
    std::vector<Diagnostic> &errors;
};

void Report(CheckState &st, uint32_t file, int line, int column, const std::string &message) {
    st.errors.push_back({st.prog.files[file], line, message, column});
}

std::string At(const CheckState &st, uint32_t file, int line) {
    return st.prog.files[file] + ":" + std::to_string(line);
}

// The value an equal case compares against: the 32-bit pattern the engine
// stores, read as the signed setting value it is compared with.
int32_t Normalised(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF));
}

// An interval of values an earlier case takes, with the line of that case.
struct Interval {
    int64_t low = 0, high = 0;
    int line = 0;
};

// The values the earlier cases of a switch take: equal values by value (a
// switch may hold thousands), ranges in the order written (few).
struct Taken {
    std::map<int64_t, int> values;
    std::vector<Interval> ranges;
};

// Lines of the earlier cases that overlap [low, high], if they cover it all.
bool CoveredBy(const Taken &taken, int64_t low, int64_t high, std::vector<int> &lines) {
    std::vector<Interval> overlap;
    for (const Interval &t : taken.ranges) {
        if (t.high >= low && t.low <= high) overlap.push_back(t);
    }
    for (auto it = taken.values.lower_bound(low); it != taken.values.end() && it->first <= high;
         ++it)
        overlap.push_back({it->first, it->first, it->second});
    std::sort(overlap.begin(), overlap.end(),
              [](const Interval &a, const Interval &b) { return a.low < b.low; });
    int64_t next = low; // first value not yet known to be covered
    for (const Interval &t : overlap) {
        if (t.low > next) return false;
        next = std::max(next, t.high + 1);
        lines.push_back(t.line);
        if (next > high) break;
    }
    if (next <= high) return false;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return true;
}

// A case value as the sources would write it: masked values in hexadecimal,
// as masks are written.
std::string CaseValueText(const Node &sw, int64_t v) {
    if (sw.kind != qdb::NODE_SWITCH_MASKED) return std::to_string(v);
    return "0x" + HexDigits(static_cast<uint32_t>(v), 1);
}

std::string LineList(const CheckState &st, uint32_t file, const std::vector<int> &lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i)
        s += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + At(st, file, lines[i]);
    return s;
}

void CheckEqualValue(CheckState &st, const Node &sw, const Case &c, int64_t written, Taken &taken) {
    int32_t v = Normalised(written);
    if (sw.kind == qdb::NODE_SWITCH_MASKED && (static_cast<uint32_t>(v) & ~sw.mask) != 0) {
        Report(st, sw.file, c.line, c.column,
               "case 0x" + HexDigits(static_cast<uint32_t>(v), 1) +
                   " has bits outside the mask 0x" + HexDigits(sw.mask, 1) +
                   ": the masked value never equals it");
        return;
    }
    auto equal = taken.values.find(v);
    if (equal != taken.values.end()) {
        Report(st, sw.file, c.line, c.column,
               "repeated case " + CaseValueText(sw, v) + " (first at " +
                   At(st, sw.file, equal->second) + ")");
        return;
    }
    for (const Interval &t : taken.ranges) {
        if (v < t.low || v > t.high) continue;
        Report(st, sw.file, c.line, c.column,
               "case " + CaseValueText(sw, v) + " is covered by the range at " +
                   At(st, sw.file, t.line) + " and is never taken");
        return;
    }
    taken.values.emplace(v, c.line);
}

void CheckRange(CheckState &st, const Node &sw, const Case &c, Taken &taken) {
    const std::string range = CaseValueText(sw, c.low) + ".." + CaseValueText(sw, c.high);
    if (sw.kind == qdb::NODE_SWITCH_MASKED && !MaskCanGiveIn(sw.mask, c.low, c.high)) {
        Report(st, sw.file, c.line, c.column,
               "range " + range + " is never taken: the mask 0x" + HexDigits(sw.mask, 1) +
                   " gives no value in it");
        return;
    }
    std::vector<int> lines;
    if (CoveredBy(taken, c.low, c.high, lines)) {
        Report(st, sw.file, c.line, c.column,
               "range " + range + " is covered by the cases at " + LineList(st, sw.file, lines) +
                   " and is never taken");
        return;
    }
    taken.ranges.push_back({c.low, c.high, c.line});
}

// The most mask bits whose values are listed one by one to see whether the
// cases take them all.
constexpr int kMaxListedMaskBits = 16;

// Lines of the cases that take every value the switch can read, if they do.
// A printer-data read can fail, and then only the default is taken; a text
// can always be one that no case names.
bool TakesEveryValue(const Node &sw, const Taken &taken, std::vector<int> &lines) {
    if (sw.kind == qdb::NODE_SWITCH_STRING || sw.kind == qdb::NODE_SWITCH_PRINTER_DATA)
        return false;
    if (sw.kind != qdb::NODE_SWITCH_MASKED || sw.mask == 0xFFFFFFFFu)
        return CoveredBy(taken, INT32_MIN, INT32_MAX, lines);
    if (std::popcount(sw.mask) > kMaxListedMaskBits) return false;
    // Every sub-mask of the mask, from the mask itself down to 0.
    for (uint32_t s = sw.mask;; s = (s - 1) & sw.mask) {
        const int64_t v = static_cast<int32_t>(s);
        if (!CoveredBy(taken, v, v, lines)) return false;
        if (s == 0) break;
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return true;
}

void CheckSwitch(CheckState &st, const Node &sw) {
    if (sw.cases.empty()) {
        Report(st, sw.file, sw.line, sw.column, "empty switch: it never answers");
        return;
    }
    Taken taken;
    std::map<std::string, int> texts;
    int defaultLine = 0;
    for (const Case &c : sw.cases) {
        if (c.kind == qdb::NODE_CASE_DEFAULT) {
            std::vector<int> lines;
            if (defaultLine != 0) {
                Report(st, sw.file, c.line, c.column,
                       "second default (first at " + At(st, sw.file, defaultLine) + ")");
            } else if (TakesEveryValue(sw, taken, lines)) {
                Report(st, sw.file, c.line, c.column,
                       "default is never taken: the cases at " + LineList(st, sw.file, lines) +
                           " take every value");
                defaultLine = c.line;
            } else {
                defaultLine = c.line;
            }
            continue;
        }
        if (defaultLine != 0) {
            Report(st, sw.file, c.line, c.column,
                   "case after the default at " + At(st, sw.file, defaultLine) + " is never taken");
            continue;
        }
        if (c.kind == qdb::NODE_CASE_STRING) {
            for (const std::string &text : c.texts) {
                auto [it, fresh] = texts.try_emplace(text, c.line);
                if (!fresh) {
                    Report(st, sw.file, c.line, c.column,
                           "repeated case \"" + text + "\" (first at " +
                               At(st, sw.file, it->second) + ")");
                }
            }
        } else if (c.kind == qdb::NODE_CASE_RANGE) {
            CheckRange(st, sw, c, taken);
        } else {
            for (int64_t v : c.values)
                CheckEqualValue(st, sw, c, v, taken);
        }
    }
}

void CheckIf(CheckState &st, const Node &n) {
    if (n.children.empty()) {
        Report(st, n.file, n.line, n.column, "empty if: it never answers");
        return;
    }
    std::map<uint32_t, int> seen;
    for (const Node &child : n.children) {
        if (child.form != Form::When) continue;
        auto [it, fresh] = seen.try_emplace(child.hi, child.line);
        if (!fresh) {
            Report(st, child.file, child.line, child.column,
                   "repeated when " + std::to_string(child.hi) + " (first at " +
                       At(st, child.file, it->second) + ")");
        }
    }
}

void CheckNode(CheckState &st, const Node &n) {
    if (n.form == Form::Switch) CheckSwitch(st, n);
    if (n.form == Form::If) CheckIf(st, n);
    for (const Node &child : n.children)
        CheckNode(st, child);
    for (const Case &c : n.cases) {
        for (const Node &target : c.target)
            CheckNode(st, target);
    }
}

} // namespace

void CheckCases(const Program &prog, std::vector<Diagnostic> &errors) {
    CheckState st{prog, errors};
    for (const KeyStmt &k : prog.keys)
        CheckNode(st, k.root);
    for (const NodeStmt &n : prog.nodes)
        CheckNode(st, n.node);
    for (const SequenceStmt &s : prog.sequences) {
        for (const Node &entry : s.entries)
            CheckNode(st, entry);
    }
}

} // namespace qdbc
