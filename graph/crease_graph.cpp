#include "graph/crease_graph.h"

#include "chop/line_pair_cut.h"
#include "graph/crease_graph_detail.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

using crease_detail::UnionFind;
using crease_detail::kCreaseOnEdge;
using crease_detail::CreaseLength;

// Width of the columns the stem search sorts split points into. Sheet units.
constexpr double kStemColumn = 1.0;
// A split point lies on a stem's line when it is this far from it at most,
// plus this fraction of its distance from the stem's end: the stem's own
// direction is known only to the roundings of its ends.
constexpr double kStemLineSlack = 1e-6;

// A document line that takes part in the graph.
struct GraphLine {
    double x0, y0, x1, y1;
    int type;
    int index;  // in document order, counting every line read
};

// The end point p of the kept lines: 2 i is line i's start, 2 i + 1 its end.
double EndX(const std::vector<GraphLine>& lines, size_t p) {
    return p % 2 == 0 ? lines[p / 2].x0 : lines[p / 2].x1;
}
double EndY(const std::vector<GraphLine>& lines, size_t p) {
    return p % 2 == 0 ? lines[p / 2].y0 : lines[p / 2].y1;
}

// Direction from end p into its line.
void EndDirection(const std::vector<GraphLine>& lines, size_t p, double* dx, double* dy) {
    const GraphLine& l = lines[p / 2];
    *dx = p % 2 == 0 ? l.x1 - l.x0 : l.x0 - l.x1;
    *dy = p % 2 == 0 ? l.y1 - l.y0 : l.y0 - l.y1;
}

int KnownType(int type) { return type >= 0 && type <= 3 ? type : CreaseAuxiliary; }

// Step 1: the lines that can be edges; the others are counted.
std::vector<GraphLine> GraphKeptLines(const Line* const* lines, size_t count, CreaseGraph* g) {
    std::vector<GraphLine> kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Line& l = *lines[i];
        if (!std::isfinite(l.x0) || !std::isfinite(l.y0) || !std::isfinite(l.x1) || !std::isfinite(l.y1)) {
            ++g->notFinite;
        } else if (l.x0 == l.x1 && l.y0 == l.y1) {
            ++g->zeroLength;
        } else {
            kept.push_back(GraphLine{l.x0, l.y0, l.x1, l.y1, KnownType(l.type), static_cast<int>(i)});
        }
    }
    return kept;
}

// The cell of a coordinate on a grid of kCreaseEndJoin; clamped so that far
// coordinates share the outermost cells rather than overflow.
int64_t EndCell(double v) {
    double q = std::floor(v / kCreaseEndJoin);
    q = std::clamp(q, -4e18, 4e18);
    return static_cast<int64_t>(q);
}

struct EndKey {
    int64_t cx, cy;
    double x, y;
    uint32_t p;
};

bool EndsNear(const EndKey& a, const EndKey& b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= kCreaseEndJoin * kCreaseEndJoin;
}

// Joins the distinct points of cells a and b (ranges of distinct) that lie near.
void JoinCells(const std::vector<EndKey>& d, size_t a0, size_t a1, size_t b0, size_t b1, UnionFind* uf) {
    for (size_t i = a0; i < a1; ++i) {
        for (size_t j = b0; j < b1; ++j) {
            if (EndsNear(d[i], d[j])) uf->Unite(d[i].p, d[j].p);
        }
    }
}

// Ends by cell, then by place (equal points together), then by index.
bool EndBefore(const EndKey& a, const EndKey& b) {
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cy != b.cy) return a.cy < b.cy;
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.p < b.p;
}

