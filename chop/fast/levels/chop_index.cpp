#include "chop/fast/levels/chop_index.h"

#include "chop/chop_array.h"
#include "chop/chop_run.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr int kLevels = kChopCoarsestLevel - kChopFinestLevel + 1;
static_assert(kLevels <= 32, "one bit a level in levelsUsed");
// A cell index on either axis lies in -kCellRange .. kCellRange - 1: at the
// finest level, 2^28 cells of side 2^-17 reach 2048 from the origin, beyond
// every tame band. Packed in 29 bits per axis and 5 for the level.
constexpr int64_t kCellRange = int64_t{1} << 28;
static_assert((int64_t{1} << -kChopFinestLevel) * 2048 <= kCellRange, "cells must reach every tame band");
static_assert(kLevels <= 32, "5 bits of level in a key");
constexpr uint32_t kNoCell = UINT32_MAX;
// A cell's unsorted tail is sorted into its sorted part once it holds more
// than this many entries and more than 1/kLevelTailShare of the sorted ones.
constexpr uint32_t kLevelTailAtMost = 8;
constexpr uint32_t kLevelTailShare = 8;
// Lines no longer live are dropped from a cell once a read meets at least
// this many of them and at least a quarter of its entries.
constexpr uint32_t kDeadAtLeast = 8;
// Width of a direction group. Radians.
constexpr double kGroupWidth = std::numbers::pi / kChopDirections;
// How far the exact direction of a band may lie from the middle of the
// group its key falls in: half a group, the key's own error, the key's
// rounding into a group, and the direction of the band's computed ends
// against the line's (under kBandTurn for tame lines, which are at least
// kTameFloor of their largest coordinate long, their band's ends off by
// rounding of coordinates below 1100). Radians.
constexpr double kGroupStray = 0.5 * kGroupWidth + 4.0 * kKeyError + kBandTurn;
static_assert(kGroupStray >= 0.5 * kGroupWidth + kKeyError + kBandTurn + 1e-7,
              "a group's stray must cover the key's error and the turn of a tame band's computed ends");
// Rounding in an offset as computed, for coordinates within 8192 of the
// origin: a few operations on differences below 1.7e4. Sheet units.
constexpr double kOffsetSlack = 1e-9;

// A cell of one level, by its indices on both axes.
struct CellAt {
    int level;
    int64_t x, y;
};

uint64_t CellKey(const CellAt& c) {
    uint64_t level = static_cast<uint64_t>(c.level - kChopFinestLevel);
    uint64_t x = static_cast<uint64_t>(c.x + kCellRange);
    uint64_t y = static_cast<uint64_t>(c.y + kCellRange);
    return level << 58 | x << 29 | y;
}

// Where the search for a key starts. The cells of a 4 x 4 block of one level
// start in one run of 16 slots (a cache line), so that a walk along a drawing
// finds its cells' slots near the last ones it read. Blocks are spread by
// the top bits of their indices' part of the key times an odd constant, each
// of which depends on every bit of both indices below it, high bits
// included, so that the blocks of one row or one column fall on slots as if
// at random (the product's middle bits, taken before, left the high bits of
// x out, and a row of blocks piled into a few slots). The level then moves
// the run by one cache line a level: the cells with the same indices at
// every level, which the queries near the origin read together, lie side
// by side.
size_t CellSlotOf(uint64_t key, size_t mask) {
    constexpr uint64_t kLowX = uint64_t{3} << 29, kLowY = 3;
    constexpr uint64_t kLevelBits = ~uint64_t{0} << 58;
    uint64_t within = (key & kLowY) << 2 | (key & kLowX) >> 29;
    uint64_t block = key & ~(kLowX | kLowY | kLevelBits);
    // mask is one less than a power of two: its leading zeros leave the
    // product's top bits, as many as it has.
    size_t base = static_cast<size_t>((block * 0x9E3779B97F4A7C15u) >> std::countl_zero(mask)) & ~size_t{15};
    size_t level = static_cast<size_t>(key >> 58);
    return (base + 16 * level + static_cast<size_t>(within)) & mask;
}

