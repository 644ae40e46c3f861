#pragma once

#include "chop/chop_bounds.h"
#include "model/crease_pattern.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// Lines by where their boxes lie, for the walks that only the pair test's
// own pre-test can narrow: square cells of kWildCell sheet units, each
// listing the lines whose box reaches it. A line the pre-test does not drop
// for a line A has its box within kExtentMargin of A's extent on both axes,
// so it is listed in a cell that A's extent, widened by kWildReachOut (the
// pre-test's sums are rounded), reaches. Lines beyond kTameCoord, or
// whose box spans more than kWildSpanMost cells, are listed everywhere.
//
// The core (fast/core.h), where its engine asks for it (the levels do),
// lists its wild lines without a band here from the start, and every other
// line once a wild line without a band walks near the tame lines
// (ChopGatherNearUnbanded): such a walk must read every line whose box the
// pre-test lets through, which no band bounds.
struct ChopWild {
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
    std::vector<uint32_t> everywhere;  // creation order
    std::vector<uint32_t> scratch;     // a gather's lines before they are made unique
    size_t listed = 0;                 // entries in the cells
    bool allLines = false;             // every line is listed, not only the wild ones
};

inline constexpr double kWildCell = 1.0;      // sheet units
// The margin and more than the rounding of the pre-test's sums, under
// 3e-13 for coordinates within kTameCoord. Sheet units.
inline constexpr double kWildReachOut = kExtentMargin + 1e-6;
inline constexpr int64_t kWildSpanMost = 64;  // cells a line's box may span and be listed in them

// Lists line j, with ends L.
void ChopWildEnter(ChopWild* w, uint32_t j, const Line& L);

// True when a walker of this extent reads the cells: it lies within
// kTameCoord, widened. Else it must read every line.
bool ChopWildReaches(const ChopRange& extent);

// Appends to *out in creation order, once each, the live lines (state not
// 0) made before `limit` that are listed in a cell the extent
// (ChopWildReaches) widened by kWildReachOut reaches, or everywhere;
// cells met with many lines no longer live are cleared of them. Returns
// false, having appended nothing, where the extent reaches more cells than
// the cells list lines: reading every line is then the cheaper.
bool ChopWildGather(ChopWild* w, const ChopRange& extent, uint32_t limit, const std::vector<uint8_t>& state,
                    std::vector<uint32_t>* out);
