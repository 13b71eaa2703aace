// walk_analysis.h - reading a recorded walk: where the leaf was found, and
// where and why a walk that found nothing stopped.
#ifndef QDBQ_WALK_ANALYSIS_H
#define QDBQ_WALK_ANALYSIS_H

#include "engine/db_image.h"
#include "walk_trace.h"

#include <string>
#include <vector>

namespace qdbq {

struct WalkAnalysis {
    std::vector<std::string> stops;      // one line per place the walk stopped
    std::vector<std::string> leaveNotes; // per event; why a node left without a leaf
};

WalkAnalysis AnalyzeWalk(const DB_IMAGE &image, const WalkRecord &walk);

// Why a walk ended without a leaf: one line per place it stopped.
std::vector<std::string> StopReasons(const DB_IMAGE &image, const WalkRecord &walk);

// Sets walk.leafIndex to the node of the found leaf, where the events show it.
void FindLeafEvent(WalkRecord &walk);

} // namespace qdbq

#endif // QDBQ_WALK_ANALYSIS_H
