#pragma once

#include "chop/fast/core.h"
#include "chop/line_pair_cut.h"
#include "chop/line_split.h"
#include "model/crease_pattern.h"
#include "model/list.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>

// The walk of the fast chop pass, one for both engines, over the core
// (core.h) and an index that names the tame lines a walk must test.

// What the core asks of an index. The engine opens it over the core before
// the core takes the lines; then the core calls:
//   Enter(j, from, cutEnd): lists new tame line j, cut from line `from`
//     (kChopNotCut for an imported line) and cut at its end cutEnd (0 its
//     start, 1 its end; -1 for an imported line). A piece may be found
//     through the line it was cut from.
//   List(j): lists tame line j, hidden behind its twin until now, in its
//     dead twin's place.
//   ListedTwin(j): a line listed with the ends of new tame line j, or
//     kNoTwin (it may miss one: j is then listed itself).
//   Kill(j): line j is about to be replaced by its pieces; its state is
//     still its own.
//   Gather(i): appends to the core's found list the lines made before the
//     walk (core.limit) that the walk for tame line or sliver i
//     (core.first) may cut or be cut by, duplicates allowed, and says how
//     the core is to test them.
//   AfterWalk(): after a walk that Gather served.
//   Refresh(): between walks.
// and says with kWholeRecords how the core keeps the lines' records
// (ChopCore::seg).
template <class I>
concept ChopWalkIndex = requires(I& index, uint32_t j, uint32_t from, int cutEnd) {
    { I::kWholeRecords } -> std::convertible_to<bool>;
    { index.Enter(j, from, cutEnd) } -> std::same_as<void>;
    { index.List(j) } -> std::same_as<void>;
    { index.ListedTwin(j) } -> std::same_as<uint32_t>;
    { index.Kill(j) } -> std::same_as<void>;
    { index.Gather(j) } -> std::same_as<ChopTestPlan>;
    { index.AfterWalk() } -> std::same_as<void>;
    { index.Refresh() } -> std::same_as<void>;
};

// ChopEndsSeen for new tame line j. Once the table holds more lines than it
// was sized for, it is made anew, sized for twice the lines, from the live
// tame lines alone.
bool ChopTwinSeen(ChopCore* c, uint32_t j);

// Hides new tame line j behind a listed twin, when the index has one;
// returns true then.
template <ChopWalkIndex I>
bool ChopHideTwin(ChopCore* c, I* index, uint32_t j) {
    if (!ChopTwinSeen(c, j)) return false;
    uint32_t listed = index->ListedTwin(j);
    if (listed == kNoTwin) return false;
    ChopTwinHide(&c->twins, listed, j);
    c->state[j] = kHidden;
    return true;
}

// The reach of a new line's band (ChopReach).
inline double ChopCoreReachOf(const ChopCore* c, const Line& L) {
    if (c->sizes.reach > 0.0) return c->sizes.reach;
    return ChopReach(LineLength(L), c->sizes.longest, c->sizes.scale);
}

// Gives L the next creation index, its state and its record. A tame line
// is hidden behind a listed twin or else entered in the index, as cut from
// line `from` at its end cutEnd (ChopWalkIndex); a wild one joins the wild
// lines.
template <ChopWalkIndex I>
void ChopCoreTake(ChopCore* c, I* index, Line* L, uint32_t from, int cutEnd) {
    uint32_t j = static_cast<uint32_t>(c->line.size());
    const ChopCoreSizes& sizes = c->sizes;
    c->line.push_back(L);
    ChopState s = ChopStateOf(*L, sizes.scanEveryWalk, sizes.scale);
    if (s == kWild && sizes.wildByPlace && LineShort(*L, sizes.scale)) s = kSliver;
    c->state.push_back(s);
    bool banded = s == kTame || s == kSliver;
    ChopSeg seg = banded ? ChopSegOf(*L, ChopCoreReachOf(c, *L)) : ChopSeg{};
    if constexpr (I::kWholeRecords) {
        c->seg.push_back(seg);
    } else {
        c->band.push_back(ChopBand{seg.e, seg.len, seg.key});
    }
    if (sizes.stamps) c->stamp.push_back(0);
    // Wild lines are listed by their boxes, and every line once a wild
    // line's walk reads them by their boxes (ChopGatherNearUnbanded).
    if (sizes.wildByPlace && s != kInert && (s == kWild || c->byBox.allLines)) ChopWildEnter(&c->byBox, j, *L);
    if (s == kWild || s == kSliver) ChopCoreTakeWild(c, j);
    if (s != kTame || (sizes.twins && ChopHideTwin(c, index, j))) return;
    ++c->tameLive;
    index->Enter(j, from, cutEnd);
}

