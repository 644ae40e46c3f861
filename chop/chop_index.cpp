#include "chop/chop_index.h"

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
constexpr uint64_t kNoKey = UINT64_MAX;
constexpr uint32_t kNoCell = UINT32_MAX;
// A cell's unsorted tail is sorted into its sorted part once it holds more
// than this many entries and more than 1/kTailShare of the sorted ones.
constexpr uint32_t kTailAtMost = 8;
constexpr uint32_t kTailShare = 8;
// Lines no longer live are dropped from a cell once a read meets at least
// this many of them and at least a quarter of its entries.
constexpr uint32_t kDeadAtLeast = 8;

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

size_t SlotOf(uint64_t key, size_t mask) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 20) & mask;
}

// The cell index holding coordinate v at a level; the scaling by a power of
// two is exact, so the floor is the exact cell.
int64_t CellIndex(double v, int level) {
    double f = std::floor(std::ldexp(v, -level));
    double lo = static_cast<double>(-kCellRange), hi = static_cast<double>(kCellRange - 1);
    return static_cast<int64_t>(std::clamp(f, lo, hi));
}

// The closed square of a cell. Sheet units.
ChopRange CellBox(const CellAt& c) {
    double side = std::ldexp(1.0, c.level);
    double x = static_cast<double>(c.x) * side, y = static_cast<double>(c.y) * side;
    return ChopRange{x, x + side, y, y + side};
}

uint32_t FindCell(const ChopIndex* index, const CellAt& c) {
    uint64_t key = CellKey(c);
    size_t mask = index->slotKey.size() - 1;
    for (size_t s = SlotOf(key, mask);; s = (s + 1) & mask) {
        if (index->slotKey[s] == key) return index->slotCell[s];
        if (index->slotKey[s] == kNoKey) return kNoCell;
    }
}

void PutSlot(ChopIndex* index, uint64_t key, uint32_t cell) {
    size_t mask = index->slotKey.size() - 1;
    size_t s = SlotOf(key, mask);
    while (index->slotKey[s] != kNoKey) s = (s + 1) & mask;
    index->slotKey[s] = key;
    index->slotCell[s] = cell;
}

// Doubles the hash map once it is half full.
void GrowSlots(ChopIndex* index) {
    if (2 * (index->slotsUsed + 1) <= index->slotKey.size()) return;
    std::vector<uint64_t> keys(index->slotKey.size() * 2, kNoKey);
    std::vector<uint32_t> cells(keys.size(), kNoCell);
    keys.swap(index->slotKey);
    cells.swap(index->slotCell);
    for (size_t s = 0; s < keys.size(); ++s) {
        if (keys[s] != kNoKey) PutSlot(index, keys[s], cells[s]);
    }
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
    index->cell.push_back(ChopCell{0, 0, 0, 0, 0});
    PutSlot(index, CellKey(c), made);
    ++index->slotsUsed;
    return made;
}

// Puts an entry at the end of cell c's list, moving the list to the end of
// the pool when it has no room left.
void CellAppend(ChopIndex* index, uint32_t c, const ChopIndexEntry& entry) {
    ChopCell& cell = index->cell[c];
    if (cell.count == cell.room) {
        uint32_t room = std::max<uint32_t>(2, 2 * cell.room);
        uint32_t at = static_cast<uint32_t>(index->pool.size());
        index->pool.resize(index->pool.size() + room);
        std::copy_n(index->pool.begin() + cell.at, cell.count, index->pool.begin() + at);
        cell.at = at;
        cell.room = room;
    }
    index->pool[cell.at + cell.count++] = entry;
}

bool KeyLess(const ChopIndexEntry& a, const ChopIndexEntry& b) { return a.key < b.key; }

// Sorts the cell's tail into its sorted part when the tail has grown.
void CellSortTail(ChopIndex* index, ChopCell* cell) {
    uint32_t tail = cell->count - cell->sorted;
    if (tail <= kTailAtMost || tail * kTailShare <= cell->sorted) return;
    auto first = index->pool.begin() + cell->at;
    std::sort(first + cell->sorted, first + cell->count, KeyLess);
    std::inplace_merge(first, first + cell->sorted, first + cell->count, KeyLess);
    cell->sorted = cell->count;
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
        if (live[first[k].id] == 0) continue;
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
    ChopKeyWindow window;
    bool skipParallel;
    const std::vector<uint8_t>* live;
    std::vector<uint32_t>* out;
    uint32_t dead;  // entries met in this cell whose lines are no longer live
};

void TakeEntry(Query* q, const ChopIndexEntry& entry) {
    if ((*q->live)[entry.id] == 0) {
        ++q->dead;
        return;
    }
    uint32_t& stamp = q->index->stamp[entry.id];
    if (stamp == q->index->queryStamp) return;
    stamp = q->index->queryStamp;
    q->out->push_back(entry.id);
}

void TakeRange(Query* q, const ChopIndexEntry* from, const ChopIndexEntry* to) {
    for (const ChopIndexEntry* e = from; e < to; ++e) TakeEntry(q, *e);
}

// The first entry of the sorted run whose key is at least v (or above v).
const ChopIndexEntry* KeyAtLeast(const ChopIndexEntry* a, const ChopIndexEntry* b, double v) {
    return std::partition_point(a, b, [v](const ChopIndexEntry& e) { return e.key < v; });
}
const ChopIndexEntry* KeyAbove(const ChopIndexEntry* a, const ChopIndexEntry* b, double v) {
    return std::partition_point(a, b, [v](const ChopIndexEntry& e) { return e.key <= v; });
}

