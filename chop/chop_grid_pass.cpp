#include "chop/chop_passes.h"

#include "chop/chop_array.h"
#include "chop/chop_bounds.h"
#include "chop/chop_walk.h"
#include "chop/line_pair_cut.h"
#include "model/list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Lines are named by their creation index: the list position they were given
// (0 .. n-1 for the imported lines) and then one index per piece, in the
// order the pieces are appended.
//
// The index is a grid of square-ish cells. A line is entered in every cell
// that its segment, lengthened at both ends by its reach, passes through. Two
// lines can only cut each other where the lines through them meet, and that
// point lies on both lengthened segments (see ChopReach), so a line B that
// shares no cell with A gives NoCut with A and is passed over; so is one
// whose lengthened segment provably misses A's, or that shares an end with A
// (to within rounding). Only "tame" lines are placed: finite, within
// kTameCoord of the origin and at least kTameLength long, the lines for which
// that bound is proven. The others ("wild") are few in real drawings; they
// sit in one list of their own that every walk reads, and a walk for a wild
// line reads all lines.
//
// A piece is not entered anew: it continues the line it was cut from (its
// root, the line that was entered) and lies in the root's band, so the
// root's cells are where it is found. A cell lists roots and pieces in any
// order; one that lists a line since cut is brought up to date when it is
// next read, by the dead line's pieces that reach it. The grid is built anew,
// finer, as the lines multiply. A walk gathers the lines of its cells, each
// once, and tests them in creation order until the first cut.
//
// Where cells crowd with lines that the walks' bands miss (lines crossing at
// small angles, long lines drawn over one another), each entry also keeps
// its root's line as the cell sees it ("forms"), and a walk passes over the
// entries whose lines miss its part of the cell or lie too near to parallel
// to it without reading their records; a cell of lines in nearly one
// direction keeps them in order across it, so a walk reads only those near
// its own. A sample of walks decides at each build whether forms pay.

