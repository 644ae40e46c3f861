#pragma once

#include "chop/chop_array.h"
#include "chop/chop_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The grid the fast chop pass finds its lines through when they spread over
// the drawing: nx by ny square-ish cells over the tame lines' box, each
// listing lines by creation index.
//
// Invariant: a line is listed in every cell that its segment, lengthened at
// both ends by its band and widened by kThickness + kDrift, passes through
// (ChopCellsOf). Two lines can only cut each other where the lines through
// them meet, and that point lies on both bands (ChopReach), so a line that
// shares no cell with A gives NoCut with A. The pass may let a cell list a
// line (a root) in place of the pieces cut from it that stay within kDrift
// / 2 of its band (and, while the grid has forms, within kTurn of its
// direction), and bring the cell up to date when it is next read.
//
// Where cells crowd with lines that a walk's band misses, each entry also
// keeps its root's line as the cell sees it (GridForm), and a cell of lines
// in nearly one direction, or in a few, keeps them in order across it
// (CellOrder): a walk then reads only the entries near its own part of the
// cell (ChopNearEntries), without their records.

// How far a piece's lengthened segment may stray from that of the line it
// continues (the root that was entered in the cells) and still be found
// through it; the root is entered with this much more band. Pieces are cut
// at points computed along other lines, so they lie off the root's line by
// rounding, far less than this. Sheet units.
constexpr double kDrift = 1e-6;
// How far a piece's direction may turn from that of the root it continues
// and still be found through it. Pieces are cut at points computed along
// other lines, so they turn by rounding, far less than this. Radians (the
// bound is on the sine; the angle is at most 1.0000001 times it).
constexpr double kTurn = 1e-6;
// When the grid is built: at most this many cells a line crosses on average
// (so lines lying over one another are read from few cells), and at most
// this many cells a line. Measured on the scale benchmark's drawings.
constexpr double kEntriesPerLine = 2.0;
constexpr double kCellsPerLineAtMost = 64.0;

// The grid: nx by ny cells of sx by sy, the first at (x0, y0). Points beyond
// it fall in its border cells, which is all the same for the argument above:
// the clamping keeps order, so a point on two segments still lands in a cell
// of both.
struct ChopFrame {
    double x0, y0;    // lower left corner
    double sx, sy;    // cell size
    double ix, iy;    // 1 / cell size
    double slack;     // an entry's reach and rounding in one cell (ChopEntryNear)
    double half;      // half a cell's diagonal, widened as ChopCellPartOf widens it
    uint32_t nx, ny;  // cells on each axis
};

