#include "graph/crease_graph_detail.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace crease_detail {
namespace {

// Cells along one side at most: the index's keys hold a cell's column and
// row in 20 bits each.
constexpr double kCellsAcross = double((1 << 20) - 1);
// Cells a piece is listed in, on average, at most: long lines beside many
// short ones are listed in many cells each, and this bounds their sum.
constexpr double kCellsPerPiece = 8.0;

// A square grid over the pieces' box: each piece is listed in every cell it
// passes within kCreaseOnEdge of, each vertex in the cell it lies in.
struct CellIndex {
    double x0, y0;  // the box's lower corner, sheet units
    double side;    // of a cell, sheet units
    std::vector<std::pair<uint64_t, uint32_t>> pieces;    // (cell, piece), sorted
    std::vector<std::pair<uint64_t, uint32_t>> vertices;  // (cell, vertex), sorted
};

uint64_t CellKey(uint64_t cx, uint64_t cy) { return cx << 20 | cy; }

uint64_t CellOf(const CellIndex& ix, double v, double origin) {
    double q = std::floor((v - origin) / ix.side);
    return static_cast<uint64_t>(std::clamp(q, 0.0, kCellsAcross));
}

// Lists piece k in the cells its segment passes, column by column.
void CellAddPiece(CellIndex* ix, uint32_t k, double ax, double ay, double bx, double by) {
    double lo = std::min(ax, bx) - kCreaseOnEdge, hi = std::max(ax, bx) + kCreaseOnEdge;
    uint64_t c0 = CellOf(*ix, lo, ix->x0), c1 = CellOf(*ix, hi, ix->x0);
    for (uint64_t c = c0; c <= c1; ++c) {
        // The part of the segment over this column, as a range of y.
        double left = std::max(lo, ix->x0 + static_cast<double>(c) * ix->side);
        double right = std::min(hi, ix->x0 + static_cast<double>(c + 1) * ix->side);
        double ylo = std::min(ay, by), yhi = std::max(ay, by);
        if (bx != ax) {
            double tl = std::clamp((left - ax) / (bx - ax), 0.0, 1.0), tr = std::clamp((right - ax) / (bx - ax), 0.0, 1.0);
            double yl = ay + tl * (by - ay), yr = ay + tr * (by - ay);
            ylo = std::min(yl, yr);
            yhi = std::max(yl, yr);
        }
        uint64_t r0 = CellOf(*ix, ylo - kCreaseOnEdge, ix->y0), r1 = CellOf(*ix, yhi + kCreaseOnEdge, ix->y0);
        for (uint64_t r = r0; r <= r1; ++r) ix->pieces.emplace_back(CellKey(c, r), k);
    }
}

// The median of the pieces' lengths.
double MedianLength(const std::vector<Piece>& pieces, const std::vector<double>& vx, const std::vector<double>& vy) {
    std::vector<double> lengths(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        size_t a = static_cast<size_t>(pieces[k].a), b = static_cast<size_t>(pieces[k].b);
        lengths[k] = CreaseLength(vx[b] - vx[a], vy[b] - vy[a]);
    }
    auto middle = lengths.begin() + static_cast<long>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    return *middle;
}

CellIndex CellIndexOf(const std::vector<Piece>& pieces, const std::vector<double>& vx, const std::vector<double>& vy) {
    CellIndex ix{INFINITY, INFINITY, 0.0, {}, {}};
    double x1 = -INFINITY, y1 = -INFINITY, length = 0;
    std::vector<char> used(vx.size(), 0);
    for (const Piece& e : pieces) {
        for (int v : {e.a, e.b}) {
            size_t u = static_cast<size_t>(v);
            used[u] = 1;
            ix.x0 = std::min(ix.x0, vx[u]);
            ix.y0 = std::min(ix.y0, vy[u]);
            x1 = std::max(x1, vx[u]);
            y1 = std::max(y1, vy[u]);
        }
        length += CreaseLength(vx[static_cast<size_t>(e.b)] - vx[static_cast<size_t>(e.a)],
                             vy[static_cast<size_t>(e.b)] - vy[static_cast<size_t>(e.a)]);
    }
    ix.x0 -= kCreaseOnEdge;
    ix.y0 -= kCreaseOnEdge;
    double extent = std::max(x1 - ix.x0, y1 - ix.y0) + kCreaseOnEdge;
    // Cells about as long as the median piece, so that a crowded corner of a
    // large drawing gets cells of its own size; no smaller than lets every
    // piece be listed in kCellsPerPiece cells on average.
    ix.side = std::max({MedianLength(pieces, vx, vy), length / (kCellsPerPiece * static_cast<double>(pieces.size())),
                        extent / kCellsAcross, kCreaseOnEdge});
    for (size_t k = 0; k < pieces.size(); ++k) {
        size_t a = static_cast<size_t>(pieces[k].a), b = static_cast<size_t>(pieces[k].b);
        CellAddPiece(&ix, static_cast<uint32_t>(k), vx[a], vy[a], vx[b], vy[b]);
    }
    for (size_t v = 0; v < vx.size(); ++v) {
        if (used[v]) ix.vertices.emplace_back(CellKey(CellOf(ix, vx[v], ix.x0), CellOf(ix, vy[v], ix.y0)), static_cast<uint32_t>(v));
    }
    RadixSortPairs(&ix.pieces, 40);
    RadixSortPairs(&ix.vertices, 40);
    return ix;
}

struct Point {
    double x, y;
};

double Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Where w stands along a -> b, as a fraction, when it lies inside it: within
// kCreaseOnEdge of the segment and more than kCreaseEndJoin from both ends;
// otherwise -1.
double InsideAt(Point a, Point b, Point w) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double along = (w.x - a.x) * dx + (w.y - a.y) * dy;
    if (!(along > 0 && along < length2)) return -1;  // the cheap half of the test below
    double length = std::sqrt(length2);
    if (!(along > kCreaseEndJoin * length && along < length2 - kCreaseEndJoin * length)) return -1;
    return std::fabs(Cross(a, b, w)) <= kCreaseOnEdge * length ? along / length2 : -1;
}

