#include "chop/fast/grid/chop_grid.h"

#include "chop/chop_run.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
// coordinate does (the reference that makes a cell's spread least), and
// the distance of the farthest normal from it, rounded up.
static NormalFan ChopFanOf(const std::vector<SortedEntry>& all) {
    double least = 1.0, most = -1.0;
    for (const SortedEntry& e : all) {
        least = std::min(least, static_cast<double>(e.form.nx));
        most = std::max(most, static_cast<double>(e.form.nx));
    }
    double angle = 0.5 * (std::acos(std::clamp(most, -1.0, 1.0)) + std::acos(std::clamp(least, -1.0, 1.0)));
    NormalFan fan{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0.0f};
    double spread = 0.0;
    for (const SortedEntry& e : all) {
        double dx = static_cast<double>(e.form.nx) - fan.rx;
        double dy = static_cast<double>(e.form.ny) - fan.ry;
        spread = std::max(spread, std::sqrt(dx * dx + dy * dy));
    }
    fan.spread = static_cast<float>(spread * (1.0 + 1e-6));
    return fan;
}

// The angle of a normal, 0 .. pi, whose pseudo-angle (ChopBucketOf) is p,
// 0 .. 2.
static double ChopAngleOfPseudo(double p) {
    if (p <= 1.0) return std::atan2(p, 1.0 - p);
    return 0.5 * std::numbers::pi + std::atan2(p - 1.0, 2.0 - p);
}

// A bucket's normals are those whose float normal's pseudo-angle falls in
// it: their directions lie in the bucket's angles, to within the rounding
// of the pseudo-angle (far below 1e-9 radians). Such a normal lies within
// 2 sin(a / 2) of the middle one, for a the largest angle from the middle,
// plus how far a float normal is off unit length and the middle normal off
// its exact value as a float (under 1.5e-7 each).
const NormalFan& ChopBucketFan(int bucket) {
    static const std::vector<NormalFan> fans = [] {
        std::vector<NormalFan> out(kDirectionBuckets);
        for (int b = 0; b < kDirectionBuckets; ++b) {
            double lo = ChopAngleOfPseudo(2.0 * b / kDirectionBuckets);
            double hi = ChopAngleOfPseudo(2.0 * (b + 1) / kDirectionBuckets);
            double middle = 0.5 * (lo + hi);
            double half = 0.5 * (hi - lo) + 1e-9;
            double spread = 2.0 * std::sin(0.5 * half) + 3e-7;
            out[static_cast<size_t>(b)] = NormalFan{static_cast<float>(std::cos(middle)),
                                                    static_cast<float>(std::sin(middle)),
                                                    static_cast<float>(spread * (1.0 + 1e-6))};
        }
        return out;
    }();
    return fans[static_cast<size_t>(bucket)];
}

// Puts `all` in order by `less`. Mostly in order already: the entries in
// order stay so as the cell is brought up to date, and those appended since
// are a short tail. An insertion sort then costs little more than a pass;
// past a few moves an entry, the entries are far from order, and a full
// sort takes over.
template <class Less>
static void ChopSortMostlySorted(std::vector<SortedEntry>* all, Less less) {
    std::vector<SortedEntry>& a = *all;
    size_t moves = 0, mostMoves = 8 * a.size();
    for (size_t k = 1; k < a.size() && moves <= mostMoves; ++k) {
        SortedEntry moving = a[k];
        size_t to = k;
        for (; to > 0 && less(moving, a[to - 1]); --to) a[to] = a[to - 1];
        a[to] = moving;
        moves += k - to;
    }
    if (moves > mostMoves) std::sort(a.begin(), a.end(), less);
}

// The number of runs of one direction bucket in `all`, in bucket order.
static size_t ChopBucketRuns(const std::vector<SortedEntry>& all) {
    size_t runs = 0;
    int last = -1;
    for (const SortedEntry& e : all) {
        int bucket = ChopBucketOf(e.form);
        runs += bucket != last;
        last = bucket;
    }
    return runs;
}