// The ends in EndBefore's order: by column with the radix sort (stable, so
// by end within a column), then each column of more than one end by
// EndBefore. A column is a cell wide: it holds only ends of one x within
// roundings, so its sort is small.
std::vector<EndKey> GraphEndsSorted(const std::vector<GraphLine>& lines) {
    size_t n = lines.size() * 2;
    if (n == 0) return {};
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (size_t p = 0; p < n; ++p) {
        int64_t c = EndCell(EndX(lines, p));
        low = std::min(low, c);
        high = std::max(high, c);
    }
    // Cells lie within +-4e18, so a column's offset from the lowest fits.
    std::vector<std::pair<uint64_t, uint32_t>> byColumn(n);
    for (size_t p = 0; p < n; ++p) {
        byColumn[p] = {static_cast<uint64_t>(EndCell(EndX(lines, p)) - low), static_cast<uint32_t>(p)};
    }
    crease_detail::RadixSortPairs(&byColumn, static_cast<int>(std::bit_width(static_cast<uint64_t>(high - low))));
    // The order alone, so that the pairs are gone before the keys are made.
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = byColumn[i].second;
    std::vector<std::pair<uint64_t, uint32_t>>().swap(byColumn);
    std::vector<EndKey> keys(n);
    for (size_t i = 0; i < n; ++i) {
        size_t p = order[i];
        double x = EndX(lines, p), y = EndY(lines, p);
        keys[i] = EndKey{EndCell(x), EndCell(y), x, y, static_cast<uint32_t>(p)};
    }
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && keys[j].cx == keys[i].cx) ++j;
        if (j - i > 1) std::sort(keys.begin() + static_cast<long>(i), keys.begin() + static_cast<long>(j), EndBefore);
        i = j;
    }
    return keys;
}

// Step 2: ends at most kCreaseEndJoin apart become one. Sorted by cell, equal
// points stand together; only the distinct points of a cell and of its
// neighbours are compared.
void GraphJoinEnds(const std::vector<GraphLine>& lines, UnionFind* uf) {
    size_t n = lines.size() * 2;
    std::vector<EndKey> keys = GraphEndsSorted(lines);
    // The distinct points, compacted to the front of keys.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (kept > 0 && keys[i].x == keys[kept - 1].x && keys[i].y == keys[kept - 1].y) {
            uf->Unite(keys[i].p, keys[kept - 1].p);
        } else {
            keys[kept++] = keys[i];
        }
    }
    keys.resize(kept);
    const std::vector<EndKey>& distinct = keys;
    // Cells as ranges of distinct; the cells of the next column are found by
    // a pointer that only moves forward.
    std::vector<size_t> cellStart;
    for (size_t i = 0; i < distinct.size(); ++i) {
        if (i == 0 || distinct[i].cx != distinct[i - 1].cx || distinct[i].cy != distinct[i - 1].cy) {
            cellStart.push_back(i);
        }
    }
    cellStart.push_back(distinct.size());
    size_t cells = cellStart.size() - 1;
    size_t next = 0;
    for (size_t k = 0; k < cells; ++k) {
        const EndKey& c = distinct[cellStart[k]];
        size_t a0 = cellStart[k], a1 = cellStart[k + 1];
        for (size_t i = a0; i < a1; ++i) JoinCells(distinct, i, i + 1, i + 1, a1, uf);
        if (k + 1 < cells && distinct[a1].cx == c.cx && distinct[a1].cy == c.cy + 1) {
            JoinCells(distinct, a0, a1, a1, cellStart[k + 2], uf);
        }
        auto before = [&](size_t m) {
            const EndKey& e = distinct[cellStart[m]];
            return e.cx < c.cx + 1 || (e.cx == c.cx + 1 && e.cy < c.cy - 1);
        };
        while (next < cells && before(next)) ++next;
        for (size_t m = next; m < cells; ++m) {
            const EndKey& e = distinct[cellStart[m]];
            if (e.cx != c.cx + 1 || e.cy > c.cy + 1) break;
            JoinCells(distinct, a0, a1, cellStart[m], cellStart[m + 1], uf);
        }
    }
}

// The ends at each vertex, as ranges of one array (compressed rows).
struct VertexEnds {
    std::vector<size_t> start;  // vertex v's ends are end[start[v], start[v + 1])
    std::vector<uint32_t> end;
};

