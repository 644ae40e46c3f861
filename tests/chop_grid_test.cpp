#include "chop/fast/grid/chop_grid.h"

#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

// The grid's promises, checked directly against brute force: a segment is
// placed in every cell that a point within its band falls in, and the forms
// pass over no entry whose line comes near a walk's part of a cell, sorted
// or not, unless it lies too near to parallel to the walk.

namespace {

constexpr double kPi = std::numbers::pi;

using Rng = DeterministicRng;

ChopSeg SegOf(const Line& L, double longest) { return ChopSegOf(L, ChopReach(LineLength(L), longest)); }

// A frame over the given records, cut into about cellsPerLine cells a line.
ChopFrame FrameOver(const std::vector<ChopSeg>& seg, double cellsPerLine) {
    auto eachTame = [&seg](auto take) {
        for (uint32_t j = 0; j < seg.size(); ++j) take(j, seg[j]);
    };
    return ChopFrameOver(eachTame, static_cast<uint32_t>(seg.size()), ChopReach(600.0, 600.0), cellsPerLine);
}

uint32_t CellOfPoint(const ChopFrame& f, long double x, long double y) {
    uint32_t cx = ChopCellIndex(static_cast<double>(x), f.x0, f.ix, f.nx);
    uint32_t cy = ChopCellIndex(static_cast<double>(y), f.y0, f.iy, f.ny);
    return cy * f.nx + cx;
}

// Lines of every kind the grid places: long and short, steep and flat, along
// an axis, and some reaching beyond the frame, which fall in its border cells.
std::vector<ChopSeg> MixedSegments(Rng& r, int n) {
    std::vector<ChopSeg> out;
    for (int i = 0; i < n; ++i) {
        double cx = r.Range(-200, 200), cy = r.Range(-200, 200);
        double len = std::pow(10.0, r.Range(-3, 2.6));
        double angle = r.Range(0, kPi);
        if (i % 5 == 0) angle = 0.0;
        if (i % 5 == 1) angle = 0.5 * kPi;
        if (i % 7 == 0) len = 500.0;  // out past the frame of the others
        Line L{cx, cy, cx + len * std::cos(angle), cy + len * std::sin(angle), 0};
        out.push_back(SegOf(L, 600.0));
    }
    return out;
}

// Lines whose bands end, or run along, a hair to either side of a row or
// column edge of the frame's cells.
std::vector<Line> SnappedLines(Rng& r, const ChopFrame& f, int n, double hair) {
    std::vector<Line> out;
    for (int i = 0; i < n; ++i) {
        double side = (i / 4) % 2 == 0 ? -hair : hair;
        double x = f.x0 + static_cast<double>(r.Int(static_cast<int>(f.nx))) * f.sx + side;
        double y = f.y0 + static_cast<double>(r.Int(static_cast<int>(f.ny))) * f.sy + side;
        double len = std::min(f.sx, f.sy) * std::pow(10.0, r.Range(-2, 1));
        double angle = r.Range(0, 2 * kPi);
        Line L{x, y, x + len * std::cos(angle), y + len * std::sin(angle), 0};
        if (i % 4 == 1) L = Line{x, y, x, y + len, 0};  // along a column's edge
        if (i % 4 == 2) L = Line{x, y, x - len, y, 0};  // along a row's edge
        // Moved so that its band, not the line itself, ends at (x, y).
        ChopEnds b = ChopEndsOf(SegOf(L, 600.0));
        double dx = x - b.bx, dy = y - b.by;
        out.push_back(Line{L.x0 + dx, L.y0 + dy, L.x1 + dx, L.y1 + dy, 0});
    }
    return out;
}

class ChopCellsOfCovers : public testing::TestWithParam<double> {};

// Points within `band` of a segment, across it and beyond its ends, each fall
// in a cell that ChopCellsOf lists, and no cell is listed twice, at every
// fineness of the grid.
TEST_P(ChopCellsOfCovers, EveryCellAPointWithinTheBandFallsIn) {
    Rng r{5};
    std::vector<ChopSeg> seg = MixedSegments(r, 400);
    // The frame comes from the first 300; the rest lie partly beyond it.
    ChopFrame f = FrameOver(std::vector<ChopSeg>(seg.begin(), seg.begin() + 300), GetParam());
    for (const Line& L : SnappedLines(r, f, 400, 0.4 * (kThickness + kDrift))) seg.push_back(SegOf(L, 600.0));
    const double band = kThickness + kDrift;
    std::vector<uint32_t> cells;
    for (const ChopSeg& s : seg) {
        ChopEnds e = ChopEndsOf(s);
        ChopCellsOf(f, e, band, &cells);
        std::set<uint32_t> listed(cells.begin(), cells.end());
        ASSERT_EQ(listed.size(), cells.size()) << "a cell listed twice";
        long double dx = static_cast<long double>(e.bx) - e.ax, dy = static_cast<long double>(e.by) - e.ay;
        long double len = std::sqrt(dx * dx + dy * dy);
        long double ux = dx / len, uy = dy / len;
        long double reach = 0.999L * band;
        for (int k = -2; k <= 1002; ++k) {
            // Along the segment, and up to the band's width beyond either end.
            long double px = e.ax + k * 0.001L * dx, py = e.ay + k * 0.001L * dy;
            if (k < 0) px = e.ax + k * 0.5L * reach * ux, py = e.ay + k * 0.5L * reach * uy;
            if (k > 1000) px = e.bx + (k - 1000) * 0.5L * reach * ux, py = e.by + (k - 1000) * 0.5L * reach * uy;
            for (long double across : {-reach, 0.0L, reach}) {
                uint32_t c = CellOfPoint(f, px - across * uy, py + across * ux);
                ASSERT_TRUE(listed.count(c) == 1) << "cell " << c << " missed for (" << e.ax << ", " << e.ay
                                                  << ") - (" << e.bx << ", " << e.by << ")";
            }
        }
    }
}

// One cell for all, a few lines a cell, and cells much smaller than the lines.
INSTANTIATE_TEST_SUITE_P(Fineness, ChopCellsOfCovers, testing::Values(1e-9, 1.0, 64.0));

// The part of segment (ax, ay)-(bx, by) inside the box, clipped as exactly as
// long double allows; false when it misses the box.
bool ClipToBox(long double* ax, long double* ay, long double* bx, long double* by, const ChopRange& b) {
    long double t0 = 0.0L, t1 = 1.0L;
    long double d[2] = {*bx - *ax, *by - *ay}, a[2] = {*ax, *ay};
    long double lo[2] = {b.x0, b.y0}, hi[2] = {b.x1, b.y1};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0.0L) {
            if (a[axis] < lo[axis] || a[axis] > hi[axis]) return false;
            continue;
        }
        long double ta = (lo[axis] - a[axis]) / d[axis], tb = (hi[axis] - a[axis]) / d[axis];
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
    }
    if (t0 > t1) return false;
    long double x0 = a[0] + t0 * d[0], y0 = a[1] + t0 * d[1];
    *bx = a[0] + t1 * d[0], *by = a[1] + t1 * d[1];
    *ax = x0, *ay = y0;
    return true;
}

