#include "chop/chop_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "model/list.h"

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

// The largest magnitude of L's coordinates.
static double LineLargestCoord(const Line& L) {
    return std::max(std::max(std::fabs(L.x0), std::fabs(L.y0)), std::max(std::fabs(L.x1), std::fabs(L.y1)));
}

static_assert(6.0 * kRoundoff * (1.0 / kTameFloor + 1.0) < kBandTurn,
              "a tame band's computed ends must turn it by under kBandTurn");

bool LineTame(const Line& L, const ChopScale& scale) {
    if (!LineWithinTame(L)) return false;
    double length = LineLength(L);
    // Within kTameCoord, a line of kTameFloor * kTameCoord or more is clear
    // of the floor: the coordinates are read only for shorter ones.
    return length >= scale.tameLength &&
           (length >= kTameFloor * kTameCoord || length >= kTameFloor * LineLargestCoord(L));
}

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
//
// At a smaller scale (ChopScale) D <= |A| + |B| + scale.margin and the
// partners are at least scale.tameLength long, which is the same bound.
double ChopReach(double length, double longest, const ChopScale& scale) {
    double a = length * (1.0 + 1e-9);
    double m = scale.margin, shortest = scale.tameLength;
    double nearShortest = (a + m + shortest) * (a + m + shortest) / shortest;
    double nearLongest = (a + m + longest) * (a + m + longest) / longest;
    double slack = 4841.0 * kRoundoff * std::max(nearShortest, nearLongest) + 4.0 * kRoundoff * a;
    return 2.0 * slack + 1e-9;
}

bool LineShort(const Line& L, const ChopScale& scale) {
    if (!LineWithinTame(L)) return false;
    double length = LineLength(L);
    return length >= scale.shortLength && !LineTame(L, scale);
}

