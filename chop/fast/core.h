#pragma once

#include "chop/chop_array.h"
#include "chop/chop_bounds.h"
#include "chop/fast/chop_wild.h"
#include "chop/line_pair_cut.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The core of the fast chop pass (passes.h): the lines by creation index,
// their states and records, the wild lines, the twins, the current walk and
// the list written back. An index (an engine: chop/fast/grid/,
// chop/fast/levels/) names the tame lines a walk must test, through the
// members the concept ChopWalkIndex (core_walk.h) asks for; it sees the lines
// only through the core.
//
// A line's creation index is its number: the imported lines 0 .. n-1 in
// list order, then one per piece in the order the pieces are appended.

// A line's state. kDead is 0: the levels' index reads a non-zero state as
// live (ChopCoreLiveBytes), and lists tame lines only.
enum ChopState : uint8_t {
    kDead = 0,  // replaced by its pieces; no longer in the list
    kTame,      // in the list and in the index
    kWild,      // in the list and in the wild lines: not tame, and without a band
    kInert,     // in the list but never tested: it can neither cut nor be cut
    kHidden,    // tame and in the list, but in no index: a twin of a listed line (ChopTwins)
    kSliver,    // not tame but short (LineShort), with a band: in the list and in the slivers
};

// The line a piece was cut from, for an imported line.
inline constexpr uint32_t kChopNotCut = UINT32_MAX;
inline constexpr uint32_t kNoTwin = UINT32_MAX;

// The state a new line takes: tame lines (at the pass's scale) go in the
// index unless every walk scans.
ChopState ChopStateOf(const Line& L, bool scanEveryWalk, const ChopScale& scale);

// The first line of an inner walk, as the walk's filters read it.
struct ChopFirst {
    uint32_t id;       // its creation index
    ChopRange extent;  // its own extent, lo and hi as the pair test's pre-test takes them
    ChopSeg seg;       // set when tame
    ChopEnds ends;     // and its band
    ChopRange box;     // and that band's box, widened by kThickness
};

// The filters' view of line i, from its state and record.
ChopFirst ChopFirstOf(const Line& A, uint32_t i, bool tame, const ChopSeg& seg);

// A line's record less its coordinates, which its line holds (ChopSeg):
// a million-line drawing keeps 36 MB less than with whole records.
struct ChopBand {
    float e, len, key;  // as in ChopSeg; len 0 for a line without a band
};

// A short wild line (a sliver), by the x range of its band's box.
struct ChopSliver {
    double x0, x1;  // sheet units
    uint32_t id;    // creation index
};

// ---- Lines drawn exactly over one another. ----
//
// Lines with the same ends, in the same order ("twins"), give every walk
// the same outcome: the pair test reads only their ends. So an index lists
// only the first of them still live, to stand for the others, which are
// hidden (kHidden).
//
// A walk that meets the listed twin and leaves it be would leave them all
// be, and passes over them. One that cuts it and goes on (a line that ends
// on it) would cut each in its turn: once the listed twin is dead, the next
// live one is listed in its place and, when made before the walk, joins
// the walk (ChopTestJoined). A hidden twin walks as the first line like
// any other, and may be cut there like any other.
struct ChopTwins {
    // The ends of every tame line taken, by a hash into a table of bits: a
    // line whose bits were not all set has no twin, and is not looked for
    // in the index. About 8 bits a line.
    std::vector<uint64_t> seen;
    size_t marked;                                 // lines marked in it
    std::unordered_map<uint32_t, uint32_t> after;  // a twin's next twin, made after it
    std::unordered_map<uint32_t, uint32_t> last;   // a listed line's last twin
};

// Sizes the table of ends seen for about `lines` lines.
void ChopTwinsOpen(ChopTwins* t, size_t lines);

// Marks the ends of L as seen; true when they may have been seen before.
bool ChopEndsSeen(ChopTwins* t, const Line& L);

// True when a and b have the same ends, in the same order, bit for bit.
bool ChopSameEnds(const Line& a, const Line& b);

// Hides line j behind its listed twin.
void ChopTwinHide(ChopTwins* t, uint32_t listed, uint32_t j);

// Once listed line j is dead: its first twin still live, taken off the
// twins so that it can be listed in j's place, or kNoTwin.
uint32_t ChopTwinNext(ChopTwins* t, uint32_t j, const std::vector<uint8_t>& state);

// Lines an index hands a walk in creation order, read lazily with its other
// candidates (ChopTestJoined): ids[at ..], ascending, of which the walk
// reads those made before it. Lines may be appended while the walk runs;
// they are newer than it, so the order holds.
struct ChopStream {
    const std::vector<uint32_t>* ids;
    size_t at;
};