// Opens the core over cp's lines (at least one), `count` of them, and
// takes them, in list order, as indices 0 .. count-1.
template <ChopWalkIndex I>
void ChopCoreOpen(ChopCore* c, I* index, CreasePattern* cp, TextSink* out, const ChopCoreSizes& sizes,
                  size_t count) {
    ChopCoreSizes own = sizes;
    own.wholeRecords = I::kWholeRecords;
    ChopCoreStart(c, cp, out, own, count);
    for (List* n = cp->lines; n != nullptr; n = n->next) {
        ChopCoreTake(c, index, static_cast<Line*>(n->data), kChopNotCut, -1);
    }
}

// After line j died: lists its next live twin, if it has one; a twin made
// before the walk joins it.
template <ChopWalkIndex I>
void ChopListTwinAfter(ChopCore* c, I* index, uint32_t j) {
    if (c->twins.last.empty()) return;
    uint32_t k = ChopTwinNext(&c->twins, j, c->state);
    if (k == kNoTwin) return;
    c->state[k] = kTame;
    ++c->tameLive;
    index->List(k);
    if (k < c->limit) {
        c->joined.push_back(k);
        std::push_heap(c->joined.begin(), c->joined.end(), std::greater<uint32_t>{});
    }
}

// Line j is replaced by its pieces.
template <ChopWalkIndex I>
void ChopCoreKill(ChopCore* c, I* index, uint32_t j) {
    index->Kill(j);
    if (c->state[j] == kTame) --c->tameLive;
    if (c->state[j] == kWild) --c->wildLive;
    if (c->state[j] == kSliver) --c->sliverLive;
    c->state[j] = kDead;
    ChopListTwinAfter(c, index, j);
}

// Makes pieces[0] and pieces[1], cut from line `from`, the newest lines;
// the first ends where they were cut, the second starts there.
template <ChopWalkIndex I>
void ChopTakePieces(ChopCore* c, I* index, Line* pieces, uint32_t from) {
    ChopCoreTake(c, index, &pieces[0], from, 1);
    ChopCoreTake(c, index, &pieces[1], from, 0);
}

// Carries out a cut of the outer line i and/or the inner line j, in the
// reference's order: marker, one block of pieces, appends, then the removals
// (B before A). Returns true when A is gone and its walk is over.
template <ChopWalkIndex I>
bool ChopApply(ChopCore* c, I* index, uint32_t i, uint32_t j, const PairCutResult& r) {
    if (r.cut == CutSecond || r.cut == CutFirst) {
        uint32_t k = r.cut == CutSecond ? j : i;  // the one line cut
        TextSinkPuts(c->out, r.cut == CutSecond ? "Tb" : "Ta");
        Line* pieces = LineBlockNew(c->cp, 2);
        LineSplitInto(pieces, *c->line[k], r.point);
        ChopTakePieces(c, index, pieces, k);
        ChopCoreKill(c, index, k);
        return k == i;
    }
    TextSinkPuts(c->out, "X ");
    Line* pieces = LineBlockNew(c->cp, 4);
    LineSplitInto(&pieces[0], *c->line[i], r.point);
    LineSplitInto(&pieces[2], *c->line[j], r.point);
    ChopTakePieces(c, index, &pieces[0], i);
    ChopTakePieces(c, index, &pieces[2], j);
    ChopCoreKill(c, index, j);
    ChopCoreKill(c, index, i);
    return true;
}

