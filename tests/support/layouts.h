#pragma once

#include "model/crease_pattern.h"
#include "tests/support/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

// Drawings laid out the way real CAD files crowd, stray and overlap, for the
// scale benchmark (written out as DXF) and for the tests that hold the fast
// chop pass to the straightforward one (as lines on the sheet). One generator
// per family gives the lines in drawing units; LayoutFitToSheet then does
// what the import does to them.
//
// Every generator takes N, the number of lines, and gives exactly
// max(N, fewest) of them; the same N and seed give the same lines, bit for
// bit. Types alternate mountain (3) and valley (2) by position, as colours 1
// and 5 of a drawing would give.

namespace layout_detail {

constexpr double kPi = 3.141592653589793;
constexpr int kMountain = 3;
constexpr int kValley = 2;

struct Builder {
    std::vector<Line> lines;
    void Add(double x0, double y0, double x1, double y1) {
        lines.push_back(Line{x0, y0, x1, y1, lines.size() % 2 == 0 ? kMountain : kValley});
    }
};

// The length at which count segments at random places and directions in a
// square of this side cross about once each: the expected crossings of one
// of them are 2 L^2 count / (pi side^2).
inline double OneCrossingLength(double side, long count) {
    return side * std::sqrt(kPi / (2.0 * static_cast<double>(count)));
}

// A segment of this length about (cx, cy) in a random direction.
inline void AddRandomSegment(Builder* b, DeterministicRng& r, double cx, double cy, double length) {
    double a = r.Unit() * kPi;
    double dx = 0.5 * length * std::cos(a), dy = 0.5 * length * std::sin(a);
    b->Add(cx - dx, cy - dy, cx + dx, cy + dy);
}

// The four sides of the square [0, side]^2, corner to corner.
inline void AddFrame(Builder* b, double side) {
    b->Add(0.0, 0.0, side, 0.0);
    b->Add(side, 0.0, side, side);
    b->Add(side, side, 0.0, side);
    b->Add(0.0, side, 0.0, 0.0);
}

}  // namespace layout_detail

// A 10,000-unit square frame and n - 4 short random lines in a 10 x 10 box
// one unit inside its lower left corner, crossing about once each.
inline std::vector<Line> LayoutCorner(long n, DeterministicRng& r) {
    constexpr double kFrameSide = 10000.0;  // drawing units
    constexpr double kCornerSide = 10.0;    // drawing units
    constexpr double kCornerInset = 1.0;    // drawing units from the frame
    layout_detail::Builder b;
    layout_detail::AddFrame(&b, kFrameSide);
    long crowd = std::max(n - 4, 1L);
    double length = layout_detail::OneCrossingLength(kCornerSide, crowd);
    for (long i = 0; i < crowd; ++i) {
        double cx = kCornerInset + r.Unit() * kCornerSide, cy = kCornerInset + r.Unit() * kCornerSide;
        layout_detail::AddRandomSegment(&b, r, cx, cy, length);
    }
    return std::move(b.lines);
}

// n - 1 random lines over 1,000 x 1,000, crossing about once each, and one
// stray line of one unit `away` units off along each axis: a drawing in world
// coordinates with a leftover entity. The fit shrinks the field to a speck
// of 400,000 / away sheet units, and its lines to a few millionths of that.
inline std::vector<Line> LayoutFarStray(long n, DeterministicRng& r, double away) {
    constexpr double kSide = 1000.0;  // drawing units
    layout_detail::Builder b;
    long field = std::max(n - 1, 1L);
    double length = layout_detail::OneCrossingLength(kSide, field);
    for (long i = 0; i < field; ++i) {
        double cx = r.Unit() * kSide, cy = r.Unit() * kSide;
        layout_detail::AddRandomSegment(&b, r, cx, cy, length);
    }
    b.Add(away, away, away + 1.0, away);
    return std::move(b.lines);
}

// The same with the stray line a million units off.
inline std::vector<Line> LayoutStray(long n, DeterministicRng& r) { return LayoutFarStray(n, r, 1000000.0); }

