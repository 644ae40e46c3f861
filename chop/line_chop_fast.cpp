#include "chop/line_chop_fast.h"

#include "chop/chop_bounds.h"
#include "chop/chop_passes.h"

namespace {

// Which engine runs. The grid is the faster where the lines spread over the
// sheet: there a crowded cell holds long lines that the walks must cut
// anyway, and the grid is built finer as their pieces multiply. Where the
// lines crowd into a small part of the sheet (a detail inside a large
// border, a stray entity far off, a drawing along a diagonal), the grid's
// cells, sized from the whole drawing, hold thousands of short lines that
// every walk reads and that never thin out: the levelled index, whose cells
// are sized from each line, is then the faster by up to a hundred times.
//
// The rule reads the grid's first build (made before the lines' records, so
// that giving way costs little): the levels when a walk would read
// more than kMostGridReads lines on average and at most kLeastGridOccupied of
// the cells hold a line, or more than kHopelessGridReads lines where less
// than kMostGridOccupied of the cells hold one (long lines over one another:
// the levels read only the lines near a walk's own, by their offsets across
// their direction, and keep lines lying over one another in piles). Over
// the whole sheet (a hatch of parallel lines), the grid's forms read a
// cell's lines of one direction at once and serve better. Measured on the
// scale benchmark's drawings (reads, occupied share; chop seconds grid /
// levels, when first measured and, where either engine changed since, last):
//   levels: corner-20000 19996, 0.028 (> 40 / 0.43); stray-20000 19095,
//           0.00015 (38 / 0.48); staircase-1000000 1014, 0.002 (10 / 2.5);
//           collinear-20000 5465, 0.49 (4.7 / 1.7, last 1.5 / 0.5);
//           collinear-10000 2744, 0.49
//   grid:   grid-400 1067, 1.0 (2.1 / 1.8); dense-3000 879, 1.0 (2.5 / 7.8);
//           smallangle-600 600, 1.0; smallangle-300 300, 1.0 (1.0 / 1.8);
//           overdrawn-40000 254, 0.19; overdrawn-20000 192, 0.20 (2.6 / 2.6);
//           random-100000 12, 0.93 (0.61 / 1.26); box-pleat-128 55, 1.0
//           (0.27 / 1.06); hatch-20000 24072, 1.0 (8.7 / 0.64 at first,
//           last 0.47 / 0.66); hatch-40000 (1.13 / 1.98)
// Below about a hundred reads a walk either engine is quick.
//
// Lines drawn exactly over one another ("twins": a drawing pasted onto
// itself, an entity copied in place) fill the grid's cells with lines every
// walk reads again: a hatch drawn twice took 16 times as long as once, and
// 20,000 copies of four crossing lines 33 s. The levels list one line of
// each group of twins, and took 0.6 s and 0.14 s. With a tenth of the
// hatch's lines drawn twice the two engines take as long; with a quarter,
// the grid twice as long. Where walks read fewer lines (a grid of 400 by
// 400 long lines drawn twice: 2,100 reads), the grid stays the faster.
constexpr double kMostGridReads = 100.0;       // lines a walk
constexpr double kLeastGridOccupied = 0.1;     // share of the cells
constexpr double kHopelessGridReads = 2000.0;  // lines a walk
constexpr double kMostGridOccupied = 0.9;      // share of the cells
constexpr double kManyTwins = 0.1;             // share of the lines, where reads > kGridTwinReads
// Wild lines (too short for the bounds at the sheet's scale) are read by
// every walk of the grid; the levels find them by where they lie. 40,000
// crosses of lines 4.3e-8 long spread over the sheet took the grid 55 s.
constexpr double kMostGridWild = 1000.0;       // lines a walk

bool ChopGridTooCrowded(const ChopGridShape& shape) {
    if (shape.wild > kMostGridWild) return true;
    if (shape.twins >= kManyTwins) return true;
    if (shape.reads > kHopelessGridReads) return shape.occupied < kMostGridOccupied;
    return shape.reads > kMostGridReads && shape.occupied <= kLeastGridOccupied;
}

}  // namespace

int LineChopFast(CreasePattern* cp, TextSink* out) { return LineChopFastSized(cp, out, kLineChopFastSizes); }

int LineChopFastSized(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes) {
    // An empty pattern's head holds no line; nothing is tested, and the
    // head alone is counted.
    int count = 1;
    if (cp->lines->data != nullptr) {
        count = -1;
        // A drawing the fit shrank beside a stray line far off is indexed
        // at its own scale (ChopScaleOf), which only the levels read.
        const ChopScale scale = ChopScaleOf(cp);
        bool shrunk = sizes.engine == ChopEngine::kChoose && scale.margin < kExtentMargin;
        if (sizes.engine != ChopEngine::kLevels && !shrunk) {
            count = ChopGridPass(cp, out, sizes, sizes.engine == ChopEngine::kGrid ? nullptr : ChopGridTooCrowded);
        }
        if (count < 0) count = ChopLevelPass(cp, out, sizes, scale);
    }
    TextSinkPuts(out, "numlist:");
    TextSinkPutInt(out, count);
    TextSinkPuts(out, "\n");
    return 0;
}
