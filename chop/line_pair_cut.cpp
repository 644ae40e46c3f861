#include "chop/line_pair_cut.h"

#include <cmath>

namespace geom {

vector2d operator-(const vector2d& a, const vector2d& b) { return vector2d{a.x - b.x, a.y - b.y}; }

double cross(const vector2d& a, const vector2d& b) { return a.x * b.y - a.y * b.x; }

double abs(const vector2d& a) { return std::sqrt(a.x * a.x + a.y * a.y); }

double abs(double a) { return std::fabs(a); }

vector2d& input(vector2d& a, double x, double y) {
    a.x = x;
    a.y = y;
    return a;
}

}  // namespace geom

using geom::cross;
using geom::input;
using geom::operator-;

// True when the interval a0..a1 lies wholly more than kExtentMargin beyond
// both b0 and b1, on one side. Strict: A ending exactly kExtentMargin short
// of B's nearer end is still tested, so touching pairs reach the full test.
// A not-a-number makes every comparison false and never drops the pair.
static bool LineExtentApart(double a0, double a1, double b0, double b1) {
    double lo = a0 < a1 ? a0 : a1;
    double hi = a0 < a1 ? a1 : a0;
    if (lo > b0 + kExtentMargin && lo > b1 + kExtentMargin) return true;
    return hi < b0 - kExtentMargin && hi < b1 - kExtentMargin;
}

// The first group whose four strict comparisons all hold decides; when both
// one-line groups hold, splitting A wins. A not-a-number or an infinity from
// a zero-length or degenerate line fails every group.
static PairCut PairCutClassify(double tA, double uA, double tB, double uB) {
    if (kBothInside < tA && kBothInside < uA && kBothInside < tB && kBothInside < uB) return CutBoth;
    if (kOneInside < tA && kOneInside < uA && kOneBeyond < tB && kOneBeyond < uB) return CutFirst;
    if (kOneBeyond < tA && kOneBeyond < uA && kOneInside < tB && kOneInside < uB) return CutSecond;
    return NoCut;
}

// The point at fraction t from p0 (u from p1) along p0..p1, each coordinate
// the sum of the two products.
static vector2d LinePointAt(double t, double u, const vector2d& p0, const vector2d& p1) {
    return vector2d{t * p1.x + u * p0.x, t * p1.y + u * p0.y};
}

PairCutResult LinePairCut(const Line& A, const Line& B) {
    // Step 1: extent pre-test, x then y; most pairs of a drawing end here.
    if (LineExtentApart(A.x0, A.x1, B.x0, B.x1)) return {NoCut, {0.0, 0.0}};
    if (LineExtentApart(A.y0, A.y1, B.y0, B.y1)) return {NoCut, {0.0, 0.0}};

    // Step 2: end points of A (p0, p1) and B (q0, q1).
    vector2d p0, p1, q0, q1;
    input(p0, A.x0, A.y0);
    input(p1, A.x1, A.y1);
    input(q0, B.x0, B.y0);
    input(q1, B.x1, B.y1);

    // Step 3: twice the signed areas; sA0 and sA1 place p0 and p1 against the
    // line through B, sB0 and sB1 place q0 and q1 against the line through A.
    double sA0 = cross(q0 - p0, q1 - p0);
    double sA1 = cross(q1 - p1, q0 - p1);
    double sB0 = cross(p0 - q0, p1 - q0);
    double sB1 = cross(p1 - q1, p0 - q1);

    // Step 4: |sA0 + sA1| is |A| * |B| * sin(angle). Strict, so zero-length
    // lines (0 < 0 is false) go on and fail at the classification.
    double lenA = geom::abs(p1 - p0);
    double lenB = geom::abs(q1 - q0);
    if (geom::abs(sA0 + sA1) < (lenA * lenB) * kParallelSine) return {NoCut, {0.0, 0.0}};

    // Step 5: fractions along A from p0 (tA) and from p1 (uA), and along B.
    // uA is taken from sA1, not as 1 - tA, and the reciprocal is formed once.
    double rA = 1.0 / (sA0 + sA1);
    double tA = rA * sA0;
    double uA = rA * sA1;
    double rB = 1.0 / (sB0 + sB1);
    double tB = rB * sB0;
    double uB = rB * sB1;

    // Steps 6 and 7: the outcome, with P along A or Q along B.
    PairCut cut = PairCutClassify(tA, uA, tB, uB);
    if (cut == NoCut) return {NoCut, {0.0, 0.0}};
    if (cut == CutFirst) return {CutFirst, LinePointAt(tA, uA, p0, p1)};
    return {cut, LinePointAt(tB, uB, q0, q1)};
}

// Squared length of the segment (x0, y0)-(x1, y1), in squared sheet units.
static double LineLengthSquared(double x0, double y0, double x1, double y1) {
    double dx = x1 - x0;
    double dy = y1 - y0;
    return dx * dx + dy * dy;
}

// True when both pieces of L split at `at` are strictly shorter than L. In
// exact arithmetic they are at least 0.5% shorter; as computed, a split point
// at the resolution of L's coordinates can give a piece as long as L itself.
static bool LineSplitShrinks(const Line& L, const vector2d& at) {
    double whole = LineLengthSquared(L.x0, L.y0, L.x1, L.y1);
    return LineLengthSquared(L.x0, L.y0, at.x, at.y) < whole &&
           LineLengthSquared(at.x, at.y, L.x1, L.y1) < whole;
}

PairCutResult LinePairCutShrinking(const Line& A, const Line& B) {
    PairCutResult result = LinePairCut(A, B);
    bool shrinks = true;
    if (result.cut == CutFirst || result.cut == CutBoth) shrinks = LineSplitShrinks(A, result.point);
    if (result.cut == CutSecond || result.cut == CutBoth) {
        shrinks = shrinks && LineSplitShrinks(B, result.point);
    }
    if (!shrinks) return {NoCut, {0.0, 0.0}};
    return result;
}