// n random lines over 1,000 x 1,000 whose density falls off exponentially
// from the left side to the right, e^10 (about 22,000) times from one side
// to the other; half the one-crossing length, which makes about 2.5
// crossings a line on average, most of them near the left side.
inline std::vector<Line> LayoutFalloff(long n, DeterministicRng& r) {
    constexpr double kSide = 1000.0;     // drawing units
    constexpr double kFalloff = 10.0;    // e-folds of density across the side
    double keep = 1.0 - std::exp(-kFalloff);  // the share of the exponential inside the side
    double length = 0.5 * layout_detail::OneCrossingLength(kSide, n);
    layout_detail::Builder b;
    for (long i = 0; i < n; ++i) {
        double cx = -(kSide / kFalloff) * std::log(1.0 - r.Unit() * keep);
        double cy = r.Unit() * kSide;
        layout_detail::AddRandomSegment(&b, r, cx, cy, length);
    }
    return std::move(b.lines);
}

// Up to 16 long lines across a 1,000 x 1,000 square, half from its left to
// its right side and half from its bottom to its top, drawn first, over a
// field of short random lines that cross each other about once each: each
// long line is cut by hundreds of them at 20,000 lines.
inline std::vector<Line> LayoutLongShort(long n, DeterministicRng& r) {
    constexpr double kSide = 1000.0;  // drawing units
    constexpr long kLongMost = 16;
    long longLines = std::clamp(n / 4, 1L, kLongMost);
    long field = std::max(n - longLines, 1L);
    layout_detail::Builder b;
    for (long i = 0; i < longLines; ++i) {
        double a = r.Unit() * kSide, c = r.Unit() * kSide;
        if (i % 2 == 0) {
            b.Add(0.0, a, kSide, c);
        } else {
            b.Add(a, 0.0, c, kSide);
        }
    }
    double length = layout_detail::OneCrossingLength(kSide, field);
    for (long i = 0; i < field; ++i) {
        double cx = r.Unit() * kSide, cy = r.Unit() * kSide;
        layout_detail::AddRandomSegment(&b, r, cx, cy, length);
    }
    return std::move(b.lines);
}

// n pieces of up to 8 carrier lines lying over one another: each piece
// covers a random 5 % to 50 % of its carrier. The horizontal and vertical
// carriers give exactly collinear pieces, the slanted ones pieces collinear
// up to rounding. Carriers cross one another, so pieces over a crossing are
// cut there.
inline std::vector<Line> LayoutCollinear(long n, DeterministicRng& r) {
    // Directions with small integer steps; a carrier runs kHalfSteps of them
    // each way from a whole-unit point near the middle of a 1,000-unit square.
    static constexpr double kDirections[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 2}, {3, -1}, {1, -3}};
    constexpr double kHalfSteps = 400.0 / 3.0;  // the steepest steps, (3, -1), reach 400 units
    constexpr long kCarriersMost = 8;
    long carriers = std::clamp(n, 1L, kCarriersMost);
    double p[kCarriersMost][4];
    for (long k = 0; k < carriers; ++k) {
        double cx = std::floor(r.Range(300, 700)), cy = std::floor(r.Range(300, 700));
        p[k][0] = cx - kHalfSteps * kDirections[k][0];
        p[k][1] = cy - kHalfSteps * kDirections[k][1];
        p[k][2] = cx + kHalfSteps * kDirections[k][0];
        p[k][3] = cy + kHalfSteps * kDirections[k][1];
    }
    layout_detail::Builder b;
    for (long i = 0; i < n; ++i) {
        const double* c = p[i % carriers];
        double t0 = r.Unit();
        double t1 = std::min(t0 + r.Range(0.05, 0.5), 1.0);
        b.Add(c[0] + t0 * (c[2] - c[0]), c[1] + t0 * (c[3] - c[1]), c[0] + t1 * (c[2] - c[0]),
              c[1] + t1 * (c[3] - c[1]));
    }
    return std::move(b.lines);
}

// A staircase of unit steps up the diagonal, n treads and risers in turn,
// each meeting the next at a shared end: no cut at all.
inline std::vector<Line> LayoutStaircase(long n, DeterministicRng&) {
    layout_detail::Builder b;
    b.lines.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        double k = static_cast<double>(i / 2);
        if (i % 2 == 0) {
            b.Add(k, k, k + 1.0, k);
        } else {
            b.Add(k + 1.0, k, k + 1.0, k + 1.0);
        }
    }
    return std::move(b.lines);
}

