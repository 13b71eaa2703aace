// walk_trace.h - a trace sink that records every step of a tree walk, and
// the walk records an explanation is made of.
#ifndef QDBQ_WALK_TRACE_H
#define QDBQ_WALK_TRACE_H

#include "engine/evaluate_node_impl.h"

#include <cstdint>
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

// Records into `events`; the library's walk calls these through the
// template, never through a pointer.
struct RecordingTrace : qdb::NoTrace {
    std::vector<TraceEvent> events;
    unsigned depth = 0;

    void EnterNode(uint32_t index, const DB_NODE &node) {
        events.push_back({TraceEventType::Enter, depth++, index, node, false, 0, {}, QDB_OK});
    }
    void LeaveNode(uint32_t index, QDB_RESULT result) {
        if (depth > 0) --depth;
        events.push_back({TraceEventType::Leave, depth, index, {}, false, 0, {}, result});
    }
    void ReadSetting(uint32_t index, bool present, int32_t value) {
        events.push_back({TraceEventType::Setting, depth, index, {}, present, value, {}, QDB_OK});
    }
    void ReadString(uint32_t index, bool present, const char *text) {
        events.push_back({TraceEventType::String,
                          depth,
                          index,
                          {},
                          present,
                          0,
                          text != nullptr ? text : "",
                          QDB_OK});
    }
    void ReadEnvironment(const char *what, int status, int64_t value) {
        events.push_back(
            {TraceEventType::Environment, depth, 0, {}, status == 0, value, what, status});
    }
    void TakeCase(uint32_t caseIndex, const DB_NODE &caseNode) {
        events.push_back({TraceEventType::Case, depth, caseIndex, caseNode, false, 0, {}, QDB_OK});
    }
    void SkipWhen(uint32_t index, const DB_NODE &node) {
        events.push_back({TraceEventType::SkipWhen, depth, index, node, false, 0, {}, QDB_OK});
    }
};

// One walk of a tree for one key.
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
    std::vector<TraceEvent> events;
    std::string epilogue; // what follows from the walk's result, if anything
};

} // namespace qdbq

#endif // QDBQ_WALK_TRACE_H
