#include "graph/crease_graph.h"

#include "chop/line_chop.h"
#include "chop/line_pair_cut.h"
#include "tests/crease_graph_invariants.h"
#include "tests/support/layouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int M = CreaseMountain, V = CreaseValley, B = CreaseBorder, A = CreaseAuxiliary;

// The document the program writes for these sheet lines: chopped, then graphed.
CreaseGraph GraphOfChopped(const std::vector<Line>& lines) {
    CreasePattern* cp = CreasePatternFromLines(lines.data(), lines.size());
    auto sink = std::make_unique<TextSink>();
    TextSinkOpenNull(sink.get());
    LineChop(cp, sink.get());
    CreaseGraph g;
    CreaseGraphBuild(cp, &g);
    CreasePatternDestruct(cp);
    return g;
}

CreaseGraph GraphOf(const std::vector<Line>& lines) {
    CreaseGraph g;
    CreaseGraphBuildLines(lines.data(), lines.size(), &g);
    return g;
}

// The vertex at (x, y) within slack, or -1.
int VertexAt(const CreaseGraph& g, double x, double y, double slack = 1e-9) {
    for (size_t v = 0; v < g.x.size(); ++v) {
        if (std::fabs(g.x[v] - x) <= slack && std::fabs(g.y[v] - y) <= slack) return static_cast<int>(v);
    }
    return -1;
}

// The type of the edge between the vertices at two places, or -1 when none.
int EdgeType(const CreaseGraph& g, double x0, double y0, double x1, double y1) {
    int a = VertexAt(g, x0, y0), b = VertexAt(g, x1, y1);
    for (const CreaseEdge& e : g.edges) {
        if ((e.v0 == a && e.v1 == b) || (e.v0 == b && e.v1 == a)) return e.type;
    }
    return -1;
}

// The square base: a bordered square, both diagonals and both middle lines.
std::vector<Line> SquareBase() {
    return {{-100, -100, 100, -100, B}, {100, -100, 100, 100, B}, {100, 100, -100, 100, B},
            {-100, 100, -100, -100, B}, {-100, -100, 100, 100, M}, {-100, 100, 100, -100, M},
            {0, -100, 0, 100, V},      {-100, 0, 100, 0, V}};
}

TEST(CreaseGraph, SquareBaseHasEightTrianglesCounterClockwise) {
    CreaseGraph g = GraphOfChopped(SquareBase());
    EXPECT_EQ(g.x.size(), 9u);
    EXPECT_EQ(g.edges.size(), 16u);
    EXPECT_EQ(CreaseGraphFaces(g), 8u);
    EXPECT_EQ(g.components, 1);
    EXPECT_EQ(g.bridges, 0);
    for (size_t f = 0; f < CreaseGraphFaces(g); ++f) EXPECT_EQ(g.faceStart[f + 1] - g.faceStart[f], 3u);
    int centre = VertexAt(g, 0, 0);
    ASSERT_GE(centre, 0);
    EXPECT_FALSE(g.outer[centre]);
    EXPECT_TRUE(g.outer[VertexAt(g, 100, 100)]);
    crease_test::ExpectInvariants(g);
}

TEST(CreaseGraph, EndsJoinOnlyWithinTheirTolerance) {
    struct Case {
        double gap;      // how far the second line's start lies from the first's end
        size_t vertices;
    };
    const Case kCases[] = {
        {0.0, 3},     {1e-17, 3}, {1e-12, 3},  // roundings apart: one vertex
        {0.9e-9, 3},                           // just within the tolerance
        {1e-5, 4},    {1e-7, 4},               // drawn apart: two vertices
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gap);
        CreaseGraph g = GraphOf({{0, 0, 10, 0, M}, {10 + c.gap, 0, 10, 10, M}});
        EXPECT_EQ(g.x.size(), c.vertices);
        // The vertex stands at the end met first in the document.
        EXPECT_GE(VertexAt(g, 10, 0, 0), 0);
    }
}

