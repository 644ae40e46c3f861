#include "chop/chop_chooser.h"
#include "chop/fast/passes.h"
#include "model/crease_pattern.h"
#include "tests/support/layouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Which engine the fast pass runs a drawing on: the chooser's rules, each
// held by a drawing whose choice is known, and the shapes measured on the
// scale benchmark's drawings (bench/README.md, "Which engine runs").

namespace {

enum class Engine { kGrid, kLevels };

// The choice LineChopFast makes for cp, from its scale and the grid's first
// build.
Engine ChoiceFor(const CreasePattern* cp) {
    if (ChopScaleTakesLevels(ChopScaleOf(cp))) return Engine::kLevels;
    return ChopGridTooCrowded(ChopGridShapeFor(cp, kLineChopFastSizes)) ? Engine::kLevels : Engine::kGrid;
}

struct DrawingCase {
    const char* family;
    long lines;
    Engine engine;
    const char* rule;  // the rule that decides
};

class ChopChooser : public testing::TestWithParam<DrawingCase> {};

TEST_P(ChopChooser, ChoosesTheEngineKnownForTheDrawing) {
    const DrawingCase& c = GetParam();
    std::vector<Line> lines = LayoutLines(*LayoutFamilyNamed(c.family), c.lines, 7);
    LayoutFitToSheet(&lines);
    CreasePattern* cp = CreasePatternFromLines(lines.data(), lines.size());
    Engine chosen = ChoiceFor(cp);
    CreasePatternDestruct(cp);
    EXPECT_EQ(chosen == Engine::kLevels, c.engine == Engine::kLevels) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ChopChooser,
    testing::Values(
        DrawingCase{"stray", 2000, Engine::kLevels, "shrunk by the fit: the scale is below the sheet's"},
        DrawingCase{"far9", 2000, Engine::kLevels, "shrunk by the fit, most lines tame only at its scale"},
        DrawingCase{"tiny", 2000, Engine::kLevels, "more than kMostGridWild wild lines"},
        DrawingCase{"tiny", 500, Engine::kGrid, "a few hundred wild lines: the grid reads them all"},
        DrawingCase{"copies", 8000, Engine::kGrid, "nearly every line a twin: the grid hides them (kGridHidesTwins)"},
        DrawingCase{"copies", 2000, Engine::kGrid, "twins not counted below kGridTwinReads"},
        DrawingCase{"corner", 8000, Engine::kLevels, "hopeless reads in cells that are mostly empty"},
        DrawingCase{"hatch", 8000, Engine::kGrid, "hopeless reads, but every cell occupied: forms serve"},
        DrawingCase{"corner", 2000, Engine::kLevels, "many reads, at most a tenth of the cells occupied"},
        DrawingCase{"collinear", 2000, Engine::kGrid, "many reads over almost half the cells"},
        DrawingCase{"staircase", 8000, Engine::kGrid, "under a hundred reads a walk: either is quick"},
        DrawingCase{"fan", 2000, Engine::kGrid, "lines through one point fill every cell"}),
    [](const testing::TestParamInfo<DrawingCase>& c) {
        return std::string(c.param.family) + std::to_string(c.param.lines);
    });

// The shapes measured on the scale benchmark's drawings at full size
// (reads a walk, occupied share), with the engine that was the faster.
TEST(ChopChooser, MeasuredShapesKeepTheirEngines) {
    struct Measured {
        const char* drawing;
        ChopGridShape shape;
        bool levels;
    };
    const Measured kMeasured[] = {
        {"corner-20000", {19996, 0.028, 0, 0}, true},
        {"stray-20000", {19095, 0.00015, 0, 0}, true},
        {"staircase-1000000", {1014, 0.002, 0, 0}, true},
        {"collinear-20000", {5465, 0.49, 0, 0}, true},
        {"collinear-10000", {2744, 0.49, 0, 0}, true},
        {"grid-400", {1067, 1.0, 0, 0}, false},
        {"dense-3000", {879, 1.0, 0, 0}, false},
        {"smallangle-600", {600, 1.0, 0, 0}, false},
        {"overdrawn-40000", {254, 0.19, 0, 0}, false},
        {"random-100000", {12, 0.93, 0, 0}, false},
        {"boxpleat-128", {55, 1.0, 0, 0}, false},
        {"hatch-20000", {24072, 1.0, 0, 0}, false},
        {"hatch-20000 drawn twice", {48144, 1.0, 0.5, 0}, true},
        {"copies-40000", {80000, 1.0, 1.0, 0}, false},
        {"grid-400 drawn twice", {2100, 1.0, 0, 0}, false},
        {"tiny-160000", {0, 0, 0, 160000}, true},
    };
    for (const Measured& m : kMeasured) EXPECT_EQ(ChopGridTooCrowded(m.shape), m.levels) << m.drawing;
}

}  // namespace