// The index of the cell holding coordinate v on one axis, clamped to
// 0 .. count - 1: points beyond the frame fall in its border cells.
inline uint32_t ChopCellIndex(double v, double origin, double inverse, uint32_t count) {
    // Truncation is the floor here: f is positive and below count - 1.
    double f = (v - origin) * inverse;
    if (!(f > 0.0)) return 0;
    if (f >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<uint32_t>(f);
}

// The line through the band of an entry's root (the entry itself, or the
// root it continues) as its cell sees it, so that a walk passes over the
// lines that miss its part of the cell, or lie too near to parallel to it,
// without reading their records (ChopEntryNear).
struct GridForm {
    float nx, ny;  // the unit normal of the band, pointing up (or right)
    float offset;  // n . (a point of that line - the cell's middle), sheet units
};

// Normals that all lie within `spread` of (rx, ry): a walk reads only the
// entries of theirs whose offsets lie near its own (ChopNearRange).
struct NormalFan {
    float rx, ry, spread;
};

// How a cell with forms keeps its first `sorted` entries in order.
enum class CellKind : uint8_t {
    kOneFan,     // by offset, every normal within `fan`
    kDirection,  // by direction bucket (ChopBucketOf), then by offset: a few directions far apart
    kMixed,      // lines in too many directions: read whole and not put in order again (sorted 0)
};

// A cell's order. Entries appended since are read one by one.
struct CellOrder {
    uint32_t sorted;
    NormalFan fan;  // kOneFan
    CellKind kind;
};

// A cell's lines: count of them from `at` in the pool, room for `room`.
struct GridCell {
    uint32_t at;
    uint32_t count;
    uint32_t room;
};

// A grid's cells and their entries.
struct GridCells {
    std::vector<GridCell> cell;
    ChopArray<uint32_t> pool;     // the cells' entries
    ChopArray<GridForm> forms;    // with forms: each entry's line, beside it in the pool
    std::vector<CellOrder> order; // with forms: by cell
    bool withForms;               // entries keep forms (the pass chooses when it builds the grid)
};

// An entry with its form, as a cell is sorted.
struct SortedEntry {
    GridForm form;
    uint32_t id;
};

// A walk's band as it is cut to its cells: start, step and the step's
// inverses (infinite on an axis the band does not move along).
struct WalkBand {
    double ax, ay, dx, dy, ix, iy;
    double ux, uy;  // unit direction
};

// Puts line j at the end of cell c's list, moving the list to the end of
// the pool when it has no room left.
inline void ChopCellAppend(GridCells* g, uint32_t c, uint32_t j, const GridForm& form) {
    GridCell& cell = g->cell[c];
    if (cell.count == cell.room) {
        uint32_t room = std::max<uint32_t>(4, 2 * cell.room);
        uint32_t at = static_cast<uint32_t>(g->pool.size());
        g->pool.grow(room);
        std::copy_n(g->pool.begin() + cell.at, cell.count, g->pool.begin() + at);
        if (g->withForms) {
            g->forms.grow(g->pool.size() - g->forms.size());
            std::copy_n(g->forms.begin() + cell.at, cell.count, g->forms.begin() + at);
        }
        cell.at = at;
        cell.room = room;
    }
    if (g->withForms) g->forms[cell.at + cell.count] = form;
    g->pool[cell.at + cell.count++] = j;
}

// A cell's part of the frame: its extent, the border cells' cut at the
// frame's edges.
inline ChopRange ChopFrameCellOf(const ChopFrame& f, uint32_t c) {
    uint32_t cx = c % f.nx, cy = c / f.nx;
    return ChopRange{f.x0 + cx * f.sx, f.x0 + (cx + 1) * f.sx, f.y0 + cy * f.sy, f.y0 + (cy + 1) * f.sy};
}

// A cell's extent; border cells reach to infinity, as points beyond the
// frame fall in them.
inline ChopRange ChopCellBoxOf(const ChopFrame& f, uint32_t c) {
    uint32_t cx = c % f.nx, cy = c / f.nx;
    ChopRange b = ChopFrameCellOf(f, c);
    if (cx == 0) b.x0 = -HUGE_VAL;
    if (cx + 1 == f.nx) b.x1 = HUGE_VAL;
    if (cy == 0) b.y0 = -HUGE_VAL;
    if (cy + 1 == f.ny) b.y1 = HUGE_VAL;
    return b;
}

// ---- A cell's view of its lines. ----
//
// A cell with forms keeps, beside each entry, the line through the band of
// its root (GridForm): a root's own, a piece's that of the root it
// continues, since the pieces that replace a line as a cell is brought up to
// date keep that line's form (and so the cell its order). A walk passes over
// two kinds of entry without reading their records:
//
// Lines that miss the walk's part of the cell. A pair that cuts meets at a
// point P on both lines' bands (ChopReach), so within kThickness of a point
// P' of A's computed band, and within kThickness of B's. P lies in a cell
// that A reads and that lists B or a line B continues, entry E (the grid's
// argument); B's band lies within kDrift / 2 of the line of E's form, that
// of the root both continue (ChopContinues). P lies inside that cell's box
// widened by kThickness (the rounding of its index); P' then lies in the box
// widened twice as much, within 2 kThickness + kDrift of E's line. So an
// entry is kept when its line comes within kEntryReach of the part of A's
// band inside the cell thus widened. The entry's float normal and offset
// stray from the exact ones by 2^-24 each, relative: at most 1e-7 of the
// distance from the cell's middle (its half-diagonal) and of the offset,
// which the test allows for. A border cell is taken as its part of the
// frame: the frame was widened by the longest lengthening of a band and
// more, and a piece's band lies within its line's, so P lies inside it.
//
// Lines too near to parallel to A, and so all the lines that continue them.
// The sine of the angle between A and entry E is |n . u| for E's unit
// normal n and A's unit direction u; as computed from a float normal and
// rounded coordinates of tame lines it is off by under 3e-7. E's form is
// the line of the root R that E continues, and so does any line B found
// through E: B turns from R by at most kTurn (ChopContinues), within the
// 2 kTurn allowed below. Below kFormParallel, the
// exact angle between A and B lies below kParallelSine - kSineSlack (the
// rest of kKeyError covers the 3e-7 and the angle's excess over its sine),
// and such a pair is NoCut (ChopKeyWindowAround).
constexpr double kEntryReach = 2.0 * kThickness + kDrift + 1e-9;  // sheet units
constexpr double kEntryRounding = 1e-7;                           // of a distance
constexpr double kFormParallel = kParallelSine - kSineSlack - kKeyError - 2.01 * kTurn;
static_assert(kFormParallel + kKeyError + 2.01 * kTurn + kSineSlack <= kParallelSine,
              "the forms' near-parallel skip must stay inside the pair test's parallel rejection");
// A cell's entries are put in order again once more than this many, and
// more than 1/kGridTailShare of those in order, were appended since.
constexpr uint32_t kGridTailAtMost = 8;
constexpr uint32_t kGridTailShare = 8;
// The largest spread of a cell's normals (see CellOrder) for which keeping
// its entries in order of offset alone pays: the offsets a walk reads widen
// by the spread times the cell's half-diagonal. Sheet units over sheet units.
constexpr double kSpreadAtMost = 0.25;
// Past it, the entries are kept by direction bucket when the buckets they
// fill hold at least this many each on average: a walk then searches each
// bucket's offsets, or passes over a bucket too near to parallel to it whole.
constexpr uint32_t kBucketEntriesAtLeast = 4;
// Direction buckets, by the pseudo-angle of an entry's normal
// (ChopBucketOf): each spans under 1e-3 radians, so a bucket's normals lie
// within about 5e-4 of its middle one (ChopBucketFan), far inside
// kFormParallel.
constexpr int kDirectionBuckets = 4096;

// The direction bucket of an entry's normal, 0 .. kDirectionBuckets - 1: its
// pseudo-angle, which grows with the angle from (1, 0) to (-1, 0) through
// (0, 1) as the normals point (up, or right), cut evenly. A division, not
// an arctangent, since a walk reads the buckets of the entries it searches.
inline int ChopBucketOf(const GridForm& e) {
    double nx = e.nx, ny = e.ny;
    double p = nx >= 0.0 ? ny / (nx + ny) : 1.0 + (-nx) / (ny - nx);  // 0 .. 2
    int b = static_cast<int>(p * (0.5 * kDirectionBuckets));
    return std::clamp(b, 0, kDirectionBuckets - 1);
}

// The fan of a direction bucket: its middle normal and a spread that bounds
// the distance of every normal in it (float normals, a little off unit
// length) from that one.
const NormalFan& ChopBucketFan(int bucket);

// True when every normal of the fan is too near to parallel to the walk's
// unit direction (ux, uy) for ChopEntryNear to keep its entry: |n . u| is at
// most |r . u| + |n - r|, and the sums are rounded far below the margin.
inline bool ChopFanParallel(const NormalFan& fan, double ux, double uy) {
    return std::fabs(fan.rx * ux + fan.ry * uy) + fan.spread < kFormParallel - 1e-9;
}

// The unit direction of a band, from its start to its end.
struct BandUnit {
    double ux, uy;
};

inline BandUnit ChopUnitOf(const ChopEnds& band) {
    double dx = band.bx - band.ax, dy = band.by - band.ay;
    double len = std::sqrt(dx * dx + dy * dy);
    return BandUnit{dx / len, dy / len};
}

// The line through `band` as cell c sees it.
inline GridForm ChopFormOf(const ChopFrame& f, uint32_t c, const ChopEnds& band) {
    ChopRange b = ChopFrameCellOf(f, c);
    BandUnit u = ChopUnitOf(band);
    double nx = -u.uy, ny = u.ux;
    // One normal for a line whichever way it was drawn, so that the normals
    // of a cell's lines in nearly one direction lie near one another.
    if (ny < 0.0 || (ny == 0.0 && nx < 0.0)) nx = -nx, ny = -ny;
    double offset = nx * (band.ax - 0.5 * (b.x0 + b.x1)) + ny * (band.ay - 0.5 * (b.y0 + b.y1));
    return GridForm{static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(offset)};
}

// A walk's band, ready to be cut to its cells.
inline WalkBand ChopWalkBandOf(const ChopEnds& band) {
    double dx = band.bx - band.ax, dy = band.by - band.ay;
    BandUnit u = ChopUnitOf(band);
    return WalkBand{band.ax, band.ay, dx, dy, 1.0 / dx, 1.0 / dy, u.ux, u.uy};
}

// A range of offsets. Sheet units.
struct OffsetRange {
    double lo, hi;
};

// The part of a walk's band inside a cell (widened by 2 kThickness), from
// the cell's middle.
struct CellPart {
    double x0, y0, x1, y1;  // its ends from the cell's middle
    double ux, uy;          // the band's unit direction
    double slack;           // the frame's slack
    bool empty;             // the band misses the cell
};

// Narrows t0 .. t1 to the parameters at which a + t d (inverse of d: id)
// lies in lo .. hi.
inline void ChopClip(double a, double d, double id, double lo, double hi, double* t0, double* t1) {
    if (d == 0.0) {
        if (a < lo || a > hi) *t0 = 1.0, *t1 = 0.0;
        return;
    }
    double ta = (lo - a) * id, tb = (hi - a) * id;
    *t0 = std::max(*t0, std::min(ta, tb));
    *t1 = std::min(*t1, std::max(ta, tb));
}

// The part of a walk's band inside cell c widened by 2 kThickness (empty
// when it misses it), from the cell's middle.
inline CellPart ChopCellPartOf(const ChopFrame& f, uint32_t c, const WalkBand& band) {
    ChopRange b = ChopFrameCellOf(f, c);
    CellPart part{};
    ChopRange w = ChopWiden(b, 2.0 * kThickness);
    double t0 = 0.0, t1 = 1.0;
    ChopClip(band.ax, band.dx, band.ix, w.x0, w.x1, &t0, &t1);
    ChopClip(band.ay, band.dy, band.iy, w.y0, w.y1, &t0, &t1);
    // The parameters are rounded (the inverse too): a little more of the
    // band is kept.
    constexpr double kClipSlack = 1e-12;
    t0 = std::max(0.0, t0 - kClipSlack);
    t1 = std::min(1.0, t1 + kClipSlack);
    part.empty = !(t0 <= t1);
    double mx = 0.5 * (b.x0 + b.x1), my = 0.5 * (b.y0 + b.y1);
    part.x0 = band.ax + t0 * band.dx - mx;
    part.y0 = band.ay + t0 * band.dy - my;
    part.x1 = band.ax + t1 * band.dx - mx;
    part.y1 = band.ay + t1 * band.dy - my;
    part.ux = band.ux;
    part.uy = band.uy;
    part.slack = f.slack;
    return part;
}

// True when the entry's line is too near to parallel to the walk's.
inline bool ChopEntryParallel(const GridForm& e, const CellPart& part) {
    return std::fabs(e.nx * part.ux + e.ny * part.uy) < kFormParallel;
}

// True unless the entry's line is too near to parallel to the walk's or
// provably misses the cell's part of its band (both ends of that part lie
// beyond the slack on one side).
inline bool ChopEntryNear(const GridForm& e, const CellPart& part) {
    if (ChopEntryParallel(e, part)) return false;
    double d0 = e.nx * part.x0 + e.ny * part.y0 - e.offset;
    double d1 = e.nx * part.x1 + e.ny * part.y1 - e.offset;
    double slack = part.slack + kEntryRounding * std::fabs(e.offset);
    return !((d0 > slack && d1 > slack) || (d0 < -slack && d1 < -slack));
}

// The frame for tame lines (eachTame calls its argument with each one's
// creation index and record; there are `tame` of them, all with the band `reach`): their box,
// widened by the longest lengthening, cut into about cellsPerLine cells a
// line, but no more cells than the lines cross kEntriesPerLine times in all:
// many long lines over one another would otherwise fill every one of many
// cells.
template <class EachTame>
ChopFrame ChopFrameOver(EachTame eachTame, uint32_t tame, double reach, double cellsPerLine) {
    ChopRange box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    double total = 0.0;  // length of the lines, sheet units
    eachTame([&box, &total](uint32_t, const ChopSeg& L) {
        box.x0 = std::min({box.x0, L.x0, L.x1});
        box.x1 = std::max({box.x1, L.x0, L.x1});
        box.y0 = std::min({box.y0, L.y0, L.y1});
        box.y1 = std::max({box.y1, L.y0, L.y1});
        total += L.len;
    });
    if (box.x0 > box.x1) box = ChopRange{0.0, 0.0, 0.0, 0.0};
    double widen = kReachFraction * std::hypot(box.x1 - box.x0, box.y1 - box.y0) + reach + 1e-3;
    ChopFrame f{};
    f.x0 = box.x0 - widen;
    f.y0 = box.y0 - widen;
    double w = box.x1 + widen - f.x0;
    double h = box.y1 + widen - f.y0;
    double side = std::sqrt(w * h / std::max(1.0, cellsPerLine * tame));
    side = std::max(side, total / (kEntriesPerLine * std::max(1u, tame)));
    double cells = std::clamp(w * h / (side * side), 1.0, std::max(1.0, kCellsPerLineAtMost * tame));
    side = std::sqrt(w * h / cells);
    f.nx = static_cast<uint32_t>(std::clamp(std::ceil(w / side), 1.0, cells));
    f.ny = static_cast<uint32_t>(std::clamp(std::ceil(h / side), 1.0, std::max(1.0, cells / f.nx)));
    f.sx = w / f.nx;
    f.sy = h / f.ny;
    f.ix = 1.0 / f.sx;
    f.iy = 1.0 / f.sy;
    f.slack = kEntryReach + kEntryRounding * (std::hypot(f.sx, f.sy) + 1.0);
    f.half = 0.5 * std::hypot(f.sx + 4.0 * kThickness, f.sy + 4.0 * kThickness);
    return f;
}

// The cells within `band` of the segment s into *cells, each once: per
// column (or per row, whichever the segment crosses more of), the rows the
// band covers there.
void ChopCellsOf(const ChopFrame& f, const ChopEnds& s, double band, std::vector<uint32_t>* cells);

// Puts cell c's entries (with forms) in order: of their forms' offsets,
// with the normal halfway between the farthest apart of theirs as the
// cell's reference, when they lie within kSpreadAtMost of it; else of
// direction bucket, then offset, when the buckets are few; else in none.
// scratch is working storage.
void ChopCellSort(GridCells* g, uint32_t c, std::vector<SortedEntry>* scratch);

// The offsets an entry whose normal lies in the fan must have to be near
// the walk's part of the cell (ChopEntryNear).
OffsetRange ChopNearRange(const ChopFrame& f, const NormalFan& fan, const CellPart& part);

// Appends to *near the entries of cell c (with forms) that ChopEntryNear
// keeps for the walk's part of it, reading of its entries in order only
// those within ChopNearRange; first puts the cell in order again once its
// tail has grown. scratch is working storage.
void ChopNearEntries(const ChopFrame& f, GridCells* g, uint32_t c, const CellPart& part,
                     std::vector<SortedEntry>* scratch, std::vector<uint32_t>* near);