// How far the line through band e comes from the segment (ax, ay)-(bx, by):
// 0 when it crosses it.
long double DistanceToLine(const ChopEnds& e, long double ax, long double ay, long double bx, long double by) {
    long double dx = static_cast<long double>(e.bx) - e.ax, dy = static_cast<long double>(e.by) - e.ay;
    long double len = std::sqrt(dx * dx + dy * dy);
    long double d0 = (dx * (ay - e.ay) - dy * (ax - e.ax)) / len;
    long double d1 = (dx * (by - e.ay) - dy * (bx - e.ax)) / len;
    if ((d0 <= 0.0L && d1 >= 0.0L) || (d0 >= 0.0L && d1 <= 0.0L)) return 0.0L;
    return std::min(std::fabs(d0), std::fabs(d1));
}

// The sine of the angle between two bands.
long double SineBetween(const ChopEnds& a, const ChopEnds& b) {
    long double ax = static_cast<long double>(a.bx) - a.ax, ay = static_cast<long double>(a.by) - a.ay;
    long double bx = static_cast<long double>(b.bx) - b.ax, by = static_cast<long double>(b.by) - b.ay;
    return std::fabs(ax * by - ay * bx) / std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
}

// A walk and an entry whose line comes within kEntryReach of the walk's
// part of a cell (the cell widened by 2 kThickness), at an angle not too
// near to parallel, is always kept; entries far off are passed over.
TEST(ChopEntryNear, KeepsEveryEntryWhoseLineComesNearTheWalksPartOfTheCell) {
    Rng r{8};
    std::vector<ChopSeg> seg = MixedSegments(r, 300);
    // Lines through a few shared points, so that many come within a hair of
    // one another, and near-parallel ones just outside the skip's window.
    for (int i = 0; i < 200; ++i) {
        double px = r.Range(-50, 50), py = r.Range(-50, 50);
        double angle = r.Range(0, kPi), len = r.Range(1, 100);
        double turn = (i % 2 == 0 ? 1.02 : 3.0) * kFormParallel;
        for (double a : {angle, angle + turn}) {
            double t = r.Range(0.1, 0.9);
            Line L{px - t * len * std::cos(a), py - t * len * std::sin(a), px + (1 - t) * len * std::cos(a),
                   py + (1 - t) * len * std::sin(a), 0};
            seg.push_back(SegOf(L, 600.0));
        }
    }
    for (double cellsPerLine : {1.0, 64.0}) {
        ChopFrame f = FrameOver(seg, cellsPerLine);
        std::vector<uint32_t> cells;
        size_t near = 0, passed = 0;
        for (size_t i = 0; i < seg.size(); ++i) {
            ChopEnds a = ChopEndsOf(seg[i]);
            WalkBand walk = ChopWalkBandOf(a);
            ChopCellsOf(f, a, kThickness, &cells);
            for (uint32_t c : cells) {
                CellPart part = ChopCellPartOf(f, c, walk);
                ChopRange box = ChopWiden(ChopFrameCellOf(f, c), 2.0 * kThickness);
                for (size_t j = (i * 7) % 5; j < seg.size(); j += 5) {
                    ChopEnds e = ChopEndsOf(seg[j]);
                    bool kept = !part.empty && ChopEntryNear(ChopFormOf(f, c, e), part);
                    long double ax = a.ax, ay = a.ay, bx = a.bx, by = a.by;
                    bool inside = ClipToBox(&ax, &ay, &bx, &by, box);
                    long double distance = inside ? DistanceToLine(e, ax, ay, bx, by) : 1e30L;
                    bool parallel = SineBetween(a, e) < 1.01L * kFormParallel;
                    if (distance <= 0.99L * kEntryReach && !parallel) {
                        ++near;
                        ASSERT_TRUE(kept) << "walk " << i << " passes over entry " << j << " in cell " << c;
                    }
                    if (!kept && inside) ++passed;
                }
            }
        }
        EXPECT_GT(near, 1000u);
        EXPECT_GT(passed, 1000u);  // the forms do pass over entries
    }
}

