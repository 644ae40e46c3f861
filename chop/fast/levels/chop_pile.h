#pragma once

#include "chop/chop_bounds.h"
#include "chop/fast/levels/chop_index.h"

#include <cstdint>
#include <vector>

// Piles of lines lying over one another and ending at one point, for the
// levelled index (chop_index.h).
//
// Where lines lying over one another cross other such lines, every crossing
// cuts them all at one point: a thousand pieces of each end there, and every
// later walk for one of them meets the other line's thousand, which share its
// end and can never cut it. Read one by one, that is quadratic.
//
// So a piece is kept in a pile instead of the index's cells once a few
// pieces (ChopPileFrom) of its direction and length class were cut at
// its ends (a pile of both ends), or where it was cut or at the end it kept
// going the same way (a pile of one end). The pile is listed in the index
// as one entry, with a band that holds all of its lines. A walk that meets
// the pile and ends at its point passes over the whole pile at once; any
// other walk takes the lines whose bands reach along the pile's band as far
// as its own band may meet them, and start no further.
//
// The lines lying over one another themselves, where many lie on one line,
// are kept the same way in runs: piles of the lines of one key and length
// class starting in one stretch of that line. A run has no point.
//
// Invariant: every line of pile k (its members) is tame, listed in no cell
// but through the pile, and has a direction key within kPileKeySpread of the
// pile's (chop_bounds.h; the index skips the pile by its key), a recorded length
// in least .. most, and a band within kChopPileWidth of the pile's band that
// starts along it no nearer than its member's start (and the pile's start)
// and reaches no further than its member's reach. Unless the pile is a run,
// a member has an end at most the pile's spread (less than its square) from
// its point on each axis, and for a pile of both ends its other end as near
// its second point.

// How many lines it takes before piles are made: cuts at a point before
// its pieces are counted at places (a crossing of two lines cuts it twice
// at once), pieces cut at one place before a pile is made there, and lines
// on one line before they are counted at runs.
struct ChopPileFrom {
    uint8_t pointCuts = 3;
    uint8_t placeCuts = 3;
    uint8_t lines = 64;
    bool bothEnds = true;  // piles of both ends are made
};
// Piles from the first line that fits one, so that small drawings in tests
// reach every path: with piles of both ends, which then take most pieces,
// and without.
inline constexpr ChopPileFrom kChopPileEager{0, 1, 0, true};
inline constexpr ChopPileFrom kChopPileEagerOneEnd{0, 1, 0, false};

struct ChopPile {
    double x, y;        // its point: an end of its first line
    double x2, y2;      // for a pile of both ends, its first line's other end
    double square;      // how near its lines' ends must lie to its points, sheet units
    double spread;      // how near they do, at most; sheet units
    uint8_t kind;       // a ChopPileKind
    ChopEnds band;      // as listed in the index
    double ux, uy;      // the unit direction of its band, from its start
    float start;        // how far along its band its lines' bands start, at least; sheet units
    float key;          // its first line's direction key, within kPileKeySpread of its lines'
    float least, most;  // bounds on its lines' recorded lengths, sheet units
    uint32_t at, count, room;  // its lines in the pool (and some dead ones), furthest reaching first
};

enum ChopPileKind : uint8_t {
    kChopOneEnd,    // its lines have an end near its point
    kChopBothEnds,  // and their other end near its second point
    kChopRun,       // its lines lie on one line and start in one stretch of it
};

// A line of a pile, with how far along the pile's band, from its start, its
// own band starts (rounded down) and reaches (rounded up). Sheet units.
struct ChopPileMember {
    float reach;
    float start;
    uint32_t id;
};

struct ChopPiles {
    ChopPileFrom from;
    // The places where pieces were cut, by a hash of each place: its high
    // half tells places apart (a clash only makes or joins a pile where no
    // line will fit it), its low half counts the pieces cut there or, with
    // kChopPileBit, names the place's pile. 0 is a free slot.
    std::vector<uint64_t> place;
    size_t placesUsed = 0;
    // Cuts at each point, by a hash of its square (and the points that
    // share it): most drawings cut a point once, and their pieces skip the
    // places altogether. And lines on each line, the same way.
    std::vector<uint8_t> gate;
    std::vector<uint8_t> runGate;
    std::vector<ChopPile> pile;
    std::vector<ChopPileMember> pool;
};

// Offers the new tame piece id, whose record is seg, to the piles at its
// ends. cutEnd is the end that is the point it was cut at (0 its start, 1
// its end). Returns true when the piece joined a pile: it is then found
// only through the pile, and must not be entered in the index.
bool ChopPileOffer(ChopPiles* piles, ChopIndex* index, uint32_t id, const ChopSeg& seg, int cutEnd,
                   double longest);

// Offers the new tame line id (imported, or a piece no other pile took) to
// the runs. Returns true when it joined one, as ChopPileOffer.
bool ChopPileOfferRun(ChopPiles* piles, ChopIndex* index, uint32_t id, const ChopSeg& seg, double longest);

// Appends to *out the live lines of pile k (state not 0) that the walk of
// a tame line whose record is walker may meet, dropping dead ones from the
// pile as it reads them; with no walker (a short line's walk), all of them.
void ChopPileTake(ChopPiles* piles, uint32_t k, const ChopSeg* walker, const std::vector<uint8_t>& live,
                  std::vector<uint32_t>* out);
