#pragma once

// The crease graph's invariants, checked the slow and plain way (all pairs of
// edges) for the tests of the graph and of its files.

#include "graph/crease_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace crease_test {

inline double Orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// True when point c lies strictly inside segment a-b, within slack across it.
inline bool InsideSegment(double ax, double ay, double bx, double by, double cx, double cy) {
    double len = std::hypot(bx - ax, by - ay);
    if (std::fabs(Orient(ax, ay, bx, by, cx, cy)) / len > 1e-9) return false;
    double t = ((cx - ax) * (bx - ax) + (cy - ay) * (by - ay)) / (len * len);
    return t * len > 1e-9 && (1 - t) * len > 1e-9;
}

// Edges meet only at shared vertices: no proper crossing, and no vertex of
// one inside the other (which is how an overlap shows).
inline void ExpectPlanar(const CreaseGraph& g) {
    const auto& E = g.edges;
    long bad = 0;
    for (size_t i = 0; i < E.size() && bad < 5; ++i) {
        double ax = g.x[E[i].v0], ay = g.y[E[i].v0], bx = g.x[E[i].v1], by = g.y[E[i].v1];
        for (size_t j = i + 1; j < E.size(); ++j) {
            double cx = g.x[E[j].v0], cy = g.y[E[j].v0], dx = g.x[E[j].v1], dy = g.y[E[j].v1];
            bool shared = E[i].v0 == E[j].v0 || E[i].v0 == E[j].v1 || E[i].v1 == E[j].v0 || E[i].v1 == E[j].v1;
            bool cross = false;
            double sine = std::fabs((bx - ax) * (dy - cy) - (by - ay) * (dx - cx)) /
                          (std::hypot(bx - ax, by - ay) * std::hypot(dx - cx, dy - cy));
            if (!shared && sine > 1e-12) {  // lines of one direction can only overlap
                double o1 = Orient(ax, ay, bx, by, cx, cy), o2 = Orient(ax, ay, bx, by, dx, dy);
                double o3 = Orient(cx, cy, dx, dy, ax, ay), o4 = Orient(cx, cy, dx, dy, bx, by);
                cross = ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
            }
            bool inside = InsideSegment(ax, ay, bx, by, cx, cy) || InsideSegment(ax, ay, bx, by, dx, dy) ||
                          InsideSegment(cx, cy, dx, dy, ax, ay) || InsideSegment(cx, cy, dx, dy, bx, by);
            if (cross || inside) {
                ADD_FAILURE() << "edges " << i << " and " << j << (cross ? " cross" : " overlap") << ", sine " << sine
                              << ": (" << ax << "," << ay << ")-(" << bx << "," << by << ") and (" << cx << "," << cy
                              << ")-(" << dx << "," << dy << ")";
                ++bad;
            }
        }
    }
}

// V - E + F = C; every face counter-clockwise; every edge on one or two
// faces, or on none or twice on one (a bridge).
inline void ExpectEulerAndFaces(const CreaseGraph& g) {
    long V = static_cast<long>(g.x.size()), E = static_cast<long>(g.edges.size());
    long F = static_cast<long>(CreaseGraphFaces(g));
    EXPECT_EQ(V - E + F, g.components);
    std::map<std::pair<int, int>, std::vector<size_t>> facesOf;
    for (size_t f = 0; f + 1 < g.faceStart.size(); ++f) {
        size_t a = g.faceStart[f], b = g.faceStart[f + 1];
        std::map<std::pair<int, int>, int> walked;
        for (size_t i = a; i < b; ++i) {
            int p = g.faceVertices[i], q = g.faceVertices[i + 1 < b ? i + 1 : a];
            ++walked[{std::min(p, q), std::max(p, q)}];
            facesOf[{std::min(p, q), std::max(p, q)}].push_back(f);
        }
        // Edges walked both ways (hanging into the face) have no area.
        double area = 0, x0 = g.x[g.faceVertices[a]], y0 = g.y[g.faceVertices[a]];
        for (size_t i = a; i < b; ++i) {
            int p = g.faceVertices[i], q = g.faceVertices[i + 1 < b ? i + 1 : a];
            if (walked[{std::min(p, q), std::max(p, q)}] > 1) continue;
            area += (g.x[p] - x0) * (g.y[q] - y0) - (g.x[q] - x0) * (g.y[p] - y0);
        }
        EXPECT_GT(area, 0) << "face " << f;
    }
    long bridges = 0;
    for (const CreaseEdge& e : g.edges) {
        const std::vector<size_t>& on = facesOf[{std::min(e.v0, e.v1), std::max(e.v0, e.v1)}];
        ASSERT_LE(on.size(), 2u);
        if (on.empty() || (on.size() == 2 && on[0] == on[1])) ++bridges;
    }
    EXPECT_EQ(bridges, g.bridges);
}

inline void ExpectInvariants(const CreaseGraph& g) {
    ExpectPlanar(g);
    ExpectEulerAndFaces(g);
}

}  // namespace crease_test
