#include "chop/chop_bounds.h"
#include "chop/line_pair_cut.h"

#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

// The bounds the fast chop pass relies on, each held against the pair test
// itself at its edges: a pair the bounds pass over must be NoCut.

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Rng = DeterministicRng;

// A line of the given length and direction whose point at fraction t lies
// at (cx, cy).
Line LineThrough(double cx, double cy, double angle, double length, double t) {
    double dx = length * std::cos(angle), dy = length * std::sin(angle);
    return Line{cx - t * dx, cy - t * dy, cx + (1.0 - t) * dx, cy + (1.0 - t) * dy, 0};
}

bool KeysSkip(const Line& A, const Line& B) {
    float ka = ChopDirectionKey(A.x1 - A.x0, A.y1 - A.y0);
    float kb = ChopDirectionKey(B.x1 - B.x0, B.y1 - B.y0);
    return ChopKeySkipped(ChopKeyWindowAround(ka), kb);
}

// ---- The near-parallel window. ----

TEST(ChopKeyWindow, SkipsWithinTheWindowAndAcrossTheWrapAtPi) {
    struct Case {
        float a, b;
        bool skipped;
    };
    const float w = static_cast<float>(kParallelWindow);
    const float pi = static_cast<float>(kPi);
    const Case kCases[] = {
        {1.0f, 1.0f, true},
        {1.0f, 1.0f + 0.9f * w, true},
        {1.0f, 1.0f - 0.9f * w, true},
        {1.0f, 1.0f + 1.1f * w, false},
        {1.0f, 1.0f - 1.1f * w, false},
        {0.0f, pi, true},                       // both ends of the range are one direction
        {0.0005f, pi - 0.0005f, true},          // across the wrap, 0.001 apart
        {pi - 0.0005f, 0.0005f, true},
        {0.0005f, pi - 0.0055f, false},         // 0.006 apart across the wrap
        {pi - 0.0005f, 0.0055f, false},
        {0.0f, 0.5f * pi, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " against " << c.b);
        EXPECT_EQ(ChopKeySkipped(ChopKeyWindowAround(c.a), c.b), c.skipped);
    }
}

// Pairs that cross in the middle of both at an angle just inside the window
// (as the keys see it) are NoCut; just outside the pair test's own sine they
// cut, and the window does not pass over them. Lengths from the shortest
// tame line to the sheet's diagonal, directions around the whole circle.
TEST(ChopKeyWindow, PassesOverOnlyPairsThePairTestNeverCuts) {
    const double kLengths[] = {kTameLength, 1e-3, 1.0, 400.0, 2000.0};
    Rng r{7};
    for (double la : kLengths) {
        for (double lb : kLengths) {
            for (int k = 0; k < 200; ++k) {
                double angle = r.Range(-kPi, kPi);
                double cx = r.Range(-150, 150), cy = r.Range(-150, 150);
                Line A = LineThrough(cx, cy, angle, la, 0.5);
                double inside = (r.Unit() < 0.5 ? -1 : 1) * kParallelWindow * r.Range(0.9, 0.999);
                Line B = LineThrough(cx, cy, angle + inside + (r.Unit() < 0.5 ? kPi : 0.0), lb, 0.5);
                SCOPED_TRACE(testing::Message() << "lengths " << la << ", " << lb << " angle " << angle);
                if (KeysSkip(A, B)) {
                    EXPECT_EQ(LinePairCut(A, B).cut, NoCut);
                    EXPECT_EQ(LinePairCut(B, A).cut, NoCut);
                }
                double outside = (r.Unit() < 0.5 ? -1 : 1) * std::asin(kParallelSine) * 1.01;
                Line C = LineThrough(cx, cy, angle + outside, lb, 0.5);
                EXPECT_FALSE(KeysSkip(A, C));
                if (la >= 1e-3 && lb >= 1e-3) {
                    EXPECT_EQ(LinePairCut(A, C).cut, CutBoth);
                }
            }
        }
    }
}

// Just inside the window most of these pairs really are dropped by the
// pair test's own sine, so the window is not needlessly narrow.
TEST(ChopKeyWindow, IsNotMuchNarrowerThanThePairTest) {
    EXPECT_GT(kParallelWindow, 0.95 * kParallelSine);
    Line A = LineThrough(0, 0, 0.3, 100.0, 0.5);
    Line B = LineThrough(0, 0, 0.3 + 0.97 * kParallelWindow, 100.0, 0.5);
    EXPECT_TRUE(KeysSkip(A, B));
    EXPECT_EQ(LinePairCut(A, B).cut, NoCut);
}

