#include "chop/line_chop.h"
#include "chop/chop_bounds.h"
#include "chop/line_chop_fast.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/support/chop_outcome.h"
#include "tests/support/layouts.h"
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// The fast chop pass against the straightforward one: both run on the same
// generated drawings and must print the same bytes and leave the same list.

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

using Rng = DeterministicRng;

using Lines = std::vector<Line>;

// Index knobs that drive the fast pass's other paths, on each engine, on
// small drawings: with the default knobs most walks of a drawing this small
// read few cells, and most drawings take the grid.
constexpr ChopEngine kGrid = ChopEngine::kGrid;
constexpr ChopEngine kLevels = ChopEngine::kLevels;
constexpr LineChopFastSizes kGridOnly{.cellsPerLine = 1.0, .engine = kGrid};
// cells far smaller than lines
constexpr LineChopFastSizes kGridFineCells{.cellsPerLine = 256.0, .engine = kGrid};
// one cell, every piece in it
constexpr LineChopFastSizes kGridOneCellEntered{.cellsPerLine = 1e-9, .enterEveryPiece = true, .engine = kGrid};
// cells read through their lines
constexpr LineChopFastSizes kGridForms{.cellsPerLine = 1.0, .gridForms = true, .engine = kGrid};
constexpr LineChopFastSizes kGridFineForms{.cellsPerLine = 256.0, .gridForms = true, .engine = kGrid};
// the frame's edges
constexpr LineChopFastSizes kGridOneCellForms{.cellsPerLine = 1e-9, .gridForms = true, .engine = kGrid};
constexpr LineChopFastSizes kLevelsOnly{.cellsPerLine = 1.0, .engine = kLevels};
// cells far smaller than lines
constexpr LineChopFastSizes kFineCells{.cellsPerLine = 256.0, .engine = kLevels};
// every line in the coarsest cells
constexpr LineChopFastSizes kOneCell{.cellsPerLine = 1e-30, .engine = kLevels};
// near-parallel lines read too
constexpr LineChopFastSizes kNoParallelSkip{.cellsPerLine = 1.0, .readParallel = true, .engine = kLevels};
// Every line that fits a pile goes in one, from the first: most into piles
// of both ends, or without those into piles of one end.
constexpr LineChopFastSizes kEagerPiles{.cellsPerLine = 1.0, .engine = kLevels, .piling = ChopPiling::kEager};
constexpr LineChopFastSizes kEagerOneEnd{.cellsPerLine = 64.0, .engine = kLevels, .piling = ChopPiling::kEagerOneEnd};
// every line read in order
constexpr LineChopFastSizes kEveryWalkScans{.cellsPerLine = 1.0, .scanEveryWalk = true, .engine = kLevels};

// Runs the reference and the fast pass (with its own knobs and those above)
// on input and reports the first difference. Returns the number of cuts
// (markers) the reference made.
size_t ExpectSameAsReference(const Lines& input) {
    ChopOutcome want = ChopOutcomeOf(input, LineChopReference);
    struct Sized {
        const char* name;
        const LineChopFastSizes* sizes;
    };
    const Sized kSized[] = {
        {"grid", &kGridOnly},
        {"grid, fine cells", &kGridFineCells},
        {"grid, one cell, every piece entered", &kGridOneCellEntered},
        {"grid, cells read through their lines", &kGridForms},
        {"grid, fine cells read through their lines", &kGridFineForms},
        {"grid, one cell read through its lines", &kGridOneCellForms},
        {"levels", &kLevelsOnly},
        {"levels, fine cells", &kFineCells},
        {"levels, one cell", &kOneCell},
        {"levels, no near-parallel skip", &kNoParallelSkip},
        {"levels, eager piles", &kEagerPiles},
        {"levels, fine cells, eager piles of one end", &kEagerOneEnd},
        {"every walk scans", &kEveryWalkScans},
    };
    {
        SCOPED_TRACE("default sizes");
        ExpectSameOutcome(want, ChopOutcomeOf(input, LineChopFast));
    }
    for (const Sized& s : kSized) {
        SCOPED_TRACE(s.name);
        const LineChopFastSizes& sizes = *s.sizes;
        ExpectSameOutcome(want, ChopOutcomeOf(input, [&sizes](CreasePattern* cp, TextSink* out) {
                              return LineChopFastSized(cp, out, sizes);
                          }));
    }
    return want.text.find("numlist:") / 2;  // every marker is two characters
}