// A stem stopping short of a line, or running past it, by a fraction of its
// own length: the splitting cuts the line, and the graph meets the stem there
// with no gap and no stub, within the splitting's reach and not beyond it.
TEST(CreaseGraph, StemsJoinTheSplitPointWithinTheSplittingsReach) {
    struct Case {
        double end;    // the stem's end, from (5, 10) down towards the line y = 0
        bool joined;
    };
    const Case kCases[] = {
        {0.03, true},    // 0.3 % of its length short
        {-0.03, true},   // 0.3 % past the line
        {0.0497, true},  // just within 0.5 %
        {0.08, false},   // 0.8 % short: the splitting leaves both whole
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.end);
        CreaseGraph g = GraphOfChopped({{0, 0, 10, 0, V}, {5, 10, 5, c.end, M}});
        crease_test::ExpectInvariants(g);
        if (c.joined) {
            EXPECT_EQ(g.x.size(), 4u);
            EXPECT_EQ(g.edges.size(), 3u);
            EXPECT_EQ(EdgeType(g, 5, 10, 5, 0), M);
            EXPECT_EQ(g.stemJoins, 1);
        } else {
            EXPECT_EQ(g.x.size(), 4u);
            EXPECT_EQ(g.edges.size(), 2u);
            EXPECT_EQ(g.stemJoins, 0);
        }
    }
    // A stem past the line whose end another line shares keeps its stub, split
    // where it crosses.
    CreaseGraph shared = GraphOfChopped({{0, 0, 10, 0, V}, {5, 10, 5, -0.03, M}, {5, -0.03, 8, -3, V}});
    EXPECT_EQ(shared.edges.size(), 5u);
    EXPECT_EQ(EdgeType(shared, 5, 0, 5, -0.03), M);
    crease_test::ExpectInvariants(shared);
    // A stem whose run is longer than its piece (it is crossed on the way)
    // reaches as far as the whole line did when it was tested.
    CreaseGraph g = GraphOfChopped({{0, 0, 10, 0, V}, {5, 10, 5, 0.045, M}, {0, 5, 10, 5, A}});
    EXPECT_EQ(EdgeType(g, 5, 5, 5, 0), M);
    crease_test::ExpectInvariants(g);
}

TEST(CreaseGraph, EndsNoCutRelatedStayApart) {
    // Two lines ending near one another, neither split: a corner 0.01 open.
    CreaseGraph g = GraphOfChopped({{0, 0, 10, 0, M}, {10.01, 0.01, 10.01, 10, M}});
    EXPECT_EQ(g.x.size(), 4u);
    EXPECT_EQ(g.stemJoins, 0);
    // An end near a line's own end, not a split point, stays where it is.
    CreaseGraph h = GraphOfChopped({{0, 0, 10, 0, M}, {10, 0.02, 10, 10, M}});
    EXPECT_EQ(h.x.size(), 4u);
}

TEST(CreaseGraph, OverlapsSplitAtEachOthersEndsAndMerge) {
    // Partly over one another, of different types: mountain over border.
    CreaseGraph g = GraphOf({{0, 0, 10, 0, B}, {5, 0, 15, 0, M}});
    EXPECT_EQ(g.edges.size(), 3u);
    EXPECT_EQ(EdgeType(g, 0, 0, 5, 0), B);
    EXPECT_EQ(EdgeType(g, 5, 0, 10, 0), M);
    EXPECT_EQ(EdgeType(g, 10, 0, 15, 0), M);
    EXPECT_EQ(g.merged, 1);
    crease_test::ExpectInvariants(g);
    // Many over one another: each stretch takes the type that wins there.
    CreaseGraph many = GraphOf({{0, 0, 10, 0, A}, {6, 0, 2, 0, B}, {4, 0, 8, 0, M}, {5, 0, 9, 0, V}});
    struct Stretch {
        double x0, x1;
        int type;
    };
    const Stretch kStretches[] = {{0, 2, A}, {2, 4, B}, {4, 5, M}, {5, 6, M}, {6, 8, M}, {8, 9, V}, {9, 10, A}};
    EXPECT_EQ(many.edges.size(), std::size(kStretches));
    for (const Stretch& t : kStretches) EXPECT_EQ(EdgeType(many, t.x0, 0, t.x1, 0), t.type) << t.x0;
    EXPECT_EQ(many.typeConflicts, 2);  // 5 to 6 and 6 to 8: the mountain came first
    EXPECT_EQ(many.conflictX, 5.5);
    crease_test::ExpectInvariants(many);
    // One inside another, reversed; border over auxiliary.
    CreaseGraph h = GraphOf({{0, 0, 0, 9, A}, {0, 6, 0, 3, B}});
    EXPECT_EQ(h.edges.size(), 3u);
    EXPECT_EQ(EdgeType(h, 0, 3, 0, 6), B);
    EXPECT_EQ(EdgeType(h, 0, 0, 0, 3), A);
    crease_test::ExpectInvariants(h);
}