// 2^level and 2^-level for every level, exact; a product with one is as
// exact as ldexp and far cheaper.
struct LevelScale {
    double side[kLevels], inverse[kLevels];
};

const LevelScale& Scales() {
    static const LevelScale scales = [] {
        LevelScale s{};
        for (int level = kChopFinestLevel; level <= kChopCoarsestLevel; ++level) {
            s.side[level - kChopFinestLevel] = std::ldexp(1.0, level);
            s.inverse[level - kChopFinestLevel] = std::ldexp(1.0, -level);
        }
        return s;
    }();
    return scales;
}

double SideOf(int level) { return Scales().side[level - kChopFinestLevel]; }

// The cell index holding coordinate v at a level; the scaling by a power of
// two is exact, so the floor is the exact cell.
int64_t CellIndex(double v, int level) {
    double f = std::floor(v * Scales().inverse[level - kChopFinestLevel]);
    double lo = static_cast<double>(-kCellRange), hi = static_cast<double>(kCellRange - 1);
    return static_cast<int64_t>(std::clamp(f, lo, hi));
}

// The closed square of a cell. Sheet units.
ChopRange CellBox(const CellAt& c) {
    double side = SideOf(c.level);
    double x = static_cast<double>(c.x) * side, y = static_cast<double>(c.y) * side;
    return ChopRange{x, x + side, y, y + side};
}

// ---- Direction groups and offsets. ----
//
// Why reading by offset misses no line: let c be a cell's centre, r the
// half-diagonal of the cell widened by kThickness, plus kThickness, and n
// the unit normal of a group's middle direction. A line of the group lies
// within kGroupStray of that direction; q is the foot of the perpendicular
// from c to the line through its band's ends. A point p of the band within
// kThickness of the cell lies within r of c, so |p - q| <= r (q is the
// nearest point of that line to c), and n . (p - c) = n . (q - c) +
// n . (p - q) is within r sin(kGroupStray) of the offset n . (q - c); a point
// within kThickness of the band (the index's widening) strays kThickness
// more. A point of the query's widened box within the cell lies in their
// intersection Q, where n . (p - c) is within |n.x| hx + |n.y| hy of n . (m - c),
// m Q's middle and hx, hy its half-extents. So a line whose widened band
// shares a point with the query's inside the cell has an offset within the
// sum of both of n . (m - c); with the roundings of either side
// (kOffsetSlack, and a float's 2^-24 of an offset below r) a line further
// off shares none there, and a point the two bands share lies in a cell of
// each level that both reach.

// The group a key falls in, 0 .. kChopDirections - 1.
int GroupOf(float key) {
    int g = static_cast<int>(static_cast<double>(key) * (kChopDirections / std::numbers::pi));
    return std::clamp(g, 0, kChopDirections - 1);
}

// The unit normal of each group's middle direction.
struct GroupNormal {
    double x, y;
};

const GroupNormal& NormalOf(int group) {
    static const std::vector<GroupNormal> normals = [] {
        std::vector<GroupNormal> n(kChopDirections);
        for (int g = 0; g < kChopDirections; ++g) {
            double angle = (g + 0.5) * kGroupWidth;
            n[static_cast<size_t>(g)] = GroupNormal{-std::sin(angle), std::cos(angle)};
        }
        return n;
    }();
    return normals[static_cast<size_t>(group)];
}

// A band as its offsets are taken: its start and unit direction, and its
// group's normal.
struct BandAcross {
    double ax, ay, ux, uy;
    GroupNormal n;
};

BandAcross BandAcrossOf(const ChopEnds& band, float key) {
    double dx = band.bx - band.ax, dy = band.by - band.ay;
    double length = std::sqrt(dx * dx + dy * dy);
    return BandAcross{band.ax, band.ay, dx / length, dy / length, NormalOf(GroupOf(key))};
}

// The middle of a cell.
struct CellMiddle {
    double x, y;
};

CellMiddle MiddleOf(const CellAt& c) {
    double side = SideOf(c.level);
    return CellMiddle{(static_cast<double>(c.x) + 0.5) * side, (static_cast<double>(c.y) + 0.5) * side};
}

