// walk_cases.h - how the tree walk (tree_walk.h) chooses a switch's case:
// a value switch reads its value (a setting, a masked setting, the
// country) and scans its cases, or halves them where the proof's side
// tables say it may; a string switch compares the context string with its
// case texts.
#ifndef QDB_ENGINE_WALK_CASES_H
#define QDB_ENGINE_WALK_CASES_H

#include "engine/engine.h"
#include "engine/node_successors.h"
#include "engine/walk_state.h"

#include <cstring>

namespace qdb {

// The first of cases first .. first+count-1 matching `value` (*pCase, or
// kNoTarget). Equality cases, nearly every case of the database, are
// tested first.
template <typename Policy>
QDB_RESULT ScanCases(const Policy &policy, uint32_t first, uint32_t count, int32_t value,
                     uint32_t *pCase) {
    const DB_IMAGE &image = policy.Image();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = first + i;
        if constexpr (!Policy::kProved) {
            if (!IsNodeIndex(image, at)) return ReportCorrupt();
        }
        const DB_NODE c = image.pNodes[at];
        const uint8_t kind = NodeKindOf(c);
        if (kind == NODE_CASE_EQUAL) {
            if (value != static_cast<int32_t>(NodeData(c))) continue;
        } else if (kind == NODE_CASE_RANGE) {
            const uint32_t r = NodeData(c);
            if constexpr (!Policy::kProved) {
                if (image.pInts == nullptr || r >= image.cInts || r + 1 >= image.cInts)
                    return ReportCorrupt();
            }
            if (value < image.pInts[r] || image.pInts[r + 1] < value) continue;
        } else if (!Policy::kProved && kind != NODE_CASE_DEFAULT) {
            return ReportCorrupt();
        }
        *pCase = at;
        return QDB_OK;
    }
    *pCase = kNoTarget;
    return QDB_OK;
}

// Halving over proved ascending equality cases, then the trailing default:
// the first equal case is the only one.
inline uint32_t HalveCases(const DB_NODE *pNodes, uint32_t first, uint32_t count, int32_t value) {
    const DB_NODE *pCases = pNodes + first;
    const bool fDefault = NodeKindOf(pCases[count - 1]) == NODE_CASE_DEFAULT;
    uint32_t lo = 0;
    uint32_t n = fDefault ? count - 1 : count;
    while (n > 1) {
        const uint32_t half = n / 2;
        if (static_cast<int32_t>(NodeData(pCases[lo + half])) <= value) lo += half;
        n -= half;
    }
    if (static_cast<int32_t>(NodeData(pCases[lo])) == value) return first + lo;
    return fDefault ? first + count - 1 : kNoTarget;
}

template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT FindValueCase(TreeWalk<Policy, Trace> &w, uint32_t node,
                                                       uint32_t first, uint32_t count,
                                                       int32_t value, uint32_t *pCase) {
    if (w.policy.Halves(node, count)) {
        *pCase = HalveCases(w.policy.Image().pNodes, first, count, value);
        return QDB_OK;
    }
    return ScanCases(w.policy, first, count, value, pCase);
}

// Case `at` (or kNoTarget) chosen: the walk goes on at its target.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT TakeCase(TreeWalk<Policy, Trace> &w, uint32_t at,
                                                  uint32_t *pNext) {
    *pNext = kNoTarget;
    if (at == kNoTarget) return QDB_NOT_FOUND;
    const DB_IMAGE &image = w.policy.Image();
    const DB_NODE c = image.pNodes[at];
    w.trace.TakeCase(at, c);
    if constexpr (!Policy::kProved) {
        if (!IsNodeIndex(image, NodeArg(c))) return ReportCorrupt();
    }
    *pNext = NodeArg(c);
    return QDB_NOT_FOUND;
}

// The value a value switch compares its cases with, and where its cases
// start; result other than QDB_OK: the walk ends with it.
struct SwitchValue {
    QDB_RESULT result;
    int32_t value;
    uint32_t first;
};

template <typename Policy, typename Trace>
[[gnu::always_inline]] inline SwitchValue SettingSwitchValue(TreeWalk<Policy, Trace> &w,
                                                             DB_NODE node) {
    SwitchValue v{QDB_OK, 0, NodeArg(node)};
    v.result = ReadSetting(w, NodeHi(node), &v.value);
    return v;
}

