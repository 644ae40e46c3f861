#include "chop/line_pair_cut.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Line kA{0.0, 0.0, 10.0, 0.0, 0};  // the first line of most rows

struct Case {
    const char* why;
    Line A;
    Line B;
    PairCut cut;
    double x, y;  // the split point; ignored for NoCut
};

// Points are compared exactly: the order of operations is fixed, and every
// row's point comes out as the decimal written in it.
constexpr Case kCases[] = {
    // Crossings and T-junctions.
    {"cross in both middles",       kA, {5, -5, 5, 5, 0},                  CutBoth,   5, 0},
    {"B reversed",                  kA, {5, 5, 5, -5, 0},                  CutBoth,   5, 0},
    {"B starts on A's middle",      kA, {5, 0, 5, 5, 0},                   CutFirst,  5, 0},
    {"B ends on A's middle",        kA, {5, 5, 5, 0, 0},                   CutFirst,  5, 0},
    {"roles exchanged",             {5, 0, 5, 5, 0}, kA,                   CutSecond, 5, 0},
    // 5% threshold along A: at 4% only A is split, at 6% both.
    {"4% along A",                  kA, {0.4, -5, 0.4, 5, 0},              CutFirst,  0.4, 0},
    {"6% along A",                  kA, {0.6, -5, 0.6, 5, 0},              CutBoth,   0.6, 0},
    // 0.5% threshold: at 0.6% from an end of A only A is split, at 0.4% only
    // B (the point lies on A, so B may be split there). 0.06 comes out one
    // step of doubles high.
    {"0.6% along A",                kA, {0.06, -5, 0.06, 5, 0},            CutFirst,  0x1.eb851eb851ebap-5, 0},
    {"0.4% along A",                kA, {0.04, -5, 0.04, 5, 0},            CutSecond, 0.04, 0},
    {"0.6% before A's end",         kA, {9.94, -5, 9.94, 5, 0},            CutFirst,  9.94, 0},
    {"0.4% before A's end",         kA, {9.96, -5, 9.96, 5, 0},            CutSecond, 9.96, 0},
    // The same thresholds with the roles exchanged: a stem A ending on B
    // near B's end or start, or stopping short of B.
    {"stem 0.6% from B's end",      {9.94, 5, 9.94, 0, 0}, kA,             CutSecond, 9.94, 0},
    {"stem 0.4% from B's end",      {9.96, 5, 9.96, 0, 0}, kA,             NoCut,     0, 0},
    {"stem 0.4% from B's start",    {0.04, 5, 0.04, 0, 0}, kA,             NoCut,     0, 0},
    // Q lands one step of doubles below 5: tB and uB are a step below 0.5.
    {"stem 0.4% short of B",        {5, 5, 5, 0.02, 0}, kA,                CutSecond, 0x1.3ffffffffffffp+2, 0},
    {"stem 0.6% short of B",        {5, 5, 5, 0.03, 0}, kA,                NoCut,     0, 0},
    // Both one-line groups hold (4% along the second line): the first wins.
    {"4% along B, roles exchanged", {0.4, -5, 0.4, 5, 0}, kA,              CutFirst,  0.4, 0},
    // Meeting points beyond an end of A, within and past 0.5% of A's length;
    // A is never lengthened.
    {"0.4% beyond A's end",         kA, {10.04, -5, 10.04, 5, 0},          CutSecond, 10.04, 0},
    {"0.6% beyond A's end",         kA, {10.06, -5, 10.06, 5, 0},          NoCut,     0, 0},
    {"0.4% before A's start",       kA, {-0.04, -5, -0.04, 5, 0},          CutSecond, -0.04, 0},
    {"0.6% before A's start",       kA, {-0.06, -5, -0.06, 5, 0},          NoCut,     0, 0},
    // B meeting A near one of B's ends: 0.6% inside splits A, 0.6% short not.
    {"B crosses just after start",  kA, {5, -0.03, 5, 5, 0},               CutFirst,  5, 0},
    {"B crosses 4% before its end", kA, {5, -5, 5, 0.2, 0},                CutFirst,  5, 0},
    {"B starts 0.6% short of A",    kA, {5, 0.03, 5, 5, 0},                NoCut,     0, 0},
    {"B ends 0.6% short of A",      kA, {5, -5, 5, -0.03, 0},              NoCut,     0, 0},
    {"shared end point",            kA, {10, 0, 10, 5, 0},                 NoCut,     0, 0},
    {"shared start point",          kA, {0, 0, 0, 5, 0},                   NoCut,     0, 0},
    // Near-parallel rejection (sine of the angle against 0.005).
    {"collinear overlap",           kA, {5, 0, 15, 0, 0},                  NoCut,     0, 0},
    {"sine 0.004, apart",           kA, {0, 1, 10, 1.04, 0},               NoCut,     0, 0},
    {"sine 0.006, meet far out",    kA, {0, 1, 10, 1.06, 0},               NoCut,     0, 0},
    // Would be CutBoth at (5, 0) without the rejection.
    {"sine 0.002, crossing",        kA, {0, -0.01, 10, 0.01, 0},           NoCut,     0, 0},
    {"sine 0.006, crossing",        kA, {0, -0.03, 10, 0.03, 0},           CutBoth,   5, 0},
    // Extent pre-test. Each dropped row would otherwise be CutFirst, since B
    // is long enough for 0.5% of it to reach back over the gap; at a gap of
    // exactly 1.0 the pair is kept.
    {"x: 1.5 beyond A's end",       kA, {11.5, 0.9, 1011.5, 360.9, 0},     NoCut,     0, 0},
    {"x: 1.0 beyond A's end",       kA, {11, 0.8, 811, 320.8, 0},          CutFirst,  9, 0},
    {"x: 1.5 before A's start",     kA, {-1.5, -0.9, -1001.5, -360.9, 0},  NoCut,     0, 0},
    // One step of doubles above 1: tA comes out one step above 0.1.
    {"x: 1.0 before A's start",     kA, {-1, -0.8, -801, -320.8, 0},       CutFirst,  0x1.0000000000001p+0, 0},
    {"y: 2 above A",                kA, {5, 2, 5, 1000, 0},                NoCut,     0, 0},
    {"y: 1 above A",                kA, {5, 1, 5, 1000, 0},                CutFirst,  5, 0},
    {"y: 2 below A",                kA, {5, -2, 5, -1000, 0},              NoCut,     0, 0},
    {"y: 1 below A",                kA, {5, -1, 5, -1000, 0},              CutFirst,  5, 0},
    // Dropped only when A is beyond both of B's ends, not just one.
    {"B starts 2 left of A",        kA, {-2, -7, 12, 7, 0},                CutBoth,   5, 0},
    {"dropped at the pre-test",     kA, {12, 0, 20, 5, 0},                 NoCut,     0, 0},
    {"kept, then no cut",           kA, {11, 0, 20, 5, 0},                 NoCut,     0, 0},
    // Zero-length lines, even on the other line's interior.
    {"B a point on A",              kA, {5, 0, 5, 0, 0},                   NoCut,     0, 0},
    {"A a point on B",              {5, 0, 5, 0, 0}, {5, -5, 5, 5, 0},     NoCut,     0, 0},
    {"both the same point",         {5, 0, 5, 0, 0}, {5, 0, 5, 0, 0},      NoCut,     0, 0},
    // A not-a-number anywhere: no comparison holds.
    {"A.x0 NaN",                    {kNaN, 0, 10, 0, 0}, {5, -5, 5, 5, 0}, NoCut,     0, 0},
    {"A.y1 NaN",                    {0, 0, 10, kNaN, 0}, {5, -5, 5, 5, 0}, NoCut,     0, 0},
    {"B.x1 NaN",                    kA, {5, -5, kNaN, 5, 0},               NoCut,     0, 0},
    {"B.y0 NaN",                    kA, {5, kNaN, 5, 5, 0},                NoCut,     0, 0},
};

