// trace_sink.h - what a walk, and a compound query made of walks, can
// report. The library's own queries run with NoTrace, whose empty inline
// members vanish; a tool runs the same code with a recording sink derived
// from it to show what was done.
#ifndef QDB_ENGINE_TRACE_SINK_H
#define QDB_ENGINE_TRACE_SINK_H

#include "engine/db_image.h"
#include "qdbapi.h"

#include <cstdint>
#include <type_traits>

namespace qdb {

// The completion steps of a Drv list, in the order they run.
enum class ListStep : uint8_t { RawTree, RawMap, Names, Attributes, Membership, Default };

// Every member is optional for a sink that derives from NoTrace.
struct NoTrace {
    // One tree walk.
    void EnterNode(uint32_t /*index*/, const DB_NODE & /*node*/) {}
    void ReadSetting(uint32_t /*index*/, bool /*present*/, int32_t /*value*/) {}
    void ReadString(uint32_t /*index*/, bool /*present*/, const char * /*text*/) {}
    void ReadEnvironment(const char * /*what*/, int /*status*/, int64_t /*value*/) {}
    void TakeCase(uint32_t /*caseIndex*/, const DB_NODE & /*caseNode*/) {}
    void SkipWhen(uint32_t /*index*/, const DB_NODE & /*node*/) {}
    void LeaveNode(uint32_t /*index*/, QDB_RESULT /*result*/) {}
    // A key looked up from the key table under ctx (a scratch context for
    // the attributes): root is kNoNodeIndex when the key has no tree; the
    // leaf counts only with QDB_OK.
    void BeginLookup(uint32_t /*key*/, uint32_t /*root*/, const QDB_CONTEXT * /*ctx*/) {}
    void EndLookup(QDB_RESULT /*result*/, const DB_NODE & /*leaf*/) {}
    // A Drv list: each completion step, and the item the attribute step is
    // asking under.
    void BeginListStep(ListStep /*step*/) {}
    void ListItem(uint32_t /*item*/, int32_t /*value*/) {}
    void EndListStep(ListStep /*step*/, QDB_RESULT /*result*/) {}
    // A Drv command sequence: entry `entry` (from 0), node `node`, walked
    // for the fragment key; the leaf counts only with QDB_OK.
    void BeginSequenceEntry(uint32_t /*entry*/, uint32_t /*node*/) {}
    void EndSequenceEntry(uint32_t /*entry*/, QDB_RESULT /*result*/, const DB_NODE & /*leaf*/) {}
    // The print-mode record: the settings it is chosen by (each must be
    // there, then their values are compared), and selector `index`
    // compared with them.
    void ReadSelectorSettings(const uint32_t * /*pSettings*/, uint32_t /*count*/) {}
    void TrySelector(uint32_t /*index*/, bool /*match*/) {}
};

// A tree walk's recorder reached through function pointers. The built-in
// image's proved walk is instantiated with it once, with the image
// (builtin/builtin_image.cpp), so that any tool's recorder sees the walk
// the library runs on that image.
struct WalkHooks {
    void *pUser;
    void (*enterNode)(void *pUser, uint32_t index, const DB_NODE &node);
    void (*readSetting)(void *pUser, uint32_t index, bool present, int32_t value);
    void (*readString)(void *pUser, uint32_t index, bool present, const char *text);
    void (*readEnvironment)(void *pUser, const char *what, int status, int64_t value);
    void (*takeCase)(void *pUser, uint32_t caseIndex, const DB_NODE &caseNode);
    void (*skipWhen)(void *pUser, uint32_t index, const DB_NODE &node);
    void (*leaveNode)(void *pUser, uint32_t index, QDB_RESULT result);
};

struct HookTrace : NoTrace {
    const WalkHooks *pHooks;
    void EnterNode(uint32_t index, const DB_NODE &node) const {
        pHooks->enterNode(pHooks->pUser, index, node);
    }
    void ReadSetting(uint32_t index, bool present, int32_t value) const {
        pHooks->readSetting(pHooks->pUser, index, present, value);
    }
    void ReadString(uint32_t index, bool present, const char *text) const {
        pHooks->readString(pHooks->pUser, index, present, text);
    }
    void ReadEnvironment(const char *what, int status, int64_t value) const {
        pHooks->readEnvironment(pHooks->pUser, what, status, value);
    }
    void TakeCase(uint32_t caseIndex, const DB_NODE &caseNode) const {
        pHooks->takeCase(pHooks->pUser, caseIndex, caseNode);
    }
    void SkipWhen(uint32_t index, const DB_NODE &node) const {
        pHooks->skipWhen(pHooks->pUser, index, node);
    }
    void LeaveNode(uint32_t index, QDB_RESULT result) const {
        pHooks->leaveNode(pHooks->pUser, index, result);
    }
};

// The hooks that forward a walk's events to `trace`.
template <typename Trace> WalkHooks HooksOf(Trace &trace) {
    return WalkHooks{&trace,
                     [](void *p, uint32_t index, const DB_NODE &node) {
                         static_cast<Trace *>(p)->EnterNode(index, node);
                     },
                     [](void *p, uint32_t index, bool present, int32_t value) {
                         static_cast<Trace *>(p)->ReadSetting(index, present, value);
                     },
                     [](void *p, uint32_t index, bool present, const char *text) {
                         static_cast<Trace *>(p)->ReadString(index, present, text);
                     },
                     [](void *p, const char *what, int status, int64_t value) {
                         static_cast<Trace *>(p)->ReadEnvironment(what, status, value);
                     },
                     [](void *p, uint32_t caseIndex, const DB_NODE &caseNode) {
                         static_cast<Trace *>(p)->TakeCase(caseIndex, caseNode);
                     },
                     [](void *p, uint32_t index, const DB_NODE &node) {
                         static_cast<Trace *>(p)->SkipWhen(index, node);
                     },
                     [](void *p, uint32_t index, QDB_RESULT result) {
                         static_cast<Trace *>(p)->LeaveNode(index, result);
                     }};
}

// Does the sink record anything? The walk keeps what only a trace needs
// (the node each open frame leaves) for recording sinks alone.
template <typename Trace> inline constexpr bool kRecords = !std::is_same_v<Trace, NoTrace>;

} // namespace qdb

#endif // QDB_ENGINE_TRACE_SINK_H
