#pragma once

#include "model/list.h"
#include "model/out_of_memory.h"

#include <cstddef>
#include <memory>

// One straight crease. Coordinates are drawing units until the import fits
// the drawing onto the sheet, sheet units after that.
struct Line {
    double x0;  // x of the start point
    double y0;  // y of the start point
    double x1;  // x of the end point
    double y1;  // y of the end point
    int type;   // crease type 0..3, from the DXF colour number
};

struct LineStore;

struct CreasePattern {
    List* lines;       // first node of the line list; never null while in use
    double paperSize;  // side of the square sheet, always 400.0
    // Owns every Line made for this pattern. Lines stay allocated for the
    // whole run, even after the chop pass has unlinked them, and are all
    // released together with the pattern.
    LineStore* store;
};

// Side of the square sheet every pattern is drawn on, in sheet units.
constexpr double kPaperSide = 400.0;

// A new pattern: one empty head node, paperSize kPaperSide.
CreasePattern* CreasePatternNew();

// Releases the list nodes, every Line made with LineNew/LineBlockNew for the
// pattern, and the pattern itself.
void CreasePatternDestruct(CreasePattern* cp);

// The deleter of CreasePatternOwner.
struct CreasePatternRelease {
    void operator()(CreasePattern* cp) const { CreasePatternDestruct(cp); }
};

// A pattern held for a scope: released with CreasePatternDestruct on every
// way out, a thrown std::bad_alloc included.
//   CreasePatternOwner cp(CreasePatternNew());
using CreasePatternOwner = std::unique_ptr<CreasePattern, CreasePatternRelease>;

// A new pattern holding copies of lines[0..count) in this order, each a Line
// of its own as the import makes them.
CreasePattern* CreasePatternFromLines(const Line* lines, size_t count);

// count (1 to 4) consecutive zeroed Line records owned by cp's store. The
// chop pass takes its pieces as one block of 2 or 4.
Line* LineBlockNew(CreasePattern* cp, int count);

// One zeroed Line owned by cp's store.
Line* LineNew(CreasePattern* cp);

// Results. Every stage and every file function of the program returns an int:
// 0 for success, otherwise the reason for the failure, the errno value saved
// where it happened (a read error's reason is the read's own errno, not
// whatever a later write left behind). The program adds reasons that have no
// errno of their own as named negative numbers. A stage that cannot fail
// returns 0.