// ---- Drawings. Each takes a seed and returns lines in sheet units. ----

Line Segment(double x0, double y0, double x1, double y1, Rng& r) {
    return Line{x0, y0, x1, y1, r.Int(4)};
}

// Random segments across the sheet: plain crossings, few coincidences.
Lines RandomCrossings(Rng& r) {
    Lines out;
    int n = 4 + r.Int(30);
    for (int i = 0; i < n; ++i) {
        out.push_back(Segment(r.Range(-200, 200), r.Range(-200, 200), r.Range(-200, 200),
                              r.Range(-200, 200), r));
    }
    return out;
}

// End points on a coarse lattice: shared ends, T-junctions, collinear overlaps
// and lines through one point all happen exactly.
Lines Lattice(Rng& r) {
    Lines out;
    int n = 4 + r.Int(30);
    int side = 2 + r.Int(6);
    double step = 400.0 / side;
    for (int i = 0; i < n; ++i) {
        out.push_back(Segment(-200 + step * r.Int(side + 1), -200 + step * r.Int(side + 1),
                              -200 + step * r.Int(side + 1), -200 + step * r.Int(side + 1), r));
    }
    return out;
}

// Grid lines with the odd diagonal, in shuffled order: chains of T-junctions.
Lines GridWithDiagonals(Rng& r) {
    Lines out;
    int n = 2 + r.Int(7);
    for (int i = 0; i < n; ++i) {
        double c = -200 + 400.0 * i / (n - 1);
        out.push_back(Segment(-200, c, 200, c, r));
        out.push_back(Segment(c, -200, c, 200, r));
    }
    for (int i = r.Int(4); i > 0; --i) out.push_back(Segment(-200, -200 + 50 * i, 200, 200, r));
    for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[static_cast<size_t>(r.Int(static_cast<int>(i)))]);
    return out;
}

// Lines at small angles to each other and collinear pieces of one line.
Lines NearParallel(Rng& r) {
    Lines out;
    int n = 3 + r.Int(20);
    for (int i = 0; i < n; ++i) {
        double angle = r.Range(-0.02, 0.02);
        double y = r.Range(-2, 2);
        double x0 = r.Range(-200, 100);
        double len = r.Range(0.5, 150);
        out.push_back(Segment(x0, y, x0 + len * std::cos(angle), y + len * std::sin(angle), r));
        if (r.Int(3) == 0) out.push_back(Segment(x0 + len * 0.5, y, x0 + len * 1.5, y, r));
    }
    return out;
}

// A fan of lines through one point, some ending on it, plus a crossing line.
Lines Fan(Rng& r) {
    Lines out;
    double cx = r.Range(-10, 10), cy = r.Range(-10, 10);
    int n = 3 + r.Int(20);
    for (int i = 0; i < n; ++i) {
        double a = r.Range(0, 6.283185307179586);
        double len = r.Range(1, 150);
        double back = r.Int(2) == 0 ? 0.0 : r.Range(1, 150);
        out.push_back(Segment(cx - back * std::cos(a), cy - back * std::sin(a),
                              cx + len * std::cos(a), cy + len * std::sin(a), r));
    }
    out.push_back(Segment(cx - 100, cy + 0.5, cx + 100, cy + 0.5, r));
    return out;
}