// Concentric rings of chords about the middle of a 1,000-unit square, about
// 16 times as many chords a ring as rings, consecutive chords sharing their
// ends; and up to 4 diameters across all rings, which cut a chord of every
// ring they pass.
inline std::vector<Line> LayoutRings(long n, DeterministicRng& r) {
    constexpr double kRadius = 500.0;  // drawing units, of the outer ring
    constexpr long kChordsLeast = 3;   // a ring's chords
    long diameters = n >= 40 ? 4 : 1;
    long chords = std::max(n - diameters, kChordsLeast);
    long rings = std::max(1L, std::lround(std::sqrt(static_cast<double>(chords) / 16.0)));
    layout_detail::Builder b;
    for (long d = 0; d < diameters; ++d) {
        double a = r.Unit() * layout_detail::kPi;
        b.Add(kRadius * (1.0 - std::cos(a)), kRadius * (1.0 - std::sin(a)), kRadius * (1.0 + std::cos(a)),
              kRadius * (1.0 + std::sin(a)));
    }
    for (long j = 0; j < rings; ++j) {
        long k = chords / rings + (j < chords % rings ? 1 : 0);
        double radius = kRadius * static_cast<double>(j + 1) / static_cast<double>(rings);
        double phase = r.Unit() * 2.0 * layout_detail::kPi;
        double step = 2.0 * layout_detail::kPi / static_cast<double>(k);
        double x0 = kRadius + radius * std::cos(phase), y0 = kRadius + radius * std::sin(phase);
        double xFirst = x0, yFirst = y0;
        for (long i = 1; i <= k; ++i) {
            // The last chord ends exactly where the first began.
            double a = phase + step * static_cast<double>(i);
            double x1 = i == k ? xFirst : kRadius + radius * std::cos(a);
            double y1 = i == k ? yFirst : kRadius + radius * std::sin(a);
            b.Add(x0, y0, x1, y1);
            x0 = x1, y0 = y1;
        }
    }
    return std::move(b.lines);
}

// A square frame of side n - 4 and n - 4 parallel 45-degree lines across it,
// two units apart along the sides, each ending exactly on the frame: no two
// of them cross, and the frame is cut at every end.
inline std::vector<Line> LayoutHatch(long n, DeterministicRng&) {
    long hatches = std::max(n - 4, 1L);
    double side = static_cast<double>(hatches);  // drawing units
    layout_detail::Builder b;
    layout_detail::AddFrame(&b, side);
    for (long i = 0; i < hatches; ++i) {
        double c = static_cast<double>(1 - hatches + 2 * i);  // x - y along the line; odd, inside the frame
        if (c >= 0.0) {
            b.Add(c, 0.0, side, side - c);
        } else {
            b.Add(0.0, -c, side + c, side);
        }
    }
    return std::move(b.lines);
}

// n tangents to the flat parabola y = a x^2 across x in [-1,000, 1,000],
// touching it at points spread evenly with a little jitter: every two cross,
// at angles below 0.2 radians, and no three through one point.
inline std::vector<Line> LayoutSmallAngle(long n, DeterministicRng& r) {
    constexpr double kHalfWidth = 1000.0;  // drawing units
    constexpr double kSteepest = 0.1;      // slope of the outermost tangent
    constexpr double kA = kSteepest / (2.0 * kHalfWidth);
    layout_detail::Builder b;
    for (long i = 0; i < n; ++i) {
        double t = kHalfWidth * (-1.0 + (2.0 * static_cast<double>(i) + r.Range(0.25, 1.75)) / static_cast<double>(n));
        double slope = 2.0 * kA * t, offset = -kA * t * t;
        b.Add(-kHalfWidth, offset - slope * kHalfWidth, kHalfWidth, offset + slope * kHalfWidth);
    }
    return std::move(b.lines);
}

