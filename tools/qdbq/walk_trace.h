// walk_trace.h - a trace sink that records what a query of the library did:
// every step of its tree walks, and for the Drv compound queries the list
// steps, the items asked under, the sequence entries and the selectors
// tried. The library's query runs with this sink in place of its empty one,
// so the record is of the library's own work, not of a replay.
#ifndef QDBQ_WALK_TRACE_H
#define QDBQ_WALK_TRACE_H

#include "drv/compound_keys.h"
#include "engine/context_access.h"
#include "engine/evaluate_node_impl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdbq {

enum class TraceEventType : uint8_t { Enter, Leave, Setting, String, Environment, Case, SkipWhen };

struct TraceEvent {
    TraceEventType type;
    unsigned depth;    // nesting: events inside a node are one deeper than it
    uint32_t index;    // node, case or setting/string index
    DB_NODE node;      // node or case (Enter, Case, SkipWhen)
    bool present;      // Setting, String: the context holds it
    int64_t value;     // Setting, Environment
    std::string text;  // String: the text read; Environment: what was read
    QDB_RESULT result; // Leave; Environment: the read's status
};

// One walk of a tree for one key: a key looked up from the key table, or a
// sequence entry walked for the fragment key.
struct WalkRecord {
    std::string title;
    uint16_t key = 0;
    uint32_t root = qdb::kNoNodeIndex; // none: the walk did not start
    QDB_RESULT result = QDB_OK;
    bool leafFound = false;
    uint32_t leafIndex = qdb::kNoNodeIndex;
    DB_NODE leaf{};
    uint32_t settingCount = 0; // of the context walked
    uint32_t stringCount = 0;
    std::optional<uint32_t> entry; // sequence entry (from 0)
    std::vector<TraceEvent> events;
    std::string epilogue; // what follows from the walk's result, if anything
};

// What a compound query did between and around its walks, in order.
enum class QueryEventType : uint8_t { StepBegin, StepEnd, Item, Walk };

struct QueryEvent {
    QueryEventType type;
    qdb::ListStep step = qdb::ListStep::RawTree; // StepBegin, StepEnd
    uint32_t index = 0;                          // Item: the item; Walk: index into walks
    int32_t value = 0;                           // Item: its value
    QDB_RESULT result = QDB_OK;                  // StepEnd
};

// Records into `walks` and `events`; the library calls these through the
// template, never through a pointer.
struct RecordingTrace : qdb::NoTrace {
    std::vector<WalkRecord> walks;
    std::vector<QueryEvent> events;
    uint32_t selectorsTried = 0;
    std::optional<uint32_t> selectorMatched;
    unsigned depth = 0;
    bool inWalk = false;
    uint32_t settingCount = 0; // of the context the query runs under
    uint32_t stringCount = 0;

    void EnterNode(uint32_t index, const DB_NODE &node) {
        Add({TraceEventType::Enter, depth++, index, node, false, 0, {}, QDB_OK});
    }
    void LeaveNode(uint32_t index, QDB_RESULT result) {
        if (depth > 0) --depth;
        Add({TraceEventType::Leave, depth, index, {}, false, 0, {}, result});
    }
    void ReadSetting(uint32_t index, bool present, int32_t value) {
        Add({TraceEventType::Setting, depth, index, {}, present, value, {}, QDB_OK});
    }
    void ReadString(uint32_t index, bool present, const char *text) {
        Add({TraceEventType::String,
             depth,
             index,
             {},
             present,
             0,
             text != nullptr ? text : "",
             QDB_OK});
    }
    void ReadEnvironment(const char *what, int status, int64_t value) {
        Add({TraceEventType::Environment, depth, 0, {}, status == 0, value, what, status});
    }
    void TakeCase(uint32_t caseIndex, const DB_NODE &caseNode) {
        Add({TraceEventType::Case, depth, caseIndex, caseNode, false, 0, {}, QDB_OK});
    }
    void SkipWhen(uint32_t index, const DB_NODE &node) {
        Add({TraceEventType::SkipWhen, depth, index, node, false, 0, {}, QDB_OK});
    }

    void BeginLookup(uint32_t key, uint32_t root, const QDB_CONTEXT *ctx) {
        BeginWalk(key, root, std::nullopt);
        // An attribute's lookup runs on a scratch context of its own shape.
        if (ctx != nullptr) {
            walks.back().settingCount = qdb::SettingCount(*ctx);
            walks.back().stringCount = qdb::StringCount(*ctx);
        }
    }
    void EndLookup(QDB_RESULT result, const DB_NODE &leaf) { EndWalk(result, leaf); }
    void BeginSequenceEntry(uint32_t entry, uint32_t node) {
        BeginWalk(qdb::kFragmentKey, node, entry);
    }
    void EndSequenceEntry(uint32_t /*entry*/, QDB_RESULT result, const DB_NODE &leaf) {
        EndWalk(result, leaf);
    }
    void BeginListStep(qdb::ListStep step) {
        events.push_back({QueryEventType::StepBegin, step, 0, 0, QDB_OK});
    }
    void EndListStep(qdb::ListStep step, QDB_RESULT result) {
        events.push_back({QueryEventType::StepEnd, step, 0, 0, result});
    }
    void ListItem(uint32_t item, int32_t value) {
        events.push_back({QueryEventType::Item, {}, item, value, QDB_OK});
    }
    void TrySelector(uint32_t index, bool match) {
        ++selectorsTried;
        if (match) selectorMatched = index;
    }

  private:
    void Add(TraceEvent e) {
        if (inWalk) walks.back().events.push_back(std::move(e));
    }
    void BeginWalk(uint32_t key, uint32_t root, std::optional<uint32_t> entry) {
        WalkRecord walk;
        walk.key = static_cast<uint16_t>(key);
        walk.root = root;
        walk.entry = entry;
        walk.settingCount = settingCount;
        walk.stringCount = stringCount;
        events.push_back(
            {QueryEventType::Walk, {}, static_cast<uint32_t>(walks.size()), 0, QDB_OK});
        walks.push_back(std::move(walk));
        inWalk = true;
        depth = 0;
    }
    void EndWalk(QDB_RESULT result, const DB_NODE &leaf) {
        if (!inWalk) return;
        WalkRecord &walk = walks.back();
        walk.result = result;
        walk.leafFound = result == QDB_OK;
        if (walk.leafFound) walk.leaf = leaf;
        inWalk = false;
    }
};

} // namespace qdbq

#endif // QDBQ_WALK_TRACE_H
