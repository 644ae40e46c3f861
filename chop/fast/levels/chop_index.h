#pragma once

#include "chop/chop_bounds.h"

#include <cstdint>
#include <vector>

// Where the tame lines of the fast chop pass are found: square cells in
// levels, the cells of level L of side 2^L sheet units with corners on
// multiples of it, kept in a hash map so that empty space costs nothing. A
// line is entered at the level whose side first exceeds its band's extent
// (so in at most four cells), in the cells of that level its band reaches.
// The cells form a tree: a cell's parent is the cell of the next coarser
// level that holds it, and a cell exists once it, or a cell below it, has
// been given a line.
//
// Invariant: every live line entered is listed in every cell of its level
// that its band, widened by kThickness, may reach (ChopBandTouches); every
// pile entered, in every cell of its level that its band, widened by
// kThickness + kChopPileWidth, may reach; every cell that exists has its
// parent existing, with the child's bit set. A line no longer live may stay
// listed until the cell is next read.
//
// A query for a band reads, at its own level and every coarser one, the
// cells its box reaches; at finer levels it descends from its own cells
// into the children its band may reach, and only those that exist. Any
// point on two bands lies in one cell of each level, reached by both
// bands, so a line whose band shares a point with the query's is listed in
// a cell the query reads: a line not returned shares no point with it.
//
// Within a cell the lines are grouped by direction: kChopDirections groups
// of equal width in 0 .. pi, in order, and within a group in order of their
// offset, the distance of the line from the cell's centre measured across
// the group's own middle direction (a sorted part and a short unsorted
// tail, sorted when read). A query passes over the groups within the
// near-parallel window of its own key without reading them, and within any
// other group reads only the lines whose offset lies near that of the part
// of the query's box inside the cell: a long line in a coarse cell is read
// only by the queries that come near it, and a hatch of parallel lines
// costs a short query a binary search, not a line each.

// Direction groups in 0 .. pi; a group's lines lie within half its width
// of its middle direction, so across the cell their offsets stray by at
// most that angle times the cell's half-diagonal.
inline constexpr int kChopDirections = 4096;

// An entry whose id has this bit stands for a pile (chop_pile.h): lines of
// about one direction key, each lying within kChopPileWidth of the pile's own
// band. The pile is listed as if it were a line with that band and key,
// widened by kChopPileWidth more, and once one is listed every query reads
// offsets that much further: a query that may meet any of its lines
// returns the pile (its id with this bit), once. A pile is never dropped
// as dead. Sheet units.
inline constexpr uint32_t kChopPileBit = 0x80000000u;
inline constexpr double kChopPileWidth = 0x1p-14;

// One listed line: its direction key, its offset in the cell and its
// creation index.
struct ChopIndexEntry {
    float key;     // radians, 0 .. pi
    float offset;  // sheet units, across the key's group direction from the cell's centre
    uint32_t id;   // creation index
};

// A cell: its key in the hash map, its lines in the pool, and which of its
// four children exist.
struct ChopCell {
    uint32_t keyLow, keyHigh;  // the cell's key (level and indices), in two halves
    uint32_t at;        // first entry in the pool
    uint32_t count;     // entries listed
    uint32_t room;      // entries that fit from `at` on
    uint32_t sorted;    // the first `sorted` entries are in order of group, then offset
    uint8_t children;   // bit (2 dy + dx) for the child at (2 x + dx, 2 y + dy)
};

struct ChopIndex {
    int levelShift;                     // added to every line's level: > 0 coarser cells, < 0 finer
    std::vector<uint32_t> slot;         // the hash map: cells by their keys' hashes (kNoCell when free)
    size_t slotsUsed;
    std::vector<ChopCell> cell;
    std::vector<ChopIndexEntry> pool;   // the cells' entries
    std::vector<uint32_t> levelEntries; // entries listed at each level (offset by the finest)
    uint32_t levelsUsed;                // bit per level whose entries are not 0
    std::vector<uint32_t> stamp;        // by creation index: the last query that returned it
    std::vector<uint32_t> pileStamp;    // by pile: the last query that returned it
    double pileWidth;                   // kChopPileWidth once a pile is listed, else 0; sheet units
    uint32_t queryStamp;
};

// The finest and the coarsest level. Tame bands lie within 1100 of the
// origin, in the four cells around it at the coarsest level.
inline constexpr int kChopFinestLevel = -17;
inline constexpr int kChopCoarsestLevel = 12;

// Opens an empty index, sized for about `lines` lines (it grows past them).
void ChopIndexOpen(ChopIndex* index, int levelShift, size_t lines = 0);

// The level a band is entered at and queried from.
int ChopIndexLevelOf(const ChopIndex* index, const ChopEnds& band);

// Lists line id, whose band is `band` and direction key `key`.
void ChopIndexEnter(ChopIndex* index, uint32_t id, const ChopEnds& band, float key);

// Lists pile k (below kChopPileBit) with the band and key its lines lie
// along.
void ChopIndexEnterPile(ChopIndex* index, uint32_t k, const ChopEnds& band, float key);

// A line listed alike with a line of this band and key would be, in the
// first cell its band reaches (lines drawn over one another exactly are
// listed alike), for which same(context, id) is true; kChopNoLine when
// there is none. Piles are passed over.
inline constexpr uint32_t kChopNoLine = UINT32_MAX;
uint32_t ChopIndexFindAlike(const ChopIndex* index, const ChopEnds& band, float key,
                            bool (*same)(const void* context, uint32_t id), const void* context);

// Appends to *out, once each and in no particular order, the lines listed in
// the cells the query reads for `band` whose live[id] is not 0; with
// skipParallel, less those whose keys lie within the near-parallel window
// of `key` (ChopKeySkipped). Lines not live are dropped from the cells read.
void ChopIndexQuery(ChopIndex* index, const ChopEnds& band, float key, bool skipParallel,
                    const std::vector<uint8_t>& live, std::vector<uint32_t>* out);

// Appends to *out, once each and in no particular order, the live lines
// that may cut or be cut by a short line (LineShort) of the given length
// whose band is `band`: at each level, those whose bands may reach the
// band's box widened by ChopReachToShort for the longest line the level can
// hold (longest bounds every line's length; margin is the scale's). No
// near-parallel skip.
void ChopIndexQueryShort(ChopIndex* index, const ChopEnds& band, double shortLength, double longest,
                         double margin, const std::vector<uint8_t>& live, std::vector<uint32_t>* out);

// Entries listed, for measuring.
size_t ChopIndexEntries(const ChopIndex* index);
