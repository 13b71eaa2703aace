// check_image.cpp - checks a finished image the way the engine reads it.
#include "qdbc.h"

#include "engine/node_successors.h"

#include <string>
#include <vector>

namespace qdbc {
namespace {

constexpr size_t kMaxFindings = 50;

// Where a node is reached from; a node may be reached in several roles.
enum Role : uint8_t {
    kRoleNode = 1,       // key root, child, case target, sequence entry
    kRoleWhen = 2,       // child of a NODE_IF_SETTING
    kRoleCase = 4,       // case of a value switch
    kRoleStringCase = 8, // case of a string switch
    kRoleDescriptor = 16,
    kRoleMask = 32,
};

struct Item {
    uint32_t node;
    uint8_t role;
};

struct CheckState {
    const DB_IMAGE &im;
    std::vector<Diagnostic> out;
    std::vector<uint8_t> roles;
    std::vector<Item> work;
};

const char *KindName(uint8_t kind) {
    const qdb::KindInfo *info = qdb::FindKindInfo(kind);
    return info ? info->pszName : "invalid kind";
}

void Report(CheckState &st, uint32_t node, const std::string &message) {
    if (st.out.size() >= kMaxFindings) return;
    std::string text = message;
    if (node < st.im.cNodes && st.im.pNodes) {
        text = "node " + std::to_string(node) + " (" +
               KindName(qdb::NodeKindOf(st.im.pNodes[node])) + "): " + message;
        st.out.push_back({"", static_cast<int>(node) + 1, text});
    } else {
        st.out.push_back({"", 0, text});
    }
}

void ReportTable(CheckState &st, const std::string &message) {
    if (st.out.size() < kMaxFindings) st.out.push_back({"", 0, message});
}

void Reach(CheckState &st, uint32_t from, uint64_t node, uint8_t role, const char *what) {
    if (node >= st.im.cNodes) {
        Report(st, from,
               std::string(what) + " " + std::to_string(node) + " beyond the " +
                   std::to_string(st.im.cNodes) + " nodes");
        return;
    }
    auto n = static_cast<uint32_t>(node);
    if ((st.roles[n] & role) != 0) return;
    st.roles[n] |= role;
    st.work.push_back(Item{n, role});
}

void CheckPoolLeaf(CheckState &st, uint32_t index, const DB_NODE &n, const qdb::KindInfo &info) {
    uint64_t end = uint64_t{qdb::NodeArg(n)} + qdb::NodeLo(n);
    uint32_t count = 0;
    bool present = false;
    const char *name = "";
    switch (info.pool) {
    case qdb::Pool::Bytes:
        count = st.im.cBytes, present = st.im.pBytes != nullptr, name = "byte";
        break;
    case qdb::Pool::Shorts:
        count = st.im.cShorts, present = st.im.pShorts != nullptr, name = "short";
        break;
    case qdb::Pool::Ints:
        count = st.im.cInts, present = st.im.pInts != nullptr, name = "int";
        break;
    case qdb::Pool::None: return;
    }
    if (!present)
        Report(st, index, std::string("the ") + name + " pool is absent");
    else if (end > count)
        Report(st, index,
               std::string("value runs past the ") + name + " pool (" + std::to_string(end) +
                   " > " + std::to_string(count) + ")");
}

// The successors of a node, as the walk reads them (NodeSuccessors). A
// masked switch's NODE_MASK is marked reached here; its cases are checked
// as cases of the switch.
void ReachSuccessors(CheckState &st, uint32_t index, const DB_NODE &n) {
    const qdb::SuccessorRun run = qdb::NodeSuccessors(st.im, n);
    if (run.shape == qdb::Successors::MaskedCases) {
        if (run.mask >= st.im.cNodes) {
            Report(st, index,
                   "mask " + std::to_string(run.mask) + " beyond the " +
                       std::to_string(st.im.cNodes) + " nodes");
            return;
        }
        st.roles[run.mask] |= kRoleMask;
        if (!run.fValid) {
            Report(st, run.mask, "a masked switch must point at a NODE_MASK");
            return;
        }
    }
    if (run.count == 0) return;
    const bool cases = qdb::LeadsThroughCases(run);
    if (!qdb::RunInNodes(st.im, run)) {
        Report(st, run.shape == qdb::Successors::MaskedCases ? run.mask : index,
               cases ? "cases run past the node table" : "children run past the node table");
        return;
    }
    const uint8_t kind = qdb::NodeKindOf(n);
    const uint8_t role = !cases ? (kind == qdb::NODE_IF_SETTING ? kRoleWhen : kRoleNode)
                         : kind == qdb::NODE_SWITCH_STRING ? kRoleStringCase
                                                           : kRoleCase;
    for (uint32_t i = 0; i < run.count; ++i)
        Reach(st, index, uint64_t{run.first} + i, role, cases ? "case" : "child");
}

void CheckAsNode(CheckState &st, uint32_t index, uint8_t role) {
    const DB_NODE &n = st.im.pNodes[index];
    uint8_t kind = qdb::NodeKindOf(n);
    const qdb::KindInfo *info = qdb::FindKindInfo(kind);
    if (info == nullptr || kind == qdb::KIND_INVALID) {
        Report(st, index, "invalid kind " + std::to_string(kind));
        return;
    }
    // The compiler never writes a case as a node and the dump has no source
    // for one; what a walk would read of it is checked all the same.
    if (info->fCase) Report(st, index, "case kind outside a case position");
    if (kind == qdb::NODE_MASK) {
        Report(st, index, "NODE_MASK outside a masked switch");
        return;
    }
    if (kind == qdb::NODE_WHEN && role != kRoleWhen) {
        Report(st, index, "NODE_WHEN outside a NODE_IF_SETTING");
    }
    if (info->fLeaf) {
        if (kind == qdb::LEAF_GENERATED) {
            const uint32_t lo = qdb::NodeLo(n);
            if (!qdb::IsGeneratorSubtype(lo))
                Report(st, index, "unknown generator subtype " + std::to_string(lo));
        } else {
            CheckPoolLeaf(st, index, n, *info);
        }
        return;
    }
    if (kind == qdb::NODE_SWITCH_COUNTRY && qdb::NodeHi(n) != qdb::kCountrySelector)
        Report(st, index, "country switch without the country selector");
    if (info->successors == qdb::Successors::None) {
        if (!info->fCase) Report(st, index, "kind cannot be evaluated");
        return;
    }
    ReachSuccessors(st, index, n);
}

void CheckAsCase(CheckState &st, uint32_t index, bool stringSwitch) {
    const DB_NODE &n = st.im.pNodes[index];
    uint8_t kind = qdb::NodeKindOf(n);
    bool ok = stringSwitch ? (kind == qdb::NODE_CASE_STRING || kind == qdb::NODE_CASE_DEFAULT)
                           : (kind == qdb::NODE_CASE_EQUAL || kind == qdb::NODE_CASE_DEFAULT ||
                              kind == qdb::NODE_CASE_RANGE);
    if (!ok) {
        Report(st, index,
               stringSwitch ? "not a string or default case in a string switch"
                            : "not an equal, range or default case in a value switch");
        return;
    }
    Reach(st, index, qdb::NodeArg(n), kRoleNode, "case target");
    if (kind == qdb::NODE_CASE_STRING)
        Reach(st, index, qdb::NodeData(n), kRoleDescriptor, "descriptor");
    if (kind == qdb::NODE_CASE_RANGE) {
        uint64_t i = qdb::NodeData(n);
        if (st.im.pInts == nullptr || i + 1 >= st.im.cInts)
            Report(st, index, "range bounds beyond the int pool");
    }
}

void CheckAsDescriptor(CheckState &st, uint32_t index) {
    const DB_NODE &n = st.im.pNodes[index];
    if (qdb::NodeKindOf(n) != qdb::LEAF_BYTES || qdb::NodeHi(n) != 0) {
        Report(st, index, "a string descriptor must be a LEAF_BYTES with key 0");
        return;
    }
    uint64_t end = uint64_t{qdb::NodeArg(n)} + qdb::NodeLo(n);
    if (st.im.pStrings == nullptr)
        Report(st, index, "the string pool is absent");
    else if (end > st.im.cbStrings)
        Report(st, index, "text runs past the string pool");
}

// Are the tables that share `count` all there (or empty)?
bool GroupPresent(const DB_IMAGE &im, uint32_t DB_IMAGE::*count) {
    bool present = true;
    qdb::ForEachImageTable([&](auto table) {
        if (table.count == count && im.*count > 0 && im.*table.pointer == nullptr) present = false;
    });
    return present;
}

// Every table with elements but no array.
void ReportAbsentTables(CheckState &st) {
    qdb::ForEachImageTable([&](auto table) {
        if (st.im.*table.count == 0 || st.im.*table.pointer != nullptr) return;
        ReportTable(st, std::string("the ") + table.pszLabel + " table is absent (" +
                            std::to_string(st.im.*table.count) + " elements)");
    });
}

void CheckKeys(CheckState &st) {
    const DB_IMAGE &im = st.im;
    if (im.cKeys == 0 || !GroupPresent(im, &DB_IMAGE::cKeys)) return;
    for (uint32_t i = 0; i < im.cKeys; ++i) {
        int32_t key = im.pKeys[i];
        if (key < 0x0001 || key > 0x6FFF)
            ReportTable(st, "key " + std::to_string(key) + " outside 0x0001 to 0x6FFF");
        if (i > 0 && im.pKeys[i - 1] >= key)
            ReportTable(st, "key table not sorted and unique at entry " + std::to_string(i));
        if (im.pKeyNodes[i] >= im.cNodes)
            ReportTable(st, "key entry " + std::to_string(i) + " names a node beyond the table");
        else
            Reach(st, im.pKeyNodes[i], im.pKeyNodes[i], kRoleNode, "key root");
    }
}

void CheckSequences(CheckState &st) {
    const DB_IMAGE &im = st.im;
    if (!GroupPresent(im, &DB_IMAGE::cSeqs) || !GroupPresent(im, &DB_IMAGE::cSeqNodes)) return;
    for (uint32_t i = 0; i < im.cSeqs; ++i) {
        for (uint32_t j = 0; j < i; ++j) {
            if (im.pSeqKeys[j] == im.pSeqKeys[i])
                ReportTable(st, "sequence key repeated at entry " + std::to_string(i));
        }
        int64_t start = im.pSeqStarts[i];
        if (start < 0 || start + im.pSeqCounts[i] > im.cSeqNodes)
            ReportTable(st, "sequence entry " + std::to_string(i) +
                                " runs past the sequence node list");
    }
    for (uint32_t i = 0; i < im.cSeqNodes; ++i) {
        if (im.pSeqNodes[i] >= im.cNodes)
            ReportTable(st,
                        "sequence node list entry " + std::to_string(i) + " beyond the node table");
        else
            Reach(st, im.pSeqNodes[i], im.pSeqNodes[i], kRoleNode, "sequence entry");
    }
}

void CheckItemMap(CheckState &st) {
    const DB_IMAGE &im = st.im;
    if (im.cMapGroups == 0 || !GroupPresent(im, &DB_IMAGE::cMapGroups) ||
        !GroupPresent(im, &DB_IMAGE::cMapItems))
        return;
    for (uint32_t i = 0; i < im.cMapGroups; ++i) {
        if (uint64_t{im.pMapStarts[i]} + im.pMapCounts[i] > im.cMapItems)
            ReportTable(st, "item-name map group " + std::to_string(i) + " runs past the entries");
    }
}

void CheckSelectors(CheckState &st) {
    const DB_IMAGE &im = st.im;
    if (!GroupPresent(im, &DB_IMAGE::cModeSelectors)) return;
    for (uint32_t i = 0; i < im.cModeSelectors; ++i) {
        const DB_MODE_SELECTOR &s = im.pModeSelectors[i];
        if (s.wRecordA >= im.cModeRecordsA || s.wRecordB >= im.cModeRecordsB ||
            s.wRecordC >= im.cModeRecordsC || s.wRecordD >= im.cModeRecordsD)
            ReportTable(st, "print-mode selector " + std::to_string(i) +
                                " names a record beyond its table");
    }
}

} // namespace

std::vector<Diagnostic> CheckImage(const DB_IMAGE &im) {
    CheckState st{im, {}, {}, {}};
    ReportAbsentTables(st);
    if (!GroupPresent(im, &DB_IMAGE::cNodes)) return st.out;
    if (im.cNodes > qdb::kMaxArg + 1u) ReportTable(st, "node table beyond the 24-bit node index");
    st.roles.assign(im.cNodes, 0);
    CheckKeys(st);
    CheckSequences(st);
    while (!st.work.empty()) {
        Item it = st.work.back();
        st.work.pop_back();
        switch (it.role) {
        case kRoleNode:
        case kRoleWhen: CheckAsNode(st, it.node, it.role); break;
        case kRoleCase: CheckAsCase(st, it.node, false); break;
        case kRoleStringCase: CheckAsCase(st, it.node, true); break;
        case kRoleDescriptor: CheckAsDescriptor(st, it.node); break;
        default: break;
        }
    }
    for (uint32_t i = 0; i < im.cNodes; ++i) {
        uint8_t r = st.roles[i];
        if (r == 0)
            Report(st, i, "not reachable from a key or from the sequence node list");
        else if ((r & kRoleDescriptor) && (r & ~kRoleDescriptor))
            Report(st, i, "string descriptor also reached as a node or case");
        else if ((r & (kRoleCase | kRoleStringCase)) && (r & ~(kRoleCase | kRoleStringCase)))
            Report(st, i, "case also reached as a node");
    }
    CheckItemMap(st);
    CheckSelectors(st);
    return st.out;
}

} // namespace qdbc