// ---- The reach. ----

// Sheet units beyond the end of A (negative: inside) at which the exact
// line through B meets the line through A, in long double, as a fraction of
// A's length: below 0 it lies before p0, above 1 beyond p1.
long double ExactFraction(const Line& A, const Line& B) {
    long double px = A.x0, py = A.y0, rx = static_cast<long double>(A.x1) - A.x0,
                ry = static_cast<long double>(A.y1) - A.y0;
    long double qx = B.x0, qy = B.y0, sx = static_cast<long double>(B.x1) - B.x0,
                sy = static_cast<long double>(B.y1) - B.y0;
    long double den = rx * sy - ry * sx;
    return ((qx - px) * sy - (qy - py) * sx) / den;
}

// How far beyond L's ends, in sheet units, the exact line through M meets
// the line through L (negative: inside).
long double ExactBeyond(const Line& L, const Line& M) {
    long double t = ExactFraction(L, M);
    return (t < 0 ? -t : t - 1) * LineLength(L);
}

// Two lines through one random point at about the smallest angle the pair
// test accepts, each meeting the other near one of its ends: A of length
// 10^-5 to 10^2.7, B of 10^bLeast to 10^bMost.
std::pair<Line, Line> NearlyParallelMeeting(Rng& r, double bLeast, double bMost) {
    double la = std::pow(10.0, r.Range(-5, 2.7)), lb = std::pow(10.0, r.Range(bLeast, bMost));
    double angle = r.Range(0, kPi), between = std::asin(kParallelSine) * r.Range(1.0, 1.2);
    double cx = r.Range(-200, 200), cy = r.Range(-200, 200);
    Line A = LineThrough(cx, cy, angle, la, r.Range(-0.006, 1.006));
    Line B = LineThrough(cx, cy, angle + between, lb, r.Range(-0.006, 1.006));
    return {A, B};
}

// Every pair the test cuts meets, exactly, within both lines' bands: at
// most kReachFraction of a line's length plus its reach beyond its ends.
// The hardest pairs: a line of the shortest tame length against a long one,
// meeting near their ends at the smallest angle the test accepts.
TEST(ChopReach, BandsHoldTheExactMeetingPointOfEveryCut) {
    Rng r{11};
    const double longest = 600.0;
    int cuts = 0;
    for (int k = 0; k < 200000; ++k) {
        auto [A, B] = NearlyParallelMeeting(r, -5, 2.7);
        if (!LineTame(A) || !LineTame(B) || LinePairCut(A, B).cut == NoCut) continue;
        ++cuts;
        for (const auto& [L, M] : {std::pair{A, B}, std::pair{B, A}}) {
            double len = LineLength(L);
            EXPECT_LE(ExactBeyond(L, M), kReachFraction * len + ChopReach(len, longest))
                << "length " << len << " against " << LineLength(M);
        }
    }
    EXPECT_GT(cuts, 10000);
}

// The same with one line short (below kTameLength, at least kShortLength):
// the short line's band from ChopReach holds the meeting point, and the
// tame line's holds it once widened by ChopReachToShort.
TEST(ChopReach, ShortLinesMeetTameOnesWithinTheirReaches) {
    Rng r{12};
    const double longest = 600.0;
    int cuts = 0;
    for (int k = 0; k < 200000; ++k) {
        auto [A, B] = NearlyParallelMeeting(r, -7, -5);
        if (!LineTame(A) || !LineShort(B)) continue;
        for (const auto& [First, Second] : {std::pair{A, B}, std::pair{B, A}}) {
            if (LinePairCut(First, Second).cut == NoCut) continue;
            ++cuts;
            double lenA = LineLength(A), lenB = LineLength(B);
            EXPECT_LE(ExactBeyond(A, B),
                      kReachFraction * lenA + ChopReach(lenA, longest) + ChopReachToShort(lenA, lenB))
                << "length " << lenA << " against " << lenB;
            EXPECT_LE(ExactBeyond(B, A), kReachFraction * lenB + ChopReach(lenB, longest))
                << "short length " << lenB << " against " << lenA;
        }
    }
    EXPECT_GT(cuts, 10000);
}

