#include "chop/fast/levels/chop_index.h"

#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

// The index's promise, checked directly against brute force: a query
// returns, once each, every live entered line whose band may share a point
// with the query's band (less, with the skip, those in the near-parallel
// window), at every level, crowded or sparse.

namespace {

constexpr double kPi = std::numbers::pi;

using Rng = DeterministicRng;

// Lines of lengths over many levels: spread over the sheet, crowded into a
// speck, and many lying over one another in a few directions.
std::vector<ChopSeg> Segments(Rng& r, int n) {
    std::vector<ChopSeg> out;
    for (int i = 0; i < n; ++i) {
        double cx, cy, len, angle;
        switch (i % 3) {
            case 0: cx = r.Range(-200, 200), cy = r.Range(-200, 200), len = std::pow(10.0, r.Range(-4, 2.6)),
                    angle = r.Range(0, kPi); break;
            case 1: cx = r.Range(3, 3.01), cy = r.Range(-7, -6.99), len = std::pow(10.0, r.Range(-5, -2)),
                    angle = r.Range(0, kPi); break;
            default: cx = r.Range(-100, 100), cy = 0.5 * cx + 1.0, len = r.Range(0.1, 300.0),
                     angle = std::atan(0.5) + (i % 2 == 0 ? 0.0 : 1e-4); break;
        }
        Line L{cx, cy, cx + len * std::cos(angle), cy + len * std::sin(angle), 0};
        out.push_back(ChopSegOf(L, ChopReach(LineLength(L), 600.0)));
    }
    return out;
}

// True when the two bands, as segments, cross or touch, decided in long
// double with a margin, so that a "true" here is sure.
bool BandsMeet(const ChopEnds& a, const ChopEnds& b) {
    auto side = [](long double ax, long double ay, long double bx, long double by, long double cx,
                   long double cy) { return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax); };
    long double s1 = side(a.ax, a.ay, a.bx, a.by, b.ax, b.ay), s2 = side(a.ax, a.ay, a.bx, a.by, b.bx, b.by);
    long double s3 = side(b.ax, b.ay, b.bx, b.by, a.ax, a.ay), s4 = side(b.ax, b.ay, b.bx, b.by, a.bx, a.by);
    const long double m = 1e-12L;
    return ((s1 < -m && s2 > m) || (s1 > m && s2 < -m)) && ((s3 < -m && s4 > m) || (s3 > m && s4 < -m));
}

struct Knobs {
    int levelShift;
    bool skipParallel;
};

void PrintTo(const Knobs& k, std::ostream* os) {
    *os << "level shift " << k.levelShift << (k.skipParallel ? ", near-parallel lines skipped" : ", every line read");
}

class ChopIndexQueries : public testing::TestWithParam<Knobs> {};