// n . (q - c): q - c is the part of a - c across the band's direction.
float OffsetIn(const BandAcross& b, const CellMiddle& c) {
    double wx = b.ax - c.x, wy = b.ay - c.y;
    double along = wx * b.ux + wy * b.uy;
    double qx = wx - along * b.ux, qy = wy - along * b.uy;
    return static_cast<float>(b.n.x * qx + b.n.y * qy);
}

uint64_t KeyOf(const ChopCell& cell) { return uint64_t{cell.keyHigh} << 32 | cell.keyLow; }

// The hash map keeps only cell numbers, each cell its own key: a slot costs
// 4 bytes, not 12, and a million-line drawing keeps 34 MB less.
uint32_t FindCell(const ChopIndex* index, const CellAt& c) {
    uint64_t key = CellKey(c);
    size_t mask = index->slot.size() - 1;
    for (size_t s = CellSlotOf(key, mask);; s = (s + 1) & mask) {
        uint32_t at = index->slot[s];
        if (at == kNoCell || KeyOf(index->cell[at]) == key) return at;
    }
}

void PutSlot(ChopIndex* index, uint64_t key, uint32_t cell) {
    size_t mask = index->slot.size() - 1;
    size_t s = CellSlotOf(key, mask);
    while (index->slot[s] != kNoCell) s = (s + 1) & mask;
    index->slot[s] = cell;
}

// Doubles the hash map once it is half full.
void GrowSlots(ChopIndex* index) {
    if (2 * (index->slotsUsed + 1) <= index->slot.size()) return;
    index->slot.assign(index->slot.size() * 2, kNoCell);
    for (uint32_t c = 0; c < index->cell.size(); ++c) PutSlot(index, KeyOf(index->cell[c]), c);
}

// The cell c, made (with its missing ancestors) when it does not exist.
uint32_t CellMade(ChopIndex* index, const CellAt& c) {
    uint32_t found = FindCell(index, c);
    if (found != kNoCell) return found;
    if (c.level < kChopCoarsestLevel) {
        CellAt parent{c.level + 1, c.x >> 1, c.y >> 1};  // the shift is the floor
        uint32_t p = CellMade(index, parent);
        index->cell[p].children |= static_cast<uint8_t>(1u << ((c.y & 1) * 2 + (c.x & 1)));
    }
    GrowSlots(index);
    uint32_t made = static_cast<uint32_t>(index->cell.size());
    uint64_t key = CellKey(c);
    index->cell.push_back(ChopCell{static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), 0, 0, 0, 0, 0});
    PutSlot(index, key, made);
    ++index->slotsUsed;
    return made;
}

// Puts an entry at the end of cell c's list, moving the list to the end of
// the pool when it has no room left.
void CellAppend(ChopIndex* index, uint32_t c, const ChopIndexEntry& entry) {
    ChopCell& cell = index->cell[c];
    ChopPoolMakeRoom(&index->pool, &cell.at, cell.count, &cell.room, 2);
    index->pool[cell.at + cell.count++] = entry;
}

bool IsPile(const ChopIndexEntry& e) { return (e.id & kChopPileBit) != 0; }

// Order within a cell: by group, then by offset.
bool EntryLess(const ChopIndexEntry& a, const ChopIndexEntry& b) {
    int ga = GroupOf(a.key), gb = GroupOf(b.key);
    return ga < gb || (ga == gb && a.offset < b.offset);
}

// Sorts the cell's tail into its sorted part when the tail has grown.
void CellSortTail(ChopIndex* index, ChopCell* cell) {
    uint32_t tail = cell->count - cell->sorted;
    if (tail <= kLevelTailAtMost || tail * kLevelTailShare <= cell->sorted) return;
    auto first = index->pool.begin() + cell->at;
    std::sort(first + cell->sorted, first + cell->count, EntryLess);
    std::inplace_merge(first, first + cell->sorted, first + cell->count, EntryLess);
    cell->sorted = cell->count;
}

