#pragma once

#include "chop/chop_bounds.h"
#include "chop/line_pair_cut.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What both engines of the fast chop pass (chop_passes.h) do alike: the
// lines' states, which lines a walk must test, putting the gathered lines
// in creation order, cutting lines into pieces and writing the list back.

// A line's state. kDead is 0: the levelled index reads a non-zero state as
// live, and lists tame lines only.
enum ChopState : uint8_t {
    kDead = 0,  // replaced by its pieces; no longer in the list
    kTame,      // in the list and in the index
    kWild,      // in the list and in the wild list
    kInert,     // in the list but never tested: it can neither cut nor be cut
};

// The state a new line takes: tame lines go in the index unless every walk
// scans.
ChopState ChopStateOf(const Line& L, bool scanEveryWalk);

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

// The pair test's own first step, as it computes it, for A's extent lo..hi
// on one axis: true when it lies more than kExtentMargin beyond both b0 and
// b1 on one side. Such a pair is NoCut, so passing it over changes nothing.
inline bool ChopApart(double lo, double hi, double b0, double b1) {
    if (lo > b0 + kExtentMargin && lo > b1 + kExtentMargin) return true;
    return hi < b0 - kExtentMargin && hi < b1 - kExtentMargin;
}

// True when line j is one the walk for p->first must test: live, not A,
// and, for two tame lines, with bands that may meet and no shared end, else
// passing the pair test's own pre-test against A. Any other is NoCut with
// A. Inline: every candidate of every walk goes through it. The engine gives
// ChopSegAt(p, j), line j's record (len 0 for a wild line without a band).
template <class Pass>
inline bool ChopWanted(const Pass* p, uint32_t j) {
    const ChopFirst& first = p->first;
    const std::vector<uint8_t>& state = p->state;
    if (j == first.id || (state[j] != kTame && state[j] != kWild)) return false;
    if (state[j] == kTame && state[first.id] == kTame) {
        decltype(auto) b = ChopSegAt(p, j);  // a reference where the engine keeps records whole
        ChopEnds e = ChopEndsOf(b);
        if (ChopBoxesApart(first.box, ChopBoxOf(e))) return false;  // the cheapest proof first
        // Near ends before the bands' sides: lines cut at one point pile up
        // there, and every later line ending at it meets the whole pile.
        return !ChopShareEnd(first.seg, b) && !ChopNearEnd(first.seg, b) && !ChopEndsApart(first.ends, e);
    }
    if (state[j] == kWild && state[first.id] == kTame) {
        decltype(auto) b = ChopSegAt(p, j);
        if (b.len > 0.0f) {
            // A short line with its band recorded: the meeting point lies on
            // its band, and within ChopReachToShort of A's.
            double reach = ChopReachToShort(first.seg.len * (1.0 + 1e-6), b.len);
            if (ChopBoxesApart(ChopWiden(first.box, reach), ChopBoxOf(ChopEndsOf(b)))) return false;
        }
    }
    const Line& B = *p->line[j];
    const ChopRange& a = first.extent;
    return !ChopApart(a.x0, a.x1, B.x0, B.x1) && !ChopApart(a.y0, a.y1, B.y0, B.y1);
}

// Sorts *found (lines, each once). Many lines in a narrow range of indices
// (lines piled on one another) are put in order through a bitmap of the
// range, in time linear in their number; *bits is its storage.
void ChopSortFound(std::vector<uint32_t>* found, std::vector<uint64_t>* bits);

// Fills pieces[0] (L's start to `at`) and pieces[1] (`at` to L's end); both
// keep L's direction and type.
void LineSplitInto(Line* pieces, const Line& L, const vector2d& at);

// Writes the lines not dead back into cp's list in creation order, reusing
// its nodes (there are never fewer lines than at the start). Returns the
// number of nodes, the count the reference prints.
int ChopListBack(CreasePattern* cp, const std::vector<Line*>& line, const std::vector<uint8_t>& state);

// ---- The inner walk, alike in both engines. ----
//
// Pass is an engine's own record with these members alike: line and state
// by creation index, wild (its wild lines), first and limit (the current
// walk). Each engine gives, found beside Pass by argument-dependent lookup:
//   ChopSeg ChopSegAt(const Pass*, uint32_t j): line j's record;
//   Line ChopPairLine(const Pass*, uint32_t j): line j as the pair test takes it;
//   void ChopTakePieces(Pass*, Line* pieces, uint32_t from): makes pieces[0]
//     and pieces[1], cut from line `from`, the newest lines;
//   void ChopKill(Pass*, uint32_t j): line j is replaced by its pieces;
//   bool ChopWalkIndexed(Pass*, uint32_t i, const Line& A): tests the lines
//     its index names for tame line i, made before the walk, in creation
//     order until one cuts; true when A's walk is over;
//   bool ChopWalkWild(Pass*, uint32_t i, const Line& A): the same for wild
//     line i (ChopWalkScan reads them all).