// Entries whose lines pass a hair beyond the end of a walk's band, at any
// angle, are kept by every cell whose part holds that end; lines passing
// well clear of it are passed over.
TEST(ChopEntryNear, KeepsEntriesPassingAHairBeyondTheWalksEnd) {
    Rng r{11};
    const std::vector<ChopSeg> mixed = MixedSegments(r, 200);
    for (double cellsPerLine : {1e-9, 1.0, 64.0}) {
        ChopFrame f = FrameOver(mixed, cellsPerLine);
        // And walks whose band ends just outside a cell, within the
        // widening that a cell's part of a band is taken with.
        std::vector<ChopSeg> walks = mixed;
        for (const Line& L : SnappedLines(r, f, 200, 0.5 * kThickness)) walks.push_back(SegOf(L, 600.0));
        std::vector<uint32_t> cells;
        size_t kept = 0, passed = 0;
        for (const ChopSeg& w : walks) {
            ChopEnds a = ChopEndsOf(w);
            BandUnit u = ChopUnitOf(a);
            ChopCellsOf(f, a, kThickness, &cells);
            for (double beyond : {0.1 * kEntryReach, 0.9 * kEntryReach, 1e-3}) {
                double px = a.bx + beyond * u.ux, py = a.by + beyond * u.uy;
                double angle = std::atan2(u.uy, u.ux) + r.Range(0.1, kPi - 0.1);
                Line L{px - 3 * std::cos(angle), py - 3 * std::sin(angle), px + 5 * std::cos(angle),
                       py + 5 * std::sin(angle), 0};
                ChopEnds e = ChopEndsOf(SegOf(L, 600.0));
                for (uint32_t c : cells) {
                    ChopRange box = ChopWiden(ChopFrameCellOf(f, c), 2.0 * kThickness);
                    if (a.bx < box.x0 || a.bx > box.x1 || a.by < box.y0 || a.by > box.y1) continue;
                    CellPart part = ChopCellPartOf(f, c, ChopWalkBandOf(a));
                    bool near = !part.empty && ChopEntryNear(ChopFormOf(f, c, e), part);
                    if (beyond < kEntryReach) {
                        ASSERT_TRUE(near) << "an entry " << beyond << " beyond the walk's end is passed over";
                    }
                    (near ? kept : passed) += 1;
                }
            }
        }
        EXPECT_GE(kept, 2 * walks.size());  // each walk's end lies in a cell at least
        EXPECT_GT(passed, 100u);
    }
}