VertexEnds GraphVertexEnds(const std::vector<int>& vertexOf, size_t vertices) {
    VertexEnds ve;
    ve.start.assign(vertices + 1, 0);
    for (int v : vertexOf) ++ve.start[static_cast<size_t>(v) + 1];
    std::partial_sum(ve.start.begin(), ve.start.end(), ve.start.begin());
    ve.end.resize(vertexOf.size());
    std::vector<size_t> fill(ve.start.begin(), ve.start.end() - 1);
    for (size_t p = 0; p < vertexOf.size(); ++p) ve.end[fill[static_cast<size_t>(vertexOf[p])]++] = static_cast<uint32_t>(p);
    return ve;
}

// True when two ends at one vertex run on from one another: opposite
// directions within the splitting's near-parallel sine.
bool EndsContinue(const std::vector<GraphLine>& lines, size_t p, size_t q) {
    if (p / 2 == q / 2) return false;
    double ax, ay, bx, by;
    EndDirection(lines, p, &ax, &ay);
    EndDirection(lines, q, &bx, &by);
    double dot = ax * bx + ay * by;
    double cross = ax * by - ay * bx;
    return dot < 0 && std::fabs(cross) < (CreaseLength(ax, ay) * CreaseLength(bx, by)) * kParallelSine;
}

// Step 3: the split points (vertices where two lines run on from one
// another) and the straight runs of lines through them. At each vertex the
// ends are sorted by direction, and each looks for its opposite there.
void GraphSplitPoints(const std::vector<GraphLine>& lines, const VertexEnds& ve, std::vector<char>* split,
                      UnionFind* runs) {
    constexpr double kPi = 3.14159265358979323846;
    size_t vertices = ve.start.size() - 1;
    split->assign(vertices, 0);
    std::vector<std::pair<double, uint32_t>> around;
    for (size_t v = 0; v < vertices; ++v) {
        size_t e0 = ve.start[v], e1 = ve.start[v + 1];
        if (e1 - e0 < 2) continue;
        around.clear();
        for (size_t i = e0; i < e1; ++i) {
            double dx, dy;
            EndDirection(lines, ve.end[i], &dx, &dy);
            around.emplace_back(std::atan2(dy, dx), ve.end[i]);
        }
        std::sort(around.begin(), around.end());
        size_t m = around.size();
        for (size_t i = 0; i < m; ++i) {
            double opposite = around[i].first > 0 ? around[i].first - kPi : around[i].first + kPi;
            size_t at = static_cast<size_t>(
                std::lower_bound(around.begin(), around.end(), std::make_pair(opposite, uint32_t{0})) - around.begin());
            for (size_t k : {at % m, (at + m - 1) % m, (at + 1) % m}) {
                if (k == i || !EndsContinue(lines, around[i].second, around[k].second)) continue;
                (*split)[v] = 1;
                runs->Unite(around[i].second / 2, around[k].second / 2);
            }
        }
    }
}

// Length of each line's straight run: the diagonal of the run's box.
std::vector<double> GraphRunLengths(const std::vector<GraphLine>& lines, UnionFind* runs) {
    size_t n = lines.size();
    std::vector<double> lo(n * 2, INFINITY), hi(n * 2, -INFINITY);
    for (size_t i = 0; i < n; ++i) {
        size_t r = runs->Find(static_cast<uint32_t>(i));
        const GraphLine& l = lines[i];
        lo[2 * r] = std::min({lo[2 * r], l.x0, l.x1});
        hi[2 * r] = std::max({hi[2 * r], l.x0, l.x1});
        lo[2 * r + 1] = std::min({lo[2 * r + 1], l.y0, l.y1});
        hi[2 * r + 1] = std::max({hi[2 * r + 1], l.y0, l.y1});
    }
    std::vector<double> length(n);
    for (size_t i = 0; i < n; ++i) {
        size_t r = runs->Find(static_cast<uint32_t>(i));
        length[i] = CreaseLength(hi[2 * r] - lo[2 * r], hi[2 * r + 1] - lo[2 * r + 1]);
    }
    return length;
}

// The split points sorted by column, then y, for the stem search.
struct SplitIndex {
    std::vector<int64_t> column;
    std::vector<double> y;
    std::vector<int> vertex;
};

int64_t StemColumn(double x) { return static_cast<int64_t>(std::clamp(std::floor(x / kStemColumn), -4e18, 4e18)); }

