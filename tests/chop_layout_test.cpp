#include "chop/line_chop.h"
#include "chop/line_chop_fast.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/support/layouts.h"
#include "tests/support/chop_outcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The fast chop pass against the straightforward one on small drawings of
// the benchmark's layout families (crowded corners, a stray line, overlaps,
// hatches, small angles...): the same text and the same lines, bit for bit,
// in the same order. The drawings are the benchmark's own generators at a
// few hundred lines, fitted onto the sheet as the import fits them.

namespace {

// Runs both passes on input and reports the first difference. Returns the
// straightforward pass's outcome.
ChopOutcome ExpectFastSameAsReference(const std::vector<Line>& input) {
    ChopOutcome want = ChopOutcomeOf(input, LineChopReference);
    ExpectSameOutcome(want, ChopOutcomeOf(input, LineChopFast));
    return want;
}

// Cuts are the markers before the count line, two characters each.
size_t CutsOf(const ChopOutcome& o) { return o.text.find("numlist:") / 2; }

constexpr long kNoExactCount = -1;

struct LayoutCase {
    const char* family;
    long lines;       // of each drawing
    int drawings;     // seeds 1 .. drawings
    long leastCuts;   // over all drawings, about half of what they make: the family
                      // reaches the cutting paths
    long exactCuts;   // of each drawing, where the layout fixes it
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.family << ": " << c.drawings << " drawing(s) of " << c.lines << " lines";
}

class ChopLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ChopLayout, FastSameAsReference) {
    const LayoutCase& c = GetParam();
    const LayoutFamily* family = LayoutFamilyNamed(c.family);
    ASSERT_NE(family, nullptr);
    long cuts = 0;
    for (int seed = 1; seed <= c.drawings && !HasFailure(); ++seed) {
        SCOPED_TRACE(testing::Message() << c.family << "-" << c.lines << " seed " << seed);
        std::vector<Line> input = LayoutLines(*family, c.lines, static_cast<uint64_t>(seed));
        ASSERT_EQ(input.size(), static_cast<size_t>(c.lines));
        LayoutFitToSheet(&input);
        long drawingCuts = static_cast<long>(CutsOf(ExpectFastSameAsReference(input)));
        if (c.exactCuts != kNoExactCount) {
            EXPECT_EQ(drawingCuts, c.exactCuts);
        }
        cuts += drawingCuts;
    }
    EXPECT_GE(cuts, c.leastCuts);
}

// Sizes that keep the straightforward pass near a tenth of a second each
// in a Debug build with the sanitizers.
INSTANTIATE_TEST_SUITE_P(
    Families, ChopLayout,
    testing::Values(LayoutCase{"corner", 300, 3, 250, kNoExactCount},
                    LayoutCase{"stray", 300, 3, 250, kNoExactCount},
                    LayoutCase{"falloff", 300, 3, 250, kNoExactCount},
                    LayoutCase{"longshort", 300, 3, 800, kNoExactCount},
                    LayoutCase{"collinear", 300, 3, 250, kNoExactCount},
                    // Treads and risers meet only at their ends.
                    LayoutCase{"staircase", 300, 1, 0, 0},
                    LayoutCase{"rings", 300, 3, 50, kNoExactCount},
                    // Both ends of every 45-degree line cut the frame, nothing else.
                    LayoutCase{"hatch", 300, 1, 0, 2 * (300 - 4)},
                    LayoutCase{"smallangle", 40, 3, 1300, kNoExactCount},
                    LayoutCase{"overdrawn", 160, 2, 1200, kNoExactCount},
                    // Where two lines cross, each copy of one meets a copy of
                    // the other there: 75 cuts a crossing.
                    LayoutCase{"copies", 300, 2, 300, kNoExactCount},
                    LayoutCase{"far8", 300, 2, 200, kNoExactCount},
                    LayoutCase{"far9", 300, 2, 200, kNoExactCount},
                    // Each cross is cut once, in its middle, on a sheet where
                    // every line is a few hundredths of a millionth long.
                    LayoutCase{"tiny", 300, 2, 0, 150},
                    // Each segment meets the next only at a shared end.
                    LayoutCase{"zigzag", 300, 1, 0, 0},
                    // Lines cross in pairs, in list order, at the common point;
                    // every later line meets the pieces there at their ends.
                    LayoutCase{"fan", 100, 2, 0, 50}),
    [](const testing::TestParamInfo<LayoutCase>& c) { return std::string(c.param.family); });

}  // namespace