// A pile is never dead; a line is once its state is 0.
bool EntryDead(const ChopIndexEntry& e, const std::vector<uint8_t>& live) {
    return !IsPile(e) && live[e.id] == 0;
}

void LevelCount(ChopIndex* index, int level, int64_t change) {
    uint32_t& n = index->levelEntries[static_cast<size_t>(level - kChopFinestLevel)];
    n = static_cast<uint32_t>(static_cast<int64_t>(n) + change);
    uint32_t bit = 1u << (level - kChopFinestLevel);
    index->levelsUsed = n != 0 ? index->levelsUsed | bit : index->levelsUsed & ~bit;
}

// Drops the entries of cell c whose lines are no longer live, keeping the
// order (and so the sorted part sorted).
void CellPurge(ChopIndex* index, uint32_t c, int level, const std::vector<uint8_t>& live) {
    ChopCell& cell = index->cell[c];
    auto first = index->pool.begin() + cell.at;
    uint32_t kept = 0, keptSorted = 0;
    for (uint32_t k = 0; k < cell.count; ++k) {
        if (EntryDead(first[k], live)) continue;
        first[kept++] = first[k];
        if (k < cell.sorted) keptSorted = kept;
    }
    LevelCount(index, level, -static_cast<int64_t>(cell.count - kept));
    cell.count = kept;
    cell.sorted = keptSorted;
}

// What a query carries from cell to cell.
struct Query {
    ChopIndex* index;
    ChopEnds band;
    ChopRange box;  // the band's box, widened by kThickness
    ChopKeyWindow window;
    bool skipParallel;
    const std::vector<uint8_t>* live;
    std::vector<uint32_t>* out;
    uint32_t dead;  // entries met in this cell whose lines are no longer live
};

// The part of the query's box within one cell, as its offsets are read:
// its middle from the cell's centre, its half-extents, and how far a line's
// offset may lie from the middle's and still share a point with it there.
struct QueryInCell {
    double mx, my;    // sheet units, from the cell's centre
    double hx, hy;    // sheet units
    double stray;     // sheet units
    bool empty;       // the box does not reach the cell
};

QueryInCell QueryIn(const Query* q, const CellAt& at) {
    ChopRange cell = ChopWiden(CellBox(at), kThickness);
    double x0 = std::max(q->box.x0, cell.x0), x1 = std::min(q->box.x1, cell.x1);
    double y0 = std::max(q->box.y0, cell.y0), y1 = std::min(q->box.y1, cell.y1);
    CellMiddle c = MiddleOf(at);
    double r = 0.70711 * (cell.x1 - cell.x0) + kThickness;
    // Once piles are listed, a pile's lines lie up to kChopPileWidth further
    // from its band than a line from its own, and every range is that much
    // wider.
    double stray = r * (kGroupStray + 0x1p-23) + kThickness + kOffsetSlack + q->index->pileWidth;
    return QueryInCell{0.5 * (x0 + x1) - c.x, 0.5 * (y0 + y1) - c.y, 0.5 * (x1 - x0), 0.5 * (y1 - y0), stray,
                       !(x0 <= x1 && y0 <= y1)};
}

// The offsets a line of a group may have and still share a point with the
// query inside the cell.
struct GroupOffsetRange {
    double lo, hi;
};

GroupOffsetRange RangeFor(const QueryInCell& in, int group) {
    const GroupNormal& n = NormalOf(group);
    double middle = n.x * in.mx + n.y * in.my;
    double half = std::fabs(n.x) * in.hx + std::fabs(n.y) * in.hy + in.stray;
    return GroupOffsetRange{middle - half, middle + half};
}

void TakeEntry(Query* q, const ChopIndexEntry& entry) {
    if (EntryDead(entry, *q->live)) {
        ++q->dead;
        return;
    }
    uint32_t& stamp = IsPile(entry) ? q->index->pileStamp[entry.id & ~kChopPileBit] : q->index->stamp[entry.id];
    if (stamp == q->index->queryStamp) return;
    stamp = q->index->queryStamp;
    q->out->push_back(entry.id);
}

// How much of a group the near-parallel window covers.
enum class WindowCover { kNone, kPart, kAll };