// The near-parallel skip at its edge: an entry crossing the walk inside the
// cell is passed over below kFormParallel, kept a little above it.
TEST(ChopEntryNear, PassesOverNearParallelEntriesOnlyBelowTheBound) {
    struct Case {
        double sine;  // of the angle between walk and entry
        bool kept;
    };
    const Case cases[] = {{0.0, false}, {0.5 * kFormParallel, false}, {0.999 * kFormParallel, false},
                          {1.001 * kFormParallel, true}, {0.1, true}, {1.0, true}};
    Line walkLine{-10, 0.3, 10, 0.3, 0};
    std::vector<ChopSeg> seg{SegOf(walkLine, 100.0)};
    ChopFrame f = FrameOver(seg, 1e-9);
    ChopEnds a = ChopEndsOf(seg[0]);
    uint32_t c = CellOfPoint(f, 0.0L, 0.3L);
    CellPart part = ChopCellPartOf(f, c, ChopWalkBandOf(a));
    for (const Case& k : cases) {
        double angle = std::asin(k.sine);
        Line L{-5 * std::cos(angle), 0.3 - 5 * std::sin(angle), 5 * std::cos(angle), 0.3 + 5 * std::sin(angle), 0};
        ChopEnds e = ChopEndsOf(SegOf(L, 100.0));
        EXPECT_EQ(ChopEntryNear(ChopFormOf(f, c, e), part), k.kept) << "sine " << k.sine;
    }
}

// One crowded cell with forms, filled in batches: lines in nearly one
// direction or a few (kept in order) or in all directions (read whole).
GridCells CrowdedCell(const ChopFrame& f) {
    GridCells g;
    g.cell.assign(static_cast<size_t>(f.nx) * f.ny, GridCell{0, 0, 0});
    g.withForms = true;
    g.order.assign(g.cell.size(), CellOrder{0, NormalFan{0.0f, 0.0f, 0.0f}, CellKind::kOneFan});
    return g;
}

// Lines in `families` directions evenly apart from `base`, each line
// turned by up to `spread` from its family's. Radians.
struct FanShape {
    double spread;
    int families;
    double base;
};

double FamilyAngle(const FanShape& shape, int family) { return shape.base + family * kPi / shape.families; }

std::vector<ChopSeg> Fan(Rng& r, int n, const FanShape& shape) {
    std::vector<ChopSeg> out;
    for (int i = 0; i < n; ++i) {
        double angle = FamilyAngle(shape, i % shape.families) + r.Range(-shape.spread, shape.spread);
        double px = r.Range(-40, 40), py = r.Range(-40, 40);
        Line L{px - 60 * std::cos(angle), py - 60 * std::sin(angle), px + 60 * std::cos(angle),
               py + 60 * std::sin(angle), 0};
        out.push_back(SegOf(L, 200.0));
    }
    return out;
}

struct NearCase {
    FanShape shape;
    CellKind kind;  // how the full cell is kept
};

