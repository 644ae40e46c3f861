#include "chop/fast/chop_wild.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell indices lie within kWildReach / kWildCell of 0 on each axis.
constexpr double kWildReach = kTameCoord + 4.0 * kExtentMargin + kWildCell;  // sheet units
constexpr int64_t kWildOffset = int64_t{1} << 20;
static_assert(kWildReach / kWildCell < static_cast<double>(kWildOffset), "cell indices fit 21 bits");
// A cell read with at least this many lines and more dead than live is
// cleared of the dead ones.
constexpr size_t kWildDeadAtLeast = 16;

int64_t WildIndexOf(double v) { return static_cast<int64_t>(std::floor(v / kWildCell)); }

uint64_t WildKeyOf(int64_t x, int64_t y) {
    return static_cast<uint64_t>(x + kWildOffset) << 32 | static_cast<uint64_t>(y + kWildOffset);
}

bool WildWithin(double v) { return v >= -kWildReach && v <= kWildReach; }

// Adds the live lines of `lines` made before limit to *out; clears `lines`
// of its dead ones when they are many.
void WildTake(std::vector<uint32_t>* lines, uint32_t limit, const std::vector<uint8_t>& state,
              std::vector<uint32_t>* out) {
    size_t dead = 0;
    for (uint32_t j : *lines) {
        if (state[j] == 0) {
            ++dead;
        } else if (j < limit) {
            out->push_back(j);
        }
    }
    if (dead >= kWildDeadAtLeast && 2 * dead > lines->size()) {
        std::erase_if(*lines, [&state](uint32_t j) { return state[j] == 0; });
    }
}

}  // namespace

bool ChopWildReaches(const ChopRange& extent) {
    double m = kWildReachOut;
    return WildWithin(extent.x0 - m) && WildWithin(extent.x1 + m) && WildWithin(extent.y0 - m) &&
           WildWithin(extent.y1 + m);
}

void ChopWildEnter(ChopWild* w, uint32_t j, const Line& L) {
    ChopRange box{std::min(L.x0, L.x1), std::max(L.x0, L.x1), std::min(L.y0, L.y1), std::max(L.y0, L.y1)};
    bool within = WildWithin(box.x0) && WildWithin(box.x1) && WildWithin(box.y0) && WildWithin(box.y1);
    if (!within) {
        w->everywhere.push_back(j);
        return;
    }
    int64_t x0 = WildIndexOf(box.x0), x1 = WildIndexOf(box.x1), y0 = WildIndexOf(box.y0), y1 = WildIndexOf(box.y1);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kWildSpanMost) {
        w->everywhere.push_back(j);
        return;
    }
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) w->cells[WildKeyOf(x, y)].push_back(j);
    }
    w->listed += static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
}

bool ChopWildGather(ChopWild* w, const ChopRange& extent, uint32_t limit, const std::vector<uint8_t>& state,
                    std::vector<uint32_t>* out) {
    double m = kWildReachOut;
    int64_t x0 = WildIndexOf(extent.x0 - m), x1 = WildIndexOf(extent.x1 + m);
    int64_t y0 = WildIndexOf(extent.y0 - m), y1 = WildIndexOf(extent.y1 + m);
    if (static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1)) > w->listed + w->everywhere.size()) return false;
    std::vector<uint32_t>& lines = w->scratch;
    lines.clear();
    WildTake(&w->everywhere, limit, state, &lines);
    if (!w->cells.empty()) {
        for (int64_t y = y0; y <= y1; ++y) {
            for (int64_t x = x0; x <= x1; ++x) {
                auto cell = w->cells.find(WildKeyOf(x, y));
                if (cell != w->cells.end()) WildTake(&cell->second, limit, state, &lines);
            }
        }
    }
    // A line whose box spans several cells is listed in each; lines listed
    // at once, when the first wild walk came, are out of order.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    out->insert(out->end(), lines.begin(), lines.end());
    return true;
}