// Two lines as NearlyParallelMeeting makes them, in a group of side `side`
// about (cx, cy): lengths from the scale's shortest (or the floor at those
// coordinates) up to a third of the side.
std::pair<Line, Line> NearlyParallelMeetingIn(Rng& r, double cx, double cy, double side, double shortest) {
    double least = std::log10(shortest), most = std::log10(side / 3.0);
    double la = std::pow(10.0, r.Range(least, most)), lb = std::pow(10.0, r.Range(least, most));
    double angle = r.Range(0, kPi), between = std::asin(kParallelSine) * r.Range(1.0, 1.2);
    double px = cx + r.Range(-side, side) / 3.0, py = cy + r.Range(-side, side) / 3.0;
    Line A = LineThrough(px, py, angle, la, r.Range(-0.006, 1.006));
    Line B = LineThrough(px, py, angle + between, lb, r.Range(-0.006, 1.006));
    return {A, B};
}

// At a smaller scale the bands hold the exact meeting point of every cut
// whose lines lie in one group of the scale's margin, tame and short
// lines alike: a field shrunk by the fit to a speck at a corner of the sheet.
TEST(ChopReach, BandsHoldEveryCutWithinAGroupAtItsScale) {
    struct Case {
        double side;  // of the group, sheet units
        double cx, cy;
    };
    const Case kCases[] = {{0.4, -199.0, 150.0}, {4e-4, -199.9, 199.9}, {2.6e-5, 0.3, -0.2}};
    Rng r{13};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "group of side " << c.side);
        ChopScale scale{c.side, kTameLength * c.side, kShortLength * c.side};
        const double longest = c.side * 1.5;
        int tameCuts = 0, shortCuts = 0;
        for (int k = 0; k < 60000; ++k) {
            auto [A, B] = NearlyParallelMeetingIn(r, c.cx, c.cy, c.side, scale.shortLength);
            bool tameA = LineTame(A, scale), tameB = LineTame(B, scale);
            if (!tameA || !(tameB || LineShort(B, scale))) continue;
            for (const auto& [First, Second] : {std::pair{A, B}, std::pair{B, A}}) {
                if (LinePairCut(First, Second).cut == NoCut) continue;
                double lenA = LineLength(A), lenB = LineLength(B);
                double toShort = tameB ? 0.0 : ChopReachToShort(lenA, lenB, scale.margin);
                (tameB ? tameCuts : shortCuts) += 1;
                EXPECT_LE(ExactBeyond(A, B), kReachFraction * lenA + ChopReach(lenA, longest, scale) + toShort)
                    << "length " << lenA << " against " << lenB;
                EXPECT_LE(ExactBeyond(B, A), kReachFraction * lenB + ChopReach(lenB, longest, scale))
                    << "length " << lenB << " against " << lenA;
                if (tameB) {
                    ChopEnds ea = ChopEndsOf(ChopSegOf(A, ChopReach(lenA, longest, scale)));
                    ChopEnds eb = ChopEndsOf(ChopSegOf(B, ChopReach(lenB, longest, scale)));
                    EXPECT_FALSE(ChopEndsApart(ea, eb, scale.margin)) << "bands of a cut apart at the scale";
                }
            }
        }
        EXPECT_GT(tameCuts, 1000);
        EXPECT_GT(shortCuts, 100);
    }
}

// At a small scale bands a few of their lengths apart are proven apart, as
// bands of lines a unit long and a few units apart are at the sheet's.
TEST(ChopScale, BandsApartAreProvenAtTheirScale) {
    const double m = 4e-4;
    ChopScale scale{m, kTameLength * m, kShortLength * m};
    Line A{-199.9, 150.0, -199.9 + 5e-6, 150.0, 0};
    Line B{-199.9 + 2e-6, 150.0 + 2e-5, -199.9 + 2e-6, 150.0 + 3e-5, 0};
    ChopEnds ea = ChopEndsOf(ChopSegOf(A, ChopReach(5e-6, 1e-4, scale)));
    ChopEnds eb = ChopEndsOf(ChopSegOf(B, ChopReach(1e-5, 1e-4, scale)));
    EXPECT_TRUE(ChopEndsApart(ea, eb, scale.margin));
    EXPECT_FALSE(ChopEndsApart(ea, eb));  // the sheet's slack is wider than these lines
    EXPECT_EQ(LinePairCut(A, B).cut, NoCut);
    EXPECT_EQ(LinePairCut(B, A).cut, NoCut);
}