// Small lines crowded into a few units, where the extent margin covers all,
// with zero-length lines among them.
Lines Crowded(Rng& r) {
    Lines out;
    int n = 5 + r.Int(40);
    for (int i = 0; i < n; ++i) {
        double x = r.Range(-3, 3), y = r.Range(-3, 3);
        if (r.Int(5) == 0) {
            out.push_back(Segment(x, y, x, y, r));
        } else {
            out.push_back(Segment(x, y, r.Range(-3, 3), r.Range(-3, 3), r));
        }
    }
    return out;
}

// A drawing scaled by a huge or tiny factor: overflow to infinity in the
// products, subnormal differences, the margin swamped or dominant.
Lines Scaled(Rng& r) {
    static constexpr double kScales[] = {1e300, 1e150, 1e-300, 0x1p-1060, 1e-3, 1e8};
    double s = kScales[r.Int(6)];
    Lines out = r.Int(2) == 0 ? RandomCrossings(r) : Lattice(r);
    for (Line& l : out) {
        l.x0 *= s, l.y0 *= s, l.x1 *= s, l.y1 *= s;
    }
    if (r.Int(2) == 0) out.push_back(Segment(-1.7e308, 0, 1.7e308, 1e-310, r));
    return out;
}

// Infinities and not-a-numbers in some coordinates of an ordinary drawing.
Lines NonFinite(Rng& r) {
    static constexpr double kOdd[] = {kInf, -kInf, kNan, -kNan, 1e308, -1e308};
    Lines out = r.Int(2) == 0 ? RandomCrossings(r) : Lattice(r);
    for (int i = 1 + r.Int(4); i > 0; --i) {
        Line& l = out[static_cast<size_t>(r.Int(static_cast<int>(out.size())))];
        double* field[] = {&l.x0, &l.y0, &l.x1, &l.y1};
        *field[r.Int(4)] = kOdd[r.Int(6)];
    }
    out.push_back(Segment(-kInf, 0, kInf, 0, r));
    out.push_back(Segment(0, -kInf, 0, 5, r));
    return out;
}

// Lines on both sides of the index's limits: lengths around the shortest
// line it places (1e-5), lines reaching past 1024 from the origin across the
// sheet, tiny lines on and across long ones, and long lines cut many times
// by a fan, so that their pieces stray from them by rounding.
Lines AtTheLimits(Rng& r) {
    Lines out;
    for (int i = 2 + r.Int(6); i > 0; --i) {
        out.push_back(Segment(r.Range(-200, 200), r.Range(-200, 200), r.Range(-200, 200), r.Range(-200, 200), r));
    }
    size_t longOnes = out.size();
    for (int i = 3 + r.Int(12); i > 0; --i) {
        const Line& l = out[static_cast<size_t>(r.Int(static_cast<int>(longOnes)))];
        double t = r.Unit();
        double x = l.x0 + t * (l.x1 - l.x0), y = l.y0 + t * (l.y1 - l.y0);
        double len = std::pow(10.0, r.Range(-6.5, -3.5));
        double a = r.Range(0, 6.283185307179586);
        double back = r.Int(2) == 0 ? 0.0 : r.Unit();  // ending on the line, or across it
        out.push_back(Segment(x - back * len * std::cos(a), y - back * len * std::sin(a),
                              x + len * std::cos(a), y + len * std::sin(a), r));
    }
    if (r.Int(2) == 0) {
        double y = r.Range(-150, 150);
        out.push_back(Segment(-1500, y, 1500, y + r.Range(-5, 5), r));
        out.push_back(Segment(r.Range(-100, 100), -1100, r.Range(-100, 100), 1030, r));
    }
    double cx = r.Range(-20, 20), cy = r.Range(-20, 20);
    for (int i = r.Int(12); i > 0; --i) {
        double a = r.Range(0, 3.141592653589793);
        out.push_back(Segment(cx - 190 * std::cos(a), cy - 190 * std::sin(a), cx + 190 * std::cos(a),
                              cy + 190 * std::sin(a), r));
        out.push_back(Segment(cx - 150, cy + r.Range(-100, 100), cx + 150, cy + r.Range(-100, 100), r));
    }
    return out;
}