// Lines the splitting leaves whole though they cross are split where they do,
// with a new vertex: at a small angle, and near an end of each.
TEST(CreaseGraph, LinesLeftCrossingAreSplitWhereTheyCross) {
    struct Case {
        const char* what;
        Line a, b;
        double x, y;  // the crossing
    };
    const Case kCases[] = {
        {"a small angle", {0, 0, 10, 0, M}, {0, -0.01, 10, 0.01, V}, 5, 0},
        {"near an end of each", {0, 0, 10, 0, M}, {9.97, -0.03, 9.97, 10, V}, 9.97, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CreaseGraph g = GraphOfChopped({c.a, c.b});
        EXPECT_EQ(g.crossings, 1);
        EXPECT_EQ(g.edges.size(), 4u);
        EXPECT_GE(VertexAt(g, c.x, c.y, 1e-12), 0);
        crease_test::ExpectInvariants(g);
    }
    // Lines of one direction apart from each other never cross.
    CreaseGraph apart = GraphOf({{0, 0, 10, 10, M}, {20, 20, 30, 30, V}});
    EXPECT_EQ(apart.crossings, 0);
    EXPECT_EQ(apart.edges.size(), 2u);
}

TEST(CreaseGraph, MountainAgainstValleyKeepsTheEarlierAndIsCounted) {
    CreaseGraph g = GraphOf({{0, 0, 4, 0, A}, {0, 0, 4, 4, V}, {4, 4, 0, 0, M}, {0, 0, 4, 4, M}, {0, 0, 0, 4, M},
                             {0, 4, 0, 0, V}});
    EXPECT_EQ(g.edges.size(), 3u);
    EXPECT_EQ(EdgeType(g, 0, 0, 4, 4), V);
    EXPECT_EQ(EdgeType(g, 0, 0, 0, 4), M);
    EXPECT_EQ(g.typeConflicts, 2);
    EXPECT_EQ(g.conflictX, 2.0);
    EXPECT_EQ(g.conflictY, 2.0);
    EXPECT_EQ(g.merged, 3);
}

TEST(CreaseGraph, ZeroLengthAndNotFiniteLinesAreLeftOutAndCounted) {
    CreaseGraph g = GraphOf({{1, 1, 1, 1, M},
                             {0, 0, NAN, 1, M},
                             {0, 0, INFINITY, 1, V},
                             {0, 0, 1e-10, 0, M},  // its ends join: nothing is left
                             {0, 0, 3, 0, V}});
    EXPECT_EQ(g.linesIn, 5);
    EXPECT_EQ(g.zeroLength, 2);
    EXPECT_EQ(g.notFinite, 2);
    EXPECT_EQ(g.edges.size(), 1u);
    EXPECT_EQ(g.edges[0].line, 4);
}

TEST(CreaseGraph, EmptyAndTreesHaveNoFaces) {
    CreaseGraph g = GraphOf({});
    EXPECT_EQ(g.x.size(), 0u);
    EXPECT_EQ(CreaseGraphFaces(g), 0u);
    EXPECT_EQ(g.components, 0);
    CreaseGraph t = GraphOfChopped({{0, 0, 10, 0, M}, {5, 0, 5, 5, M}, {20, 20, 30, 30, V}});
    EXPECT_EQ(CreaseGraphFaces(t), 0u);
    EXPECT_EQ(t.components, 2);
    EXPECT_EQ(t.bridges, 4);
    crease_test::ExpectInvariants(t);
}

// The document's lines of every layout family, chopped: the invariants hold,
// also where the splitting leaves lines crossing at small angles.
TEST(CreaseGraph, InvariantsHoldOnEveryLayoutFamily) {
    for (const LayoutFamily& family : kLayoutFamilies) {
        SCOPED_TRACE(family.name);
        std::vector<Line> lines = LayoutLines(family, 60, 7);
        LayoutFitToSheet(&lines);
        CreaseGraph g = GraphOfChopped(lines);
        crease_test::ExpectInvariants(g);
    }
}

}  // namespace