// As ChopReach, with the partner's length b at least shortLength instead of
// kTameLength, and A tame. The relative error rho of S is at most
// (16.02 u D^2 / (kParallelSine a b)) + u, with D^2 / a largest at
// a = kTameLength; for b >= kShortLength that is below 0.36, so
// 1 / (1 - rho) < 2, which the doubling covers. Along B the meeting point
// is bounded by B's own reach (ChopReach: its partner A is tame). At a
// smaller scale, D <= a + b + margin, the same bound (ChopScale).
double ChopReachToShort(double length, double shortLength, double margin) {
    static_assert(16.02 * kRoundoff * ((2 * kTameLength + kExtentMargin) / kTameLength) *
                          (2 * kTameLength + kExtentMargin) / (kParallelSine * kShortLength) <
                      0.4,
                  "a short line's pair test must keep S within 40% of its exact value");
    double a = length * (1.0 + 1e-9);
    double b = shortLength * (1.0 - 1e-9);
    double slack = 4841.0 * kRoundoff * (a + margin + b) * (a + margin + b) / b + 4.0 * kRoundoff * a;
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

// True when the ends of t lie strictly on one side of the line through s,
// by more than slack.
static bool ChopOneSide(const ChopEnds& s, const ChopEnds& t, double slack) {
    double t0 = ChopSide(s.ax, s.ay, s.bx, s.by, t.ax, t.ay);
    double t1 = ChopSide(s.ax, s.ay, s.bx, s.by, t.bx, t.by);
    return (t0 > slack && t1 > slack) || (t0 < -slack && t1 < -slack);
}

// At the sheet's scale kSideSlack bounds the rounding of ChopSide. At a
// smaller one (margin m, ChopScale) both bands of a pair that may cut lie
// in one group's box of side m, a little widened: every difference
// ChopSide forms is below 2m and every product below 4m^2, so its rounding
// is under 2e-15 m^2; and the computed ends of a band lie off its exact line
// by under 3 u of coordinates below 1100 (7.3e-13), which moves the side
// value of a point against a band no longer than 1.5 m by under 1.1e-12 m.
// kSideSlack m^2 covers both wherever m is at least 1.1e-6, and the margin
// is at least twice the pieces' drift, 2e-6. A pair of two groups is NoCut
// by the pre-test whatever this says.
bool ChopEndsApart(const ChopEnds& s, const ChopEnds& t, double margin) {
    static_assert(kSideSlack * 2e-6 * 2e-6 > 1.1e-12 * 2e-6 + 2e-15 * 2e-6 * 2e-6,
                  "the least margin's slack must cover its roundings");
    double m = margin / kExtentMargin;
    double slack = kSideSlack * m * m;
    return ChopOneSide(s, t, slack) || ChopOneSide(t, s, slack);
}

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
// At a smaller scale, D = |A| + |B| + margin (ChopScale).
bool ChopNearEndWithin(double m, float la, float lbLeast, float lbMost, double margin) {
    static_assert(1.2e-5 / kParallelSine <= 0.5 * kOneInside, "a near end must give a parameter below kOneInside");
    // The recorded lengths are rounded down, by less than a millionth.
    double longer = std::max(la, lbMost) * (1.0 + 1e-6);
    double d = la * (1.0 + 1e-6) + lbMost * (1.0 + 1e-6) + margin;
    double bound = m * 1.415 * (longer + 3.0 * m) + 8.02 * kRoundoff * d * d;
    return bound < 1.2e-5 * static_cast<double>(la) * lbLeast;
}

// Each member's end lies at most m + spread from the line's end on each
// axis, exactly (the triangle inequality, axis by axis). The two distances
// were each computed as the larger of two rounded differences, under the
// exact ones by at most half a unit in their last place, and their sum is
// rounded by as much again: (1 + 1e-9) covers all three.
bool ChopNearEndOfAll(double m, double spread, float la, float least, float most, double margin) {
    return ChopNearEndWithin((m + spread) * (1.0 + 1e-9), la, least, most, margin);
}

bool ChopNearEnd(const ChopSeg& a, const ChopSeg& b, double margin) {
    double m = std::min(std::min(ChopApartBy(a.x0, a.y0, b.x0, b.y0), ChopApartBy(a.x0, a.y0, b.x1, b.y1)),
                        std::min(ChopApartBy(a.x1, a.y1, b.x0, b.y0), ChopApartBy(a.x1, a.y1, b.x1, b.y1)));
    return ChopNearEndWithin(m, a.len, b.len, b.len, margin);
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
double ChopLongestFor(const CreasePattern* cp, size_t* count, const ChopScale& scale) {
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
        if (LineTame(L, scale)) longestTame = std::max(longestTame, LineLength(L));
    }
    double side = lo <= hi ? hi - lo + 2.0 : 0.0;
    double longest = farOut ? std::sqrt(2.0) * side : longestTame * (1.0 + 1e-6) + 1e-6;
    return std::max(longest, scale.tameLength);
}

// ---- The scale. ----

namespace {

// How far a piece may lie outside the box of the imported line it comes
// from: a cut point lies in its line's box up to about 8 u of coordinates
// below kTameCoord, 1.9e-12, and a line shrinks by at least 0.5 % a cut, so
// fewer than 1.5e5 cuts lie between an imported line and any piece of it
// longer than the least double: under 3e-7. Sheet units.
constexpr double kPieceDrift = 1e-6;
// Two lines whose boxes lie further apart than this on one axis are NoCut
// by the pair test's pre-test, and so are all their pieces: the margin, the
// pieces' drift on both sides, and as much again for the roundings of the
// pre-test's sums (under 1e-12). Sheet units.
constexpr double kGroupsApart = kExtentMargin + 4.0 * kPieceDrift;
// The unit cells the groups are found in, on each axis, over the lines'
// boxes widened by half of kGroupsApart: two lines in runs of covered cells
// with an uncovered cell between them lie more than kGroupsApart apart
// (coarser groups than need be are as sound).
constexpr double kGroupCell = 1.0;          // sheet units
constexpr double kGroupReach = kTameCoord + kGroupsApart;  // sheet units, the cells' reach from 0
constexpr size_t kGroupCells = static_cast<size_t>(2.0 * kGroupReach / kGroupCell) + 2;

struct GroupBox {
    double x0, x1, y0, y1;
};

// The cell of coordinate v, 0 .. kGroupCells - 1.
size_t GroupCellOf(double v) { return static_cast<size_t>(std::floor((v + kGroupReach) / kGroupCell)); }

// The runs of covered cells on one axis, as the run each cell starts or
// lies in: covered[c] counts the widened boxes over cell c (as a difference
// array, turned into counts here).
std::vector<uint32_t> GroupRunsOf(std::vector<int32_t>* covered) {
    std::vector<uint32_t> run(kGroupCells, 0);
    int32_t over = 0;
    uint32_t runs = 0;
    bool inRun = false;
    for (size_t c = 0; c < kGroupCells; ++c) {
        over += (*covered)[c];
        if (over > 0 && !inRun) ++runs;
        inRun = over > 0;
        run[c] = runs;
    }
    return run;
}

// Marks the widened extent lo .. hi in a difference array of the cells.
void ScaleGroupCover(std::vector<int32_t>* covered, double lo, double hi) {
    ++(*covered)[GroupCellOf(lo - 0.5 * kGroupsApart)];
    --(*covered)[GroupCellOf(hi + 0.5 * kGroupsApart) + 1];
}

}  // namespace

ChopScale ChopScaleOf(const CreasePattern* cp) {
    // The boxes of the lines that may cut, read twice rather than kept: a
    // million-line drawing would keep 32 MB.
    auto eachBox = [cp](auto take) {
        for (const List* n = cp->lines; n != nullptr; n = n->next) {
            if (n->data == nullptr) continue;
            const Line& L = *static_cast<const Line*>(n->data);
            if (LineNeverCuts(L)) continue;
            if (!take(GroupBox{std::min(L.x0, L.x1), std::max(L.x0, L.x1), std::min(L.y0, L.y1),
                               std::max(L.y0, L.y1)},
                      LineWithinTame(L))) {
                return false;
            }
        }
        return true;
    };
    GroupBox all{kTameCoord, -kTameCoord, kTameCoord, -kTameCoord};
    size_t lines = 0;
    std::vector<int32_t> coveredX(kGroupCells + 1, 0), coveredY(kGroupCells + 1, 0);
    bool within = eachBox([&](const GroupBox& b, bool tame) {
        if (!tame) return false;
        all = GroupBox{std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
        ++lines;
        ScaleGroupCover(&coveredX, b.x0, b.x1);
        ScaleGroupCover(&coveredY, b.y0, b.y1);
        return true;
    });
    if (!within || lines < 2) return kSheetScale;
    // Widest: the largest side of a group's box, and the margin it gives
    // with its pieces' drift; one group spanning a unit or more leaves the
    // sheet's scale.
    auto scaleFor = [](double widest) {
        double margin = std::min(kExtentMargin, widest + 2.0 * kPieceDrift);
        if (!(margin < kExtentMargin)) return kSheetScale;
        return ChopScale{margin, kTameLength * margin / kExtentMargin, kShortLength * margin / kExtentMargin};
    };
    double allWidest = std::max(all.x1 - all.x0, all.y1 - all.y0);
    if (allWidest < kExtentMargin) return scaleFor(allWidest);
    std::vector<uint32_t> runX = GroupRunsOf(&coveredX), runY = GroupRunsOf(&coveredY);
    if (runX.back() == 1 && runY.back() == 1) return kSheetScale;
    // A group: the lines in one run on x and one on y. Two lines of
    // different groups lie apart on one axis.
    struct Group {
        GroupBox box;
        uint32_t lines;
    };
    std::unordered_map<uint64_t, Group> groups;
    eachBox([&groups, &runX, &runY](const GroupBox& b, bool) {
        uint64_t key = uint64_t{runX[GroupCellOf(b.x0)]} << 32 | runY[GroupCellOf(b.y0)];
        auto g = groups.try_emplace(key, Group{b, 0}).first;
        GroupBox& box = g->second.box;
        box = GroupBox{std::min(box.x0, b.x0), std::max(box.x1, b.x1), std::min(box.y0, b.y0), std::max(box.y1, b.y1)};
        ++g->second.lines;
        return true;
    });
    double widest = 0.0;
    for (const auto& entry : groups) {
        const Group& g = entry.second;
        if (g.lines > 1) widest = std::max(widest, std::max(g.box.x1 - g.box.x0, g.box.y1 - g.box.y0));
    }
    return scaleFor(widest);
}
