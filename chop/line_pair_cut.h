#pragma once

#include "model/crease_pattern.h"

// A point or a displacement in the plane, copied by value.
struct vector2d {
    double x;
    double y;
};

// The vector operations the pair test is written with. They live in a
// namespace of their own so that abs cannot collide with the C library's.
namespace geom {
vector2d operator-(const vector2d& a, const vector2d& b);
double cross(const vector2d& a, const vector2d& b);  // a.x * b.y - a.y * b.x
double abs(const vector2d& a);                      // length
double abs(double a);
vector2d& input(vector2d& a, double x, double y);  // sets a, returns a itself
}  // namespace geom

// The pair test's tolerances, shared with the bounds that let the chop pass
// skip pairs without testing them.
//
// A pair is dropped before any product is formed when, on one axis, A lies
// more than this far beyond both ends of B. Sheet units.
inline constexpr double kExtentMargin = 1.0;
// Lines whose directions differ by an angle with a smaller sine never cut
// each other: parallel and collinear pairs are left as they are. Dimensionless.
inline constexpr double kParallelSine = 0.005;
// A meeting point further inside both lines than this fraction of each
// line's length splits both lines at once.
inline constexpr double kBothInside = 0.05;
// Fraction of a line's length the meeting point must keep from both of its
// ends for that line alone to be split.
inline constexpr double kOneInside = 0.005;
// Fraction of the other line's length by which the meeting point may lie
// beyond one of that line's ends (a line that stops just short of another).
inline constexpr double kOneBeyond = -0.005;
// So a line that ends on another may stop short of the point where the other
// was split, or run past it unsplit, by up to this fraction of its own length
// (the meeting point lies within kOneBeyond beyond its end for the other to be
// split, and within kOneInside of its end for itself to stay whole). The crease
// graph joins such an end to the split point within this bound.
inline constexpr double kStemReach = kOneInside;
static_assert(kStemReach == -kOneBeyond, "a stem's reach is the same short of the line and past it");

enum PairCut {
    NoCut,      // neither line is split
    CutBoth,    // the lines cross well inside both: both split at Q
    CutFirst,   // only the first line A is split, at P
    CutSecond,  // only the second line B is split, at Q
};

struct PairCutResult {
    PairCut cut;
    vector2d point;  // P for CutFirst, Q for CutSecond and CutBoth; unset for NoCut
};

// Decides whether A, B or both must be split so that they meet only at end
// points, and where. Pure, allocates nothing, not symmetric in A and B.
PairCutResult LinePairCut(const Line& A, const Line& B);

// LinePairCut, but a cut whose pieces would not all be strictly shorter
// (squared lengths dx * dx + dy * dy) than the line they are cut from counts
// as NoCut. At the resolution of doubles a cut can give back a copy of its
// line; without this rule the chop pass would re-cut such copies for ever.
PairCutResult LinePairCutShrinking(const Line& A, const Line& B);