// Tests A (line i) against line j and carries out the cut; true when the
// walk for A is over. The full pair test runs on every line the index
// yields, its pre-test included, so the index only ever saves work.
template <ChopWalkIndex I>
bool ChopTestPair(ChopCore* c, I* index, uint32_t i, const Line& A, uint32_t j) {
    PairCutResult r = LinePairCutShrinking(A, ChopPairLine<I::kWholeRecords>(c, j));
    if (r.cut == NoCut) return false;
    return ChopApply(c, index, i, j, r);
}

// A walk that gathers more lines than this tests them through a heap, taking
// their records only as they come out: the first few in creation order
// usually decide. Tuning: it changes the speed only.
inline constexpr size_t kHeapFrom = 32;
// Lines a long walk takes from its heap before it sorts the rest. Tuning.
inline constexpr int kHeapPops = 32;

// Moves stream s past the lines it need not hand the walk: dead ones, and
// those the walk gathered into found (stamped), which are tested there.
inline void ChopStreamSkip(const ChopCore* c, ChopStream* s) {
    const std::vector<uint32_t>& ids = *s->ids;
    while (s->at < ids.size()) {
        uint32_t j = ids[s->at];
        if (j >= c->limit || (ChopCoreLive(c, j) && !(c->sizes.stamps && c->stamp[j] == c->walkStamp))) return;
        ++s->at;
    }
}

// Takes the least line made before `before` from the joined twins and the
// streams, or returns UINT32_MAX when none is.
inline uint32_t ChopTakeJoined(ChopCore* c, uint32_t before) {
    std::vector<uint32_t>& joined = c->joined;
    uint32_t least = std::min(before, c->limit);
    ChopStream* from = nullptr;
    bool twin = false;
    if (!joined.empty() && joined.front() < least) least = joined.front(), twin = true;
    for (ChopStream& s : c->streams) {
        ChopStreamSkip(c, &s);
        if (s.at < s.ids->size() && (*s.ids)[s.at] < least) least = (*s.ids)[s.at], from = &s, twin = false;
    }
    if (twin) {
        std::pop_heap(joined.begin(), joined.end(), std::greater<uint32_t>{});
        joined.pop_back();
        return least;
    }
    if (from == nullptr) return UINT32_MAX;
    ++from->at;
    return least;
}

// False when no joined twin made before `before` waits and the index handed
// the walk no stream: most walks have neither, and every candidate asks.
inline bool ChopJoinsBefore(const ChopCore* c, uint32_t before) {
    return !c->streams.empty() || (!c->joined.empty() && c->joined.front() < before);
}

// Tests the lines that joined the walk (c->joined, a heap, least first) and
// those of the index's streams (c->streams) made before `before`, in
// creation order, until one cuts; true when A's walk is over. A hidden twin
// joins when its listed twin, which stood for it in the index, is cut by
// this walk and A is left as it was: its turn then comes in order with the
// rest. A stream is read only as far as the walk's first cut: a walk
// through a point many lines pass reads the first of them that cuts it,
// not all.
template <ChopWalkIndex I>
bool ChopTestJoined(ChopCore* c, I* index, uint32_t i, const Line& A, uint32_t before) {
    if (!ChopJoinsBefore(c, before)) return false;
    for (uint32_t j = ChopTakeJoined(c, before); j != UINT32_MAX; j = ChopTakeJoined(c, before)) {
        if (ChopWanted<I::kWholeRecords>(c, j) && ChopTestPair(c, index, i, A, j)) return true;
    }
    return false;
}