void PrintTo(const NearCase& c, std::ostream* os) {
    *os << c.shape.families << " families from " << c.shape.base << ", spread " << c.shape.spread;
}

class ChopNearEntriesMatch : public testing::TestWithParam<NearCase> {};

// ChopNearEntries gives exactly the entries ChopEntryNear keeps, read one by
// one, whether the cell is in order of offset or of direction, has a tail
// appended since, or lists lines in too many directions to be kept in
// order. Half the walks run along a family, nearly parallel to it or just
// beyond the parallel bound, so that whole buckets are passed over.
TEST_P(ChopNearEntriesMatch, TheEntriesChopEntryNearKeeps) {
    const NearCase param = GetParam();
    Rng r{13};
    std::vector<ChopSeg> seg = Fan(r, 3000, param.shape);
    ChopFrame f = FrameOver(seg, 1e-9);
    ASSERT_EQ(f.nx * f.ny, 1u);
    GridCells g = CrowdedCell(f);
    std::vector<SortedEntry> scratch;
    std::vector<uint32_t> near;
    size_t kept = 0, walks = 0;
    bool wasSorted = false;
    for (uint32_t j = 0; j < seg.size(); ++j) {
        ChopCellAppend(&g, 0, j, ChopFormOf(f, 0, ChopEndsOf(seg[j])));
        if (j % 97 != 96) continue;
        for (int w = 0; w < 8; ++w) {
            double angle = r.Range(0, kPi);
            if (w % 2 == 0) {
                double turn = w % 4 == 0 ? r.Range(-0.004, 0.004) : r.Range(0.0051, 0.006) * (w < 4 ? 1 : -1);
                angle = FamilyAngle(param.shape, static_cast<int>(r.Range(0, param.shape.families))) + turn;
            }
            double px = r.Range(-40, 40), py = r.Range(-40, 40);
            double len = std::pow(10.0, r.Range(-2, 2));
            Line L{px, py, px + len * std::cos(angle), py + len * std::sin(angle), 0};
            CellPart part = ChopCellPartOf(f, 0, ChopWalkBandOf(ChopEndsOf(SegOf(L, 200.0))));
            near.clear();
            ChopNearEntries(f, &g, 0, part, &scratch, &near);
            wasSorted = wasSorted || g.order[0].sorted > 0;
            std::multiset<uint32_t> got(near.begin(), near.end()), want;
            for (uint32_t k = 0; k < g.cell[0].count; ++k) {
                if (ChopEntryNear(g.forms[g.cell[0].at + k], part)) want.insert(g.pool[g.cell[0].at + k]);
            }
            ASSERT_EQ(got, want) << "after " << j + 1 << " entries";
            kept += got.size();
            ++walks;
        }
    }
    EXPECT_EQ(g.order[0].kind, param.kind);
    EXPECT_EQ(wasSorted, param.kind != CellKind::kMixed);
    EXPECT_GT(kept, walks);  // the walks do meet lines
    EXPECT_LT(kept, walks * seg.size() / 4);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ChopNearEntriesMatch,
                         testing::Values(NearCase{{0.0, 1, 0.3}, CellKind::kOneFan},
                                         NearCase{{0.001, 1, 0.3}, CellKind::kOneFan},
                                         NearCase{{0.05, 1, 0.3}, CellKind::kOneFan},
                                         NearCase{{1.0, 1, 0.3}, CellKind::kMixed},
                                         // a grid of lines along the axes, whose normals lie
                                         // on the buckets' ends
                                         NearCase{{0.0, 2, 0.0}, CellKind::kDirection},
                                         NearCase{{1e-4, 2, 0.3}, CellKind::kDirection},
                                         NearCase{{1e-7, 4, 0.0}, CellKind::kDirection},
                                         NearCase{{0.01, 4, 0.1}, CellKind::kMixed}));