void ChopCellSort(GridCells* grid, uint32_t c, std::vector<SortedEntry>* scratch) {
    GridCells& g = *grid;
    const GridCell& cell = g.cell[c];
    std::vector<SortedEntry>& all = *scratch;
    all.clear();
    for (uint32_t k = 0; k < cell.count; ++k) {
        all.push_back(SortedEntry{g.forms[cell.at + k], g.pool[cell.at + k]});
    }
    CellOrder& order = g.order[c];
    order = CellOrder{cell.count, ChopFanOf(all), CellKind::kOneFan};
    if (order.fan.spread <= kSpreadAtMost) {
        ChopSortMostlySorted(&all,
                             [](const SortedEntry& a, const SortedEntry& b) { return a.form.offset < b.form.offset; });
    } else {
        ChopSortMostlySorted(&all, [](const SortedEntry& a, const SortedEntry& b) {
            int ba = ChopBucketOf(a.form), bb = ChopBucketOf(b.form);
            return ba < bb || (ba == bb && a.form.offset < b.form.offset);
        });
        // A cell of lines in many directions reads all its entries whatever
        // their order, and is not sorted again.
        bool few = ChopBucketRuns(all) * kBucketEntriesAtLeast <= all.size();
        order.kind = few ? CellKind::kDirection : CellKind::kMixed;
        if (!few) order.sorted = 0;
    }
    for (uint32_t k = 0; k < cell.count; ++k) {
        g.forms[cell.at + k] = all[k].form;
        g.pool[cell.at + k] = all[k].id;
    }
}

// With r the cell's reference normal and n an entry's, |n - r| <= spread:
// at a point x of the part (|x| <= the frame's half), n . x lies within
// spread |x| of r . x, and a near entry has n . x within its slack of its
// offset o. That slack grows with |o|, and a near entry's |o| is at most
// |x| (1 + spread) plus the slack, below 3 half + 1 (spread <= 2).
OffsetRange ChopNearRange(const ChopFrame& f, const NormalFan& fan, const CellPart& part) {
    double a0 = fan.rx * part.x0 + fan.ry * part.y0;
    double a1 = fan.rx * part.x1 + fan.ry * part.y1;
    double widen = part.slack + static_cast<double>(fan.spread) * f.half + kEntryRounding * (3.0 * f.half + 1.0);
    widen += 1e-9;  // the roundings of the sums above
    return OffsetRange{std::min(a0, a1) - widen, std::max(a0, a1) + widen};
}

// Appends to *near the entries of the sorted run forms[from .. to) (all
// within `fan`) that ChopEntryNear keeps: those whose offsets lie in
// ChopNearRange, each checked.
static void ChopNearInRun(const ChopFrame& f, const NormalFan& fan, const CellPart& part, const GridForm* forms,
                          const uint32_t* ids, uint32_t from, uint32_t to, std::vector<uint32_t>* near) {
    OffsetRange range = ChopNearRange(f, fan, part);
    const GridForm* first = std::partition_point(forms + from, forms + to,
                                                 [&range](const GridForm& e) { return e.offset < range.lo; });
    for (uint32_t k = static_cast<uint32_t>(first - forms); k < to && forms[k].offset <= range.hi; ++k) {
        if (ChopEntryNear(forms[k], part)) near->push_back(ids[k]);
    }
}

void ChopNearEntries(const ChopFrame& f, GridCells* g, uint32_t c, const CellPart& part,
                     std::vector<SortedEntry>* scratch, std::vector<uint32_t>* near) {
    const GridCell& cell = g->cell[c];
    CellOrder& order = g->order[c];
    bool stale = cell.count - order.sorted > std::max(kGridTailAtMost, order.sorted / kGridTailShare);
    if (stale && order.kind != CellKind::kMixed) ChopCellSort(g, c, scratch);
    const GridForm* forms = g->forms.data() + cell.at;
    const uint32_t* ids = g->pool.data() + cell.at;
    if (order.kind == CellKind::kOneFan) {
        // Lines drawn over one another fill a cell of one fan, every one of
        // them too near to parallel to a walk along them.
        if (!ChopFanParallel(order.fan, part.ux, part.uy)) {
            ChopNearInRun(f, order.fan, part, forms, ids, 0, order.sorted, near);
        }
    } else {
        auto bucketOf = [](const GridForm& e) { return ChopBucketOf(e); };
        for (uint32_t from = 0; from < order.sorted;) {
            int bucket = ChopBucketOf(forms[from]);
            const GridForm* end = ChopRunEnd(forms + from, forms + order.sorted, bucketOf);
            uint32_t to = static_cast<uint32_t>(end - forms);
            const NormalFan& fan = ChopBucketFan(bucket);
            if (!ChopFanParallel(fan, part.ux, part.uy)) ChopNearInRun(f, fan, part, forms, ids, from, to, near);
            from = to;
        }
    }
    for (uint32_t k = order.sorted; k < cell.count; ++k) {
        if (ChopEntryNear(forms[k], part)) near->push_back(ids[k]);
    }
}
