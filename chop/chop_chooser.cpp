#include "chop/chop_chooser.h"

// Which engine runs. The grid is the faster where the lines spread over the
// sheet: there a crowded cell holds long lines that the walks must cut
// anyway, and the grid is built finer as their pieces multiply. Where the
// lines crowd into a small part of the sheet (a detail inside a large
// border, a drawing along a diagonal), the grid's cells, sized from the
// whole drawing, hold thousands of short lines that every walk reads and
// that never thin out: the levelled index, whose cells are sized from each
// line, is then the faster by up to a hundred times. The rules read the
// grid's first build, made before the lines' records, so that giving way
// costs little. Each constant is set by the measurements in
// bench/README.md ("Which engine runs"), which tests/chop_chooser_test.cpp
// holds as a table.

namespace {

// A walk reading more lines than this on average, where at most
// kLeastGridOccupied of the cells hold a line, goes to the levels. Below
// about a hundred reads a walk either engine is quick.
constexpr double kMostGridReads = 100.0;       // lines a walk
constexpr double kLeastGridOccupied = 0.1;     // share of the cells
// Past this many reads a walk the levels serve unless nearly every cell is
// occupied (long lines over one another: the levels read only the lines
// near a walk's own, by their offsets across their direction). Over the
// whole sheet (a hatch of parallel lines) the grid's forms read a cell's
// lines of one direction at once and serve better.
constexpr double kHopelessGridReads = 2000.0;  // lines a walk
constexpr double kMostGridOccupied = 0.9;      // share of the cells
// Lines drawn exactly over one another ("twins") fill the grid's cells with
// lines every walk reads again, where the levels list one of each group.
// With a tenth of a hatch's lines drawn twice the engines take as long.
// Where nearly every line is a twin (kGridHidesTwins) the grid hides them
// too, and is the faster.
constexpr double kManyTwins = 0.1;             // share of the lines, where reads > kGridTwinReads
// Wild lines (too short for the bounds at the sheet's scale) are read by
// every walk of the grid; the levels find them by where they lie.
constexpr double kMostGridWild = 1000.0;       // lines a walk

}  // namespace

bool ChopGridTooCrowded(const ChopGridShape& shape) {
    if (shape.wild > kMostGridWild) return true;
    if (shape.twins >= kManyTwins && shape.twins < kGridHidesTwins) return true;
    if (shape.reads > kHopelessGridReads) return shape.occupied < kMostGridOccupied;
    return shape.reads > kMostGridReads && shape.occupied <= kLeastGridOccupied;
}

bool ChopScaleTakesLevels(const ChopScale& scale) { return scale.margin < kExtentMargin; }