namespace {

constexpr uint32_t kNone = UINT32_MAX;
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
// A walk through more cells than this reads its lines' records lazily.
constexpr size_t kFilterCells = 16;

// How a tame line stands to the grid: the line entered in the cells that
// it continues, and once dead, its first piece.
struct GridLink {
    uint32_t root;   // tame: the entered line it continues (itself when entered)
    uint32_t child;  // dead: its first piece
};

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

uint32_t ChopCellIndex(double v, double origin, double inverse, uint32_t count) {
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

// How a cell with forms keeps its entries in order: the first `sorted` in
// order of their forms' offsets, every normal among those within `spread`
// of (rx, ry), so that a walk reads only the offsets near its own
// (ChopNearRange). Entries appended since are read one by one.
struct CellOrder {
    uint32_t sorted;
    float rx, ry, spread;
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
    bool withForms;               // see ChopFormsWorth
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

struct ChopPass {
    LineChopFastSizes sizes;
    CreasePattern* cp;
    TextSink* out;
    std::vector<Line*> line;        // by creation index
    std::vector<uint8_t> state;     // by creation index, a ChopState
    ChopArray<ChopSeg> seg;         // by creation index; set for tame lines
    ChopArray<GridLink> link;       // by creation index
    ChopArray<uint32_t> stamp;      // by creation index: the last walk that met it (apart from
                                    // the records, so that a long walk reads only indices)
    uint32_t walkStamp;             // this walk's stamp
    uint32_t tame;                  // lines in kTame
    uint32_t wildLive;              // lines in kWild
    uint32_t builtTame;             // lines in kTame when the grid was last built
    uint32_t killedSinceBuild;      // lines gone dead since then
    double reach;                   // see ChopReach
    ChopFrame frame;
    GridCells grid;
    std::vector<uint32_t> wild;     // kWild lines in creation order (and some dead ones)
    std::vector<uint32_t> cellsOfA; // the current first line's cells
    std::vector<uint32_t> found;    // gathered lines
    std::vector<uint64_t> bits;     // a bitmap that puts many gathered lines in order
    std::vector<uint32_t> scratch;  // cells of a line being entered
    std::vector<uint32_t> kept;     // a cell's entries as it is brought up to date
    std::vector<GridForm> keptForms;  // and their lines
    std::vector<uint32_t> near;     // a cell's lines near the walk's part of it
    std::vector<SortedEntry> sorting;  // a cell's entries as it is put in order
    std::vector<uint32_t> stack;    // lines still to resolve
    ChopFirst first;               // the current first line
    WalkBand walkBand;             // its band, when tame and the grid has forms
    uint32_t limit;                 // lines made before the current inner walk
};

// ---- Placing a segment on the grid. ----

// The cells within `band` of the segment s into *cells, each once: per
// column (or per row, whichever the segment crosses more of), the rows the
// band covers there.
void ChopCellsOf(const ChopFrame& f, const ChopEnds& s, double band, std::vector<uint32_t>* cells) {
    cells->clear();
    double ax = s.ax, ay = s.ay, bx = s.bx, by = s.by;
    // A short segment, or one within a single row or column of cells (as
    // the pieces of a line parallel to an axis are, to within rounding):
    // every cell of its box widened by the band.
    ChopRange box = ChopWiden(ChopBoxOf(s), band);
    uint32_t x0 = ChopCellIndex(box.x0, f.x0, f.ix, f.nx);
    uint32_t x1 = ChopCellIndex(box.x1, f.x0, f.ix, f.nx);
    uint32_t y0 = ChopCellIndex(box.y0, f.y0, f.iy, f.ny);
    uint32_t y1 = ChopCellIndex(box.y1, f.y0, f.iy, f.ny);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) <= 4 || x0 == x1 || y0 == y1) {
        for (uint32_t r = y0; r <= y1; ++r) {
            for (uint32_t c = x0; c <= x1; ++c) cells->push_back(r * f.nx + c);
        }
        return;
    }
    double dx = bx - ax, dy = by - ay;
    bool alongX = std::fabs(dx) * f.ix >= std::fabs(dy) * f.iy;
    // Walk along the major axis u (x or y) from the lower end; v is the other.
    double au = alongX ? ax : ay, av = alongX ? ay : ax;
    double bu = alongX ? bx : by, bv = alongX ? by : bx;
    if (bu < au) {
        std::swap(au, bu);
        std::swap(av, bv);
    }
    double uOrigin = alongX ? f.x0 : f.y0, vOrigin = alongX ? f.y0 : f.x0;
    double uSize = alongX ? f.sx : f.sy;
    double uInv = alongX ? f.ix : f.iy, vInv = alongX ? f.iy : f.ix;
    uint32_t uCount = alongX ? f.nx : f.ny, vCount = alongX ? f.ny : f.nx;
    double slope = (bv - av) / (bu - au);  // bu > au: the segment spans two columns
    // A point within `band` of the segment is within band * (1 + |slope|) of
    // it across, and within `band` beyond its ends along.
    double across = band * (1.0 + std::fabs(slope));
    uint32_t u0 = ChopCellIndex(au - band, uOrigin, uInv, uCount);
    uint32_t u1 = ChopCellIndex(bu + band, uOrigin, uInv, uCount);
    for (uint32_t c = u0; c <= u1; ++c) {
        double sa = c == u0 ? au : std::max(au, uOrigin + c * uSize - band);
        double sb = c == u1 ? bu : std::min(bu, uOrigin + (c + 1) * uSize + band);
        double va = av + (sa - au) * slope;
        double vb = av + (sb - au) * slope;
        uint32_t v0 = ChopCellIndex(std::min(va, vb) - across, vOrigin, vInv, vCount);
        uint32_t v1 = ChopCellIndex(std::max(va, vb) + across, vOrigin, vInv, vCount);
        for (uint32_t r = v0; r <= v1; ++r) cells->push_back(alongX ? r * f.nx + c : c * f.nx + r);
    }
}

// Puts line j at the end of cell c's list, moving the list to the end of
// the pool when it has no room left.
void ChopCellAppend(GridCells* g, uint32_t c, uint32_t j, const GridForm& form) {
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
ChopRange ChopFrameCellOf(const ChopFrame& f, uint32_t c) {
    uint32_t cx = c % f.nx, cy = c / f.nx;
    return ChopRange{f.x0 + cx * f.sx, f.x0 + (cx + 1) * f.sx, f.y0 + cy * f.sy, f.y0 + (cy + 1) * f.sy};
}

// A cell's extent; border cells reach to infinity, as points beyond the
// frame fall in them.
ChopRange ChopCellBoxOf(const ChopFrame& f, uint32_t c) {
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
// Cells of at most this many entries are read without their forms: cutting
// the walk's band to a cell costs about as much as reading a few entries.
constexpr uint32_t kFewEntries = 8;
// A cell's entries are put in order again once more than this many, and
// more than 1/kTailShare of those in order, were appended since.
constexpr uint32_t kTailAtMost = 8;
constexpr uint32_t kTailShare = 8;
// The largest spread of a cell's normals (see CellOrder) for which keeping
// its entries in order pays: the offsets a walk reads widen by the spread
// times the cell's half-diagonal. Sheet units over sheet units.
constexpr double kSpreadAtMost = 0.25;
// Walks sampled when a grid is built, and the entries a walk must pass over
// on average for the forms to be kept.
constexpr uint32_t kFormSample = 256;
constexpr double kFormsWorthPassed = 100.0;

// The unit direction of a band, from its start to its end.
struct BandUnit {
    double ux, uy;
};

BandUnit ChopUnitOf(const ChopEnds& band) {
    double dx = band.bx - band.ax, dy = band.by - band.ay;
    double len = std::sqrt(dx * dx + dy * dy);
    return BandUnit{dx / len, dy / len};
}

// The line through `band` as cell c sees it.
GridForm ChopFormOf(const ChopFrame& f, uint32_t c, const ChopEnds& band) {
    ChopRange b = ChopFrameCellOf(f, c);
    BandUnit u = ChopUnitOf(band);
    double nx = -u.uy, ny = u.ux;
    // One normal for a line whichever way it was drawn, so that the normals
    // of a cell's lines in nearly one direction lie near one another.
    if (ny < 0.0 || (ny == 0.0 && nx < 0.0)) nx = -nx, ny = -ny;
    double offset = nx * (band.ax - 0.5 * (b.x0 + b.x1)) + ny * (band.ay - 0.5 * (b.y0 + b.y1));
    return GridForm{static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(offset)};
}

WalkBand ChopWalkBandOf(const ChopEnds& band) {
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
void ChopClip(double a, double d, double id, double lo, double hi, double* t0, double* t1) {
    if (d == 0.0) {
        if (a < lo || a > hi) *t0 = 1.0, *t1 = 0.0;
        return;
    }
    double ta = (lo - a) * id, tb = (hi - a) * id;
    *t0 = std::max(*t0, std::min(ta, tb));
    *t1 = std::min(*t1, std::max(ta, tb));
}

CellPart ChopCellPartOf(const ChopFrame& f, uint32_t c, const WalkBand& band) {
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

// Enters line j, a root, in every cell within the entry band of its
// lengthened segment: the band of a walk's own cells plus the drift its
// continuations may have.
void ChopEnter(ChopPass* p, uint32_t j) {
    p->link[j].root = j;
    ChopEnds band = ChopEndsOf(p->seg[j]);
    ChopCellsOf(p->frame, band, kThickness + kDrift, &p->scratch);
    for (uint32_t c : p->scratch) {
        ChopCellAppend(&p->grid, c, j, p->grid.withForms ? ChopFormOf(p->frame, c, band) : GridForm{});
    }
}

// True when piece k's lengthened segment lies within half the drift of root
// r's, so that every cell k's own band touches holds r or its pieces, and,
// while the grid has forms, its direction within kTurn of r's, so that a
// line near parallel to r is near parallel to all its pieces
// (ChopEntryParallel; every line is a root again when the grid is built and
// its forms chosen). Each end is checked across the root's line and along
// it.
bool ChopContinues(const ChopPass* p, uint32_t k, uint32_t r) {
    ChopEnds re = ChopEndsOf(p->seg[r]);
    ChopEnds ke = ChopEndsOf(p->seg[k]);
    double dx = re.bx - re.ax, dy = re.by - re.ay;
    double len2 = dx * dx + dy * dy;
    if (p->grid.withForms) {
        // The sine of the angle between them, rounded far below kTurn's margin.
        double kx = ke.bx - ke.ax, ky = ke.by - ke.ay;
        if (!(std::fabs(dx * ky - dy * kx) <= kTurn * std::sqrt(len2 * (kx * kx + ky * ky)))) return false;
    }
    double allow = 0.5 * kDrift * std::sqrt(len2);
    for (int end = 0; end < 2; ++end) {
        double qx = (end == 0 ? ke.ax : ke.bx) - re.ax;
        double qy = (end == 0 ? ke.ay : ke.by) - re.ay;
        double across = dx * qy - dy * qx;
        double along = dx * qx + dy * qy;
        if (!(std::fabs(across) <= allow && along >= -allow && along <= len2 + allow)) return false;
    }
    return true;
}

// True when piece k's band may reach the cell box b; always for a border
// cell, which reaches to infinity.
bool ChopPieceReaches(const ChopPass* p, uint32_t k, const ChopRange& b) {
    if (!std::isfinite(b.x0 + b.x1 + b.y0 + b.y1)) return true;
    return ChopBandTouches(ChopEndsOf(p->seg[k]), b);
}

// Adds live line j, with `form`, to the entries a cell keeps as it is
// brought up to date.
void ChopKeep(ChopPass* p, uint32_t j, const GridForm& form) {
    p->kept.push_back(j);
    if (p->grid.withForms) p->keptForms.push_back(form);
}

// Adds to p->kept the live continuations of line j that may reach the cell
// box `box` (pieces of pieces, as far as needed), each with `form`.
void ChopKeepPiecesOf(ChopPass* p, uint32_t j, const ChopRange& box, const GridForm& form) {
    p->stack.push_back(j);
    while (!p->stack.empty()) {
        uint32_t k = p->stack.back();
        p->stack.pop_back();
        if (p->state[k] == kTame) {
            ChopKeep(p, k, form);
        } else if (p->state[k] == kDead && p->link[k].child != kNone) {
            uint32_t first = p->link[k].child;
            for (uint32_t piece = first; piece < first + 2; ++piece) {
                if (p->link[piece].root == p->link[k].root && ChopPieceReaches(p, piece, box)) {
                    p->stack.push_back(piece);
                }
            }
        }
    }
}

// Replaces the lines of cell c that are no longer live by their live
// continuations that may reach it. Pieces entered on their own, wild and
// inert ones are dropped: they are found elsewhere or never. A piece keeps
// the form of the entry it replaces, its root's, so the entries in order
// stay in order, each replaced in place; the live entries before the first
// dead one stay where they are.
void ChopCellResolve(ChopPass* p, uint32_t c) {
    GridCells& g = p->grid;
    const GridCell& cell = g.cell[c];
    uint32_t from = 0;
    while (from < cell.count && p->state[g.pool[cell.at + from]] == kTame) ++from;
    if (from == cell.count) return;
    std::vector<uint32_t>& kept = p->kept;
    std::vector<GridForm>& keptForms = p->keptForms;
    kept.clear();
    keptForms.clear();
    const ChopRange box = ChopCellBoxOf(p->frame, c);
    const uint32_t sorted = g.withForms ? g.order[c].sorted : 0;
    uint32_t keptSorted = std::min(sorted, from);
    for (uint32_t k = from; k < cell.count; ++k) {
        uint32_t entry = g.pool[cell.at + k];
        const GridForm form = g.withForms ? g.forms[cell.at + k] : GridForm{};
        // A live entry stays, without the descent through pieces.
        if (p->state[entry] == kTame) {
            ChopKeep(p, entry, form);
        } else {
            ChopKeepPiecesOf(p, entry, box, form);
        }
        if (k + 1 == sorted) keptSorted = from + static_cast<uint32_t>(kept.size());
    }
    if (g.withForms) g.order[c].sorted = keptSorted;
    GridCell& out = g.cell[c];
    if (from + kept.size() <= out.room) {
        std::copy(kept.begin(), kept.end(), g.pool.begin() + out.at + from);
        if (g.withForms) std::copy(keptForms.begin(), keptForms.end(), g.forms.begin() + out.at + from);
        out.count = from + static_cast<uint32_t>(kept.size());
        return;
    }
    out.count = from;
    for (size_t k = 0; k < kept.size(); ++k) {
        ChopCellAppend(&g, c, kept[k], g.withForms ? keptForms[k] : GridForm{});
    }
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

// The frame for the tame lines now live.
ChopFrame ChopFrameFor(const ChopPass* p) {
    auto eachTame = [p](auto take) {
        for (uint32_t j = 0; j < p->line.size(); ++j) {
            if (p->state[j] == kTame) take(j, p->seg[j]);
        }
    };
    return ChopFrameOver(eachTame, p->tame, p->reach, p->sizes.cellsPerLine);
}

// Whether the grid just built over roots only should keep each entry's line
// (GridForm). They cost 12 bytes an entry and a little on every entry and
// cut; they pay where crowded cells hold many lines that miss the walks'
// bands there, as where lines cross at small angles: a sample of walks
// counts the entries the forms would pass over.
bool ChopFormsWorth(ChopPass* p) {
    std::vector<uint32_t> sample;
    uint32_t step = std::max<uint32_t>(1, p->tame / kFormSample);
    for (uint32_t j = 0, seen = 0; j < p->line.size(); ++j) {
        if (p->state[j] == kTame && seen++ % step == 0) sample.push_back(j);
    }
    // The count only grows: once past what is needed, the rest of the sample
    // cannot change the answer.
    const double needed = kFormsWorthPassed * static_cast<double>(sample.size());
    double passed = 0.0;
    std::vector<uint32_t> cells;
    for (uint32_t i : sample) {
        ChopEnds ends = ChopEndsOf(p->seg[i]);
        WalkBand band = ChopWalkBandOf(ends);
        ChopCellsOf(p->frame, ends, kThickness, &cells);
        for (uint32_t c : cells) {
            const GridCell& cell = p->grid.cell[c];
            if (cell.count <= kFewEntries) continue;
            CellPart part = ChopCellPartOf(p->frame, c, band);
            for (uint32_t k = 0; k < cell.count; ++k) {
                uint32_t j = p->grid.pool[cell.at + k];
                GridForm form = ChopFormOf(p->frame, c, ChopEndsOf(p->seg[j]));
                passed += part.empty || !ChopEntryNear(form, part);
            }
            if (passed > needed) return true;
        }
    }
    return false;
}

// Gives every entry of a grid of roots its line.
void ChopFillForms(ChopPass* p) {
    GridCells& g = p->grid;
    g.withForms = true;
    g.forms.assign(g.pool.size(), GridForm{});
    g.order.assign(g.cell.size(), CellOrder{0, 0.0f, 0.0f, 0.0f});
    for (uint32_t c = 0; c < g.cell.size(); ++c) {
        for (uint32_t k = 0; k < g.cell[c].count; ++k) {
            uint32_t at = g.cell[c].at + k;
            g.forms[at] = ChopFormOf(p->frame, c, ChopEndsOf(p->seg[g.pool[at]]));
        }
    }
}

// Gives a grid of roots just built, still without forms, its forms where
// they pay.
void ChopChooseForms(ChopPass* p) {
    if (p->sizes.gridForms || ChopFormsWorth(p)) ChopFillForms(p);
}

// Builds the grid anew over the tame lines now live, each a root.
void ChopGridBuild(ChopPass* p) {
    p->frame = ChopFrameFor(p);
    p->grid.cell.assign(static_cast<size_t>(p->frame.nx) * p->frame.ny, GridCell{0, 0, 0});
    p->grid.pool.clear();
    p->grid.withForms = false;
    p->grid.forms.clear();
    p->grid.order.clear();
    for (uint32_t j = 0; j < p->line.size(); ++j) {
        if (p->state[j] == kTame) ChopEnter(p, j);
    }
    ChopChooseForms(p);
    p->builtTame = p->tame;
    p->killedSinceBuild = 0;
}

// ---- The inner walk. ----

void ChopKill(ChopPass* p, uint32_t j) {
    if (p->state[j] == kTame) --p->tame;
    if (p->state[j] == kWild) --p->wildLive;
    p->state[j] = kDead;
    ++p->killedSinceBuild;
}

// Gives L the next creation index and its state; a wild line joins the wild
// list. Returns the state.
ChopState ChopTakeLine(ChopPass* p, Line* L) {
    uint32_t j = static_cast<uint32_t>(p->line.size());
    p->line.push_back(L);
    ChopState s = ChopStateOf(*L, p->sizes.scanEveryWalk);
    p->state.push_back(s);
    p->seg.push_back(s == kTame ? ChopSegOf(*L, p->reach) : ChopSeg{});
    p->link.push_back(GridLink{kNone, kNone});
    p->stamp.push_back(0);
    if (s == kTame) ++p->tame;
    if (s == kWild) {
        ++p->wildLive;
        p->wild.push_back(j);
    }
    return s;
}

// Appends a piece of line `from` as the newest line. A tame piece that
// stays within the band of from's root continues it and is found through
// the root's cells; any other tame piece is entered as a root of its own.
void ChopAddPiece(ChopPass* p, Line* piece, uint32_t from) {
    uint32_t j = static_cast<uint32_t>(p->line.size());
    if (ChopTakeLine(p, piece) != kTame) return;
    uint32_t r = p->link[from].root;
    if (r != kNone && !p->sizes.enterEveryPiece && ChopContinues(p, j, r)) {
        p->link[j].root = r;
    } else {
        ChopEnter(p, j);
    }
}

// Makes pieces[0] and pieces[1], cut from line `from`, the newest lines;
// the first is from's child.
void ChopTakePieces(ChopPass* p, Line* pieces, uint32_t from) {
    p->link[from].child = static_cast<uint32_t>(p->line.size());
    ChopAddPiece(p, &pieces[0], from);
    ChopAddPiece(p, &pieces[1], from);
}

// The unit normal halfway between the two farthest apart of the entries'
// normals, which all point up, so that the angle orders them as their first
// coordinate does (the reference that makes a cell's spread least).
void ChopMiddleNormal(const std::vector<SortedEntry>& all, float* rx, float* ry) {
    double least = 1.0, most = -1.0;
    for (const SortedEntry& e : all) {
        least = std::min(least, static_cast<double>(e.form.nx));
        most = std::max(most, static_cast<double>(e.form.nx));
    }
    double angle = 0.5 * (std::acos(std::clamp(most, -1.0, 1.0)) + std::acos(std::clamp(least, -1.0, 1.0)));
    *rx = static_cast<float>(std::cos(angle));
    *ry = static_cast<float>(std::sin(angle));
}

// Puts cell c's entries in order of their forms' offsets and takes the
// normal halfway between the farthest apart of theirs as the cell's
// reference.
void ChopCellSort(ChopPass* p, uint32_t c) {
    GridCells& g = p->grid;
    const GridCell& cell = g.cell[c];
    std::vector<SortedEntry>& all = p->sorting;
    all.clear();
    for (uint32_t k = 0; k < cell.count; ++k) {
        all.push_back(SortedEntry{g.forms[cell.at + k], g.pool[cell.at + k]});
    }
    // Mostly in order already: the entries in order stay so as the cell is
    // brought up to date, and those appended since are a short tail. An
    // insertion sort then costs little more than a pass; past a few moves an
    // entry, the entries are far from order, and a full sort takes over.
    auto less = [](const SortedEntry& a, const SortedEntry& b) { return a.form.offset < b.form.offset; };
    size_t moves = 0, mostMoves = 8 * all.size();
    for (size_t k = 1; k < all.size() && moves <= mostMoves; ++k) {
        SortedEntry moving = all[k];
        size_t to = k;
        for (; to > 0 && less(moving, all[to - 1]); --to) all[to] = all[to - 1];
        all[to] = moving;
        moves += k - to;
    }
    if (moves > mostMoves) std::sort(all.begin(), all.end(), less);
    CellOrder& order = g.order[c];
    order = CellOrder{cell.count, 0.0f, 0.0f, 0.0f};
    ChopMiddleNormal(all, &order.rx, &order.ry);
    double spread = 0.0;
    for (uint32_t k = 0; k < cell.count; ++k) {
        g.forms[cell.at + k] = all[k].form;
        g.pool[cell.at + k] = all[k].id;
        double dx = static_cast<double>(all[k].form.nx) - order.rx;
        double dy = static_cast<double>(all[k].form.ny) - order.ry;
        spread = std::max(spread, std::sqrt(dx * dx + dy * dy));
    }
    // Rounded up, so that it bounds every normal's distance from the
    // reference. A cell of lines in many directions reads all its entries
    // whatever their order, and is not sorted again.
    order.spread = static_cast<float>(spread * (1.0 + 1e-6));
    if (order.spread > kSpreadAtMost) order.sorted = 0;
}

// The offsets a sorted entry of a cell must have to be near the walk's part
// of it (ChopEntryNear). With r the cell's reference normal and n an entry's,
// |n - r| <= spread: at a point x of the part (|x| <= the frame's half), n . x
// lies within spread |x| of r . x, and a near entry has n . x within its
// slack of its offset o. That slack grows with |o|, and a near entry's |o| is
// at most |x| (1 + spread) plus the slack, below 3 half + 1 (spread <= 2).
OffsetRange ChopNearRange(const ChopFrame& f, const CellOrder& order, const CellPart& part) {
    double a0 = order.rx * part.x0 + order.ry * part.y0;
    double a1 = order.rx * part.x1 + order.ry * part.y1;
    double widen = part.slack + static_cast<double>(order.spread) * f.half + kEntryRounding * (3.0 * f.half + 1.0);
    widen += 1e-9;  // the roundings of the sums above
    return OffsetRange{std::min(a0, a1) - widen, std::max(a0, a1) + widen};
}

// Adds the lines ids[0 .. n) made before the walk and not met yet in it to
// found: with filter only the wanted ones, else all. Returns false, having
// stopped, at a line no longer live: its cell must be brought up to date and
// read again.
bool ChopGatherLines(ChopPass* p, const uint32_t* ids, uint32_t n, bool filter) {
    // The lines' records lie all over the pattern: asking for them all first
    // lets their fetches overlap.
    for (uint32_t k = 0; filter && k < n; ++k) {
        __builtin_prefetch(&p->state[ids[k]]);
        __builtin_prefetch(&p->stamp[ids[k]]);
        __builtin_prefetch(&p->seg[ids[k]]);
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t j = ids[k];
        if (p->state[j] != kTame) return false;
        if (j >= p->limit || p->stamp[j] == p->walkStamp) continue;
        p->stamp[j] = p->walkStamp;
        if (!filter || ChopWanted(p, j)) p->found.push_back(j);
    }
    return true;
}

// ChopGatherLines for the lines of cell c; with forms, of a cell of more
// than a few only those near the walk's part of it. Cutting the band to a
// cell costs about as much as reading a few entries.
bool ChopGatherCell(ChopPass* p, uint32_t c, bool filter) {
    const GridCell& cell = p->grid.cell[c];
    if (!p->grid.withForms || (cell.count <= kFewEntries && !p->sizes.gridForms)) {
        return ChopGatherLines(p, p->grid.pool.data() + cell.at, cell.count, filter);
    }
    CellPart part = ChopCellPartOf(p->frame, c, p->walkBand);
    if (part.empty) return true;
    CellOrder& order = p->grid.order[c];
    bool stale = cell.count - order.sorted > std::max(kTailAtMost, order.sorted / kTailShare);
    if (stale && order.spread <= kSpreadAtMost) ChopCellSort(p, c);
    const GridForm* forms = p->grid.forms.data() + cell.at;
    const uint32_t* ids = p->grid.pool.data() + cell.at;
    OffsetRange range = ChopNearRange(p->frame, order, part);
    const GridForm* from = std::partition_point(forms, forms + order.sorted,
                                                [&range](const GridForm& f) { return f.offset < range.lo; });
    p->near.clear();
    for (uint32_t k = static_cast<uint32_t>(from - forms); k < order.sorted && forms[k].offset <= range.hi; ++k) {
        if (ChopEntryNear(forms[k], part)) p->near.push_back(ids[k]);
    }
    for (uint32_t k = order.sorted; k < cell.count; ++k) {
        if (ChopEntryNear(forms[k], part)) p->near.push_back(ids[k]);
    }
    return ChopGatherLines(p, p->near.data(), static_cast<uint32_t>(p->near.size()), filter);
}

// A walk for a tame line: the wanted lines of its cells, each once (a line
// may lie in several) by the walk's stamp, and the wanted wild lines, then
// tested in creation order. Cells are brought up to date before any cut.
bool ChopWalkCells(ChopPass* p, uint32_t i, const Line& A) {
    p->found.clear();
    ++p->walkStamp;
    // A long A meets many lines, of which the first few in creation order
    // usually decide: their records are read only as they come out.
    bool filter = p->cellsOfA.size() <= kFilterCells;
    for (uint32_t c : p->cellsOfA) {
        if (!ChopGatherCell(p, c, filter)) {
            ChopCellResolve(p, c);
            ChopGatherCell(p, c, filter);
        }
    }
    ChopGatherWild(p);
    // Filtered lines from few cells are sorted at once; unfiltered ones
    // (a long walk) always go through the heap.
    return ChopTestFound(p, i, A, filter, filter ? kHeapFrom : 0);
}

// The grid's walk for tame line i: the lines of A's cells.
bool ChopWalkIndexed(ChopPass* p, uint32_t i, const Line& A) {
    if (p->grid.withForms) p->walkBand = ChopWalkBandOf(p->first.ends);
    ChopCellsOf(p->frame, p->first.ends, kThickness, &p->cellsOfA);
    return ChopWalkCells(p, i, A);
}

// The grid keeps each line's whole record, its coordinates included: the
// walks read many records, and the copies lie together in memory.
const ChopSeg& ChopSegAt(const ChopPass* p, uint32_t j) { return p->seg[j]; }

Line ChopPairLine(const ChopPass* p, uint32_t j) {
    const ChopSeg& b = p->seg[j];
    return p->state[j] == kTame ? Line{b.x0, b.y0, b.x1, b.y1, 0} : *p->line[j];
}

// A wild line's walk reads every line.
bool ChopWalkWild(ChopPass* p, uint32_t i, const Line& A) { return ChopWalkScan(p, i, A); }

// Between inner walks: builds the grid anew, finer, once the tame lines have
// doubled since the last build, or once more lines have died than are tame
// (their entries fill the cells); drops dead lines from the wild list.
void ChopRefresh(ChopPass* p) {
    if (p->tame > 2 * uint64_t{p->builtTame} || p->killedSinceBuild > p->tame + 1024) ChopGridBuild(p);
    if (p->wild.size() > 64 && p->wild.size() > 2 * uint64_t{p->wildLive}) {
        std::erase_if(p->wild, [p](uint32_t j) { return p->state[j] == kDead; });
    }
}

// The reach every line of the grid has: the longest line's, so that the
// grid's frame and a piece's continuation of its root both rest on a band no
// line exceeds. *count is set to the number of lines.
double ChopGridReach(const CreasePattern* cp, size_t* count) {
    double longest = ChopLongestFor(cp, count);
    return ChopReach(longest, longest);
}

// Takes the lines off the list, in list order, as indices 0 .. count-1, with
// p->reach set.
void ChopPassOpen(ChopPass* p, CreasePattern* cp, TextSink* out, size_t count) {
    p->cp = cp;
    p->out = out;
    p->tame = 0;
    p->wildLive = 0;
    p->walkStamp = 0;
    p->stamp.reserve(count);
    p->line.reserve(count);
    p->state.reserve(count);
    p->seg.reserve(count);
    p->link.reserve(count);
    for (List* n = cp->lines; n != nullptr; n = n->next) ChopTakeLine(p, static_cast<Line*>(n->data));
}

int ChopPassClose(ChopPass* p) { return ChopListBack(p->cp, p->line, p->state); }

// The first grid, built over the imported lines before their records are
// made: a drawing the grid gives way on costs only its cells.
struct GridStart {
    ChopFrame frame;
    GridCells grid;
    uint32_t tame;
};

GridStart ChopGridStartOf(const CreasePattern* cp, const LineChopFastSizes& sizes, double reach) {
    // The records are made twice, for the frame and for the cells, rather
    // than kept; without the direction key they cost little.
    auto eachTame = [cp, reach, &sizes](auto take) {
        uint32_t j = 0;
        for (const List* n = cp->lines; n != nullptr; n = n->next, ++j) {
            const Line& L = *static_cast<const Line*>(n->data);
            if (ChopStateOf(L, sizes.scanEveryWalk) == kTame) take(j, ChopSegUnkeyedOf(L, reach));
        }
    };
    GridStart start{};
    eachTame([&start](uint32_t, const ChopSeg&) { ++start.tame; });
    start.frame = ChopFrameOver(eachTame, start.tame, reach, sizes.cellsPerLine);
    start.grid.cell.assign(static_cast<size_t>(start.frame.nx) * start.frame.ny, GridCell{0, 0, 0});
    std::vector<uint32_t> cells;
    eachTame([&start, &cells](uint32_t j, const ChopSeg& seg) {
        ChopCellsOf(start.frame, ChopEndsOf(seg), kThickness + kDrift, &cells);
        for (uint32_t c : cells) ChopCellAppend(&start.grid, c, j, GridForm{});
    });
    return start;
}

// The first grid's shape: each line listed in a cell is read by the walks
// of all the cell's lines, so a cell costs its count squared.
ChopGridShape ChopGridShapeOf(const GridStart& start) {
    double reads = 0.0;
    size_t occupied = 0;
    for (const GridCell& cell : start.grid.cell) {
        reads += static_cast<double>(cell.count) * cell.count;
        occupied += cell.count != 0;
    }
    return ChopGridShape{reads / std::max(1u, start.tame), static_cast<double>(occupied) / start.grid.cell.size()};
}

// Takes the first grid as the pass's own: every tame line its own root.
void ChopGridAdopt(ChopPass* p, GridStart* start) {
    p->frame = start->frame;
    p->grid = std::move(start->grid);
    for (uint32_t j = 0; j < p->line.size(); ++j) {
        if (p->state[j] == kTame) p->link[j].root = j;
    }
    ChopChooseForms(p);
    p->builtTame = p->tame;
    p->killedSinceBuild = 0;
}

}  // namespace

int ChopGridPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, ChopGridDecline decline) {
    ChopPass pass;
    pass.sizes = sizes;
    pass.sizes.cellsPerLine = std::max(sizes.cellsPerLine, 1e-9);
    size_t count;
    pass.reach = ChopGridReach(cp, &count);
    GridStart start = ChopGridStartOf(cp, pass.sizes, pass.reach);
    if (decline != nullptr && decline(ChopGridShapeOf(start))) return -1;
    ChopPassOpen(&pass, cp, out, count);
    ChopGridAdopt(&pass, &start);
    for (uint32_t i = 0; i < pass.line.size(); ++i) {
        if (!ChopLive(&pass, i)) continue;
        ChopRefresh(&pass);
        ChopWalk(&pass, i);
    }
    return ChopPassClose(&pass);
}