SplitIndex GraphSplitIndex(const std::vector<char>& split, const std::vector<double>& vx, const std::vector<double>& vy) {
    // (column, y, vertex), each key made once rather than in every comparison.
    struct Key {
        int64_t column;
        double y;
        int vertex;
    };
    std::vector<Key> order;
    for (size_t v = 0; v < split.size(); ++v) {
        if (split[v]) order.push_back(Key{StemColumn(vx[v]), vy[v], static_cast<int>(v)});
    }
    std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
        if (a.column != b.column) return a.column < b.column;
        if (a.y != b.y) return a.y < b.y;
        return a.vertex < b.vertex;
    });
    SplitIndex s;
    s.column.reserve(order.size());
    s.y.reserve(order.size());
    s.vertex.reserve(order.size());
    for (const Key& k : order) {
        s.column.push_back(k.column);
        s.y.push_back(k.y);
        s.vertex.push_back(k.vertex);
    }
    return s;
}

// The split point nearest to vertex e within reach on the line through it in
// direction (dx, dy), other than e itself and avoid; -1 when there is none.
int StemTarget(const SplitIndex& s, const std::vector<double>& vx, const std::vector<double>& vy, int e, double dx,
               double dy, double reach, int avoid) {
    double ex = vx[static_cast<size_t>(e)], ey = vy[static_cast<size_t>(e)];
    int best = -1;
    double bestDistance = INFINITY;
    double length = CreaseLength(dx, dy);
    // The columns within reach that hold split points, each in turn.
    int64_t last = StemColumn(ex + reach);
    auto first = std::lower_bound(s.column.begin(), s.column.end(), StemColumn(ex - reach));
    for (; first != s.column.end() && *first <= last;) {
        size_t i = static_cast<size_t>(first - s.column.begin());
        auto next = std::upper_bound(first, s.column.end(), *first);
        size_t end = static_cast<size_t>(next - s.column.begin());
        first = next;
        i = static_cast<size_t>(std::lower_bound(s.y.begin() + static_cast<long>(i), s.y.begin() + static_cast<long>(end),
                                                 ey - reach) - s.y.begin());
        for (; i < end && s.y[i] <= ey + reach; ++i) {
            int v = s.vertex[i];
            if (v == avoid || v == e) continue;
            double px = vx[static_cast<size_t>(v)] - ex, py = vy[static_cast<size_t>(v)] - ey;
            double distance = CreaseLength(px, py);
            double across = std::fabs(dx * py - dy * px) / length;
            if (distance > reach || across > kCreaseEndJoin + kStemLineSlack * distance) continue;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = v;
            }
        }
    }
    return best;
}

using crease_detail::Piece;

// A split point that a line's end must meet, and how.
struct StemJoins {
    std::vector<int> moveTo;                    // per vertex: where it moves (itself when it stays)
    std::vector<std::pair<int, int>> inserts;   // (kept line, split point) the line passes through
    long joins;
};

