// bootstrap_image.cpp - a minimal hand-made image used until the database
// compiler builds the real one: Root key 0x0002 and the colour-mode
// attribute tree of Drv keys 0x1007, 0x103A, 0x500B and 0x500C.
#include "engine/db_image.h"

#include <iterator>

namespace qdb {
namespace {

constexpr DB_NODE kNodes[] = {
    MakeNode(NODE_IF_SETTING, 1, 4, 1),     // 0: if setting 4
    MakeNode(NODE_WHEN, 2, 1, 4),           // 1:   when 1
    MakeNode(LEAF_INT16, 0, 0x500C, 1),     // 2:     20001
    MakeNode(LEAF_INT8, 0, 0x500B, 1),      // 3:     1
    MakeNode(LEAF_INT8, 0, 0x103A, 1),      // 4:     1
    MakeNode(NODE_SWITCH_SETTING, 6, 9, 2), // 5:     switch setting 9
    MakeNodeData(NODE_CASE_EQUAL, 8, 0),    // 6:       case 0
    MakeNodeData(NODE_CASE_EQUAL, 9, 1),    // 7:       case 1
    MakeNode(LEAF_INT8, 1, 0x1007, 1),      // 8:         24
    MakeNode(LEAF_INT8, 2, 0x1007, 1),      // 9:         8
    MakeNode(LEAF_WIDE_TEXT, 3, 0x0002, 5), // 10: "1.50"
};
constexpr int16_t kKeys[] = {0x0002, 0x1007, 0x103A, 0x500B, 0x500C};
constexpr uint32_t kKeyNodes[] = {10, 0, 0, 0, 0};
constexpr uint16_t kShorts[] = {20001};
constexpr uint8_t kBytes[] = {1, 24, 8, '1', '.', '5', '0', 0};

constexpr DB_IMAGE kImage = {
    kNodes,
    static_cast<uint32_t>(std::size(kNodes)),
    kKeys,
    kKeyNodes,
    static_cast<uint32_t>(std::size(kKeys)),
    nullptr,
    0,
    kShorts,
    static_cast<uint32_t>(std::size(kShorts)),
    kBytes,
    static_cast<uint32_t>(std::size(kBytes)),
    nullptr,
    0,
    nullptr,
    nullptr,
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
    nullptr,
    0,
    nullptr,
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    0,
    KeysStrictlyAscending(kKeys, static_cast<uint32_t>(std::size(kKeys))),
};

} // namespace

const DB_IMAGE &BuiltinImage() {
    return kImage;
}

} // namespace qdb
