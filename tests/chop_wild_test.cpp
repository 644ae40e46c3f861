#include "chop/fast/chop_wild.h"
#include "chop/line_pair_cut.h"

#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Lines by their boxes: a gather near a line's extent returns every live
// line made before the walk that the pair test's pre-test does not drop,
// and nothing twice; the lines it leaves out are NoCut by that pre-test.

namespace {

using Rng = DeterministicRng;

// The pre-test of the pair test on one axis, as the pair test computes it.
bool ApartOn(double lo, double hi, double b0, double b1) {
    return (lo > b0 + kExtentMargin && lo > b1 + kExtentMargin) || (hi < b0 - kExtentMargin && hi < b1 - kExtentMargin);
}

bool PreTestDrops(const Line& A, const Line& B) {
    return ApartOn(std::min(A.x0, A.x1), std::max(A.x0, A.x1), B.x0, B.x1) ||
           ApartOn(std::min(A.y0, A.y1), std::max(A.y0, A.y1), B.y0, B.y1);
}

// Short lines over a small part of the sheet, a few long ones (listed
// everywhere) and a few beyond kTameCoord, some dead.
std::vector<Line> Drawing(Rng& r) {
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) {
        double x = r.Range(-20, 20), y = r.Range(-20, 20);
        double len = std::pow(10.0, r.Range(-8, 0.7)), a = r.Range(0, 6.3);
        lines.push_back(Line{x, y, x + len * std::cos(a), y + len * std::sin(a), 0});
    }
    for (int i = 0; i < 6; ++i) lines.push_back(Line{r.Range(-200, 200), -200, r.Range(-200, 200), 200, 0});
    for (int i = 0; i < 4; ++i) lines.push_back(Line{1500, r.Range(-20, 20), -1500, r.Range(-20, 20), 0});
    return lines;
}

TEST(ChopWild, GathersEveryLineThePreTestLetsThroughOnceEach) {
    Rng r{21};
    for (int drawing = 0; drawing < 20; ++drawing) {
        std::vector<Line> lines = Drawing(r);
        std::vector<uint8_t> state(lines.size(), 1);
        ChopWild w;
        for (uint32_t j = 0; j < lines.size(); ++j) {
            ChopWildEnter(&w, j, lines[j]);
            if (r.Int(8) == 0) state[j] = 0;
        }
        for (int walk = 0; walk < 50; ++walk) {
            uint32_t i = static_cast<uint32_t>(r.Int(400));
            const Line& A = lines[i];
            ChopRange extent{std::min(A.x0, A.x1), std::max(A.x0, A.x1), std::min(A.y0, A.y1), std::max(A.y0, A.y1)};
            ASSERT_TRUE(ChopWildReaches(extent));
            uint32_t limit = static_cast<uint32_t>(r.Int(static_cast<int>(lines.size())) + 1);
            std::vector<uint32_t> found;
            ASSERT_TRUE(ChopWildGather(&w, extent, limit, state, &found));
            EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
            EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
            for (uint32_t j = 0; j < limit; ++j) {
                bool wanted = state[j] != 0 && !PreTestDrops(A, lines[j]);
                bool got = std::binary_search(found.begin(), found.end(), j);
                if (wanted) {
                    EXPECT_TRUE(got) << "walk of line " << i << " misses line " << j;
                }
                if (state[j] == 0) {
                    EXPECT_FALSE(got) << "dead line " << j;
                }
            }
            for (uint32_t j : found) EXPECT_LT(j, limit);
        }
    }
}

TEST(ChopWild, WalkersBeyondTheTameBoxReadEveryLine) {
    EXPECT_FALSE(ChopWildReaches(ChopRange{-1500, 1500, 0, 1}));
    EXPECT_TRUE(ChopWildReaches(ChopRange{-1020, 1020, 0, 1}));
}

// A gather over more cells than the lines listed gives way to reading
// every line.
TEST(ChopWild, AWideGatherOverFewLinesGivesWay) {
    ChopWild w;
    for (uint32_t j = 0; j < 40; ++j) ChopWildEnter(&w, j, Line{0, 0, 0.5, 0.5, 0});
    std::vector<uint8_t> state(40, 1);
    std::vector<uint32_t> found;
    EXPECT_FALSE(ChopWildGather(&w, ChopRange{-200, 200, -200, 200}, 40, state, &found));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(ChopWildGather(&w, ChopRange{0, 0.1, 0, 0.1}, 2, state, &found));
    EXPECT_EQ(found, (std::vector<uint32_t>{0, 1}));
}

}  // namespace