TEST_P(ChopIndexQueries, ReturnEveryLiveLineWhoseBandMeetsTheQuerysOnce) {
    const Knobs knobs = GetParam();
    Rng r{21};
    std::vector<ChopSeg> seg = Segments(r, 3000);
    std::vector<uint8_t> live(seg.size(), 1);
    ChopIndex index;
    ChopIndexOpen(&index, knobs.levelShift);
    for (uint32_t j = 0; j < seg.size(); ++j) ChopIndexEnter(&index, j, ChopEndsOf(seg[j]), seg[j].key);
    // Some lines die; the queries must drop them.
    for (uint32_t j = 0; j < seg.size(); j += 7) live[j] = 0;
    std::vector<uint32_t> out;
    size_t met = 0;
    for (uint32_t a = 0; a < seg.size(); a += 3) {
        ChopEnds band = ChopEndsOf(seg[a]);
        out.clear();
        ChopIndexQuery(&index, band, seg[a].key, knobs.skipParallel, live, &out);
        std::set<uint32_t> got(out.begin(), out.end());
        ASSERT_EQ(got.size(), out.size()) << "a line returned twice";
        ChopKeyWindow window = ChopKeyWindowAround(seg[a].key);
        for (uint32_t b : out) EXPECT_EQ(live[b], 1) << "dead line " << b << " returned";
        for (uint32_t b = 0; b < seg.size(); ++b) {
            if (live[b] == 0 || !BandsMeet(band, ChopEndsOf(seg[b]))) continue;
            if (knobs.skipParallel && ChopKeySkipped(window, seg[b].key)) continue;
            ++met;
            EXPECT_TRUE(got.count(b) == 1) << "query " << a << " misses line " << b;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(met, 5000u);  // the drawing has crossings at every scale
}

INSTANTIATE_TEST_SUITE_P(Knobs, ChopIndexQueries,
                         testing::Values(Knobs{.levelShift = 0, .skipParallel = true},
                                         Knobs{.levelShift = 0, .skipParallel = false},
                                         Knobs{.levelShift = -3, .skipParallel = true},
                                         Knobs{.levelShift = 3, .skipParallel = false},
                                         Knobs{.levelShift = 40, .skipParallel = true}));

// Near-parallel lines within the window that the query's band meets are not
// returned with the skip, and are without it; a cell full of them costs the
// query no entries.
TEST(ChopIndex, SkipsNearParallelLinesWithoutReadingThem) {
    std::vector<ChopSeg> seg;
    for (int i = 0; i < 500; ++i) {
        // Pieces lying over one another along y = 0, some tilted within the window.
        double x = i * 0.05;
        Line L{x, 0, x + 25, 0.0001 * (i % 3), 0};
        seg.push_back(ChopSegOf(L, ChopReach(LineLength(L), 100.0)));
    }
    Line cross{25, -1, 25.5, 6, 0};
    seg.push_back(ChopSegOf(cross, ChopReach(LineLength(cross), 100.0)));
    std::vector<uint8_t> live(seg.size(), 1);
    ChopIndex index;
    ChopIndexOpen(&index, 0);
    for (uint32_t j = 0; j < seg.size(); ++j) ChopIndexEnter(&index, j, ChopEndsOf(seg[j]), seg[j].key);
    std::vector<uint32_t> out;
    ChopIndexQuery(&index, ChopEndsOf(seg[0]), seg[0].key, true, live, &out);
    EXPECT_EQ(out, std::vector<uint32_t>{500});
    out.clear();
    ChopIndexQuery(&index, ChopEndsOf(seg[0]), seg[0].key, false, live, &out);
    EXPECT_EQ(out.size(), seg.size());
}

// A short query in cells crowded with long lines reads only the lines near
// it: in a hatch of 4,000 parallel lines 0.05 apart, and in a fan of lines
// through many directions, a query of 0.01 across them gets a handful, yet
// every line it meets (checked against brute force in the test above).
TEST(ChopIndex, ShortQueriesAmongLongLinesReadOnlyTheNearOnes) {
    const Line hatch[] = {{-100, -100, 100, 100, 0}, {-100, 100, 100, -100, 0}};
    for (const Line& base : hatch) {
        std::vector<ChopSeg> seg;
        double nx = -(base.y1 - base.y0) / 200.0 / std::sqrt(2.0), ny = (base.x1 - base.x0) / 200.0 / std::sqrt(2.0);
        for (int i = -2000; i < 2000; ++i) {
            double o = 0.05 * i;
            Line L{base.x0 + o * nx, base.y0 + o * ny, base.x1 + o * nx, base.y1 + o * ny, 0};
            seg.push_back(ChopSegOf(L, ChopReach(LineLength(L), 300.0)));
        }
        std::vector<uint8_t> live(seg.size(), 1);
        ChopIndex index;
        ChopIndexOpen(&index, 0);
        for (uint32_t j = 0; j < seg.size(); ++j) ChopIndexEnter(&index, j, ChopEndsOf(seg[j]), seg[j].key);
        for (double at : {-37.3, 0.0, 12.9, 61.4}) {
            Line q{at, 0.013, at + 0.01, 0.013, 0};
            ChopSeg s = ChopSegOf(q, ChopReach(LineLength(q), 300.0));
            std::vector<uint32_t> out;
            ChopIndexQuery(&index, ChopEndsOf(s), s.key, true, live, &out);
            EXPECT_GE(out.size(), 1u) << at;
            EXPECT_LE(out.size(), 8u) << at;
        }
    }
    std::vector<ChopSeg> fan;
    for (int i = 0; i < 2000; ++i) {
        double angle = kPi * i / 2000.0;
        Line L{-150 * std::cos(angle), 3 - 150 * std::sin(angle), 150 * std::cos(angle), 3 + 150 * std::sin(angle), 0};
        fan.push_back(ChopSegOf(L, ChopReach(LineLength(L), 400.0)));
    }
    std::vector<uint8_t> live(fan.size(), 1);
    ChopIndex index;
    ChopIndexOpen(&index, 0);
    for (uint32_t j = 0; j < fan.size(); ++j) ChopIndexEnter(&index, j, ChopEndsOf(fan[j]), fan[j].key);
    Line q{100, -50, 100.01, -50, 0};
    ChopSeg s = ChopSegOf(q, ChopReach(LineLength(q), 400.0));
    std::vector<uint32_t> out;
    ChopIndexQuery(&index, ChopEndsOf(s), s.key, true, live, &out);
    EXPECT_LE(out.size(), 40u);
}

// Lines far from a query are not read: a query in an empty corner of a
// drawing returns nothing, whatever crowds elsewhere.
TEST(ChopIndex, QueriesFarFromTheLinesReturnNothing) {
    Rng r{4};
    std::vector<ChopSeg> seg = Segments(r, 2000);
    std::vector<uint8_t> live(seg.size(), 1);
    ChopIndex index;
    ChopIndexOpen(&index, 0);
    for (uint32_t j = 0; j < seg.size(); ++j) ChopIndexEnter(&index, j, ChopEndsOf(seg[j]), seg[j].key);
    Line far{900, 900, 900.5, 900.25, 0};
    ChopSeg s = ChopSegOf(far, ChopReach(LineLength(far), 600.0));
    std::vector<uint32_t> out;
    ChopIndexQuery(&index, ChopEndsOf(s), s.key, true, live, &out);
    EXPECT_TRUE(out.empty());
}

// Dead lines are dropped from the cells a query reads.
TEST(ChopIndex, DropsDeadLinesFromTheCellsItReads) {
    std::vector<ChopSeg> seg;
    for (int i = 0; i < 100; ++i) {
        Line L{0, 0.01 * i, 1, 0.3 + 0.01 * i, 0};
        seg.push_back(ChopSegOf(L, ChopReach(LineLength(L), 2.0)));
    }
    std::vector<uint8_t> live(seg.size(), 1);
    ChopIndex index;
    ChopIndexOpen(&index, 0);
    for (uint32_t j = 0; j < seg.size(); ++j) ChopIndexEnter(&index, j, ChopEndsOf(seg[j]), seg[j].key);
    size_t before = ChopIndexEntries(&index);
    for (uint32_t j = 0; j < 80; ++j) live[j] = 0;
    Line query{0.5, -1, 0.6, 2, 0};
    ChopSeg q = ChopSegOf(query, ChopReach(LineLength(query), 2.0));
    std::vector<uint32_t> out;
    ChopIndexQuery(&index, ChopEndsOf(q), q.key, true, live, &out);
    std::sort(out.begin(), out.end());
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out.front(), 80u);
    EXPECT_LT(ChopIndexEntries(&index), before);
}

// Lines drawn over one another exactly are listed alike: looking up a
// line's twin finds a listed line with the same ends, whether the cell they
// share is in order or has a tail entered since, and looks on past one the
// caller rejects.
TEST(ChopIndex, FindsALineListedAlikeWithTheSameEnds) {
    Rng r{17};
    std::vector<ChopSeg> seg = Segments(r, 900);
    const uint32_t drawn = static_cast<uint32_t>(seg.size());
    // Every third line is drawn again, and every sixth a third time; the
    // copies are entered after all the lines.
    std::vector<uint32_t> copied;
    for (uint32_t j = 0; j < drawn; j += 3) {
        copied.push_back(j);
        seg.push_back(seg[j]);
        if (j % 2 == 0) seg.push_back(seg[j]);
    }
    struct Lookup {
        const std::vector<ChopSeg>* seg;
        const ChopSeg* want;
        uint32_t refuse;  // an id the caller rejects
    };
    auto same = [](const void* context, uint32_t id) {
        const Lookup& l = *static_cast<const Lookup*>(context);
        const ChopSeg& s = (*l.seg)[id];
        return id != l.refuse && s.x0 == l.want->x0 && s.y0 == l.want->y0 && s.x1 == l.want->x1 &&
               s.y1 == l.want->y1;
    };
    ChopIndex index;
    ChopIndexOpen(&index, 0);
    std::vector<uint8_t> live(seg.size(), 1);
    std::vector<uint32_t> out;
    for (uint32_t j = 0; j < seg.size(); ++j) {
        ChopIndexEnter(&index, j, ChopEndsOf(seg[j]), seg[j].key);
        // Queries put the cells they read in order; later entries form a tail.
        if (j % 50 == 49) ChopIndexQuery(&index, ChopEndsOf(seg[j]), seg[j].key, false, live, &out);
    }
    for (uint32_t j : copied) {
        Lookup look{&seg, &seg[j], UINT32_MAX};
        uint32_t found = ChopIndexFindAlike(&index, ChopEndsOf(seg[j]), seg[j].key, same, &look);
        ASSERT_NE(found, kChopNoLine) << "line " << j;
        EXPECT_TRUE(same(&look, found));
        // The line itself and one or two copies are listed: past any one of
        // them, another.
        look.refuse = found;
        uint32_t other = ChopIndexFindAlike(&index, ChopEndsOf(seg[j]), seg[j].key, same, &look);
        ASSERT_NE(other, kChopNoLine) << "line " << j;
        EXPECT_NE(other, found);
        EXPECT_TRUE(same(&look, other));
    }
}

}  // namespace
