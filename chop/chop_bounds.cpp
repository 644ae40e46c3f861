#include "chop/chop_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

// The unit roundoff of doubles.
static constexpr double kRoundoff = DBL_EPSILON / 2;

bool LineNeverCuts(const Line& L) {
    // A not-a-number coordinate makes every parameter of the test
    // not-a-number. A line whose ends are equal (zeros of either sign
    // included) makes its two cross products negatives of each other: the
    // same products as real numbers, subtracted the other way round, and
    // rounding is symmetric. Their sum is a zero, so one of the line's two
    // parameters is negative infinity or not-a-number, and every outcome but
    // NoCut needs both above kOneBeyond.
    if (std::isnan(L.x0) || std::isnan(L.y0) || std::isnan(L.x1) || std::isnan(L.y1)) return true;
    return L.x0 == L.x1 && L.y0 == L.y1;
}

double LineLength(const Line& L) {
    double dx = L.x1 - L.x0;
    double dy = L.y1 - L.y0;
    return std::sqrt(dx * dx + dy * dy);
}

static bool ChopWithin(double v, double limit) { return v >= -limit && v <= limit; }

// Every coordinate within kTameCoord of the origin.
static bool LineWithinTame(const Line& L) {
    return ChopWithin(L.x0, kTameCoord) && ChopWithin(L.y0, kTameCoord) && ChopWithin(L.x1, kTameCoord) &&
           ChopWithin(L.y1, kTameCoord);
}

bool LineTame(const Line& L) { return LineWithinTame(L) && LineLength(L) >= kTameLength; }

// The reach of a tame line A of length a, doubled for safety.
//
// Why: the test cuts only when its four computed parameters exceed
// kOneBeyond and |S| = |sA0 + sA1| >= kParallelSine |A| |B|. Its extent
// pre-test keeps every coordinate difference it multiplies within
// D = |A| + |B| + kExtentMargin on each axis, so each cross product is off by
// at most 8.01 u D^2 (u the unit roundoff: two roundings of the differences,
// one per product, one for the subtraction) and S by 16.02 u D^2 + u |S|.
// With tA in -0.005 .. 1.005, the exact parameter sA0* / S* then differs from
// the computed one by at most (24.2 u D^2 / |S| + 3 u) / (1 - rho), rho the
// relative error of S, tiny for tame lines; times |A| that is at most
// 4841 u D^2 / |B| + 3.1 u |A| beyond the lengthened end. For a given A,
// D^2 / |B| = (a + 1 + b)^2 / b is convex in b = |B|, so over the tame
// partners (kTameLength <= b <= longest) it is largest at one of the two
// ends. The same bound holds along B with the roles exchanged, so each
// line's band covers the meeting point with any partner.
double ChopReach(double length, double longest) {
    double a = length * (1.0 + 1e-9);
    double nearShortest = (a + kExtentMargin + kTameLength) * (a + kExtentMargin + kTameLength) / kTameLength;
    double nearLongest = (a + kExtentMargin + longest) * (a + kExtentMargin + longest) / longest;
    double slack = 4841.0 * kRoundoff * std::max(nearShortest, nearLongest) + 4.0 * kRoundoff * a;
    return 2.0 * slack + 1e-9;
}

bool LineShort(const Line& L) {
    if (!LineWithinTame(L)) return false;
    double length = LineLength(L);
    return length >= kShortLength && length < kTameLength;
}

// As ChopReach, with the partner's length b at least shortLength instead of
// kTameLength, and A tame. The relative error rho of S is at most
// (16.02 u D^2 / (kParallelSine a b)) + u, with D^2 / a largest at
// a = kTameLength; for b >= kShortLength that is below 0.36, so
// 1 / (1 - rho) < 2, which the doubling covers. Along B the meeting point
// is bounded by B's own reach (ChopReach: its partner A is tame).
double ChopReachToShort(double length, double shortLength) {
    static_assert(16.02 * kRoundoff * ((2 * kTameLength + kExtentMargin) / kTameLength) *
                          (2 * kTameLength + kExtentMargin) / (kParallelSine * kShortLength) <
                      0.4,
                  "a short line's pair test must keep S within 40% of its exact value");
    double a = length * (1.0 + 1e-9);
    double b = shortLength * (1.0 - 1e-9);
    double slack = 4841.0 * kRoundoff * (a + kExtentMargin + b) * (a + kExtentMargin + b) / b + 4.0 * kRoundoff * a;
    return 2.0 * slack + 1e-9;
}

