#pragma once

#include "chop/chop_bounds.h"

// Which engine of the fast pass a drawing runs on (LineChopFast, with
// ChopEngine::kChoose). Either gives the same result; the choice is speed
// only, and each rule stands beside the measurements that set it
// (chop_chooser.cpp; bench/README.md, "Which engine runs").

// The shape of the grid's first build, over the imported lines.
struct ChopGridShape {
    double reads;     // lines a walk reads, on average over the tame lines
    double occupied;  // the share of the cells that list a line, 0 .. 1
    double twins;     // the share of the tame lines drawn exactly over an earlier one (about), 0 .. 1;
                      // counted only where reads exceeds kGridTwinReads, else 0
    double wild;      // wild lines (ChopStateOf), which every walk of the grid reads
};

inline constexpr double kGridTwinReads = 8000.0;  // lines a walk
// The grid hides twins behind the first still live, as the levels do,
// where at least this share of its tame lines are twins: a drawing of a few
// lines copied in place many times. Below, looking for them costs the
// grid more than it saves (a grid or a hatch drawn twice).
inline constexpr double kGridHidesTwins = 0.75;  // share of the tame lines

// True when the grid should give way to the levels, from the shape of its
// first build.
bool ChopGridTooCrowded(const ChopGridShape& shape);

// True when the bounds' scale (ChopScaleOf) is below the sheet's: only the
// levels read it, so such a drawing goes to them without a grid.
bool ChopScaleTakesLevels(const ChopScale& scale);