// A line is tame at a scale only when it is long against its coordinates
// too (kTameFloor): at 200 from the origin, 1e-8.
TEST(ChopScale, TameLinesClearTheFloorOfTheirCoordinates) {
    ChopScale tiny{1e-4, kTameLength * 1e-4, kShortLength * 1e-4};
    EXPECT_TRUE(LineTame(Line{0.0, 0.0, 1e-8, 0.0, 0}, tiny));
    EXPECT_TRUE(LineTame(Line{200.0, 0.0, 200.0 + 2e-8, 0.0, 0}, tiny));
    EXPECT_FALSE(LineTame(Line{200.0, 0.0, 200.0 + 5e-9, 0.0, 0}, tiny));
    EXPECT_TRUE(LineShort(Line{200.0, 0.0, 200.0 + 5e-9, 0.0, 0}, tiny));
    EXPECT_FALSE(LineTame(Line{0.0, 0.0, 1e-8, 0.0, 0}));  // at the sheet's scale
}

// The scale of a pattern: the widest group of lines that a pre-test may
// relate, with the pieces' drift; the sheet's wherever a group spans a
// unit, a line lies beyond kTameCoord, or fewer than two lines may cut.
TEST(ChopScale, IsTheWidestGroupOfTheDrawing) {
    constexpr double kDrift = 2e-6;  // what the scale adds for pieces
    const double kNaN2 = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* why;
        std::vector<Line> lines;
        double margin;
    };
    const Case kCases[] = {
        {"one field of 0.3", {{0, 0, 0.3, 0.1, 0}, {0.1, -0.1, 0.2, 0.2, 0}}, 0.3 + kDrift},
        {"a field of 4e-4 and a stray line 400 off",
         {{-200, -200, -200 + 4e-4, -200, 0}, {-200, -200, -200, -200 + 1e-4, 0}, {200, 200, 200 + 4e-7, 200, 0}},
         4e-4 + kDrift},
        {"two fields far apart: the wider",
         {{-200, -200, -199.9, -200, 0}, {-200, -200, -200, -199.95, 0}, {150, 150, 150.01, 150, 0},
          {150, 150, 150, 150.02, 0}},
         0.1 + kDrift},
        {"apart on x only", {{0, 0, 0.2, 0, 0}, {0, 0, 0, 0.2, 0}, {300, 0, 300.1, 0, 0}, {300, 0, 300, 0.1, 0}},
         0.2 + kDrift},
        {"a unit apart, within the pre-test: one group", {{0, 0, 0.2, 0, 0}, {1.1, 0, 1.3, 0, 0}}, kExtentMargin},
        {"a field spanning the sheet", {{-200, -200, 200, 200, 0}, {-200, 200, 200, -200, 0}}, kExtentMargin},
        {"a line beyond kTameCoord", {{0, 0, 0.1, 0, 0}, {0, 0, 0, 0.1, 0}, {5000, 0, 5000.1, 0, 0}}, kExtentMargin},
        {"one line that may cut", {{0, 0, 0.1, 0, 0}, {3, 3, 3, 3, 0}}, kExtentMargin},
        {"lines that never cut are left out",
         {{0, 0, 0.1, 0, 0}, {0, 0, 0, 0.1, 0}, {kNaN2, 0, 1, 1, 0}, {50, 50, 50, 50, 0}},
         0.1 + kDrift},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        CreasePattern* cp = CreasePatternFromLines(c.lines.data(), c.lines.size());
        ChopScale scale = ChopScaleOf(cp);
        CreasePatternDestruct(cp);
        EXPECT_NEAR(scale.margin, c.margin, 1e-12);
        EXPECT_DOUBLE_EQ(scale.tameLength, kTameLength * scale.margin / kExtentMargin);
        EXPECT_DOUBLE_EQ(scale.shortLength, kShortLength * scale.margin / kExtentMargin);
    }
}