// A few units of crowded short lines in a corner of a frame hundreds of
// times larger: the cells of the crowd are far finer than the frame's.
Lines CornerOfHugeFrame(Rng& r) {
    Lines out{Segment(-200, -200, 200, -200, r), Segment(200, -200, 200, 200, r),
              Segment(200, 200, -200, 200, r), Segment(-200, 200, -200, -200, r)};
    for (int i = 10 + r.Int(40); i > 0; --i) {
        double x = r.Range(-199.5, -199), y = r.Range(-199.5, -199), a = r.Range(0, 3.141592653589793);
        double len = r.Range(0.01, 0.4);
        out.push_back(Segment(x, y, x + len * std::cos(a), y + len * std::sin(a), r));
    }
    if (r.Int(2) == 0) out.push_back(Segment(-199.8, -200, -199.8, -199, r));  // ending on the frame
    return out;
}

// An ordinary drawing squeezed by a stray line far away, as the fit leaves
// it: the drawing in a speck, the stray line at the sheet's edge.
Lines StrayFarOff(Rng& r) {
    Lines out;
    double scale = std::pow(10.0, -r.Range(2, 5));
    for (int i = 5 + r.Int(30); i > 0; --i) {
        double x = r.Range(-1, 1) * scale - 190, y = r.Range(-1, 1) * scale - 190;
        double a = r.Range(0, 3.141592653589793), len = r.Range(0.3, 1.5) * scale;
        out.push_back(Segment(x, y, x + len * std::cos(a), y + len * std::sin(a), r));
    }
    out.push_back(Segment(199, 199, 200, 199.5, r));
    return out;
}

// Pieces lying over one another along a few lines through a common point,
// with the odd duplicate.
Lines CollinearOverlaps(Rng& r) {
    Lines out;
    int lines = 1 + r.Int(4);
    double angle[4], cx = r.Range(-20, 20), cy = r.Range(-20, 20);
    for (int k = 0; k < lines; ++k) angle[k] = r.Range(0, 3.141592653589793);
    for (int i = 5 + r.Int(35); i > 0; --i) {
        int k = r.Int(lines);
        double t0 = r.Range(-150, 100), t1 = t0 + r.Range(1, 80);
        double c = std::cos(angle[k]), s = std::sin(angle[k]);
        out.push_back(Segment(cx + t0 * c, cy + t0 * s, cx + t1 * c, cy + t1 * s, r));
        if (r.Int(6) == 0) out.push_back(out.back());
    }
    return out;
}

// Parallel lines at one slope across a square frame, each ending on it, and
// sometimes one line across them all.
Lines HatchOnFrame(Rng& r) {
    Lines out{Segment(-100, -100, 100, -100, r), Segment(100, -100, 100, 100, r),
              Segment(100, 100, -100, 100, r), Segment(-100, 100, -100, -100, r)};
    double slope = r.Int(2) == 0 ? 1.0 : r.Range(0.2, 3);
    int n = 5 + r.Int(30);
    for (int i = 0; i < n; ++i) {
        double c = -200 + 400.0 * (i + 0.5) / n;  // y = slope x + c
        double x0 = std::max(-100.0, (-100 - c) / slope), x1 = std::min(100.0, (100 - c) / slope);
        if (x0 < x1) out.push_back(Segment(x0, slope * x0 + c, x1, slope * x1 + c, r));
    }
    if (r.Int(3) == 0) out.push_back(Segment(-100, r.Range(-90, 90), 100, r.Range(-90, 90), r));
    return out;
}

// Tangents to a flat curve: every pair crosses at a small angle, some at
// angles around the pair test's parallel limit.
Lines SmallAngles(Rng& r) {
    Lines out;
    double c = r.Range(0.002, 0.05);
    for (int i = 3 + r.Int(14); i > 0; --i) {
        double t = r.Range(-1, 1), y = c * t * t, m = 2 * c * t;
        out.push_back(Segment(-120, 100 * (y + m * (-1.2 - t)), 120, 100 * (y + m * (1.2 - t)), r));
    }
    return out;
}

