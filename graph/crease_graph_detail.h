#pragma once

#include "graph/crease_graph.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// The graph's building blocks shared by its source files; not part of the
// stage's interface.
namespace crease_detail {

// Disjoint sets whose representative is always the smallest member, so that
// what stands for a set never depends on the order of the unions.
struct UnionFind {
    std::vector<uint32_t> parent;
    explicit UnionFind(size_t n) : parent(n) {
        for (size_t i = 0; i < n; ++i) parent[i] = static_cast<uint32_t>(i);
    }
    size_t Find(uint32_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    }
    void Unite(size_t a, size_t b) {
        uint32_t ra = static_cast<uint32_t>(Find(static_cast<uint32_t>(a)));
        uint32_t rb = static_cast<uint32_t>(Find(static_cast<uint32_t>(b)));
        if (ra < rb) parent[rb] = ra;
        if (rb < ra) parent[ra] = rb;
    }
};

// Length of (dx, dy): the square root of the sum of squares, as the pair
// test measures lines (and far faster than std::hypot). Sheet coordinates
// stay within a few hundred units, far from overflow.
inline double CreaseLength(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Sorts (key, index) pairs by key, ties kept in their order, where every key
// is below 2^bits: a radix sort, linear in the number of pairs, for the
// graph's large sorts by cell and by ends.
void RadixSortPairs(std::vector<std::pair<uint64_t, uint32_t>>* pairs, int bits);

// A finite double as a 64-bit key that orders as the double does, -0 and 0
// alike (as 0), for RadixSortPairs with 64 bits; DoubleOfRadixKey undoes it.
inline uint64_t RadixKeyOfDouble(double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v == 0 ? 0.0 : v);
    return bits >> 63 != 0 ? ~bits : bits | uint64_t{1} << 63;
}
inline double DoubleOfRadixKey(uint64_t key) {
    return std::bit_cast<double>(key >> 63 != 0 ? key & ~(uint64_t{1} << 63) : ~key);
}

// A stretch of an edge from one document line, before the merging.
struct Piece {
    int a, b;      // vertices, in the line's direction
    int type;
    int line;      // document index of its line
    uint32_t raw;  // the line's stretch it comes from, in line order (the pieces' order)
    int seq;       // place along that stretch from its start
};

// A vertex this close to an edge, and inside it, splits it. Sheet units: the
// roundings of a split point, and the slack a stem's end joins with.
inline constexpr double kCreaseOnEdge = 1e-6;

// Splits pieces where they meet: at every vertex lying inside a piece (how
// lines drawn over one another show), and at every point where two pieces
// still cross (lines the splitting leaves whole: crossing at a small angle,
// or near an end of each), which becomes a new vertex. The pieces stay in
// order; vx and vy grow by the crossings. Returns the number of crossings.
// direction holds PieceDirections of the pieces; the cells sort their pieces
// by it.
long GraphSplitWhereTheyMeet(std::vector<Piece>* pieces, std::vector<double>* vx, std::vector<double>* vy,
                             const std::vector<double>& direction);

// The direction of each piece folded onto [0, pi), radians: the overlaps
// group pieces by it, and the cells sort their pieces by it, so that lines of
// one direction, which never cross, are not paired (a hatch of many parallel
// lines crowds a cell).
std::vector<double> PieceDirections(const std::vector<Piece>& pieces, const std::vector<double>& vx,
                                    const std::vector<double>& vy);

// A point in the plane, sheet units.
struct Point2 {
    double x, y;
};

// Mountain and valley rank over border, border over auxiliary.
inline int PieceRank(int type) { return type == CreaseMountain || type == CreaseValley ? 2 : type == CreaseBorder ? 1 : 0; }

// Pieces in order: by the stretch they come from, then along it.
inline bool PieceBefore(const Piece& p, const Piece& q) { return p.raw != q.raw ? p.raw < q.raw : p.seq < q.seq; }

// Counts a merged edge where a mountain met a valley, and keeps the place of
// the first such in order.
void GraphNoteConflict(CreaseGraph* g, const Piece& e, const std::vector<double>& vx, const std::vector<double>& vy);

// Lines drawn over one another (same direction and offset within roundings)
// become one piece per stretch between their vertices, the winning type's,
// by a sweep along each group: linear in the pieces, however many lie over
// one another. The pieces stay in order. Returns false when none lay over
// another and the pieces are as they were. direction holds PieceDirections
// of the pieces.
bool GraphResolveOverlaps(std::vector<Piece>* pieces, const std::vector<double>& vx, const std::vector<double>& vy,
                          const std::vector<double>& direction, CreaseGraph* g);

// The half-edges of the graph: half-edge 2 e runs along edge e from v0 to v1,
// 2 e + 1 back. Around each vertex the half-edges leaving it stand
// counter-clockwise.
struct HalfEdges {
    std::vector<size_t> start;     // vertex v's half-edges are ring[start[v], start[v + 1])
    std::vector<uint32_t> ring;
    std::vector<uint32_t> place;   // place of half-edge h in its vertex's ring
    std::vector<uint32_t> next;    // the half-edge after h along the face on its left
};

HalfEdges GraphHalfEdges(const CreaseGraph& g);

// Fills g's faces, outer vertices, components and bridges from its vertices
// and edges.
void GraphFaces(CreaseGraph* g);

}  // namespace crease_detail