// True when a -> b and c -> d cross at a point inside both, away from the
// ends (ends lying on the other are the vertices' business), at an angle.
// Lines within roundings of one direction never cross: the signs of their
// cross products are roundings too. Dimensionless, a sine.
constexpr double kCrossingSine = 1e-12;

bool ProperlyCross(Point a, Point b, Point c, Point d) {
    // The cheapest tests first: most pairs in a cell lie to one side.
    double o1 = Cross(a, b, c), o2 = Cross(a, b, d);
    if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) return false;
    double o3 = Cross(c, d, a), o4 = Cross(c, d, b);
    if (!((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return false;
    double sine = std::fabs((b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x)) /
                  (CreaseLength(b.x - a.x, b.y - a.y) * CreaseLength(d.x - c.x, d.y - c.y));
    return sine > kCrossingSine && InsideAt(a, b, c) < 0 && InsideAt(a, b, d) < 0 && InsideAt(c, d, a) < 0 &&
           InsideAt(c, d, b) < 0;
}

Point PointOf(const std::vector<double>& vx, const std::vector<double>& vy, int v) {
    return Point{vx[static_cast<size_t>(v)], vy[static_cast<size_t>(v)]};
}

// The tests within one cell: vertices inside pieces, and pieces crossing.
// inCell is sorted by direction; pieces of one direction (within
// kCrossingSine, chained) are not paired.
void CellMeetings(const std::vector<Piece>& pieces, const std::vector<double>& vx, const std::vector<double>& vy,
                  const std::vector<double>& direction, const uint32_t* inCell, size_t count, const uint32_t* verts,
                  size_t vcount, std::vector<std::pair<uint32_t, int>>* splits,
                  std::vector<std::pair<uint32_t, uint32_t>>* crossing) {
    size_t runEnd = 0;  // the end of the run of one direction that piece i is in
    for (size_t i = 0; i < count; ++i) {
        if (i >= runEnd) {
            runEnd = i + 1;
            while (runEnd < count && direction[inCell[runEnd]] - direction[inCell[runEnd - 1]] <= kCrossingSine) ++runEnd;
        }
        const Piece& e = pieces[inCell[i]];
        Point a = PointOf(vx, vy, e.a), b = PointOf(vx, vy, e.b);
        for (size_t k = 0; k < vcount; ++k) {
            int w = static_cast<int>(verts[k]);
            if (w != e.a && w != e.b && InsideAt(a, b, PointOf(vx, vy, w)) >= 0) splits->emplace_back(inCell[i], w);
        }
        for (size_t j = runEnd; j < count; ++j) {
            const Piece& f = pieces[inCell[j]];
            if (f.a == e.a || f.a == e.b || f.b == e.a || f.b == e.b) continue;
            if (ProperlyCross(a, b, PointOf(vx, vy, f.a), PointOf(vx, vy, f.b))) {
                crossing->emplace_back(std::min(inCell[i], inCell[j]), std::max(inCell[i], inCell[j]));
            }
        }
    }
}

}  // namespace

std::vector<double> PieceDirections(const std::vector<Piece>& pieces, const std::vector<double>& vx,
                                    const std::vector<double>& vy) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> direction(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        Point a = PointOf(vx, vy, pieces[k].a), b = PointOf(vx, vy, pieces[k].b);
        double t = std::atan2(b.y - a.y, b.x - a.x);
        direction[k] = t < 0 ? t + kPi : t;
    }
    return direction;
}

