#pragma once

#include "chop/chop_bounds.h"
#include "chop/line_pair_cut.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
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
    kHidden,    // tame and in the list, but in no index: a twin of a listed line (ChopTwins)
};

// True for a tame line, listed or hidden behind its twin: it has a band.
inline bool ChopTameState(uint8_t s) { return s == kTame || s == kHidden; }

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
// ChopSegAt(p, j), line j's record (len 0 for a wild line without a band),
// and p->scale, the scale its lines are tame at.
template <class Pass>
inline bool ChopWanted(const Pass* p, uint32_t j) {
    const ChopFirst& first = p->first;
    const std::vector<uint8_t>& state = p->state;
    if (j == first.id || (!ChopTameState(state[j]) && state[j] != kWild)) return false;
    if (ChopTameState(state[j]) && ChopTameState(state[first.id])) {
        decltype(auto) b = ChopSegAt(p, j);  // a reference where the engine keeps records whole
        ChopEnds e = ChopEndsOf(b);
        if (ChopBoxesApart(first.box, ChopBoxOf(e))) return false;  // the cheapest proof first
        // Near ends before the bands' sides: lines cut at one point pile up
        // there, and every later line ending at it meets the whole pile.
        return !ChopShareEnd(first.seg, b) && !ChopNearEnd(first.seg, b, p->scale.margin) &&
               !ChopEndsApart(first.ends, e, p->scale.margin);
    }
    if (state[j] == kWild && ChopTameState(state[first.id])) {
        decltype(auto) b = ChopSegAt(p, j);
        if (b.len > 0.0f) {
            // A short line with its band recorded: the meeting point lies on
            // its band, and within ChopReachToShort of A's.
            double reach = ChopReachToShort(first.seg.len * (1.0 + 1e-6), b.len, p->scale.margin);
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

// ---- Lines drawn exactly over one another. ----
//
// Lines with the same ends, in the same order ("twins"), give every walk
// the same outcome: the pair test reads only their ends. So the levels
// (chop_level_pass.cpp) list only the first of them still live in their
// index, to stand for the others, which are hidden (kHidden); the grid
// lists every line, and sends drawings of many twins to the levels.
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

inline constexpr uint32_t kNoTwin = UINT32_MAX;

// Sizes the table of ends seen for about `lines` lines.
void ChopTwinsOpen(ChopTwins* t, size_t lines);

// Marks the ends of L as seen; true when they may have been seen before.
bool ChopEndsSeen(ChopTwins* t, const Line& L);

// ChopEndsSeen for new tame line j. Once the table holds more lines than it
// was sized for, it is made anew, sized for twice the lines, from the live
// tame lines alone.
template <class Pass>
bool ChopTwinSeen(Pass* p, uint32_t j) {
    ChopTwins& t = p->twins;
    if (8 * (t.marked + 1) > 64 * t.seen.size()) {
        size_t live = 0;
        for (uint32_t k = 0; k < j; ++k) live += ChopTameState(p->state[k]);
        ChopTwinsOpen(&t, 2 * live + 1);
        for (uint32_t k = 0; k < j; ++k) {
            if (ChopTameState(p->state[k])) ChopEndsSeen(&t, *p->line[k]);
        }
    }
    return ChopEndsSeen(&t, *p->line[j]);
}

// True when a and b have the same ends, in the same order, bit for bit.
bool ChopSameEnds(const Line& a, const Line& b);

// Hides line j behind its listed twin.
void ChopTwinHide(ChopTwins* t, uint32_t listed, uint32_t j);

// Once listed line j is dead: its first twin still live, taken off the
// twins so that it can be listed in j's place, or kNoTwin.
uint32_t ChopTwinNext(ChopTwins* t, uint32_t j, const std::vector<uint8_t>& state);

// After line j died: lists its next live twin, if it has one, through the
// engine's ChopListTwin(Pass*, uint32_t); a twin made before the walk joins
// it.
template <class Pass>
void ChopListTwinAfter(Pass* p, uint32_t j) {
    if (p->twins.last.empty()) return;
    uint32_t k = ChopTwinNext(&p->twins, j, p->state);
    if (k == kNoTwin) return;
    p->state[k] = kTame;
    ChopListTwin(p, k);
    if (k < p->limit) {
        p->joined.push_back(k);
        std::push_heap(p->joined.begin(), p->joined.end(), std::greater<uint32_t>{});
    }
}

// ---- The inner walk, alike in both engines. ----
//
// Pass is an engine's own record with these members alike: line and state
// by creation index, wild (its wild lines), first and limit (the current
// walk), and, in an engine with twins, joined (ChopTestJoined). Each engine gives, found beside Pass
// by argument-dependent lookup:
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

// The contract above, for the compiler to check: each engine
// static_asserts its record against it where its functions are defined.
template <class Pass>
concept ChopWalkEngine = requires(Pass* p, const Pass* c, uint32_t j, const Line& A, Line* pieces) {
    { p->cp } -> std::same_as<CreasePattern*&>;
    { p->out } -> std::same_as<TextSink*&>;
    { p->line } -> std::same_as<std::vector<Line*>&>;
    { p->state } -> std::same_as<std::vector<uint8_t>&>;
    { p->wild } -> std::same_as<std::vector<uint32_t>&>;
    { p->found } -> std::same_as<std::vector<uint32_t>&>;
    { p->bits } -> std::same_as<std::vector<uint64_t>&>;
    { p->first } -> std::same_as<ChopFirst&>;
    { p->limit } -> std::same_as<uint32_t&>;
    { p->scale } -> std::same_as<ChopScale&>;
    { ChopSegAt(c, j) } -> std::convertible_to<ChopSeg>;
    { ChopPairLine(c, j) } -> std::same_as<Line>;
    { ChopTakePieces(p, pieces, j) } -> std::same_as<void>;
    { ChopKill(p, j) } -> std::same_as<void>;
    { ChopWalkIndexed(p, j, A) } -> std::same_as<bool>;
    { ChopWalkWild(p, j, A) } -> std::same_as<bool>;
};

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
    return ChopTameState(p->state[j]) || p->state[j] == kWild;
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

// ChopTestJoined for an engine with twins.
template <class Pass>
bool ChopTestJoinedTwins(Pass* p, uint32_t i, const Line& A, uint32_t before) {
    std::vector<uint32_t>& joined = p->joined;
    while (!joined.empty() && joined.front() < before) {
        std::pop_heap(joined.begin(), joined.end(), std::greater<uint32_t>{});
        uint32_t j = joined.back();
        joined.pop_back();
        if (ChopWanted(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    return false;
}

// Tests the lines that joined the walk (p->joined, a heap, least first)
// made before `before`, in creation order, until one cuts; true when A's
// walk is over. A hidden twin joins when its listed twin, which stood for
// it in the index, is cut by this walk and A is left as it was: its turn
// then comes in order with the rest.
template <class Pass>
bool ChopTestJoined(Pass* p, uint32_t i, const Line& A, uint32_t before) {
    // An engine that lists every tame line itself has no twins to join.
    if constexpr (!requires { p->joined; }) {
        return false;
    } else {
        return ChopTestJoinedTwins(p, i, A, before);
    }
}

// Tests A (line i) against the gathered lines p->found, each once, in
// creation order until one cuts, and with them the lines that join the
// walk (ChopTestJoined); true when A's walk is over. filtered: every
// one is known to be wanted; else each is filtered before it is tested, and
// up to shortWalk of them are filtered and sorted at once. More lines go
// through a heap, since the first few usually decide; past those, with
// filterRest, the rest are all filtered before they are sorted, else each
// as it comes in order.
template <class Pass>
bool ChopTestFound(Pass* p, uint32_t i, const Line& A, bool filtered, size_t shortWalk, bool filterRest) {
    std::vector<uint32_t>& found = p->found;
    if constexpr (requires { p->joined; }) p->joined.clear();
    auto unwanted = [p](uint32_t j) { return !ChopWanted(p, j); };
    // Tests line j after the joined lines made before it.
    auto test = [p, i, &A](uint32_t j) {
        return ChopTestJoined(p, i, A, j) || (ChopLive(p, j) && ChopTestPair(p, i, A, j));
    };
    if (found.size() <= shortWalk) {
        if (!filtered) std::erase_if(found, unwanted);
        ChopSortFound(&p->found, &p->bits);
        for (uint32_t j : found) {
            if (test(j)) return true;
        }
        return ChopTestJoined(p, i, A, UINT32_MAX);
    }
    // Past the first few without a cut, the walk will likely read them all
    // (lines piled on one another): sorting the rest is then cheaper.
    std::make_heap(found.begin(), found.end(), std::greater<uint32_t>{});
    for (int popped = 0; popped < kHeapPops && !found.empty(); ++popped) {
        std::pop_heap(found.begin(), found.end(), std::greater<uint32_t>{});
        uint32_t j = found.back();
        found.pop_back();
        if (!filtered && unwanted(j)) continue;
        if (test(j)) return true;
    }
    // With filterRest the rest are filtered before they are sorted: where
    // most are passed over (a pile of lines ending where A ends), few are
    // left to sort.
    if (!filtered && filterRest) std::erase_if(found, unwanted);
    ChopSortFound(&p->found, &p->bits);
    for (uint32_t j : found) {
        if (!filtered && !filterRest && unwanted(j)) continue;
        if (test(j)) return true;
    }
    return ChopTestJoined(p, i, A, UINT32_MAX);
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
    p->first = ChopFirstOf(A, i, ChopTameState(p->state[i]), ChopSegAt(p, i));
    bool over = p->state[i] == kWild ? ChopWalkWild(p, i, A) : ChopWalkIndexed(p, i, A);
    if (over) return;
    for (uint32_t j = p->limit; j < p->line.size(); ++j) {
        if (ChopLive(p, j) && ChopTestPair(p, i, A, j)) return;
    }
}
