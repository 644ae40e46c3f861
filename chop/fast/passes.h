#pragma once

#include "chop/chop_bounds.h"
#include "chop/chop_chooser.h"
#include "chop/line_chop_fast.h"

#include <functional>

// The two engines of LineChopFast. Each runs the whole pass over a pattern
// with at least one line, writes the markers (not the count line) and
// returns the number of lines left, the count the reference prints.

// The levelled index (chop/fast/levels/), its bounds read at `scale`
// (ChopScaleOf of cp).
int ChopLevelPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, const ChopScale& scale);

// True when the grid should give way to the levels.
using ChopGridDecline = std::function<bool(const ChopGridShape& shape)>;

// The grid (chop/fast/grid/). Before it makes its lines' records it
// builds its first grid over the imported lines; when decline is given and
// returns true for that grid's shape it gives up, having changed nothing,
// and returns -1.
int ChopGridPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, const ChopGridDecline& decline);

// The shape of the grid's first build over cp's lines, built and dropped,
// for the chooser's tests; cp is left as it was.
ChopGridShape ChopGridShapeFor(const CreasePattern* cp, const LineChopFastSizes& sizes);