// Takes the sorted run a .. b less the entries ChopKeySkipped passes over:
// those strictly between lo and hi, taken modulo pi.
void TakeSortedOutside(Query* q, const ChopIndexEntry* a, const ChopIndexEntry* b) {
    constexpr double kPi = std::numbers::pi;
    const ChopKeyWindow& w = q->window;
    if (w.lo < 0.0) {
        TakeRange(q, KeyAtLeast(a, b, w.hi), KeyAbove(a, b, w.lo + kPi));
    } else if (w.hi > kPi) {
        TakeRange(q, KeyAtLeast(a, b, w.hi - kPi), KeyAbove(a, b, w.lo));
    } else {
        TakeRange(q, a, KeyAbove(a, b, w.lo));
        TakeRange(q, KeyAtLeast(a, b, w.hi), b);
    }
}

void ReadCell(Query* q, uint32_t c, int level) {
    ChopIndex* index = q->index;
    ChopCell* cell = &index->cell[c];
    if (cell->count == 0) return;
    q->dead = 0;
    const ChopIndexEntry* first = index->pool.data() + cell->at;
    if (!q->skipParallel) {
        TakeRange(q, first, first + cell->count);
    } else {
        CellSortTail(index, cell);
        TakeSortedOutside(q, first, first + cell->sorted);
        for (uint32_t k = cell->sorted; k < cell->count; ++k) {
            if (!ChopKeySkipped(q->window, first[k].key)) TakeEntry(q, first[k]);
        }
    }
    if (q->dead >= kDeadAtLeast && 4 * q->dead >= cell->count) CellPurge(index, c, level, *q->live);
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
        ReadCell(q, k, child.level);
        if (child.level > finest) Descend(q, k, child, finest);
    }
}

}  // namespace

void ChopIndexOpen(ChopIndex* index, int levelShift, size_t lines) {
    index->levelShift = levelShift;
    // Room for about two cells a line at most half full, so that a drawing
    // without cuts never grows the map.
    size_t slots = std::bit_ceil(std::max<size_t>(1024, 4 * lines));
    index->slotKey.assign(slots, kNoKey);
    index->slotCell.assign(slots, kNoCell);
    index->slotsUsed = 0;
    index->cell.clear();
    index->cell.reserve(2 * lines);
    index->pool.clear();
    index->pool.reserve(4 * lines);
    index->levelEntries.assign(kLevels, 0);
    index->levelsUsed = 0;
    index->stamp.assign(lines, 0);
    index->queryStamp = 0;
}

int ChopIndexLevelOf(const ChopIndex* index, const ChopEnds& band) {
    ChopRange box = ChopBoxOf(band);
    double extent = std::max(box.x1 - box.x0, box.y1 - box.y0) + 2.0 * kThickness;
    // 2^level > extent, so the box reaches at most two cells on each axis.
    int level = std::ilogb(extent) + 1 + index->levelShift;
    return std::clamp(level, kChopFinestLevel, kChopCoarsestLevel);
}

void ChopIndexEnter(ChopIndex* index, uint32_t id, const ChopEnds& band, float key) {
    if (index->stamp.size() <= id) index->stamp.resize(std::max<size_t>(id + 1, 2 * index->stamp.size()), 0);
    int level = ChopIndexLevelOf(index, band);
    CellSpan span = SpanOf(ChopWiden(ChopBoxOf(band), kThickness), level);
    for (int64_t y = span.y0; y <= span.y1; ++y) {
        for (int64_t x = span.x0; x <= span.x1; ++x) {
            CellAt at{level, x, y};
            if (!ChopBandTouches(band, CellBox(at))) continue;
            CellAppend(index, CellMade(index, at), ChopIndexEntry{key, id});
            LevelCount(index, level, 1);
        }
    }
}

void ChopIndexQuery(ChopIndex* index, const ChopEnds& band, float key, bool skipParallel,
                    const std::vector<uint8_t>& live, std::vector<uint32_t>* out) {
    ++index->queryStamp;
    Query q{index, band, ChopKeyWindowAround(key), skipParallel, &live, out, 0};
    int own = ChopIndexLevelOf(index, band);
    ChopRange box = ChopWiden(ChopBoxOf(band), kThickness);
    for (int level = own; level <= kChopCoarsestLevel; ++level) {
        if ((index->levelsUsed & (1u << (level - kChopFinestLevel))) == 0) continue;
        CellSpan span = SpanOf(box, level);
        for (int64_t y = span.y0; y <= span.y1; ++y) {
            for (int64_t x = span.x0; x <= span.x1; ++x) {
                CellAt at{level, x, y};
                if (!ChopBandTouches(band, CellBox(at))) continue;
                uint32_t c = FindCell(index, at);
                if (c != kNoCell) ReadCell(&q, c, level);
            }
        }
    }
    uint32_t finer = index->levelsUsed & ((1u << (own - kChopFinestLevel)) - 1u);
    if (finer == 0) return;
    int finest = kChopFinestLevel + std::countr_zero(finer);
    CellSpan span = SpanOf(box, own);
    for (int64_t y = span.y0; y <= span.y1; ++y) {
        for (int64_t x = span.x0; x <= span.x1; ++x) {
            CellAt at{own, x, y};
            if (!ChopBandTouches(band, CellBox(at))) continue;
            uint32_t c = FindCell(index, at);
            if (c != kNoCell) Descend(&q, c, at, finest);
        }
    }
}

size_t ChopIndexCells(const ChopIndex* index) { return index->cell.size(); }

size_t ChopIndexEntries(const ChopIndex* index) {
    size_t n = 0;
    for (uint32_t e : index->levelEntries) n += e;
    return n;
}
