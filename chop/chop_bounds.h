#pragma once

#include "chop/line_pair_cut.h"
#include "model/crease_pattern.h"

// Proven facts about the pair test that let the fast chop pass pass over a
// pair without testing it: where a cut can happen (a line's band), which
// lines never cut, which pairs share an end, and which are too near to
// parallel. Every bound here holds for "tame" lines only: finite, every
// coordinate within kTameCoord of the origin and at least kTameLength long
// (at the sheet's scale; ChopScale below). The proofs sit beside the
// functions; the numbers they rest on are the pair test's own
// (line_pair_cut.h).

// Tame lines: every coordinate within this of the origin (the fitted sheet
// spans -200 .. 200) and at least this long. Sheet units.
inline constexpr double kTameCoord = 1024.0;
inline constexpr double kTameLength = 1e-5;
// A line's band is its segment lengthened at both ends by this fraction of
// its length, a little more than the pair test lets a meeting point lie
// beyond an end, plus its reach (ChopReach). Dimensionless.
inline constexpr double kReachFraction = 0.0051;
static_assert(kReachFraction > -kOneBeyond && kReachFraction > kOneInside,
              "a band must cover every meeting point the pair test accepts beyond an end");
// Cells are found for a band this wide on both sides of a computed band,
// far more than the rounding of the few operations that place it. Sheet units.
inline constexpr double kThickness = 1e-7;
// Bound on the rounding of ChopSide for points within 8192 of the origin
// (tame bands and the cells they reach): each difference below 1.7e4, each
// product below 2.7e8, a few roundings of u = 1.1e-16 each give under 1e-7.
// Squared sheet units.
inline constexpr double kSideSlack = 1e-6;

// ---- The scale the bounds are read at. ----
//
// Every proof below bounds the coordinate differences the pair test
// multiplies by D = |A| + |B| + kExtentMargin on each axis, which its
// pre-test ensures, and every rounding it counts is a multiple of u D^2
// (u the unit roundoff) against products of lengths: the bounds are
// homogeneous of degree one in the lengths and the margin together. So where
// every pair that can pass the pre-test is known to have all its
// coordinates within a box of side w < kExtentMargin, they hold with the
// margin w and every length threshold w / kExtentMargin times its own:
// every ratio the proofs and their static_asserts rest on is the same. A
// drawing that the fit shrank (a field beside a stray line far off: the
// fit keeps its proportions exactly) is then indexed as it was drawn.
// The terms that are absolute (kThickness, kSideSlack, the index's offset
// slack) bound roundings at coordinates within kTameCoord, whatever the
// lengths; the one that is not, the turn of a band's computed ends, needs a
// tame line at least kTameFloor of its largest coordinate long.
struct ChopScale {
    double margin;       // sheet units, 0 < margin <= kExtentMargin: D <= |A| + |B| + margin
    double tameLength;   // sheet units, kTameLength * margin / kExtentMargin
    double shortLength;  // sheet units, kShortLength * margin / kExtentMargin
};
// Short lines (LineShort) at the sheet's scale are at least this long.
// Sheet units.
inline constexpr double kShortLength = 1e-7;
// The sheet's scale: the pre-test's own margin.
inline constexpr ChopScale kSheetScale{kExtentMargin, kTameLength, kShortLength};
// How far the computed ends of a tame line's band may turn it from its
// exact direction: the levels' direction groups allow this much
// (fast/levels/chop_index.cpp's kGroupStray). Radians.
inline constexpr double kBandTurn = 2e-5;
// A tame line is at least this fraction of its largest coordinate long: the
// computed ends of its band, each off by under 3 u of coordinates below
// 1100, then turn its direction by under 6 u (1 / kTameFloor + 1), within
// kBandTurn. Dimensionless.
inline constexpr double kTameFloor = 5e-11;

// The scale for the pattern's lines: kSheetScale, or, where the lines fall
// in groups so far apart on one axis that no pre-test relates two of them
// (more than twice kExtentMargin, and what pieces may drift), the margin of
// the widest group of more than one line. Pieces lie in the box of the line
// they are cut from, up to a few roundings a cut, so a piece keeps its
// line's group. Lines that never cut are left out; any line beyond
// kTameCoord gives kSheetScale.
ChopScale ChopScaleOf(const CreasePattern* cp);

// A tame line as the bounds read it: its ends, e, the fraction of its length
// by which its band extends beyond both ends (kReachFraction plus its reach
// over its length, rounded up), its length rounded down, and its direction
// key (ChopDirectionKey).
struct ChopSeg {
    double x0, y0, x1, y1;  // sheet units
    float e;                // dimensionless, >= the exact value
    float len;              // sheet units, <= the exact length
    float key;              // radians, 0 .. pi
};

// The ends of a band, a0 .. a1. Sheet units.
struct ChopEnds {
    double ax, ay, bx, by;
};

// Closed ranges on both axes, sheet units.
struct ChopRange {
    double x0, x1, y0, y1;
};

// True for a line no pair test can cut or be cut by (a not-a-number
// coordinate, or both ends equal).
bool LineNeverCuts(const Line& L);
double LineLength(const Line& L);
bool LineTame(const Line& L, const ChopScale& scale = kSheetScale);

// How far beyond kOneBeyond of its length past either end of a tame line of
// the given length the exact meeting point with any tame partner that the
// pair test cuts can lie; longest bounds every tame line's length. Sheet units.
double ChopReach(double length, double longest, const ChopScale& scale = kSheetScale);

