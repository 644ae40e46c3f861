#include "graph/crease_graph_detail.h"

#include <algorithm>
#include <numeric>

namespace crease_detail {
namespace {

int Origin(const CreaseGraph& g, uint32_t h) { return h % 2 == 0 ? g.edges[h / 2].v0 : g.edges[h / 2].v1; }
int Target(const CreaseGraph& g, uint32_t h) { return Origin(g, h ^ 1u); }

// 0 for directions in [0, pi) measured from the positive x axis, 1 for [pi, 2 pi).
int HalfPlane(double dx, double dy) { return dy > 0 || (dy == 0 && dx > 0) ? 0 : 1; }

// Counter-clockwise order of directions from the positive x axis, exact: by
// half plane, then by the sign of the cross product.
bool DirectionBefore(double ax, double ay, double bx, double by) {
    int ha = HalfPlane(ax, ay), hb = HalfPlane(bx, by);
    if (ha != hb) return ha < hb;
    return ax * by - ay * bx > 0;
}

}  // namespace

HalfEdges GraphHalfEdges(const CreaseGraph& g) {
    size_t vertices = g.x.size();
    size_t halves = g.edges.size() * 2;
    HalfEdges he;
    he.start.assign(vertices + 1, 0);
    for (uint32_t h = 0; h < halves; ++h) ++he.start[static_cast<size_t>(Origin(g, h)) + 1];
    std::partial_sum(he.start.begin(), he.start.end(), he.start.begin());
    he.ring.resize(halves);
    std::vector<size_t> fill(he.start.begin(), he.start.end() - 1);
    for (uint32_t h = 0; h < halves; ++h) he.ring[fill[static_cast<size_t>(Origin(g, h))]++] = h;
    auto direction = [&](uint32_t h, double* dx, double* dy) {
        size_t a = static_cast<size_t>(Origin(g, h)), b = static_cast<size_t>(Target(g, h));
        *dx = g.x[b] - g.x[a];
        *dy = g.y[b] - g.y[a];
    };
    for (size_t v = 0; v < vertices; ++v) {
        std::sort(he.ring.begin() + static_cast<long>(he.start[v]), he.ring.begin() + static_cast<long>(he.start[v + 1]),
                  [&](uint32_t p, uint32_t q) {
                      double px, py, qx, qy;
                      direction(p, &px, &py);
                      direction(q, &qx, &qy);
                      if (DirectionBefore(px, py, qx, qy)) return true;
                      if (DirectionBefore(qx, qy, px, py)) return false;
                      return p < q;
                  });
    }
    he.place.resize(halves);
    for (size_t v = 0; v < vertices; ++v) {
        for (size_t i = he.start[v]; i < he.start[v + 1]; ++i) he.place[he.ring[i]] = static_cast<uint32_t>(i - he.start[v]);
    }
    // The face on the left of u -> v goes on from v along the half-edge just
    // clockwise of v -> u.
    he.next.resize(halves);
    for (uint32_t h = 0; h < halves; ++h) {
        uint32_t twin = h ^ 1u;
        size_t v = static_cast<size_t>(Origin(g, twin));
        size_t degree = he.start[v + 1] - he.start[v];
        size_t at = (he.place[twin] + degree - 1) % degree;
        he.next[h] = he.ring[he.start[v] + at];
    }
    return he;
}

void GraphFaces(CreaseGraph* g) {
    HalfEdges he = GraphHalfEdges(*g);
    size_t halves = he.next.size();
    std::vector<uint32_t> cycleOf(halves, UINT32_MAX);
    std::vector<char> cycleIsFace;
    std::vector<int> cycle;
    std::vector<uint32_t> halves0;
    g->faceStart.assign(1, 0);
    g->outer.assign(g->x.size(), 0);
    for (uint32_t h0 = 0; h0 < halves; ++h0) {
        if (cycleOf[h0] != UINT32_MAX) continue;
        uint32_t id = static_cast<uint32_t>(cycleIsFace.size());
        cycle.clear();
        halves0.clear();
        for (uint32_t h = h0; cycleOf[h] == UINT32_MAX; h = he.next[h]) {
            cycleOf[h] = id;
            cycle.push_back(Origin(*g, h));
            halves0.push_back(h);
        }
        // Twice the signed area, about the first vertex to keep the products
        // small. An edge walked both ways adds nothing in exact arithmetic and
        // is left out, so that a tree's walk has no area at all rather than
        // the roundings of one.
        double x0 = g->x[static_cast<size_t>(cycle[0])], y0 = g->y[static_cast<size_t>(cycle[0])];
        double area = 0;
        for (uint32_t h : halves0) {
            if (cycleOf[h ^ 1u] == id) continue;
            size_t a = static_cast<size_t>(Origin(*g, h)), b = static_cast<size_t>(Target(*g, h));
            area += (g->x[a] - x0) * (g->y[b] - y0) - (g->x[b] - x0) * (g->y[a] - y0);
        }
        bool face = area > 0;
        cycleIsFace.push_back(face ? 1 : 0);
        if (face) {
            g->faceVertices.insert(g->faceVertices.end(), cycle.begin(), cycle.end());
            g->faceStart.push_back(g->faceVertices.size());
        } else {
            for (int v : cycle) g->outer[static_cast<size_t>(v)] = 1;
        }
    }
    g->bridges = 0;
    for (size_t e = 0; e < g->edges.size(); ++e) g->bridges += cycleOf[2 * e] == cycleOf[2 * e + 1] ? 1 : 0;
    UnionFind parts(g->x.size());
    for (const CreaseEdge& e : g->edges) parts.Unite(static_cast<size_t>(e.v0), static_cast<size_t>(e.v1));
    g->components = 0;
    for (size_t v = 0; v < g->x.size(); ++v) g->components += parts.Find(static_cast<uint32_t>(v)) == v ? 1 : 0;
}

}  // namespace crease_detail
