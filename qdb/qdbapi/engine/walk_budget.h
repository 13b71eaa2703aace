// walk_budget.h - the most work one walk of a tree may do, and the longest
// path it may follow. The image verifier refuses an image (and the compiler
// a source) whose worst walk exceeds either; the checked walker counts its
// visits and gives up past the budget, so no image can make a query hang.
#ifndef QDB_ENGINE_WALK_BUDGET_H
#define QDB_ENGINE_WALK_BUDGET_H

#include <cstdint>

namespace qdb {

// Node visits of one walk, in the worst case over every context: every
// node entered (leaves, composite nodes and when branches; cases scanned
// are not counted), all paths through shared subtrees counted. Four times
// the worst walk of the shipped database when the budget was set (43
// visits; `qdbc --stats` shows both), so that the database may grow.
inline constexpr uint64_t kWalkBudget = uint64_t{4} * 43;

// Evaluated nodes on the longest path from a root (cases not counted); the
// checked walker's recursion goes no deeper.
inline constexpr uint32_t kMaxPathNodes = 256;

} // namespace qdb

#endif // QDB_ENGINE_WALK_BUDGET_H