// Short lines: every coordinate within kTameCoord, and at least
// scale.shortLength but under scale.tameLength long (or tame but for
// kTameFloor). They are not tame, but a walk for one can still be found
// through the index (ChopReachToShort). Sheet units.
bool LineShort(const Line& L, const ChopScale& scale = kSheetScale);

// How far beyond its band a tame line of at most the given length may have
// its exact meeting point with a short line of at least shortLength that
// the pair test cuts. The short line's own band, with its reach from
// ChopReach, holds that point. Sheet units; margin is the scale's.
double ChopReachToShort(double length, double shortLength, double margin = kExtentMargin);

// A bound on the length of every tame line of the pattern, pieces the chop
// pass makes included; *count is set to the number of its lines. Sheet units.
double ChopLongestFor(const CreasePattern* cp, size_t* count, const ChopScale& scale = kSheetScale);

// The record of the tame line L, whose band reaches its reach beyond it.
ChopSeg ChopSegOf(const Line& L, double reach);
// The same without its direction key (0), for counting cells.
ChopSeg ChopSegUnkeyedOf(const Line& L, double reach);

// The band of a line: its segment lengthened by e of its length at both ends.
inline ChopEnds ChopEndsOf(const ChopSeg& s) {
    double dx = s.x1 - s.x0;
    double dy = s.y1 - s.y0;
    return ChopEnds{s.x0 - dx * s.e, s.y0 - dy * s.e, s.x1 + dx * s.e, s.y1 + dy * s.e};
}

inline ChopRange ChopBoxOf(const ChopEnds& e) {
    return ChopRange{e.ax < e.bx ? e.ax : e.bx, e.ax < e.bx ? e.bx : e.ax, e.ay < e.by ? e.ay : e.by,
                     e.ay < e.by ? e.by : e.ay};
}

inline ChopRange ChopWiden(const ChopRange& r, double band) {
    return ChopRange{r.x0 - band, r.x1 + band, r.y0 - band, r.y1 + band};
}

inline bool ChopBoxesApart(const ChopRange& a, const ChopRange& b) {
    return a.x1 < b.x0 || a.x0 > b.x1 || a.y1 < b.y0 || a.y0 > b.y1;
}

// Twice the signed area of (a, b, c).
inline double ChopSide(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// True when two bands provably share no point: such a pair of tame lines is
// NoCut, since the meeting point of a pair that cuts lies on both bands.
// margin is the scale's.
bool ChopEndsApart(const ChopEnds& s, const ChopEnds& t, double margin = kExtentMargin);

// True when the lines share an end point exactly, or have ends so near that
// the pair is NoCut all the same.
bool ChopShareEnd(const ChopSeg& a, const ChopSeg& b);
bool ChopNearEnd(const ChopSeg& a, const ChopSeg& b, double margin = kExtentMargin);
// The same for a tame line of recorded length la and any tame line whose
// recorded length lies in lbLeast .. lbMost, with ends at most m apart on
// each axis (m at least the exact distance). Sheet units; margin is the
// scale's.
bool ChopNearEndWithin(double m, float la, float lbLeast, float lbMost, double margin = kExtentMargin);
// The same for a tame line of recorded length la with an end at most m
// (as computed) from a point on each axis, against every tame line of
// recorded length least .. most with an end at most spread (as computed)
// from that point: a group of lines ending at one point, passed over at
// once by a line that ends there too. Sheet units; margin is the scale's.
bool ChopNearEndOfAll(double m, double spread, float la, float least, float most, double margin = kExtentMargin);

// True when the band e, widened by kThickness, may reach the closed box b.
// False only when it provably does not.
bool ChopBandTouches(const ChopEnds& e, const ChopRange& b);

// ---- Near-parallel pairs. ----

// The error of a direction key against the exact direction of its line.
// Radians.
inline constexpr double kKeyError = 1e-6;
// How far the computed sine of the pair test may lie below the exact one for
// two tame lines that pass the extent pre-test (derived at ChopKeyWindowAround).
inline constexpr double kSineSlack = 1e-4;
// A pile of lines lying over one another stands in the index for lines
// whose keys lie within this of its own: the pieces of one line, cut where
// other lines cross it, end a rounding off it, and their keys differ by that
// much (for a horizontal line, between 0 and 1e-15). Radians.
inline constexpr double kPileKeySpread = 0x1p-20;
// Two tame lines whose keys lie closer than this (as angles modulo pi) are
// NoCut: their exact angle is below kParallelSine - kSineSlack, and so is its
// sine; so is a line's and any line's of a pile whose key lies as close.
inline constexpr double kParallelWindow = kParallelSine - kSineSlack - 2.0 * kKeyError - kPileKeySpread;
static_assert(kParallelWindow > 0.0 &&
                  kParallelWindow + kPileKeySpread + 2.0 * kKeyError + kSineSlack <= kParallelSine,
              "the near-parallel skip must stay inside the pair test's parallel rejection");

// The direction of (dx, dy) as an angle modulo pi, in 0 .. pi (both ends
// standing for the same direction). Radians.
float ChopDirectionKey(double dx, double dy);

// The keys a line with key k may skip: strictly between lo and hi, taken
// modulo pi (lo may be below 0, hi above pi). Radians.
struct ChopKeyWindow {
    double lo, hi;
};
ChopKeyWindow ChopKeyWindowAround(float k);
bool ChopKeySkipped(const ChopKeyWindow& w, float key);
// The same for any angle in about 0 .. pi, not only a key. Radians.
bool ChopAngleSkipped(const ChopKeyWindow& w, double angle);