// Long lines drawn several times over, each cut by many short ones across
// it, and some short ones ending on it.
Lines LongCutByShort(Rng& r) {
    Lines out;
    double ys[3];
    int longs = 1 + r.Int(3);
    for (int k = 0; k < longs; ++k) {
        ys[k] = r.Range(-150, 150);
        for (int copies = 1 + r.Int(3); copies > 0; --copies) out.push_back(Segment(-190, ys[k], 190, ys[k], r));
    }
    for (int i = 5 + r.Int(30); i > 0; --i) {
        double x = r.Range(-185, 185), y = ys[r.Int(longs)];
        double below = r.Int(3) == 0 ? 0.0 : r.Range(0.01, 2);
        out.push_back(Segment(x, y - below, x + r.Range(-0.5, 0.5), y + r.Range(0.01, 2), r));
    }
    for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[static_cast<size_t>(r.Int(static_cast<int>(i)))]);
    return out;
}

// Lines through nearly one point, each missing it by up to a few millionths
// of a unit, some ending there: their crossings lie that close together, so
// the cuts leave slivers shorter than the index's tame lines, which then
// meet the other lines there.
Lines Slivers(Rng& r) {
    Lines out;
    for (int cluster = 1 + r.Int(3); cluster > 0; --cluster) {
        double px = r.Range(-150, 150), py = r.Range(-150, 150);
        for (int i = 3 + r.Int(10); i > 0; --i) {
            double a = r.Range(0, 3.14159), len = std::pow(10.0, r.Range(-3, 1.7));
            double dx = len * std::cos(a), dy = len * std::sin(a);
            double jx = r.Range(-4e-6, 4e-6), jy = r.Range(-4e-6, 4e-6);
            bool ends = r.Int(4) == 0;
            out.push_back(Segment(px + jx - (ends ? 0.0 : dx), py + jy - (ends ? 0.0 : dy), px + jx + dx, py + jy + dy, r));
        }
    }
    return out;
}