// Step 4: a line's end, at a vertex that is no split point, near a split
// point on its own line, within the stem's reach. Short of the point (a gap),
// the end's vertex moves there. Past the point (a stub), a vertex of that end
// alone moves there and the stub goes; a vertex that other lines share stays,
// and the line is split at the point instead.
StemJoins GraphJoinStems(const std::vector<GraphLine>& lines, const VertexEnds& ve, const std::vector<char>& split,
                         const std::vector<double>& runLength,
                         const std::vector<int>& vertexOf, const std::vector<double>& vx, const std::vector<double>& vy) {
    size_t vertices = split.size();
    StemJoins j;
    j.moveTo.resize(vertices);
    std::iota(j.moveTo.begin(), j.moveTo.end(), 0);
    j.joins = 0;
    SplitIndex s = GraphSplitIndex(split, vx, vy);
    if (s.vertex.empty()) return j;
    for (size_t v = 0; v < vertices; ++v) {
        // At a split point a stem's end stays, and a stub through a split
        // point is split there with every other vertex lying inside a line
        // (GraphSplitWhereTheyMeet): nothing to look for.
        if (split[v]) continue;
        size_t degree = ve.start[v + 1] - ve.start[v];
        for (size_t i = ve.start[v]; i < ve.start[v + 1]; ++i) {
            size_t p = ve.end[i];
            double dx, dy;
            EndDirection(lines, p, &dx, &dy);
            double reach = (runLength[p / 2] * kStemReach) * (1 + kStemLineSlack) + kCreaseEndJoin;
            int target = StemTarget(s, vx, vy, static_cast<int>(v), dx, dy, reach, vertexOf[p ^ 1]);
            if (target < 0) continue;
            size_t t = static_cast<size_t>(target);
            double along = dx * (vx[t] - vx[v]) + dy * (vy[t] - vy[v]);
            bool stub = along > 0;
            if (stub && !(along < dx * dx + dy * dy)) continue;  // past the line's other end
            if (stub && degree > 1) {
                j.inserts.emplace_back(static_cast<int>(p / 2), target);
            } else if (j.moveTo[v] == static_cast<int>(v)) {
                j.moveTo[v] = target;
            } else {
                continue;
            }
            ++j.joins;
        }
    }
    std::sort(j.inserts.begin(), j.inserts.end());
    return j;
}

// The pieces of the kept lines between their (moved) ends and the split
// points they pass through, in order from each line's start.
void GraphRawPieces(const std::vector<GraphLine>& kept, const std::vector<int>& vertexOf, const StemJoins& joins,
                    const std::vector<double>& vx, const std::vector<double>& vy, std::vector<Piece>* raw,
                    CreaseGraph* g) {
    raw->reserve(kept.size());
    size_t next = 0;
    std::vector<std::pair<double, int>> through;
    for (size_t i = 0; i < kept.size(); ++i) {
        int a = joins.moveTo[static_cast<size_t>(vertexOf[2 * i])];
        int b = joins.moveTo[static_cast<size_t>(vertexOf[2 * i + 1])];
        if (a == b) {
            ++g->zeroLength;
            continue;
        }
        through.clear();
        for (; next < joins.inserts.size() && joins.inserts[next].first == static_cast<int>(i); ++next) {
            size_t t = static_cast<size_t>(joins.inserts[next].second);
            double along = (vx[t] - kept[i].x0) * (kept[i].x1 - kept[i].x0) + (vy[t] - kept[i].y0) * (kept[i].y1 - kept[i].y0);
            if (static_cast<int>(t) != a && static_cast<int>(t) != b) through.emplace_back(along, static_cast<int>(t));
        }
        std::sort(through.begin(), through.end());
        int from = a;
        for (const auto& [along, t] : through) {
            raw->push_back(Piece{from, t, kept[i].type, kept[i].index, static_cast<uint32_t>(raw->size()), 0});
            from = t;
        }
        raw->push_back(Piece{from, b, kept[i].type, kept[i].index, static_cast<uint32_t>(raw->size()), 0});
    }
}

using crease_detail::PieceRank;