// Read from both ends of the group's range, widened by the rounding of a
// key into its group: both in the window, all of it is (the window is far
// narrower than pi, so what lies between is in it too); neither, none of it
// is (the group is too narrow to hold the whole window between them).
WindowCover WindowCoverOf(const ChopKeyWindow& w, int group) {
    constexpr double kEdge = 1e-12;  // radians
    static_assert(kGroupWidth + 2 * kEdge < 2 * kParallelWindow, "a group must be narrower than the window");
    bool lo = ChopAngleSkipped(w, group * kGroupWidth - kEdge);
    bool hi = ChopAngleSkipped(w, (group + 1) * kGroupWidth + kEdge);
    if (lo && hi) return WindowCover::kAll;
    return lo || hi ? WindowCover::kPart : WindowCover::kNone;
}

// Takes an entry of a group the window may cover in part.
void TakeOutsideWindow(Query* q, const ChopIndexEntry& e) {
    if (!q->skipParallel || !ChopKeySkipped(q->window, e.key)) TakeEntry(q, e);
}

// Takes the entries of the sorted run a .. b that the query may meet: per
// group, by binary search on the offsets, none of a group in the window,
// and each of a group the window covers in part by its own key.
void TakeSorted(Query* q, const QueryInCell& in, const ChopIndexEntry* a, const ChopIndexEntry* b) {
    while (a < b) {
        int group = GroupOf(a->key);
        const ChopIndexEntry* end = ChopRunEnd(a, b, [](const ChopIndexEntry& e) { return GroupOf(e.key); });
        WindowCover cover = q->skipParallel ? WindowCoverOf(q->window, group) : WindowCover::kNone;
        if (cover != WindowCover::kAll) {
            GroupOffsetRange range = RangeFor(in, group);
            const ChopIndexEntry* e =
                std::partition_point(a, end, [&range](const ChopIndexEntry& x) { return x.offset < range.lo; });
            for (; e < end && e->offset <= range.hi; ++e) {
                if (cover == WindowCover::kNone) {
                    TakeEntry(q, *e);
                } else {
                    TakeOutsideWindow(q, *e);
                }
            }
        }
        a = end;
    }
}

void ReadCell(Query* q, uint32_t c, const CellAt& at) {
    ChopIndex* index = q->index;
    ChopCell* cell = &index->cell[c];
    if (cell->count == 0) return;
    QueryInCell in = QueryIn(q, at);
    if (in.empty) return;
    q->dead = 0;
    CellSortTail(index, cell);
    const ChopIndexEntry* first = index->pool.data() + cell->at;
    TakeSorted(q, in, first, first + cell->sorted);
    for (uint32_t k = cell->sorted; k < cell->count; ++k) {
        GroupOffsetRange range = RangeFor(in, GroupOf(first[k].key));
        if (first[k].offset >= range.lo && first[k].offset <= range.hi) TakeOutsideWindow(q, first[k]);
    }
    if (q->dead >= kDeadAtLeast && 4 * q->dead >= cell->count) CellPurge(index, c, at.level, *q->live);
}

// The cells of one level that the box reaches, on each axis.
struct CellSpan {
    int64_t x0, x1, y0, y1;
};

CellSpan SpanOf(const ChopRange& box, int level) {
    return CellSpan{CellIndex(box.x0, level), CellIndex(box.x1, level), CellIndex(box.y0, level),
                    CellIndex(box.y1, level)};
}

// Reads the children of cell c (at `at`) that the band may reach, and
// theirs, down to level `finest`.
void Descend(Query* q, uint32_t c, const CellAt& at, int finest) {
    uint8_t children = q->index->cell[c].children;
    for (int bit = 0; bit < 4; ++bit) {
        if ((children & (1u << bit)) == 0) continue;
        CellAt child{at.level - 1, 2 * at.x + (bit & 1), 2 * at.y + (bit >> 1)};
        if (!ChopBandTouches(q->band, CellBox(child))) continue;
        uint32_t k = FindCell(q->index, child);
        ReadCell(q, k, child);
        if (child.level > finest) Descend(q, k, child, finest);
    }
}