// A small drawing drawn over itself: each line once more, up to three
// times, the copies beside it or after the whole drawing, a few of them
// reversed (not twins: the pair test reads the ends in order); the
// lattice's lines that end on a copied line cut each copy in turn.
Lines Redrawn(Rng& r) {
    Lines base = Lattice(r);
    Lines out, after;
    for (const Line& L : base) {
        out.push_back(L);
        for (int copies = 1 + r.Int(3); copies > 0; --copies) {
            Line copy = r.Int(5) == 0 ? Line{L.x1, L.y1, L.x0, L.y0, L.type} : L;
            (r.Int(2) == 0 ? out : after).push_back(copy);
        }
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

// Lines each drawn four to six times in the same order, some copies right
// after their line and some after all the others: nearly every line a twin
// (at least kGridHidesTwins of them), so the grid hides them too.
Lines Copied(Rng& r) {
    Lines base = Lattice(r);
    Lines out, after;
    for (const Line& L : base) {
        out.push_back(L);
        for (int copies = 3 + r.Int(3); copies > 0; --copies) (r.Int(2) == 0 ? out : after).push_back(L);
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

// One of the layouts that once took minutes, small: a field shrunk to a
// speck by a stray line 1e8 or 1e9 units off, crosses of lines a few
// hundredths of a millionth long, a thin zigzag, lines through one point.
Lines ShrunkOrCrowded(Rng& r) {
    static const char* const kNames[] = {"far8", "far9", "tiny", "zigzag", "fan"};
    const LayoutFamily* family = LayoutFamilyNamed(kNames[r.Int(5)]);
    Lines out = LayoutLines(*family, 20 + r.Int(100), r.Next());
    LayoutFitToSheet(&out);
    return out;
}

struct Family {
    const char* name;
    Lines (*make)(Rng&);
    int drawings;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name << ", " << f.drawings << " drawings"; }

class LineChopFastFamily : public testing::TestWithParam<Family> {};

// Compares the passes on `drawings` drawings that make gives, seeded from
// seedStep; returns their cuts. Stops at the first drawing that differs.
size_t ExpectDrawingsSameAsReference(const char* name, int drawings, uint64_t seedStep,
                                     const std::function<Lines(Rng&)>& make) {
    size_t cuts = 0;
    for (int seed = 0; seed < drawings && !testing::Test::HasFailure(); ++seed) {
        Rng r{seedStep * static_cast<uint64_t>(seed + 1)};
        Lines input = make(r);
        SCOPED_TRACE(testing::Message() << name << " seed " << seed << ", " << input.size() << " lines");
        cuts += ExpectSameAsReference(input);
    }
    return cuts;
}

TEST_P(LineChopFastFamily, SameTextAndListAsReference) {
    const Family& f = GetParam();
    size_t cuts = ExpectDrawingsSameAsReference(f.name, f.drawings, 0x5DEECE66Du, f.make);
    // Every family must reach the cutting paths, or it compares nothing.
    EXPECT_GT(cuts, static_cast<size_t>(f.drawings)) << f.name;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, LineChopFastFamily,
    testing::Values(Family{"RandomCrossings", RandomCrossings, 400},
                    Family{"Lattice", Lattice, 600},
                    Family{"GridWithDiagonals", GridWithDiagonals, 200},
                    Family{"NearParallel", NearParallel, 400},
                    Family{"Fan", Fan, 400},
                    Family{"Crowded", Crowded, 400},
                    Family{"Scaled", Scaled, 300},
                    Family{"NonFinite", NonFinite, 300},
                    Family{"AtTheLimits", AtTheLimits, 300},
                    Family{"CornerOfHugeFrame", CornerOfHugeFrame, 200},
                    Family{"StrayFarOff", StrayFarOff, 200},
                    Family{"CollinearOverlaps", CollinearOverlaps, 300},
                    Family{"HatchOnFrame", HatchOnFrame, 200},
                    Family{"SmallAngles", SmallAngles, 200},
                    Family{"LongCutByShort", LongCutByShort, 200},
                    Family{"Slivers", Slivers, 300},
                    Family{"Redrawn", Redrawn, 120},
                    Family{"Copied", Copied, 120},
                    Family{"ShrunkOrCrowded", ShrunkOrCrowded, 100}),
    [](const testing::TestParamInfo<Family>& family) { return std::string(family.param.name); });

// The sliver drawings reach what they are for: pieces shorter than the
// index's tame lines, but long enough for the index to find their partners,
// left by the pass and met by later walks.
TEST(LineChopFast, SliversLeaveShortPieces) {
    size_t shortPieces = 0;
    for (int seed = 0; seed < 100; ++seed) {
        Rng r{0x5DEECE66Du * static_cast<uint64_t>(seed + 1)};
        ChopOutcome o = ChopOutcomeOf(Slivers(r), LineChopReference);
        for (const Line& l : o.lines) shortPieces += LineShort(l);
    }
    EXPECT_GT(shortPieces, 20u);
}

// Enough lines that the index is rebuilt finer several times during the
// pass, with cuts on every level of it: a grid with both diagonals of each
// cell, lines given in shuffled order.
TEST(LineChopFast, BoxPleatGrowingIndexSameAsReference) {
    Lines lines;
    Rng r{42};
    constexpr int kCells = 8;
    constexpr double kStep = 400.0 / kCells;
    for (int i = 0; i <= kCells; ++i) {
        lines.push_back(Segment(-200, -200 + kStep * i, 200, -200 + kStep * i, r));
        lines.push_back(Segment(-200 + kStep * i, -200, -200 + kStep * i, 200, r));
    }
    for (int i = 0; i < kCells; ++i) {
        for (int j = 0; j < kCells; ++j) {
            double x = -200 + kStep * i, y = -200 + kStep * j;
            lines.push_back(Segment(x, y, x + kStep, y + kStep, r));
            lines.push_back(Segment(x + kStep, y, x, y + kStep, r));
        }
    }
    for (size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[static_cast<size_t>(r.Int(static_cast<int>(i)))]);
    ExpectSameAsReference(lines);
}

// A drawing of many lines through one point, enough that the grid's cells
// there hold them as a point group, and what else may meet them: lines
// ending at the point (a walk that cuts members one after another and goes
// on), lines across the fan away from it (walks that miss the point and
// read the group, members cut elsewhere than at it, pieces that leave it),
// lines drawn twice (twins of members), and short lines at the point (wild
// ones among them).
struct PointCase {
    const char* name;
    int endingOfFour;  // of four lines, how many start at the point rather than pass through it
    int across;        // lines across the fan away from the point, at random places in the list
    int copies;        // lines drawn a second time, right after or after all
    int shorts;        // lines a millionth long and shorter at the point
    int drawings;
};

void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }

Lines ThroughOnePoint(const PointCase& c, Rng& r) {
    Lines out;
    double cx = r.Range(-20, 20), cy = r.Range(-20, 20);
    int n = 70 + r.Int(60);
    for (int i = 0; i < n; ++i) {
        // In list order round half a turn, as the benchmark's fan: the
        // lines cross in pairs at the point.
        double a = 3.141592653589793 * (i + r.Range(0.25, 0.75)) / n;
        double len = r.Range(20, 150);
        double back = r.Int(4) < c.endingOfFour ? 0.0 : r.Range(20, 150);
        out.push_back(Segment(cx - back * std::cos(a), cy - back * std::sin(a), cx + len * std::cos(a),
                              cy + len * std::sin(a), r));
    }
    Lines after;
    for (int i = 0; i < c.copies; ++i) {
        const Line& L = out[static_cast<size_t>(r.Int(n))];
        (r.Int(2) == 0 ? out : after).push_back(L);
    }
    for (int i = 0; i < c.shorts; ++i) {
        double a = r.Range(0, 6.283185307179586);
        double len = std::pow(10.0, r.Range(-13.0, -6.0));
        double back = r.Int(2) == 0 ? 0.0 : len;
        out.push_back(Segment(cx - back * std::cos(a), cy - back * std::sin(a), cx + len * std::cos(a),
                              cy + len * std::sin(a), r));
    }
    for (int i = 0; i < c.across; ++i) {
        double a = r.Range(0, 6.283185307179586), d = r.Range(1, 100);
        double mx = cx + d * std::cos(a), my = cy + d * std::sin(a);
        double ux = -std::sin(a) * 200, uy = std::cos(a) * 200;
        Line L = Segment(mx - ux, my - uy, mx + ux, my + uy, r);
        out.insert(out.begin() + r.Int(static_cast<int>(out.size()) + 1), L);
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

class LineChopFastThroughOnePoint : public testing::TestWithParam<PointCase> {};

TEST_P(LineChopFastThroughOnePoint, SameTextAndListAsReference) {
    const PointCase& c = GetParam();
    size_t cuts = ExpectDrawingsSameAsReference(c.name, c.drawings, 0x9E3779B97F4A7C15u,
                                                [&c](Rng& r) { return ThroughOnePoint(c, r); });
    // At least the pairs crossing at the point are cut.
    EXPECT_GT(cuts, static_cast<size_t>(30 * c.drawings)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, LineChopFastThroughOnePoint,
    testing::Values(PointCase{"Crossing", 0, 0, 0, 0, 20},
                    PointCase{"EndingOnIt", 2, 0, 0, 0, 20},
                    PointCase{"CutAwayFromIt", 1, 3, 0, 0, 20},
                    PointCase{"Copies", 1, 1, 30, 0, 20},
                    PointCase{"ShortLinesAtIt", 1, 1, 0, 8, 20}),
    [](const testing::TestParamInfo<PointCase>& c) { return std::string(c.param.name); });

}  // namespace
