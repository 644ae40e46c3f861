/*
 * Checks the flat-folding tests at interior vertices and the texts reported about them. A helper
 * builds a square sheet whose creases all start at its centre, cuts the border where they end and
 * hands the pieces to the graph builder, so each check has one interior vertex with known angles.
 * The first two tests run the check on such graphs, comparing fault counts, angle sums and the
 * report. The last builds a graph straight from a few lines and compares its warnings.
 */
#include "graph/crease_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int M = CreaseMountain, V = CreaseValley, B = CreaseBorder, A = CreaseAuxiliary;

// A bordered square [-10, 10]^2 and creases from its centre (0, 0) in the
// given directions (degrees), each out to the border.
CreaseGraph CentreVertex(const std::vector<std::pair<double, int>>& creases) {
    std::vector<Line> lines = {{-10, -10, 10, -10, B}, {10, -10, 10, 10, B}, {10, 10, -10, 10, B}, {-10, 10, -10, -10, B}};
    for (const auto& [degrees, type] : creases) {
        double a = degrees * (3.14159265358979323846 / 180.0);
        double c = std::cos(a), s = std::sin(a);
        // Dividing by the larger component puts the end on the square, not on a circle: at 45
        // degrees the reach is about 14.14 and the end is the corner (10, 10).
        double reach = 10.0 / std::max(std::fabs(c), std::fabs(s));
        lines.push_back(Line{0, 0, reach * c, reach * s, type});
    }
    // The border is split where the creases end on it, as the splitting would.
    std::vector<Line> split;
    // The first four lines are the border sides and creases start at index 4; the final insert
    // relies on the same order.
    for (size_t i = 0; i < 4; ++i) {
        std::vector<double> at = {0.0, 1.0};
        const Line& b = lines[i];
        for (size_t k = 4; k < lines.size(); ++k) {
            // The sides are axis-parallel, so the fraction is taken along whichever coordinate
            // changes. It also holds for sides running backwards: a crease at 80 degrees meets the
            // top, which runs from x = 10 to -10, at x = 1.763, giving t = 0.412.
            double t = std::fabs(b.x1 - b.x0) > 0 ? (lines[k].x1 - b.x0) / (b.x1 - b.x0) : (lines[k].y1 - b.y0) / (b.y1 - b.y0);
            double across = std::fabs(b.x1 - b.x0) > 0 ? lines[k].y1 - b.y0 : lines[k].x1 - b.x0;
            // A crease ending at a corner adds no cut, since the side already ends there and a cut
            // would leave a piece of almost no length.
            if (std::fabs(across) < 1e-12 && t > 1e-12 && t < 1 - 1e-12) at.push_back(t);
        }
        // Creases come in any order, but each piece must join neighbouring cuts.
        std::sort(at.begin(), at.end());
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            split.push_back(Line{b.x0 + (b.x1 - b.x0) * at[k], b.y0 + (b.y1 - b.y0) * at[k],
                                 b.x0 + (b.x1 - b.x0) * at[k + 1], b.y0 + (b.y1 - b.y0) * at[k + 1], B});
        }
    }
    split.insert(split.end(), lines.begin() + 4, lines.end());
    CreaseGraph g;
    CreaseGraphBuildLines(split.data(), split.size(), &g);
    return g;
}