// Pieces between the same two vertices become one: the earliest, with the
// type that wins. Pieces run from index first to the end of pieces.
// Step 6: pieces between the same two vertices become one edge, the first of
// them in order, with the type that wins: mountain or valley over border over
// auxiliary, and between a mountain and a valley the first's. Pieces of one
// group of lines over one another meet here, and so do short pieces that
// lie along a longer line's group.
void GraphMergePieces(std::vector<Piece>* pieces, const std::vector<double>& vx, const std::vector<double>& vy,
                      CreaseGraph* g) {
    size_t n = pieces->size();
    if (n < 2) return;
    std::vector<std::pair<uint64_t, uint32_t>> byEnds(n);
    uint64_t vertices = vx.size();
    int bits = 1;
    while (bits < 64 && (uint64_t{1} << bits) / vertices < vertices) ++bits;
    for (size_t i = 0; i < n; ++i) {
        const Piece& e = (*pieces)[i];
        uint64_t lo = static_cast<uint32_t>(std::min(e.a, e.b)), hi = static_cast<uint32_t>(std::max(e.a, e.b));
        byEnds[i] = {lo * vertices + hi, static_cast<uint32_t>(i)};
    }
    crease_detail::RadixSortPairs(&byEnds, bits);
    std::vector<char> gone(n, 0);
    bool anyGone = false;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && byEnds[j].first == byEnds[i].first) ++j;
        if (j - i > 1) {
            Piece& e = (*pieces)[byEnds[i].second];  // the first: the index sorts second
            bool mountain = false, valley = false;
            for (size_t k = i; k < j; ++k) {
                const Piece& p = (*pieces)[byEnds[k].second];
                mountain = mountain || p.type == CreaseMountain;
                valley = valley || p.type == CreaseValley;
                if (PieceRank(p.type) > PieceRank(e.type)) e.type = p.type;
                if (k > i) gone[byEnds[k].second] = 1;
            }
            if (mountain && valley) crease_detail::GraphNoteConflict(g, e, vx, vy);
            g->merged += static_cast<long>(j - i - 1);
            anyGone = true;
        }
        i = j;
    }
    if (!anyGone) return;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!gone[i]) (*pieces)[out++] = (*pieces)[i];
    }
    pieces->resize(out);
}

// Pieces shorter than kCreaseOnEdge, left between vertices that split points
// and crossings put a hair apart, are drawn together: their ends become one
// vertex (the earlier), and the piece is left out and counted. Returns false
// when there was none and the pieces are as they were.
bool GraphContractTiny(std::vector<Piece>* pieces, const std::vector<double>& vx, const std::vector<double>& vy,
                       CreaseGraph* g) {
    UnionFind together(vx.size());
    bool any = false;
    for (const Piece& e : *pieces) {
        size_t a = static_cast<size_t>(e.a), b = static_cast<size_t>(e.b);
        if (CreaseLength(vx[b] - vx[a], vy[b] - vy[a]) < kCreaseOnEdge) {
            together.Unite(a, b);
            any = true;
        }
    }
    if (!any) return false;
    size_t out = 0;
    for (const Piece& e : *pieces) {
        Piece c = e;
        c.a = static_cast<int>(together.Find(static_cast<uint32_t>(e.a)));
        c.b = static_cast<int>(together.Find(static_cast<uint32_t>(e.b)));
        if (c.a == c.b) {
            ++g->zeroLength;
            continue;
        }
        (*pieces)[out++] = c;
    }
    pieces->resize(out);
    return true;
}

// Step 7: the edges in order of their first line, and the vertices numbered
// in order of first use.
void GraphNumber(const std::vector<Piece>& edges, const std::vector<double>& vx, const std::vector<double>& vy,
                 CreaseGraph* g) {
    std::vector<int> number(vx.size(), -1);
    auto use = [&](int v) {
        int& n = number[static_cast<size_t>(v)];
        if (n < 0) {
            n = static_cast<int>(g->x.size());
            g->x.push_back(vx[static_cast<size_t>(v)]);
            g->y.push_back(vy[static_cast<size_t>(v)]);
        }
        return n;
    };
    g->edges.reserve(edges.size());
    for (const Piece& e : edges) {
        int a = use(e.a);
        int b = use(e.b);
        g->edges.push_back(CreaseEdge{a, b, e.type, e.line});
    }
}

void GraphClear(CreaseGraph* g, size_t lines) {
    *g = CreaseGraph{};
    g->linesIn = static_cast<long>(lines);
}

