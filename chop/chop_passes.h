#pragma once

#include "chop/line_chop_fast.h"

// The two engines of LineChopFast. Each runs the whole pass over a pattern
// with at least one line, writes the markers (not the count line) and
// returns the number of lines left, the count the reference prints.

// The levelled index (chop_index.h).
int ChopLevelPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes);

// The shape of the grid's first build, over the imported lines.
struct ChopGridShape {
    double reads;     // lines a walk reads, on average over the tame lines
    double occupied;  // the share of the cells that list a line, 0 .. 1
};

// The shape the grid would have over cp's lines, found without building it
// (only its cells' counts are kept), so that the choice costs little memory.
ChopGridShape ChopGridShapeFor(const CreasePattern* cp, const LineChopFastSizes& sizes);

// The grid (chop_grid_pass.cpp).
int ChopGridPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes);