TEST(ChopReach, IsTinyForShortLinesAndGrowsWithLength) {
    const double longest = 566.0;
    EXPECT_LT(ChopReach(1.0, longest), 1e-6);
    EXPECT_LT(ChopReach(kTameLength, longest), 1e-6);
    EXPECT_LT(ChopReach(566.0, longest), 0.05);
    double previous = 0.0;
    for (double len = kTameLength; len < 1000.0; len *= 3.0) {
        EXPECT_GT(ChopReach(len, longest), previous);
        previous = ChopReach(len, longest);
    }
}

// ---- Ends, never-cutting lines, bands apart. ----

TEST(ChopEnds, SharedAndNearEndsAreNoCut) {
    struct Case {
        const char* why;
        Line A, B;
        bool shared, near;
    };
    const Case kCases[] = {
        {"shared start", {0, 0, 10, 0, 0}, {0, 0, 3, 4, 0}, true, true},
        {"end on start", {0, 0, 10, 0, 0}, {10, 0, 3, 4, 0}, true, true},
        {"ends 1e-12 apart", {0, 0, 10, 0, 0}, {10 + 1e-12, 1e-12, 3, 4, 0}, false, true},
        {"ends 1e-3 apart, crossing", {0, 0, 10, 0, 0}, {9.999, -5, 9.999, 5, 0}, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        ChopSeg a = ChopSegOf(c.A, 0.0), b = ChopSegOf(c.B, 0.0);
        EXPECT_EQ(ChopShareEnd(a, b), c.shared);
        EXPECT_EQ(ChopNearEnd(a, b), c.near);
        if (c.shared || c.near) {
            EXPECT_EQ(LinePairCut(c.A, c.B).cut, NoCut);
            EXPECT_EQ(LinePairCut(c.B, c.A).cut, NoCut);
        }
    }
}

TEST(ChopEnds, NearEndsOfRandomPairsAreNoCut) {
    Rng r{5};
    int near = 0;
    for (int k = 0; k < 100000; ++k) {
        double la = std::pow(10.0, r.Range(-4, 2.5)), lb = std::pow(10.0, r.Range(-4, 2.5));
        double x = r.Range(-200, 200), y = r.Range(-200, 200);
        double gap = std::pow(10.0, r.Range(-16, -6));
        Line A = LineThrough(x, y, r.Range(0, 2 * kPi), la, 0.0);
        Line B = LineThrough(x + gap, y - gap, r.Range(0, 2 * kPi), lb, r.Unit() < 0.5 ? 0.0 : 1.0);
        if (!ChopNearEnd(ChopSegOf(A, 0.0), ChopSegOf(B, 0.0))) continue;
        ++near;
        EXPECT_EQ(LinePairCut(A, B).cut, NoCut);
        EXPECT_EQ(LinePairCut(B, A).cut, NoCut);
    }
    EXPECT_GT(near, 1000);
}

// How far the nearer end of L lies from (x, y) on each axis, as computed.
double EndApart(const Line& L, double x, double y) {
    double a0 = std::max(std::fabs(L.x0 - x), std::fabs(L.y0 - y));
    double a1 = std::max(std::fabs(L.x1 - x), std::fabs(L.y1 - y));
    return std::min(a0, a1);
}

// A line with an end within gap of (x, y) on each axis, its direction either
// any or within a few parallel windows of `near` (either way along it).
Line LineEndingNear(Rng& r, double x, double y, double gap, double near) {
    double length = std::pow(10.0, r.Range(-4, 2.5));
    double angle = r.Unit() < 0.5 ? r.Range(0, 2 * kPi) : near + r.Range(-0.02, 0.02) + (r.Unit() < 0.5 ? kPi : 0.0);
    return LineThrough(x + r.Range(-gap, gap), y + r.Range(-gap, gap), angle, length, r.Unit() < 0.5 ? 0.0 : 1.0);
}

// Groups of lines ending near one point, and a line ending near it too: when
// the bound passes the group over, the pair test cuts no pair either way,
// whatever the directions (near parallel, or lying along the line).
TEST(ChopEnds, NearEndsOfAGroupAreNoCut) {
    Rng r{23};
    int passed = 0;
    for (int k = 0; k < 20000; ++k) {
        double x = r.Range(-200, 200), y = r.Range(-200, 200);
        double gap = std::pow(10.0, r.Range(-16, -5));
        double angle = r.Range(0, 2 * kPi);
        Line A = LineEndingNear(r, x, y, gap, angle);
        std::vector<Line> group;
        double spread = 0.0;
        float least = HUGE_VALF, most = 0.0f;
        for (int g = 0; g < 8; ++g) {
            group.push_back(LineEndingNear(r, x, y, gap, angle));
            spread = std::max(spread, EndApart(group.back(), x, y));
            float len = ChopSegOf(group.back(), 0.0).len;
            least = std::min(least, len);
            most = std::max(most, len);
        }
        if (!ChopNearEndOfAll(EndApart(A, x, y), spread, ChopSegOf(A, 0.0).len, least, most)) continue;
        ++passed;
        for (const Line& B : group) {
            EXPECT_EQ(LinePairCut(A, B).cut, NoCut);
            EXPECT_EQ(LinePairCut(B, A).cut, NoCut);
        }
    }
    EXPECT_GT(passed, 2000);
}

TEST(ChopEnds, LinesThatNeverCut) {
    const Line kOther{-5, -5, 5, 5, 0};
    const Line kCases[] = {
        {1, 1, 1, 1, 0}, {0.0, 0.0, -0.0, -0.0, 0}, {kNaN, 0, 5, 5, 0}, {0, 0, 5, kNaN, 0},
    };
    for (const Line& L : kCases) {
        EXPECT_TRUE(LineNeverCuts(L));
        EXPECT_EQ(LinePairCut(L, kOther).cut, NoCut);
        EXPECT_EQ(LinePairCut(kOther, L).cut, NoCut);
    }
    EXPECT_FALSE(LineNeverCuts(kOther));
}

// Bands proven apart give NoCut, and bands that cross are never called apart.
TEST(ChopEnds, BandsApartAreNoCut) {
    Rng r{9};
    const double longest = 600.0;
    int apart = 0;
    for (int k = 0; k < 100000; ++k) {
        double la = std::pow(10.0, r.Range(-5, 2.5)), lb = std::pow(10.0, r.Range(-5, 2.5));
        double x = r.Range(-200, 200), y = r.Range(-200, 200);
        Line A = LineThrough(x, y, r.Range(0, kPi), la, r.Range(-0.02, 1.02));
        Line B = LineThrough(x, y, r.Range(0, kPi), lb, r.Range(-0.02, 1.02));
        ChopEnds ea = ChopEndsOf(ChopSegOf(A, ChopReach(la, longest)));
        ChopEnds eb = ChopEndsOf(ChopSegOf(B, ChopReach(lb, longest)));
        if (!ChopEndsApart(ea, eb)) continue;
        ++apart;
        EXPECT_EQ(LinePairCut(A, B).cut, NoCut);
        EXPECT_EQ(LinePairCut(B, A).cut, NoCut);
    }
    EXPECT_GT(apart, 1000);
    ChopEnds cross1{0, 0, 10, 10}, cross2{0, 10, 10, 0};
    EXPECT_FALSE(ChopEndsApart(cross1, cross2));
}

// The touch test is conservative: a box holding a point of the band is
// always touched, however thin the box and wherever along the band.
TEST(ChopBandTouches, TouchesEveryBoxHoldingAPointOfTheBand) {
    Rng r{3};
    for (int k = 0; k < 100000; ++k) {
        ChopEnds e{r.Range(-1000, 1000), r.Range(-1000, 1000), r.Range(-1000, 1000), r.Range(-1000, 1000)};
        double t = r.Unit();
        double px = e.ax + t * (e.bx - e.ax), py = e.ay + t * (e.by - e.ay);
        double side = std::pow(2.0, r.Range(-17, 12));
        double ox = r.Unit() * side, oy = r.Unit() * side;
        ChopRange box{px - ox, px - ox + side, py - oy, py - oy + side};
        EXPECT_TRUE(ChopBandTouches(e, box));
    }
    // A box within the band's box but off its line is missed.
    EXPECT_FALSE(ChopBandTouches(ChopEnds{0, 0, 10, 10}, ChopRange{6, 7, 0, 1}));
    EXPECT_FALSE(ChopBandTouches(ChopEnds{0, 0, 10, 10}, ChopRange{6, 7, 7.01, 8}));
    EXPECT_TRUE(ChopBandTouches(ChopEnds{0, 0, 10, 10}, ChopRange{6, 7, 6.99, 8}));
}

}  // namespace