// Calls visit(c, at) for every cell c (at `at`) of `level` that exists
// within box and, given a band, that the band may reach.
template <class Visit>
void EachCellIn(const ChopIndex* index, const ChopRange& box, int level, const ChopEnds* band, Visit visit) {
    CellSpan span = SpanOf(box, level);
    for (int64_t y = span.y0; y <= span.y1; ++y) {
        for (int64_t x = span.x0; x <= span.x1; ++x) {
            CellAt at{level, x, y};
            if (band != nullptr && !ChopBandTouches(*band, CellBox(at))) continue;
            uint32_t c = FindCell(index, at);
            if (c != kNoCell) visit(c, at);
        }
    }
}

// A line entered at `level` has a band whose extent is below 2^(level -
// levelShift) (ChopIndexLevelOf), so it is at most sqrt 2 times that long;
// at the coarsest level, where levels are clamped, only `longest` bounds it.
double LongestAt(const ChopIndex* index, int level, double longest) {
    if (level == kChopCoarsestLevel) return longest;
    return std::min(longest, 1.4143 * std::ldexp(1.0, level - index->levelShift));
}

}  // namespace

void ChopIndexOpen(ChopIndex* index, int levelShift, size_t lines) {
    index->levelShift = levelShift;
    // Room for about two cells a line at most half full, so that a drawing
    // without cuts never grows the map.
    size_t slots = std::bit_ceil(std::max<size_t>(1024, 4 * lines));
    index->slot.assign(slots, kNoCell);
    index->slotsUsed = 0;
    index->cell.clear();
    index->cell.reserve(2 * lines);
    index->pool.clear();
    index->pool.reserve(4 * lines);
    index->levelEntries.assign(kLevels, 0);
    index->levelsUsed = 0;
    index->stamp.assign(lines, 0);
    index->pileStamp.clear();
    index->pileWidth = 0.0;
    index->queryStamp = 0;
}

// The level of a band widened by `widen` more than kThickness.
static int LevelOfWidened(const ChopIndex* index, const ChopEnds& band, double widen) {
    ChopRange box = ChopBoxOf(band);
    double extent = std::max(box.x1 - box.x0, box.y1 - box.y0) + 2.0 * (kThickness + widen);
    // 2^level > extent, so the box reaches at most two cells on each axis.
    int level = std::ilogb(extent) + 1 + index->levelShift;
    return std::clamp(level, kChopFinestLevel, kChopCoarsestLevel);
}

// Lists entry id (a line, or a pile with kChopPileBit) in the cells of its
// level that its band may reach.
static void EnterBand(ChopIndex* index, uint32_t id, const ChopEnds& band, float key, double widen) {
    int level = LevelOfWidened(index, band, widen);
    CellSpan span = SpanOf(ChopWiden(ChopBoxOf(band), kThickness + widen), level);
    BandAcross across = BandAcrossOf(band, key);
    for (int64_t y = span.y0; y <= span.y1; ++y) {
        for (int64_t x = span.x0; x <= span.x1; ++x) {
            CellAt at{level, x, y};
            if (!ChopBandTouches(band, ChopWiden(CellBox(at), widen))) continue;
            CellAppend(index, CellMade(index, at), ChopIndexEntry{key, OffsetIn(across, MiddleOf(at)), id});
            LevelCount(index, level, 1);
        }
    }
}

void ChopIndexEnter(ChopIndex* index, uint32_t id, const ChopEnds& band, float key) {
    if (index->stamp.size() <= id) index->stamp.resize(std::max<size_t>(id + 1, 2 * index->stamp.size()), 0);
    EnterBand(index, id, band, key, 0.0);
}

void ChopIndexEnterPile(ChopIndex* index, uint32_t k, const ChopEnds& band, float key) {
    if (index->pileStamp.size() <= k) index->pileStamp.resize(std::max<size_t>(k + 1, 2 * index->pileStamp.size()), 0);
    index->pileWidth = kChopPileWidth;
    EnterBand(index, k | kChopPileBit, band, key, kChopPileWidth);
}