// Sorting a cell keeps each entry with its own form and puts the forms in
// order: of offset, every normal within the cell's fan; or of direction
// bucket, then offset, every normal within its bucket's fan.
TEST(ChopCellSort, OrdersKeepingEachEntryWithItsForm) {
    const FanShape shapes[] = {{0.1, 1, 0.3}, {0.002, 3, 0.2}};
    for (const FanShape& shape : shapes) {
        Rng r{17};
        std::vector<ChopSeg> seg = Fan(r, 500, shape);
        ChopFrame f = FrameOver(seg, 1e-9);
        GridCells g = CrowdedCell(f);
        std::multiset<std::tuple<uint32_t, float, float, float>> before, after;
        for (uint32_t j = 0; j < seg.size(); ++j) {
            GridForm form = ChopFormOf(f, 0, ChopEndsOf(seg[j]));
            ChopCellAppend(&g, 0, j, form);
            before.insert({j, form.nx, form.ny, form.offset});
        }
        std::vector<SortedEntry> scratch;
        ChopCellSort(&g, 0, &scratch);
        const GridCell& cell = g.cell[0];
        const CellOrder& order = g.order[0];
        ASSERT_EQ(order.sorted, cell.count);
        const bool byDirection = shape.families > 1;
        ASSERT_EQ(order.kind, byDirection ? CellKind::kDirection : CellKind::kOneFan);
        for (uint32_t k = 0; k < cell.count; ++k) {
            const GridForm& e = g.forms[cell.at + k];
            after.insert({g.pool[cell.at + k], e.nx, e.ny, e.offset});
            if (k > 0) {
                const GridForm& d = g.forms[cell.at + k - 1];
                if (byDirection) {
                    ASSERT_LE(ChopBucketOf(d), ChopBucketOf(e));
                }
                if (!byDirection || ChopBucketOf(d) == ChopBucketOf(e)) {
                    EXPECT_LE(d.offset, e.offset);
                }
            }
            const NormalFan& fan = byDirection ? ChopBucketFan(ChopBucketOf(e)) : order.fan;
            double dx = static_cast<double>(e.nx) - fan.rx, dy = static_cast<double>(e.ny) - fan.ry;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), fan.spread);
        }
        EXPECT_EQ(before, after);
        if (!byDirection) {
            EXPECT_LT(order.fan.spread, 0.21f);  // halfway between the extremes of a fan of 0.2
        }
    }
}

// Every normal, as a form keeps it, lies within its bucket's fan, however
// it was turned: at random, on the axes and a hair beside them, and at the
// buckets' own edges. The fans are narrow enough to pass a whole bucket
// over as near parallel.
TEST(ChopBucketFan, HoldsEveryNormalOfItsBucket) {
    Rng r{23};
    std::vector<double> angles{0.0, 0.5 * kPi, kPi, 1e-12, -1e-12, 0.5 * kPi + 1e-12, 0.5 * kPi - 1e-12, kPi - 1e-12};
    for (int i = 0; i < 20000; ++i) angles.push_back(r.Range(0, kPi));
    for (int b = 0; b < kDirectionBuckets; b += 37) {
        // a normal on the edge between buckets b - 1 and b, by its pseudo-angle
        double p = 2.0 * b / kDirectionBuckets;
        double theta = p <= 1.0 ? std::atan2(p, 1.0 - p) : 0.5 * kPi + std::atan2(p - 1.0, 2.0 - p);
        for (double hair : {-1e-15, 0.0, 1e-15}) angles.push_back(theta + hair);
    }
    double widest = 0.0;
    for (double angle : angles) {
        // a line of direction `angle`, whose form's normal is turned a
        // quarter from it and made to point up, as ChopFormOf does
        Line L{0.0, 0.0, std::cos(angle), std::sin(angle), 0};
        ChopFrame f = FrameOver({SegOf(L, 200.0)}, 1e-9);
        GridForm e = ChopFormOf(f, 0, ChopEndsOf(SegOf(L, 200.0)));
        const NormalFan& fan = ChopBucketFan(ChopBucketOf(e));
        double dx = static_cast<double>(e.nx) - fan.rx, dy = static_cast<double>(e.ny) - fan.ry;
        ASSERT_LE(std::sqrt(dx * dx + dy * dy), fan.spread) << "angle " << angle;
        widest = std::max(widest, static_cast<double>(fan.spread));
    }
    EXPECT_LT(widest, 0.2 * kFormParallel);
}

}  // namespace