// Tests A (line i) against the gathered lines c->found, in creation order
// until one cuts, and with them the lines that join the walk
// (ChopTestJoined); true when A's walk is over. With plan.filtered every
// one is known to be wanted; else each is filtered before it is tested,
// and up to plan.shortWalk of them are filtered and sorted at once. More
// lines go through a heap, since the first few usually decide; past those,
// with plan.filterRest, the rest are all filtered before they are sorted,
// else each as it comes in order. A line gathered twice is tested twice:
// the second test is NoCut as the first was, or the walk is over.
template <ChopWalkIndex I>
bool ChopTestFound(ChopCore* c, I* index, uint32_t i, const Line& A, const ChopTestPlan& plan) {
    std::vector<uint32_t>& found = c->found;
    const bool filtered = plan.filtered, filterRest = plan.filterRest;
    c->joined.clear();
    auto unwanted = [c](uint32_t j) { return !ChopWanted<I::kWholeRecords>(c, j); };
    // Tests line j after the joined lines made before it.
    auto test = [c, index, i, &A](uint32_t j) {
        return (ChopJoinsBefore(c, j) && ChopTestJoined(c, index, i, A, j)) ||
               (ChopCoreLive(c, j) && ChopTestPair(c, index, i, A, j));
    };
    if (found.size() <= plan.shortWalk) {
        if (!filtered) std::erase_if(found, unwanted);
        ChopSortFound(&found, &c->bits);
        for (uint32_t j : found) {
            if (test(j)) return true;
        }
        return ChopTestJoined(c, index, i, A, UINT32_MAX);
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
    ChopSortFound(&found, &c->bits);
    for (uint32_t j : found) {
        if (!filtered && !filterRest && unwanted(j)) continue;
        if (test(j)) return true;
    }
    return ChopTestJoined(c, index, i, A, UINT32_MAX);
}

// A walk that reads every line made before it, in creation order.
template <ChopWalkIndex I>
bool ChopWalkScan(ChopCore* c, I* index, uint32_t i, const Line& A) {
    for (uint32_t j = 0; j < c->limit; ++j) {
        if (ChopWanted<I::kWholeRecords>(c, j) && ChopTestPair(c, index, i, A, j)) return true;
    }
    return false;
}

// The walk over the lines made before it: for a tame line or a sliver the
// lines the index gathers and the wild lines it may meet; for any other
// wild line every line near it (chop_wild.h), or every line.
template <ChopWalkIndex I>
bool ChopWalkBefore(ChopCore* c, I* index, uint32_t i, const Line& A) {
    c->found.clear();
    c->streams.clear();
    if (c->state[i] == kWild) {
        if (!ChopGatherNearUnbanded(c)) return ChopWalkScan(c, index, i, A);
        return ChopTestFound(c, index, i, A, ChopTestPlan{false, kHeapFrom, true});
    }
    ++c->walkStamp;
    ChopTestPlan plan = index->Gather(i);
    ChopGatherWildFor(c);
    bool over = ChopTestFound(c, index, i, A, plan);
    index->AfterWalk();
    return over;
}

// The inner walk for outer line i: first the lines made before the walk that
// may cut A, in creation order; then the pieces this walk has made, which are
// newer than all of them, in the order they were made.
template <ChopWalkIndex I>
void ChopWalk(ChopCore* c, I* index, uint32_t i) {
    const Line A = *c->line[i];
    c->limit = static_cast<uint32_t>(c->line.size());
    c->first = ChopFirstOf(A, i, ChopCoreTame(c, i), ChopSegAt<I::kWholeRecords>(c, i));
    if (ChopWalkBefore(c, index, i, A)) return;
    for (uint32_t j = c->limit; j < c->line.size(); ++j) {
        if (ChopCoreLive(c, j) && ChopTestPair(c, index, i, A, j)) return;
    }
}

// The outer loop: every line still live as the first line, in creation
// order, the index refreshed between walks. Returns the number of lines
// left, written back to cp's list.
template <ChopWalkIndex I>
int ChopCoreRun(ChopCore* c, I* index) {
    for (uint32_t i = 0; i < c->line.size(); ++i) {
        if (!ChopCoreLive(c, i)) continue;
        ChopTrimWild(c);
        index->Refresh();
        ChopWalk(c, index, i);
    }
    return ChopListBack(c);
}