TEST(CreaseCheck, BothRulesAtAnInteriorVertex) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, int>> creases;
        double tolerance;
        bool maekawa, kawasaki;  // fails
    };
    // Moving the crease from 90 to 80 degrees makes the angles 80, 100, 90 and 90, so alternate
    // ones sum to 170 and 190. At 90.005 degrees the sums are 180.005 and 179.995, which pass at
    // 0.01 and fail at 0.001.
    const Case kCases[] = {
        {"flat: three mountains, a valley, right angles", {{0, M}, {90, M}, {180, M}, {270, V}}, 0.01, false, false},
        {"flat: a bird's foot", {{0, V}, {45, M}, {90, M}, {225, M}}, 0.01, false, false},
        {"a crease flipped", {{0, M}, {90, V}, {180, M}, {270, V}}, 0.01, true, false},
        {"a vertex moved", {{0, M}, {80, M}, {180, M}, {270, V}}, 0.01, false, true},
        {"a crease removed", {{0, M}, {90, M}, {180, V}}, 0.01, true, true},
        {"a crease ending in the sheet", {{30, V}}, 0.01, true, true},
        {"within the tolerance", {{0, M}, {90.005, M}, {180, M}, {270, V}}, 0.01, false, false},
        {"beyond a finer one", {{0, M}, {90.005, M}, {180, M}, {270, V}}, 0.001, false, true},
        {"auxiliary lines do not count", {{0, M}, {45, A}, {90, M}, {180, M}, {270, V}}, 0.01, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CreaseGraph g = CentreVertex(c.creases);
        CreaseCheck check;
        CreaseCheckRun(g, c.tolerance, &check);
        EXPECT_EQ(check.checked, 1);  // the centre alone: border vertices are never checked
        EXPECT_EQ(check.maekawaFaults, c.maekawa ? 1 : 0);
        EXPECT_EQ(check.kawasakiFaults, c.kawasaki ? 1 : 0);
    }
}

TEST(CreaseCheck, ReportsPlacesNumbersAndAlwaysTheCount) {
    CreaseGraph g = CentreVertex({{0, M}, {80, V}, {180, M}, {270, V}});
    CreaseCheck check;
    CreaseCheckRun(g, 0.01, &check);
    // One entry holds both failures of the vertex, while the report counts them singly, hence its
    // 2 faults at 1 vertex.
    ASSERT_EQ(check.faults.size(), 1u);
    // Counter-clockwise from the crease at -90 degrees: 90 + 100, then 80 + 90.
    EXPECT_NEAR(check.faults[0].evenDegrees, 190.0, 1e-9);
    EXPECT_NEAR(check.faults[0].oddDegrees, 170.0, 1e-9);
    CreaseFit fit{2.0, 100.0, -50.0};  // sheet (0, 0) is drawing (100, 50)
    EXPECT_EQ(CreaseCheckReport(g, check, fit, 0.01, 20),
              "dxf2kmx: check: Maekawa fails at (0.000000, 0.000000) on the sheet, (100.000000, 50.000000) in the "
              "drawing: 2 mountain and 2 valley creases, which must differ by 2\n"
              "dxf2kmx: check: Kawasaki fails at (0.000000, 0.000000) on the sheet, (100.000000, 50.000000) in the "
              "drawing: alternate angles sum to 190.000000 and 170.000000 degrees, each must be 180 within 0.010000\n"
              "dxf2kmx: check: 1 of 1 interior vertices break a rule (1 Maekawa, 1 Kawasaki; tolerance 0.010000 "
              "degrees); 2 of 2 faults shown\n");
    // A limit of 0 drops the lines for single faults, but the closing count must still appear.
    EXPECT_EQ(CreaseCheckReport(g, check, fit, 0.01, 0),
              "dxf2kmx: check: 1 of 1 interior vertices break a rule (1 Maekawa, 1 Kawasaki; tolerance 0.010000 "
              "degrees); 0 of 2 faults shown\n");
}

TEST(CreaseGraphWarnings, NamesWhatWasLeftOutAndTheFirstConflict) {
    // The second line is the first reversed, so the overlap must be found whichever way a line
    // runs. The valley comes first and keeps its type; the conflict is placed at the middle, (2,
    // 0). The third line is a point and is left out.
    std::vector<Line> lines = {{0, 0, 4, 0, V}, {4, 0, 0, 0, M}, {1, 1, 1, 1, M}};
    CreaseGraph g;
    CreaseGraphBuildLines(lines.data(), lines.size(), &g);
    EXPECT_EQ(CreaseGraphWarnings(g, CreaseFit{1.0, 0.0, 0.0}),
              "dxf2kmx: warning: the crease graph leaves out 1 lines of zero length (or shorter than the joining of "
              "ends) and 0 with a coordinate that is not finite\n"
              "dxf2kmx: warning: 1 crease where a mountain and a valley line lie over one another kept the earlier "
              "line's type; the first at (2.000000, 0.000000) on the sheet, (2.000000, 0.000000) in the drawing\n");
}

}  // namespace