// Steps 1 to 4: the lines' pieces between their vertices, and the vertices'
// places in vx, vy. What only these steps need is released on return.
std::vector<Piece> GraphPiecesOfLines(const Line* const* lines, size_t count, std::vector<double>* vx,
                                      std::vector<double>* vy, CreaseGraph* g) {
    std::vector<GraphLine> kept = GraphKeptLines(lines, count, g);
    size_t ends = kept.size() * 2;
    std::vector<int> vertexOf(ends);
    {
        UnionFind endSets(ends);
        GraphJoinEnds(kept, &endSets);
        // Vertex v stands at the earliest end of its set.
        std::vector<int> vertexOfRoot(ends, -1);
        for (size_t p = 0; p < ends; ++p) {
            size_t r = endSets.Find(static_cast<uint32_t>(p));
            if (vertexOfRoot[r] < 0) {
                vertexOfRoot[r] = static_cast<int>(vx->size());
                vx->push_back(EndX(kept, r));
                vy->push_back(EndY(kept, r));
            }
            vertexOf[p] = vertexOfRoot[r];
        }
    }
    VertexEnds ve = GraphVertexEnds(vertexOf, vx->size());
    std::vector<char> split;
    UnionFind runs(kept.size());
    GraphSplitPoints(kept, ve, &split, &runs);
    // Only a drawing with split points has stems to join.
    bool anySplit = std::find(split.begin(), split.end(), 1) != split.end();
    std::vector<double> runLength = anySplit ? GraphRunLengths(kept, &runs) : std::vector<double>();
    StemJoins joins = GraphJoinStems(kept, ve, split, runLength, vertexOf, *vx, *vy);
    g->stemJoins = joins.joins;
    std::vector<Piece> raw;
    GraphRawPieces(kept, vertexOf, joins, *vx, *vy, &raw, g);
    return raw;
}

void GraphBuild(const Line* const* lines, size_t count, CreaseGraph* g) {
    GraphClear(g, count);
    std::vector<double> vx, vy;
    std::vector<Piece> pieces = GraphPiecesOfLines(lines, count, &vx, &vy, g);
    // Copies first, so that lines drawn many times over are met only once.
    GraphMergePieces(&pieces, vx, vy, g);
    // The directions serve both steps, made again only for pieces the
    // overlaps changed.
    std::vector<double> direction = crease_detail::PieceDirections(pieces, vx, vy);
    bool changed = crease_detail::GraphResolveOverlaps(&pieces, vx, vy, direction, g);
    if (changed) direction = crease_detail::PieceDirections(pieces, vx, vy);
    // Each split adds a piece: the count tells whether any was made.
    size_t before = pieces.size();
    g->crossings = crease_detail::GraphSplitWhereTheyMeet(&pieces, &vx, &vy, direction);
    std::vector<double>().swap(direction);
    changed = pieces.size() != before || changed;
    changed = GraphContractTiny(&pieces, vx, vy, g) || changed;
    // Pieces as the first merging left them hold no two between the same
    // vertices: only changed ones need merging again.
    if (changed) GraphMergePieces(&pieces, vx, vy, g);
    GraphNumber(pieces, vx, vy, g);
    std::vector<Piece>().swap(pieces);
    std::vector<double>().swap(vx);
    std::vector<double>().swap(vy);
    crease_detail::GraphFaces(g);
}

}  // namespace

void crease_detail::GraphNoteConflict(CreaseGraph* g, const Piece& e, const std::vector<double>& vx,
                                      const std::vector<double>& vy) {
    if (g->typeConflicts == 0 || e.raw < g->conflictPiece) {
        g->conflictPiece = e.raw;
        g->conflictX = (vx[static_cast<size_t>(e.a)] + vx[static_cast<size_t>(e.b)]) * 0.5;
        g->conflictY = (vy[static_cast<size_t>(e.a)] + vy[static_cast<size_t>(e.b)]) * 0.5;
    }
    ++g->typeConflicts;
}

char CreaseAssignment(int type) {
    switch (type) {
        case CreaseBorder: return 'B';
        case CreaseMountain: return 'M';
        case CreaseValley: return 'V';
        default: return 'F';
    }
}

void CreaseGraphBuild(const CreasePattern* cp, CreaseGraph* g) {
    std::vector<const Line*> lines;
    for (const List* n = cp->lines; n != nullptr && n->data != nullptr; n = n->next) {
        lines.push_back(static_cast<const Line*>(n->data));
    }
    GraphBuild(lines.data(), lines.size(), g);
}

void CreaseGraphBuildLines(const Line* lines, size_t count, CreaseGraph* g) {
    std::vector<const Line*> pointers(count);
    for (size_t i = 0; i < count; ++i) pointers[i] = &lines[i];
    GraphBuild(pointers.data(), pointers.size(), g);
}