// How the core tests the lines an index gathered for a walk (ChopTestFound).
struct ChopTestPlan {
    bool filtered;     // every one is known to be wanted (ChopWanted)
    size_t shortWalk;  // up to this many are filtered and sorted at once
    bool filterRest;   // past the heap's first few, the rest are all filtered before they are sorted
};

// How the core is opened, by the engine that runs on it.
struct ChopCoreSizes {
    ChopScale scale;     // the bounds' scale: tame lines are tame at it
    double longest;      // bounds the length of every tame line (ChopLongestFor), sheet units
    double reach;        // > 0: every record's reach (the grid's); 0: each line's own (ChopReach)
    bool scanEveryWalk;  // no index: every walk reads all lines in creation order
    bool wildByPlace;    // wild lines with a band are slivers, the others listed by box (chop_wild.h);
                         // else every walk reads every wild line, and a wild line's walk every line
    bool twins;          // twins are hidden behind the first still live (ChopTwins)
    bool stamps;         // lines keep stamps (ChopCore::stamp), for an index that reads a line
                         // more than once a walk
    bool wholeRecords;   // set from the index (ChopCoreOpen): records kept whole (ChopCore::seg)
};

// The fast pass's lines, each array by creation index, and its current
// walk. Engines read it through the functions below; the walk (core_walk.h)
// writes it.
struct ChopCore {
    ChopCoreSizes sizes;
    CreasePattern* cp;
    TextSink* out;

    // ---- By creation index. ----
    std::vector<Line*> line;
    std::vector<uint8_t> state;    // a ChopState
    // Each line's record (ChopSegAt), set for tame lines and slivers (len 0
    // for others): whole, where an index reads many records a walk and the
    // copies lie together in memory; else its band beside its line.
    ChopArray<ChopSeg> seg;        // with wholeRecords
    ChopArray<ChopBand> band;      // without
    ChopArray<uint32_t> stamp;     // with stamps: the last walk that met it (apart from the records,
                                   // so that a long walk reads only indices)
    uint32_t walkStamp;            // this walk's stamp

    uint32_t tameLive;             // lines in kTame
    uint32_t wildLive;             // lines in kWild
    uint32_t sliverLive;           // lines in kSliver

    // ---- The wild lines. ----
    std::vector<uint32_t> wild;    // kWild lines in creation order (and some dead ones)
    ChopWild byBox;                // with wildByPlace the same, and once one walks all lines, by where
                                   // they lie (chop_wild.h)
    std::vector<ChopSliver> slivers;  // kSliver lines, by x0 (and some dead ones)
    double sliverWidest;           // the widest x range among them, sheet units

    // ---- Twins. ----
    ChopTwins twins;
    std::vector<uint32_t> joined;  // twins that join the current walk (ChopTestJoined), a heap
    std::vector<ChopStream> streams;  // lines the index hands the current walk in order (ChopTestJoined)

    // ---- The current walk. ----
    std::vector<uint32_t> found;   // gathered lines
    std::vector<uint64_t> bits;    // a bitmap that puts many gathered lines in order
    ChopFirst first;               // the current first line
    uint32_t limit;                // lines made before the current inner walk
};

// Opens the core over cp's lines, sized for `count` of them, before they
// are taken (ChopCoreOpen in core_walk.h).
void ChopCoreStart(ChopCore* c, CreasePattern* cp, TextSink* out, const ChopCoreSizes& sizes, size_t count);

// True when line j is in the list and may cut or be cut.
inline bool ChopCoreLive(const ChopCore* c, uint32_t j) {
    uint8_t s = c->state[j];
    return s != kDead && s != kInert;
}

// True for a line listed in the index: tame, and not hidden behind a twin.
inline bool ChopCoreListed(const ChopCore* c, uint32_t j) { return c->state[j] == kTame; }

// True for a tame line, listed or hidden behind its twin: it has a band.
inline bool ChopCoreTame(const ChopCore* c, uint32_t j) {
    uint8_t s = c->state[j];
    return s == kTame || s == kHidden;
}

// True for a line replaced by its pieces.
inline bool ChopCoreDead(const ChopCore* c, uint32_t j) { return c->state[j] == kDead; }

// The states as bytes, non-zero for a line in the list: for the index's
// inner loops, which drop entries no longer live.
inline const std::vector<uint8_t>& ChopCoreLiveBytes(const ChopCore* c) { return c->state; }

