#pragma once

#include "chop/line_pair_cut.h"
#include "model/crease_pattern.h"

// Fills pieces[0] (L's start to `at`) and pieces[1] (`at` to L's end); both
// keep L's direction and type. Both passes cut a line so.
inline void LineSplitInto(Line* pieces, const Line& L, const vector2d& at) {
    pieces[0] = Line{L.x0, L.y0, at.x, at.y, L.type};
    pieces[1] = Line{at.x, at.y, L.x1, L.y1, L.type};
}
