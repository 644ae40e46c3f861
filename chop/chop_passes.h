#pragma once

#include "chop/chop_bounds.h"
#include "chop/line_chop_fast.h"

// The two engines of LineChopFast. Each runs the whole pass over a pattern
// with at least one line, writes the markers (not the count line) and
// returns the number of lines left, the count the reference prints.

// The levelled index (chop_index.h), its bounds read at `scale`
// (ChopScaleOf of cp).
int ChopLevelPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, const ChopScale& scale);

// The shape of the grid's first build, over the imported lines.
struct ChopGridShape {
    double reads;     // lines a walk reads, on average over the tame lines
    double occupied;  // the share of the cells that list a line, 0 .. 1
    double twins;     // the share of the tame lines drawn exactly over an earlier one (about), 0 .. 1;
                      // counted only where reads exceeds kGridTwinReads, else 0
    double wild;      // wild lines (ChopStateOf), which every walk of the grid reads
};

inline constexpr double kGridTwinReads = 8000.0;  // lines a walk

// True when the grid should give way to the levels.
using ChopGridDecline = bool (*)(const ChopGridShape& shape);

// The grid (chop_grid_pass.cpp). Before it makes its lines' records it
// builds its first grid over the imported lines; when decline is given and
// returns true for that grid's shape it gives up, having changed nothing,
// and returns -1.
int ChopGridPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, ChopGridDecline decline);