ChopSeg ChopSegOf(const Line& L, double reach) {
    ChopSeg s = ChopSegUnkeyedOf(L, reach);
    s.key = ChopDirectionKey(L.x1 - L.x0, L.y1 - L.y0);
    return s;
}

ChopSeg ChopSegUnkeyedOf(const Line& L, double reach) {
    double len = LineLength(L);
    double e = (kReachFraction * len + reach) / len;
    float up = static_cast<float>(e);
    if (static_cast<double>(up) < e) up = std::nextafter(up, HUGE_VALF);
    float down = static_cast<float>(len);
    if (static_cast<double>(down) > len) down = std::nextafter(down, 0.0f);
    return ChopSeg{L.x0, L.y0, L.x1, L.y1, up, down, 0.0f};
}

// True when the ends of t lie strictly on one side of the line through s.
static bool ChopOneSide(const ChopEnds& s, const ChopEnds& t) {
    double t0 = ChopSide(s.ax, s.ay, s.bx, s.by, t.ax, t.ay);
    double t1 = ChopSide(s.ax, s.ay, s.bx, s.by, t.bx, t.by);
    return (t0 > kSideSlack && t1 > kSideSlack) || (t0 < -kSideSlack && t1 < -kSideSlack);
}

bool ChopEndsApart(const ChopEnds& s, const ChopEnds& t) { return ChopOneSide(s, t) || ChopOneSide(t, s); }

// One cross product of each line's pair is then formed with a zero vector
// and is 0 exactly, so one parameter along each line is 0 (or not-a-number),
// and every outcome but NoCut needs both parameters of one line above
// kOneInside.
bool ChopShareEnd(const ChopSeg& a, const ChopSeg& b) {
    bool a0b0 = a.x0 == b.x0 && a.y0 == b.y0;
    bool a0b1 = a.x0 == b.x1 && a.y0 == b.y1;
    bool a1b0 = a.x1 == b.x0 && a.y1 == b.y0;
    bool a1b1 = a.x1 == b.x1 && a.y1 == b.y1;
    return a0b0 || a0b1 || a1b0 || a1b1;
}

// The larger of |dx| and |dy| between two points.
static double ChopApartBy(double ax, double ay, double bx, double by) {
    return std::max(std::fabs(ax - bx), std::fabs(ay - by));
}

// As with a shared end: with the ends m apart on each axis, the cross
// product of each line's pair formed with their difference is at most
// m * sqrt 2 * (longer length + 2m) exactly, plus 8.01 u D^2 as computed
// (D = |A| + |B| + 1 bounds the differences when the pre-test passes). Below
// 1.2e-5 |A| |B|, the parameter it gives along each line stays under half of
// kOneInside, since the test goes on only while |S| is at least
// kParallelSine |A| |B|, and |S| of the other line is within 1% of it then.
bool ChopNearEndWithin(double m, float la, float lbLeast, float lbMost) {
    static_assert(1.2e-5 / kParallelSine <= 0.5 * kOneInside, "a near end must give a parameter below kOneInside");
    // The recorded lengths are rounded down, by less than a millionth.
    double longer = std::max(la, lbMost) * (1.0 + 1e-6);
    double d = la * (1.0 + 1e-6) + lbMost * (1.0 + 1e-6) + kExtentMargin;
    double bound = m * 1.415 * (longer + 3.0 * m) + 8.02 * kRoundoff * d * d;
    return bound < 1.2e-5 * static_cast<double>(la) * lbLeast;
}

bool ChopNearEnd(const ChopSeg& a, const ChopSeg& b) {
    double m = std::min(std::min(ChopApartBy(a.x0, a.y0, b.x0, b.y0), ChopApartBy(a.x0, a.y0, b.x1, b.y1)),
                        std::min(ChopApartBy(a.x1, a.y1, b.x0, b.y0), ChopApartBy(a.x1, a.y1, b.x1, b.y1)));
    return ChopNearEndWithin(m, a.len, b.len, b.len);
}