// Up to 8 long lines across a 1,000-unit square, each drawn up to 16 times
// over (all copies first), then short lines of 10 units, each square across
// one of them at a random place: every copy is cut at every short line that
// crosses it. The short lines across one long line are parallel, so they
// cross one another only where two long lines come close, and the pieces
// grow as the lines do (about 18 a line with 16 copies).
inline std::vector<Line> LayoutOverdrawn(long n, DeterministicRng& r) {
    constexpr double kSide = 1000.0;        // drawing units
    constexpr double kAcrossLength = 10.0;  // drawing units
    long copies = std::clamp(n / 16, 2L, 16L);
    long longLines = std::clamp(n / (4 * copies), 1L, 8L);
    long shorts = std::max(n - longLines * copies, 1L);
    double y[8][2];
    for (long k = 0; k < longLines; ++k) y[k][0] = r.Range(100, 900), y[k][1] = r.Range(100, 900);
    layout_detail::Builder b;
    for (long c = 0; c < copies; ++c) {
        for (long k = 0; k < longLines; ++k) b.Add(0.0, y[k][0], kSide, y[k][1]);
    }
    for (long i = 0; i < shorts; ++i) {
        const double* e = y[i % longLines];
        double t = r.Range(0.01, 0.99);
        double px = t * kSide, py = e[0] + t * (e[1] - e[0]);
        // Half the short line along the long line's normal (-(y1 - y0), side).
        double half = 0.5 * kAcrossLength / std::hypot(kSide, e[1] - e[0]);
        double dx = -(e[1] - e[0]) * half, dy = kSide * half;
        b.Add(px - dx, py - dy, px + dx, py + dy);
    }
    return std::move(b.lines);
}

// Four long lines across a 1,000-unit square, crossing one another, each
// drawn n / 4 times over, in turn, as a drawing pasted onto itself again and
// again: every copy is cut where the other lines cross it.
inline std::vector<Line> LayoutCopies(long n, DeterministicRng& r) {
    constexpr double kSide = 1000.0;  // drawing units
    double ends[4][4];
    for (int k = 0; k < 4; ++k) {
        // Two across the square from left to right, two from bottom to top.
        double a = r.Range(100, 900), b = r.Range(100, 900);
        if (k < 2) {
            ends[k][0] = 0.0, ends[k][1] = a, ends[k][2] = kSide, ends[k][3] = b;
        } else {
            ends[k][0] = a, ends[k][1] = 0.0, ends[k][2] = b, ends[k][3] = kSide;
        }
    }
    layout_detail::Builder b;
    for (long i = 0; i < n; ++i) {
        const double* e = ends[i % 4];
        b.Add(e[0], e[1], e[2], e[3]);
    }
    return std::move(b.lines);
}

// The stray line 1e8 and 1e9 units off.
inline std::vector<Line> LayoutFar8(long n, DeterministicRng& r) { return LayoutFarStray(n, r, 1e8); }
inline std::vector<Line> LayoutFar9(long n, DeterministicRng& r) { return LayoutFarStray(n, r, 1e9); }

// n / 2 small crosses at random places over a 1,000,000-unit square, each
// two lines of about 1.1e-4 units square across each other in their middle:
// on the sheet every line is about 4.3e-8 units long, and each is cut once.
// Centres on a 0.001-unit lattice and ends 2e-5 and 5e-5 off them, so that
// six decimals (the benchmark's DXF) hold every end exactly as drawn.
inline std::vector<Line> LayoutTiny(long n, DeterministicRng& r) {
    constexpr double kSide = 1000000.0;  // drawing units
    constexpr double kLong = 5e-5;       // drawing units, half a line along its own axis
    constexpr double kShort = 2e-5;      // drawing units, half a line across it
    layout_detail::Builder b;
    for (long i = 0; i < n; i += 2) {
        double cx = std::floor(r.Unit() * kSide * 1000.0) / 1000.0;
        double cy = std::floor(r.Unit() * kSide * 1000.0) / 1000.0;
        b.Add(cx - kLong, cy - kShort, cx + kLong, cy + kShort);
        if (i + 1 < n) b.Add(cx - kShort, cy + kLong, cx + kShort, cy - kLong);
    }
    return std::move(b.lines);
}