void ExpectResult(const PairCutResult& got, PairCut cut, double x, double y) {
    EXPECT_EQ(got.cut, cut);
    if (cut == NoCut || got.cut != cut) return;
    EXPECT_EQ(got.point.x, x) << std::hexfloat << got.point.x;
    EXPECT_EQ(got.point.y, y) << std::hexfloat << got.point.y;
}

TEST(LinePairCut, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        ExpectResult(LinePairCut(c.A, c.B), c.cut, c.x, c.y);
    }
}

// In a drawing at ordinary scale every piece is well shorter than its line,
// so the shrinking variant gives the same outcome and point. (The T-junction
// rows guard the rule's scope: the line that is not split would have a
// zero-length "piece".)
TEST(LinePairCutShrinking, SameAsLinePairCutAtOrdinaryScale) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        ExpectResult(LinePairCutShrinking(c.A, c.B), c.cut, c.x, c.y);
    }
}

// Lines whose coordinates are about 1e20 but whose extent on one axis is a
// few steps of 16384 (the spacing of doubles there): the split point rounds
// onto a neighbouring step, and a piece is as long as its line or longer.
TEST(LinePairCutShrinking, RefusesCutsWhosePiecesDoNotShrink) {
    constexpr double X = 1e20;  // a double exactly; its neighbours are X +- 16384
    struct ShrinkCase {
        const char* why;
        Line A;
        Line B;
        PairCut cut;  // what LinePairCut decides
    };
    constexpr ShrinkCase kShrinkCases[] = {
        // Q, halfway along a B one step long, is X + 8192 and rounds to X,
        // the even neighbour: one piece is B itself, as long as B. The
        // second piece here, the first with B reversed.
        {"B copied", {X, 1e6, X + 16384, -1e6, 1}, {X, 0, X + 16384, 0, 2}, CutBoth},
        {"B reversed, copied", {X, 1e6, X + 16384, -1e6, 1}, {X + 16384, 0, X, 0, 2}, CutBoth},
        // Q lands one step beyond B's end: the first piece is longer than B.
        // A chop pass would split that piece the same way for ever.
        {"B's end overshot", {X - 1638400, 1e6, X + 16384, -1000, 1}, {X, 0, X + 16384, 0, 2}, CutSecond},
        // P moves one step off the vertical A of length 0.3.
        {"A of length 0.3", {X, -0.9, X, -0.6, 1}, {X - 49152, -0.7, X + 65536, -0.5, 2}, CutFirst},
        // Both split at Q: B's pieces shrink, A's do not.
        {"A's pieces", {X, -0.9, X, -0.7, 1}, {X - 16384, -0.9, X + 65536, -0.3, 2}, CutBoth},
        // Both split at Q: A's pieces shrink, B's do not.
        {"B's pieces", {X - 16384, -0.9, X + 32768, -0.7, 1}, {X, -0.9, X, -0.8, 2}, CutBoth},
    };
    for (const ShrinkCase& c : kShrinkCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LinePairCut(c.A, c.B).cut, c.cut);
        EXPECT_EQ(LinePairCutShrinking(c.A, c.B).cut, NoCut);
    }
}

TEST(Vector2d, Operations) {
    vector2d a{7.5, -2.0};
    vector2d b{1.5, 4.0};
    vector2d d = geom::operator-(a, b);
    EXPECT_EQ(d.x, 6.0);
    EXPECT_EQ(d.y, -6.0);
    EXPECT_EQ(geom::cross(vector2d{1, 0}, vector2d{0, 1}), 1.0);  // a.x * b.y - a.y * b.x
    EXPECT_EQ(geom::cross(vector2d{0, 1}, vector2d{1, 0}), -1.0);
    EXPECT_EQ(geom::cross(a, b), 33.0);
    EXPECT_EQ(geom::abs(vector2d{-3, 4}), 5.0);
    EXPECT_EQ(geom::abs(-2.5), 2.5);
    EXPECT_EQ(&geom::input(a, 0.25, -8.0), &a);  // the same record, not a copy
    EXPECT_EQ(a.x, 0.25);
    EXPECT_EQ(a.y, -8.0);
}

}  // namespace
