#include "chop/chop_grid.h"

#include <algorithm>
#include <cmath>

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

// The unit normal halfway between the two farthest apart of the entries'
// normals, which all point up, so that the angle orders them as their first
// coordinate does (the reference that makes a cell's spread least).
static void ChopMiddleNormal(const std::vector<SortedEntry>& all, float* rx, float* ry) {
    double least = 1.0, most = -1.0;
    for (const SortedEntry& e : all) {
        least = std::min(least, static_cast<double>(e.form.nx));
        most = std::max(most, static_cast<double>(e.form.nx));
    }
    double angle = 0.5 * (std::acos(std::clamp(most, -1.0, 1.0)) + std::acos(std::clamp(least, -1.0, 1.0)));
    *rx = static_cast<float>(std::cos(angle));
    *ry = static_cast<float>(std::sin(angle));
}

void ChopCellSort(GridCells* grid, uint32_t c, std::vector<SortedEntry>* scratch) {
    GridCells& g = *grid;
    const GridCell& cell = g.cell[c];
    std::vector<SortedEntry>& all = *scratch;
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

// With r the cell's reference normal and n an entry's, |n - r| <= spread:
// at a point x of the part (|x| <= the frame's half), n . x lies within
// spread |x| of r . x, and a near entry has n . x within its slack of its
// offset o. That slack grows with |o|, and a near entry's |o| is at most
// |x| (1 + spread) plus the slack, below 3 half + 1 (spread <= 2).
OffsetRange ChopNearRange(const ChopFrame& f, const CellOrder& order, const CellPart& part) {
    double a0 = order.rx * part.x0 + order.ry * part.y0;
    double a1 = order.rx * part.x1 + order.ry * part.y1;
    double widen = part.slack + static_cast<double>(order.spread) * f.half + kEntryRounding * (3.0 * f.half + 1.0);
    widen += 1e-9;  // the roundings of the sums above
    return OffsetRange{std::min(a0, a1) - widen, std::max(a0, a1) + widen};
}


void ChopNearEntries(const ChopFrame& f, GridCells* g, uint32_t c, const CellPart& part,
                     std::vector<SortedEntry>* scratch, std::vector<uint32_t>* near) {
    const GridCell& cell = g->cell[c];
    CellOrder& order = g->order[c];
    bool stale = cell.count - order.sorted > std::max(kTailAtMost, order.sorted / kTailShare);
    if (stale && order.spread <= kSpreadAtMost) ChopCellSort(g, c, scratch);
    const GridForm* forms = g->forms.data() + cell.at;
    const uint32_t* ids = g->pool.data() + cell.at;
    OffsetRange range = ChopNearRange(f, order, part);
    const GridForm* from = std::partition_point(forms, forms + order.sorted,
                                                [&range](const GridForm& e) { return e.offset < range.lo; });
    for (uint32_t k = static_cast<uint32_t>(from - forms); k < order.sorted && forms[k].offset <= range.hi; ++k) {
        if (ChopEntryNear(forms[k], part)) near->push_back(ids[k]);
    }
    for (uint32_t k = order.sorted; k < cell.count; ++k) {
        if (ChopEntryNear(forms[k], part)) near->push_back(ids[k]);
    }
}