// A zigzag of n segments, each one unit along x and 0.1 up or down, every
// segment ending where the next begins: a thin drawing along one axis with
// no cut at all.
inline std::vector<Line> LayoutZigzag(long n, DeterministicRng&) {
    constexpr double kRise = 0.1;  // drawing units
    layout_detail::Builder b;
    b.lines.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        double x = static_cast<double>(i);
        double y0 = i % 2 == 0 ? 0.0 : kRise, y1 = i % 2 == 0 ? kRise : 0.0;
        b.Add(x, y0, x + 1.0, y1);
    }
    return std::move(b.lines);
}

// n lines of 2,000 units through one point, at directions spread evenly
// over half a turn with a little jitter, their ends opposite each other
// about it: the lines cross in pairs, in list order, at that point, and
// every later line meets the pieces there at their ends; the pieces grow
// linearly with the lines (2n), and every walk passes the point.
inline std::vector<Line> LayoutFan(long n, DeterministicRng& r) {
    constexpr double kRadius = 1000.0;  // drawing units
    layout_detail::Builder b;
    for (long i = 0; i < n; ++i) {
        double a = layout_detail::kPi * (static_cast<double>(i) + r.Range(0.25, 0.75)) / static_cast<double>(n);
        double dx = kRadius * std::cos(a), dy = kRadius * std::sin(a);
        b.Add(-dx, -dy, dx, dy);
    }
    return std::move(b.lines);
}

struct LayoutFamily {
    const char* name;  // as in the benchmark's drawing names, "corner-20000"
    std::vector<Line> (*make)(long n, DeterministicRng& r);
    long fewest;  // lines below which the family loses its shape
};

inline constexpr LayoutFamily kLayoutFamilies[] = {
    {"corner", LayoutCorner, 5},         {"stray", LayoutStray, 2},
    {"falloff", LayoutFalloff, 1},       {"longshort", LayoutLongShort, 5},
    {"collinear", LayoutCollinear, 8},   {"staircase", LayoutStaircase, 1},
    {"rings", LayoutRings, 8},           {"hatch", LayoutHatch, 5},
    {"smallangle", LayoutSmallAngle, 2}, {"overdrawn", LayoutOverdrawn, 40},
    {"copies", LayoutCopies, 4},         {"far8", LayoutFar8, 2},
    {"far9", LayoutFar9, 2},             {"tiny", LayoutTiny, 2},
    {"zigzag", LayoutZigzag, 1},         {"fan", LayoutFan, 2},
};

// The family of this name, or null.
inline const LayoutFamily* LayoutFamilyNamed(std::string_view name) {
    for (const LayoutFamily& f : kLayoutFamilies) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// The family's drawing of n lines (at least its fewest), in drawing units.
inline std::vector<Line> LayoutLines(const LayoutFamily& family, long n, uint64_t seed) {
    DeterministicRng r{seed};
    return family.make(std::max(n, family.fewest), r);
}

// What the import does to a drawing's lines: the box of all of them centred
// on the origin and its longer side scaled to the 400-unit sheet, with the
// same operations in the same order.
inline void LayoutFitToSheet(std::vector<Line>* lines) {
    constexpr double kSheetSide = 400.0;  // sheet units
    if (lines->empty()) return;
    double leastX = lines->front().x0, greatestX = leastX, leastY = lines->front().y0, greatestY = leastY;
    for (const Line& l : *lines) {
        leastX = std::min({leastX, l.x0, l.x1}), greatestX = std::max({greatestX, l.x0, l.x1});
        leastY = std::min({leastY, l.y0, l.y1}), greatestY = std::max({greatestY, l.y0, l.y1});
    }
    double width = greatestX - leastX, height = greatestY - leastY;
    double extent = width > height ? width : height;
    double scale = extent == 0.0 ? 1.0 : kSheetSide / extent;
    double centreX = (leastX + greatestX) * 0.5, centreY = (leastY + greatestY) * 0.5;
    for (Line& l : *lines) {
        l.x0 = (l.x0 - centreX) * scale;
        l.y0 = (l.y0 - centreY) * scale;
        l.x1 = (l.x1 - centreX) * scale;
        l.y1 = (l.y1 - centreY) * scale;
    }
}