// Line j's record: a reference to it where the records are kept whole.
template <bool kWhole>
inline auto ChopSegAt(const ChopCore* c, uint32_t j) -> std::conditional_t<kWhole, const ChopSeg&, ChopSeg> {
    if constexpr (kWhole) {
        return c->seg[j];
    } else {
        const Line& L = *c->line[j];
        const ChopBand& b = c->band[j];
        return ChopSeg{L.x0, L.y0, L.x1, L.y1, b.e, b.len, b.key};
    }
}

// The pair test's own first step, as it computes it, for A's extent lo..hi
// on one axis: true when it lies more than kExtentMargin beyond both b0 and
// b1 on one side. Such a pair is NoCut, so passing it over changes nothing.
inline bool ChopApart(double lo, double hi, double b0, double b1) {
    if (lo > b0 + kExtentMargin && lo > b1 + kExtentMargin) return true;
    return hi < b0 - kExtentMargin && hi < b1 - kExtentMargin;
}

// True when line j is one the walk for c->first must test: live, not A,
// and, for two tame lines, with bands that may meet and no shared end, else
// passing the pair test's own pre-test against A. Any other is NoCut with
// A. Inline: every candidate of every walk goes through it. kWhole is
// c->sizes.wholeRecords.
template <bool kWhole>
inline bool ChopWanted(const ChopCore* c, uint32_t j) {
    const ChopFirst& first = c->first;
    if (j == first.id || !ChopCoreLive(c, j)) return false;
    const bool tameA = ChopCoreTame(c, first.id);
    if (tameA && ChopCoreTame(c, j)) {
        decltype(auto) b = ChopSegAt<kWhole>(c, j);
        ChopEnds e = ChopEndsOf(b);
        if (ChopBoxesApart(first.box, ChopBoxOf(e))) return false;  // the cheapest proof first
        // Near ends before the bands' sides: lines cut at one point pile up
        // there, and every later line ending at it meets the whole pile.
        return !ChopShareEnd(first.seg, b) && !ChopNearEnd(first.seg, b, c->sizes.scale.margin) &&
               !ChopEndsApart(first.ends, e, c->sizes.scale.margin);
    }
    if (tameA && c->state[j] == kSliver) {
        // A short line with its band recorded: the meeting point lies on
        // its band, and within ChopReachToShort of A's.
        decltype(auto) b = ChopSegAt<kWhole>(c, j);
        double reach = ChopReachToShort(first.seg.len * (1.0 + 1e-6), b.len, c->sizes.scale.margin);
        if (ChopBoxesApart(ChopWiden(first.box, reach), ChopBoxOf(ChopEndsOf(b)))) return false;
    }
    const Line& B = *c->line[j];
    const ChopRange& a = first.extent;
    return !ChopApart(a.x0, a.x1, B.x0, B.x1) && !ChopApart(a.y0, a.y1, B.y0, B.y1);
}

// Line j as the pair test takes it: with whole records a tame line's from
// its record, which lies with the others in memory (the pair test reads no
// type).
template <bool kWhole>
inline Line ChopPairLine(const ChopCore* c, uint32_t j) {
    if constexpr (kWhole) {
        const ChopSeg& b = c->seg[j];
        if (ChopCoreTame(c, j)) return Line{b.x0, b.y0, b.x1, b.y1, 0};
    }
    return *c->line[j];
}

// Sorts *found (lines, each once). Many lines in a narrow range of indices
// (lines piled on one another) are put in order through a bitmap of the
// range, in time linear in their number; *bits is its storage.
void ChopSortFound(std::vector<uint32_t>* found, std::vector<uint64_t>* bits);

// Writes the lines not dead back into cp's list in creation order, reusing
// its nodes (there are never fewer lines than at the start). Returns the
// number of nodes, the count the reference prints.
int ChopListBack(ChopCore* c);

// ---- Wild lines. ----

// Gives new wild line or sliver j its place: a sliver in x order, a wild
// line in the wild list.
void ChopCoreTakeWild(ChopCore* c, uint32_t j);

// Adds to found the wanted wild lines made before the walk that the walk
// of a tame line or a sliver may meet: with wildByPlace the slivers whose
// bands' boxes come within reach and the others near A's extent, else
// every wild line.
void ChopGatherWildFor(ChopCore* c);

// For the walk of a wild line without a band, adds to found every line made
// before it whose box lies near its extent (chop_wild.h). Returns false
// where the walk must read every line made before it (ChopWalkScan).
bool ChopGatherNearUnbanded(ChopCore* c);

// Drops dead lines from the wild list and the slivers once they are most of
// them.
void ChopTrimWild(ChopCore* c);