int ChopIndexLevelOf(const ChopIndex* index, const ChopEnds& band) { return LevelOfWidened(index, band, 0.0); }

uint32_t ChopIndexFindAlike(const ChopIndex* index, const ChopEnds& band, float key,
                            bool (*same)(const void* context, uint32_t id), const void* context) {
    // As EnterBand lists it: its level, and there the first cell its band reaches.
    int level = LevelOfWidened(index, band, 0.0);
    CellSpan span = SpanOf(ChopWiden(ChopBoxOf(band), kThickness), level);
    for (int64_t y = span.y0; y <= span.y1; ++y) {
        for (int64_t x = span.x0; x <= span.x1; ++x) {
            CellAt at{level, x, y};
            if (!ChopBandTouches(band, CellBox(at))) continue;
            uint32_t c = FindCell(index, at);
            if (c == kNoCell) return kChopNoLine;
            const ChopCell& cell = index->cell[c];
            const ChopIndexEntry want{key, OffsetIn(BandAcrossOf(band, key), MiddleOf(at)), 0};
            auto alike = [&](const ChopIndexEntry& e) {
                return std::bit_cast<uint32_t>(e.key) == std::bit_cast<uint32_t>(want.key) &&
                       std::bit_cast<uint32_t>(e.offset) == std::bit_cast<uint32_t>(want.offset) && !IsPile(e) &&
                       same(context, e.id);
            };
            const ChopIndexEntry* first = index->pool.data() + cell.at;
            // The sorted part by binary search, the tail one by one.
            for (const ChopIndexEntry* e = std::lower_bound(first, first + cell.sorted, want, EntryLess);
                 e != first + cell.sorted && !EntryLess(want, *e); ++e) {
                if (alike(*e)) return e->id;
            }
            for (const ChopIndexEntry* e = first + cell.sorted; e != first + cell.count; ++e) {
                if (alike(*e)) return e->id;
            }
            return kChopNoLine;
        }
    }
    return kChopNoLine;
}

void ChopIndexQuery(ChopIndex* index, const ChopEnds& band, float key, bool skipParallel,
                    const std::vector<uint8_t>& live, std::vector<uint32_t>* out) {
    ++index->queryStamp;
    ChopRange box = ChopWiden(ChopBoxOf(band), kThickness);
    Query q{index, band, box, ChopKeyWindowAround(key), skipParallel, &live, out, 0};
    int own = ChopIndexLevelOf(index, band);
    for (int level = own; level <= kChopCoarsestLevel; ++level) {
        if ((index->levelsUsed & (1u << (level - kChopFinestLevel))) == 0) continue;
        EachCellIn(index, box, level, &band, [&q](uint32_t c, const CellAt& at) { ReadCell(&q, c, at); });
    }
    uint32_t finer = index->levelsUsed & ((1u << (own - kChopFinestLevel)) - 1u);
    if (finer == 0) return;
    int finest = kChopFinestLevel + std::countr_zero(finer);
    EachCellIn(index, box, own, &band, [&q, finest](uint32_t c, const CellAt& at) { Descend(&q, c, at, finest); });
}

void ChopIndexQueryShort(ChopIndex* index, const ChopEnds& band, double shortLength, double longest,
                         double margin, const std::vector<uint8_t>& live, std::vector<uint32_t>* out) {
    ++index->queryStamp;
    ChopRange own = ChopWiden(ChopBoxOf(band), kThickness);
    Query q{index, band, own, ChopKeyWindow{0.0, 0.0}, false, &live, out, 0};
    for (int level = kChopFinestLevel; level <= kChopCoarsestLevel; ++level) {
        if ((index->levelsUsed & (1u << (level - kChopFinestLevel))) == 0) continue;
        q.box = ChopWiden(own, ChopReachToShort(LongestAt(index, level, longest), shortLength, margin));
        EachCellIn(index, q.box, level, nullptr, [&q](uint32_t c, const CellAt& at) { ReadCell(&q, c, at); });
    }
}

size_t ChopIndexEntries(const ChopIndex* index) {
    size_t n = 0;
    for (uint32_t e : index->levelEntries) n += e;
    return n;
}