bool ChopBandTouches(const ChopEnds& e, const ChopRange& box) {
    const ChopRange b = ChopWiden(box, kThickness);
    ChopRange s = ChopBoxOf(e);
    if (ChopBoxesApart(s, b)) return false;
    // Else a box whose four corners lie strictly on one side of the band's
    // line is missed, the band's own width included (the slack, in squared
    // sheet units, is that width times the band's length, rounded well up).
    double slack = 2.0 * kThickness * ((s.x1 - s.x0) + (s.y1 - s.y0)) + kSideSlack;
    double s00 = ChopSide(e.ax, e.ay, e.bx, e.by, b.x0, b.y0);
    double s01 = ChopSide(e.ax, e.ay, e.bx, e.by, b.x0, b.y1);
    double s10 = ChopSide(e.ax, e.ay, e.bx, e.by, b.x1, b.y0);
    double s11 = ChopSide(e.ax, e.ay, e.bx, e.by, b.x1, b.y1);
    bool above = s00 > slack && s01 > slack && s10 > slack && s11 > slack;
    bool below = s00 < -slack && s01 < -slack && s10 < -slack && s11 < -slack;
    return !above && !below;
}

// The key's error against the exact direction of the line: the differences
// dx and dy are each off by one rounding (an angle of at most 1.5 u), atan2
// by under an ulp of pi, adding pi by one rounding, and the float by 2^-24 pi
// (1.9e-7). All within kKeyError.
float ChopDirectionKey(double dx, double dy) {
    double angle = std::atan2(dy, dx);
    if (angle < 0.0) angle += std::numbers::pi;
    return static_cast<float>(angle);
}

// Why a pair inside the window is NoCut: its exact angle phi (modulo pi) is
// below kParallelWindow + 2 kKeyError <= kParallelSine - kSineSlack, and sin
// phi <= phi. Exactly, |S| = |A| |B| sin phi. As computed, if the extent
// pre-test passes, S is off by at most 16.02 u D^2 + u |S| (see ChopReach),
// and the right-hand side (|A| |B|) kParallelSine by at most 6 u of itself,
// so the test drops the pair whenever sin phi < kParallelSine - 16.1 u D^2 /
// (|A| |B|) - 7 u. For tame lines D^2 / (|A| |B|) = (a + b + 1)^2 / (a b) is
// convex in each length, largest at a = b = kTameLength: about 1.00004e10,
// which makes the loss 1.8e-5, within kSineSlack. If the pre-test drops the
// pair it is NoCut anyway.
ChopKeyWindow ChopKeyWindowAround(float k) {
    static_assert(16.1 * kRoundoff * ((2 * kTameLength + kExtentMargin) / kTameLength) *
                          ((2 * kTameLength + kExtentMargin) / kTameLength) <
                      0.5 * kSineSlack,
                  "the computed sine of two tame lines must stay within kSineSlack of the exact one");
    return ChopKeyWindow{k - kParallelWindow, k + kParallelWindow};
}

bool ChopKeySkipped(const ChopKeyWindow& w, float key) { return ChopAngleSkipped(w, key); }

bool ChopAngleSkipped(const ChopKeyWindow& w, double x) {
    constexpr double kPi = std::numbers::pi;
    if (w.lo < 0.0) return x < w.hi || x > w.lo + kPi;
    if (w.hi > kPi) return x > w.lo || x < w.hi - kPi;
    return w.lo < x && x < w.hi;
}

// A bound on the length of every tame line, pieces included. A piece is
// shorter than the line it is cut from (the pass cuts only where both
// pieces are), so no tame piece of a tame line is longer than the longest
// tame line; the tame pieces of a line reaching beyond kTameCoord lie in
// the box of the lines' coordinates clamped to kTameCoord, and are no longer
// than its diagonal. Also counts the lines.
double ChopLongestFor(const CreasePattern* cp, size_t* count) {
    double lo = kTameCoord, hi = -kTameCoord;
    double longestTame = 0.0;
    bool farOut = false;  // a line reaches beyond kTameCoord
    *count = 0;
    for (const List* n = cp->lines; n != nullptr; n = n->next) {
        ++*count;
        const Line& L = *static_cast<const Line*>(n->data);
        if (LineNeverCuts(L)) continue;
        for (double v : {L.x0, L.y0, L.x1, L.y1}) {
            double c = std::clamp(v, -kTameCoord, kTameCoord);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
            farOut = farOut || !ChopWithin(v, kTameCoord);
        }
        if (LineTame(L)) longestTame = std::max(longestTame, LineLength(L));
    }
    double side = lo <= hi ? hi - lo + 2.0 : 0.0;
    double longest = farOut ? std::sqrt(2.0) * side : longestTame * (1.0 + 1e-6) + 1e-6;
    return std::max(longest, kTameLength);
}