// Carries out a cut of the outer line i and/or the inner line j, in the
// reference's order: marker, one block of pieces, appends, then the removals
// (B before A). Returns true when A is gone and its walk is over.
template <class Pass>
bool ChopApply(Pass* p, uint32_t i, uint32_t j, const PairCutResult& r) {
    if (r.cut == CutSecond || r.cut == CutFirst) {
        uint32_t k = r.cut == CutSecond ? j : i;  // the one line cut
        TextSinkPuts(p->out, r.cut == CutSecond ? "Tb" : "Ta");
        Line* pieces = LineBlockNew(p->cp, 2);
        LineSplitInto(pieces, *p->line[k], r.point);
        ChopTakePieces(p, pieces, k);
        ChopKill(p, k);
        return k == i;
    }
    TextSinkPuts(p->out, "X ");
    Line* pieces = LineBlockNew(p->cp, 4);
    LineSplitInto(&pieces[0], *p->line[i], r.point);
    LineSplitInto(&pieces[2], *p->line[j], r.point);
    ChopTakePieces(p, &pieces[0], i);
    ChopTakePieces(p, &pieces[2], j);
    ChopKill(p, j);
    ChopKill(p, i);
    return true;
}

template <class Pass>
bool ChopLive(const Pass* p, uint32_t j) {
    return p->state[j] == kTame || p->state[j] == kWild;
}

// Tests A (line i) against line j and carries out the cut; true when the
// walk for A is over. The full pair test runs on every line the index
// yields, its pre-test included, so the index only ever saves work.
template <class Pass>
bool ChopTestPair(Pass* p, uint32_t i, const Line& A, uint32_t j) {
    PairCutResult r = LinePairCutShrinking(A, ChopPairLine(p, j));
    if (r.cut == NoCut) return false;
    return ChopApply(p, i, j, r);
}

// Adds the wanted lines made before the walk from the wild list to found.
template <class Pass>
void ChopGatherWild(Pass* p) {
    for (uint32_t j : p->wild) {
        if (j >= p->limit) break;
        if (ChopWanted(p, j)) p->found.push_back(j);
    }
}

// A walk that gathers more lines than this tests them through a heap, taking
// their records only as they come out: the first few in creation order
// usually decide.
inline constexpr size_t kHeapFrom = 32;
// Lines a long walk takes from its heap before it sorts the rest.
inline constexpr int kHeapPops = 32;

// Tests A (line i) against the gathered lines p->found, each once, in
// creation order until one cuts; true when A's walk is over. filtered: every
// one is known to be wanted; else each is filtered before it is tested, and
// up to shortWalk of them are filtered and sorted at once. More lines go
// through a heap, since the first few usually decide; past those, with
// filterRest, the rest are all filtered before they are sorted, else each
// as it comes in order.
template <class Pass>
bool ChopTestFound(Pass* p, uint32_t i, const Line& A, bool filtered, size_t shortWalk, bool filterRest) {
    std::vector<uint32_t>& found = p->found;
    auto unwanted = [p](uint32_t j) { return !ChopWanted(p, j); };
    if (found.size() <= shortWalk) {
        if (!filtered) std::erase_if(found, unwanted);
        ChopSortFound(&p->found, &p->bits);
        for (uint32_t j : found) {
            if (ChopLive(p, j) && ChopTestPair(p, i, A, j)) return true;
        }
        return false;
    }
    // Past the first few without a cut, the walk will likely read them all
    // (lines piled on one another): sorting the rest is then cheaper.
    std::make_heap(found.begin(), found.end(), std::greater<uint32_t>{});
    for (int popped = 0; popped < kHeapPops && !found.empty(); ++popped) {
        std::pop_heap(found.begin(), found.end(), std::greater<uint32_t>{});
        uint32_t j = found.back();
        found.pop_back();
        if (!filtered && unwanted(j)) continue;
        if (ChopLive(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    // With filterRest the rest are filtered before they are sorted: where
    // most are passed over (a pile of lines ending where A ends), few are
    // left to sort.
    if (!filtered && filterRest) std::erase_if(found, unwanted);
    ChopSortFound(&p->found, &p->bits);
    for (uint32_t j : found) {
        if (!filtered && !filterRest && unwanted(j)) continue;
        if (ChopLive(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    return false;
}

// A walk for a wild line: every line made before it, in creation order.
template <class Pass>
bool ChopWalkScan(Pass* p, uint32_t i, const Line& A) {
    for (uint32_t j = 0; j < p->limit; ++j) {
        if (ChopWanted(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    return false;
}

// The inner walk for outer line i: first the lines made before the walk that
// may cut A, in creation order; then the pieces this walk has made, which are
// newer than all of them, in the order they were made.
template <class Pass>
void ChopWalk(Pass* p, uint32_t i) {
    const Line A = *p->line[i];
    p->limit = static_cast<uint32_t>(p->line.size());
    p->first = ChopFirstOf(A, i, p->state[i] == kTame, ChopSegAt(p, i));
    bool over = p->state[i] == kWild ? ChopWalkWild(p, i, A) : ChopWalkIndexed(p, i, A);
    if (over) return;
    for (uint32_t j = p->limit; j < p->line.size(); ++j) {
        if (ChopLive(p, j) && ChopTestPair(p, i, A, j)) return;
    }
}