void RadixSortPairs(std::vector<std::pair<uint64_t, uint32_t>>* pairs, int bits) {
    constexpr int kDigit = 11;  // bits a pass takes
    constexpr size_t kBuckets = size_t{1} << kDigit;
    constexpr uint64_t kMask = kBuckets - 1;
    int passes = (bits + kDigit - 1) / kDigit;
    if (passes == 0 || pairs->size() < 2) return;
    // Every pass's counts from one reading of the keys.
    std::vector<size_t> count(kBuckets * static_cast<size_t>(passes), 0);
    for (const auto& p : *pairs) {
        for (int k = 0; k < passes; ++k) ++count[kBuckets * static_cast<size_t>(k) + ((p.first >> (k * kDigit)) & kMask)];
    }
    std::vector<std::pair<uint64_t, uint32_t>> other;
    for (int k = 0; k < passes; ++k) {
        size_t* c = count.data() + kBuckets * static_cast<size_t>(k);
        int shift = k * kDigit;
        // A digit all keys share leaves the order as it is.
        if (c[((*pairs)[0].first >> shift) & kMask] == pairs->size()) continue;
        size_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b) sum += std::exchange(c[b], sum);
        other.resize(pairs->size());
        for (const auto& p : *pairs) other[c[(p.first >> shift) & kMask]++] = p;
        pairs->swap(other);
    }
}

long GraphSplitWhereTheyMeet(std::vector<Piece>* pieces, std::vector<double>* vx, std::vector<double>* vy,
                             const std::vector<double>& direction) {
    if (pieces->empty()) return 0;
    CellIndex ix = CellIndexOf(*pieces, *vx, *vy);
    std::vector<std::pair<uint32_t, int>> splits;
    std::vector<std::pair<uint32_t, uint32_t>> crossing;
    std::vector<uint32_t> inCell, verts;
    size_t v = 0;
    for (size_t i = 0; i < ix.pieces.size();) {
        size_t j = i;
        inCell.clear();
        for (; j < ix.pieces.size() && ix.pieces[j].first == ix.pieces[i].first; ++j) inCell.push_back(ix.pieces[j].second);
        std::sort(inCell.begin(), inCell.end(), [&](uint32_t p, uint32_t q) {
            return direction[p] != direction[q] ? direction[p] < direction[q] : p < q;
        });
        while (v < ix.vertices.size() && ix.vertices[v].first < ix.pieces[i].first) ++v;
        verts.clear();
        for (size_t w = v; w < ix.vertices.size() && ix.vertices[w].first == ix.pieces[i].first; ++w) verts.push_back(ix.vertices[w].second);
        CellMeetings(*pieces, *vx, *vy, direction, inCell.data(), inCell.size(), verts.data(), verts.size(), &splits,
                     &crossing);
        i = j;
    }
    std::vector<std::pair<uint64_t, uint32_t>>().swap(ix.pieces);
    std::vector<std::pair<uint64_t, uint32_t>>().swap(ix.vertices);
    // Each crossing once, as a new vertex on both pieces.
    std::sort(crossing.begin(), crossing.end());
    crossing.erase(std::unique(crossing.begin(), crossing.end()), crossing.end());
    for (const auto& [e, f] : crossing) {
        Point a = PointOf(*vx, *vy, (*pieces)[e].a), b = PointOf(*vx, *vy, (*pieces)[e].b);
        Point c = PointOf(*vx, *vy, (*pieces)[f].a), d = PointOf(*vx, *vy, (*pieces)[f].b);
        double t = Cross(a, c, d) / ((b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x));
        int x = static_cast<int>(vx->size());
        vx->push_back(a.x + t * (b.x - a.x));
        vy->push_back(a.y + t * (b.y - a.y));
        splits.emplace_back(e, x);
        splits.emplace_back(f, x);
    }
    if (splits.empty()) return 0;
    std::sort(splits.begin(), splits.end());
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    // Every piece with its split points in order along it.
    std::vector<Piece> out;
    out.reserve(pieces->size() + splits.size());
    std::vector<std::pair<double, int>> along;
    size_t s = 0;
    for (size_t k = 0; k < pieces->size(); ++k) {
        const Piece& e = (*pieces)[k];
        if (s >= splits.size() || splits[s].first != k) {
            out.push_back(e);
            continue;
        }
        Point a = PointOf(*vx, *vy, e.a), b = PointOf(*vx, *vy, e.b);
        along.clear();
        for (; s < splits.size() && splits[s].first == k; ++s) {
            Point w = PointOf(*vx, *vy, splits[s].second);
            along.emplace_back((w.x - a.x) * (b.x - a.x) + (w.y - a.y) * (b.y - a.y), splits[s].second);
        }
        std::sort(along.begin(), along.end());
        int from = e.a, seq = 0;
        for (const auto& [t, w] : along) {
            out.push_back(Piece{from, w, e.type, e.line, e.raw, seq++});
            from = w;
        }
        out.push_back(Piece{from, e.b, e.type, e.line, e.raw, seq});
    }
    pieces->swap(out);
    return static_cast<long>(crossing.size());
}

}  // namespace crease_detail