// The masked setting: its cases start where the switch's NODE_MASK says.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline SwitchValue MaskedSwitchValue(TreeWalk<Policy, Trace> &w,
                                                            DB_NODE node) {
    const DB_IMAGE &image = w.policy.Image();
    if constexpr (!Policy::kProved) {
        if (!IsNodeIndex(image, NodeArg(node)) ||
            NodeKindOf(image.pNodes[NodeArg(node)]) != NODE_MASK)
            return SwitchValue{ReportCorrupt(), 0, 0};
    }
    const DB_NODE mask = image.pNodes[NodeArg(node)];
    SwitchValue v{QDB_OK, 0, NodeArg(mask)};
    v.result = ReadSetting(w, NodeHi(node), &v.value);
    v.value = static_cast<int32_t>(static_cast<uint32_t>(v.value) & NodeData(mask));
    return v;
}

// The user's country code. Out of line: rare, and a call anyway.
template <typename Trace>
[[gnu::noinline]] SwitchValue CountrySwitchValue(Trace &trace, DB_NODE node) {
    int32_t value = 0;
    const int status = GetLocaleCountryCode(NodeHi(node), &value);
    trace.ReadEnvironment("country", status, value);
    return SwitchValue{status == 0 ? QDB_OK : QDB_ERROR, value, NodeArg(node)};
}

// A value switch's case for its value.
template <typename Policy, typename Trace>
[[gnu::always_inline]] inline QDB_RESULT ChooseValueCase(TreeWalk<Policy, Trace> &w, DB_NODE node,
                                                         uint32_t at, const SwitchValue &v,
                                                         uint32_t *pNext) {
    if (v.result != QDB_OK) return v.result;
    uint32_t chosen = kNoTarget;
    const QDB_RESULT r = FindValueCase(w, at, v.first, NodeLo(node), v.value, &chosen);
    if (r != QDB_OK) return r;
    return TakeCase(w, chosen, pNext);
}

// Exact comparison of a context string with a string-pool text.
inline bool StringEquals(const char *pszText, size_t cbText, const char *pPool, uint32_t cb) {
    return cbText == cb && std::memcmp(pszText, pPool, cb) == 0;
}

// The first default, or the first string case equal to the context string
// (which must exist once a string case is reached).
template <typename Policy, typename Trace>
QDB_RESULT ChooseStringCase(const Policy &policy, const QDB_CONTEXT &ctx, Trace &trace,
                            DB_NODE node, uint32_t *pCase) {
    const DB_IMAGE &image = policy.Image();
    const SuccessorRun run = KindSuccessors<NODE_SWITCH_STRING>(image, node);
    const uint32_t stringIndex = NodeHi(node);
    const char *pszText = nullptr;
    size_t cbText = 0;
    for (uint32_t i = 0; i < run.count; ++i) {
        const uint32_t at = run.first + i;
        if constexpr (!Policy::kProved) {
            if (!IsNodeIndex(image, at)) return ReportCorrupt();
        }
        const DB_NODE c = image.pNodes[at];
        if (NodeKindOf(c) == NODE_CASE_DEFAULT) {
            *pCase = at;
            return QDB_OK;
        }
        if constexpr (!Policy::kProved) {
            if (NodeKindOf(c) != NODE_CASE_STRING || !IsNodeIndex(image, NodeData(c)) ||
                NodeKindOf(image.pNodes[NodeData(c)]) != LEAF_BYTES)
                return ReportCorrupt();
        }
        const DB_NODE desc = image.pNodes[NodeData(c)];
        if (pszText == nullptr) {
            if (!HasString(ctx, stringIndex)) {
                trace.ReadString(stringIndex, false, nullptr);
                return QDB_BAD_STRING;
            }
            pszText = StringAt(ctx, stringIndex);
            cbText = std::strlen(pszText);
        }
        trace.ReadString(stringIndex, true, pszText);
        if constexpr (!Policy::kProved) {
            if (image.pStrings == nullptr ||
                uint64_t{NodeArg(desc)} + NodeLo(desc) > image.cbStrings)
                return ReportCorrupt();
        }
        if (StringEquals(pszText, cbText, image.pStrings + NodeArg(desc), NodeLo(desc))) {
            *pCase = at;
            return QDB_OK;
        }
    }
    *pCase = kNoTarget;
    return QDB_OK;
}

} // namespace qdb

#endif // QDB_ENGINE_WALK_CASES_H
