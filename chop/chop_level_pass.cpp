#include "chop/chop_passes.h"

#include "chop/chop_bounds.h"
#include "chop/chop_index.h"
#include "chop/chop_pile.h"
#include "chop/chop_walk.h"
#include "chop/chop_wild.h"
#include "chop/line_pair_cut.h"
#include "model/list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Lines are named by their creation index: the list position they were given
// (0 .. n-1 for the imported lines) and then one index per piece, in the
// order the pieces are appended.
//
// Every tame line, imported or piece, is entered in the index (chop_index.h)
// when it is made, or kept in a pile that the index lists (chop_pile.h)
// where many lie over one another. A walk for a tame line A asks the index
// for the lines whose bands may share a point with A's band, less those too
// near to parallel to A; the others give NoCut with A (chop_bounds.h). A
// pile it returns gives its lines that may, less all of them when A
// provably shares their end. Of those,
// the ones that provably miss A, or share an end with it, are dropped too,
// and the rest are tested in creation order until the first cut. The lines
// the bounds do not cover ("wild": outside kTameCoord or shorter than
// kTameLength) are few in real drawings; they sit in one list of their own
// that every walk reads, and a walk for a wild line reads all lines.

namespace {

// What the levels keep of a line's record beside the line itself (ChopSeg
// less the coordinates, which the line holds): a million-line drawing keeps
// 36 MB less.
struct ChopBand {
    float e, len, key;  // as in ChopSeg; len 0 for a line without a band
};

// A short wild line (a sliver), by the x range of its band's box.
struct ChopSliver {
    double x0, x1;  // sheet units
    uint32_t id;    // creation index
};

struct ChopPass {
    LineChopFastSizes sizes;
    ChopScale scale;               // the bounds' scale (ChopScaleOf)
    CreasePattern* cp;
    TextSink* out;
    double longest;                // bounds the length of every tame line (see ChopLongestFor)
    std::vector<Line*> line;       // by creation index
    std::vector<uint8_t> state;    // by creation index, a ChopState
    std::vector<ChopBand> band;    // by creation index; set for tame and short lines (len 0 for others)
    uint32_t wildLive;             // lines in kWild without a band
    ChopIndex index;
    ChopPiles piles;               // tame pieces piled where many were cut (chop_pile.h)
    std::vector<uint32_t> wild;    // kWild lines without a band in creation order (and some dead ones)
    ChopWild byBox;                // the same, and once one walks all lines, by where they lie (chop_wild.h)
    std::vector<ChopSliver> slivers;  // kWild lines with a band, by x0 (and some dead ones)
    double sliverWidest;           // the widest x range among them, sheet units
    uint32_t sliverLive;           // of them live
    std::vector<uint32_t> found;   // gathered lines
    ChopTwins twins;               // lines drawn exactly over one another
    std::vector<uint32_t> joined;  // twins that join the current walk (ChopTestJoined)
    std::vector<uint32_t> pilesFound;  // gathered piles, with kChopPileBit
    std::vector<uint64_t> bits;    // a bitmap that puts many gathered lines in order
    ChopFirst first;               // the current first line
    uint32_t limit;                // lines made before the current inner walk
};

ChopSeg ChopSegAt(const ChopPass* p, uint32_t j) {
    const Line& L = *p->line[j];
    const ChopBand& b = p->band[j];
    return ChopSeg{L.x0, L.y0, L.x1, L.y1, b.e, b.len, b.key};
}

// Lists twin k, hidden until now, in place of its dead twin.
void ChopListTwin(ChopPass* p, uint32_t k) {
    ChopSeg seg = ChopSegAt(p, k);
    ChopIndexEnter(&p->index, k, ChopEndsOf(seg), seg.key);
}

void ChopKill(ChopPass* p, uint32_t j) {
    if (p->state[j] == kWild) --(p->band[j].len > 0.0f ? p->sliverLive : p->wildLive);
    p->state[j] = kDead;
    ChopListTwinAfter(p, j);
}

// True when line id is listed and has the ends of the line `context`
// points to.
bool ChopListedTwinOf(const void* context, uint32_t id) {
    const auto* c = static_cast<const std::pair<const ChopPass*, const Line*>*>(context);
    return c->first->state[id] == kTame && ChopSameEnds(*c->first->line[id], *c->second);
}

// Hides new tame line j, whose record is seg, behind a listed twin, when it
// has one; returns true then. Twins are listed alike, so one is found in
// the first cell they would share.
bool ChopHideTwin(ChopPass* p, uint32_t j, const ChopSeg& seg) {
    if (!ChopTwinSeen(p, j)) return false;
    std::pair<const ChopPass*, const Line*> context{p, p->line[j]};
    uint32_t listed = ChopIndexFindAlike(&p->index, ChopEndsOf(seg), seg.key, ChopListedTwinOf, &context);
    if (listed == kChopNoLine) return false;
    ChopTwinHide(&p->twins, listed, j);
    p->state[j] = kHidden;
    return true;
}

// Lists sliver j, whose band is `band`, in x order.
void ChopAddSliver(ChopPass* p, uint32_t j, const ChopEnds& band) {
    ChopRange box = ChopBoxOf(band);
    ChopSliver sliver{box.x0, box.x1, j};
    auto at = std::upper_bound(p->slivers.begin(), p->slivers.end(), sliver,
                               [](const ChopSliver& a, const ChopSliver& b) { return a.x0 < b.x0; });
    p->slivers.insert(at, sliver);
    p->sliverWidest = std::max(p->sliverWidest, box.x1 - box.x0);
    ++p->sliverLive;
}

// Adds to found the wanted slivers made before the walk whose band's box
// reaches x0 .. x1.
void ChopGatherSlivers(ChopPass* p, double x0, double x1) {
    auto from = std::lower_bound(p->slivers.begin(), p->slivers.end(), x0 - p->sliverWidest,
                                 [](const ChopSliver& a, double x) { return a.x0 < x; });
    for (auto s = from; s != p->slivers.end() && s->x0 <= x1; ++s) {
        if (s->id < p->limit && s->x1 >= x0 && ChopWanted(p, s->id)) p->found.push_back(s->id);
    }
}

// Gives L the next creation index and its state: a tame line is entered in
// the index, or joins a pile when it is a piece whose end cutEnd (0 its
// start, 1 its end; -1 for an imported line) is where it was cut; a wild
// one joins the wild list.
void ChopTakeLine(ChopPass* p, Line* L, int cutEnd) {
    uint32_t j = static_cast<uint32_t>(p->line.size());
    p->line.push_back(L);
    ChopState s = ChopStateOf(*L, p->sizes.scanEveryWalk, p->scale);
    p->state.push_back(s);
    bool banded = s == kTame || (s == kWild && !p->sizes.scanEveryWalk && LineShort(*L, p->scale));
    ChopSeg seg = banded ? ChopSegOf(*L, ChopReach(LineLength(*L), p->longest, p->scale)) : ChopSeg{};
    p->band.push_back(ChopBand{seg.e, seg.len, seg.key});
    if (!p->sizes.scanEveryWalk && s != kInert && (p->byBox.allLines || (s == kWild && !banded))) {
        ChopWildEnter(&p->byBox, j, *L);
    }
    if (s == kTame && ChopHideTwin(p, j, seg)) return;
    bool piled = false;
    if (s == kTame && p->sizes.piling != ChopPiling::kNone) {
        piled = (cutEnd >= 0 && ChopPileOffer(&p->piles, &p->index, j, seg, cutEnd, p->longest)) ||
                ChopPileOfferRun(&p->piles, &p->index, j, seg, p->longest);
    }
    if (s == kTame && !piled) ChopIndexEnter(&p->index, j, ChopEndsOf(seg), seg.key);
    if (s == kWild && banded) {
        ChopAddSliver(p, j, ChopEndsOf(seg));
    } else if (s == kWild) {
        ++p->wildLive;
        p->wild.push_back(j);
    }
}

// Makes pieces[0] and pieces[1] the newest lines; the first ends where
// they were cut, the second starts there.
void ChopTakePieces(ChopPass* p, Line* pieces, uint32_t) {
    ChopTakeLine(p, &pieces[0], 1);
    ChopTakeLine(p, &pieces[1], 0);
}

// Replaces the piles among the found entries by their lines; walker, when
// given, lets a pile that provably shares its end be passed over whole.
void ChopTakePiles(ChopPass* p, const ChopSeg* walker) {
    if (p->piles.pile.empty()) return;
    auto piles = std::partition(p->found.begin(), p->found.end(), [](uint32_t j) { return (j & kChopPileBit) == 0; });
    if (piles == p->found.end()) return;
    p->pilesFound.assign(piles, p->found.end());
    p->found.erase(piles, p->found.end());
    for (uint32_t k : p->pilesFound) ChopPileTake(&p->piles, k & ~kChopPileBit, walker, p->state, &p->found);
}

Line ChopPairLine(const ChopPass* p, uint32_t j) { return *p->line[j]; }

// Adds to found the wanted wild lines without a band made before the walk
// that the pair test's pre-test may not drop: those listed near A's extent
// (chop_wild.h), else all of them.
void ChopGatherWildNear(ChopPass* p) {
    size_t from = p->found.size();
    if (!ChopWildGather(&p->byBox, p->first.extent, p->limit, p->state, &p->found)) {
        ChopGatherWild(p);
        return;
    }
    // Once every line is listed by its box, the others among them come
    // through the index and the slivers.
    auto unwanted = std::remove_if(p->found.begin() + static_cast<std::ptrdiff_t>(from), p->found.end(),
                                   [p](uint32_t j) {
                                       return p->state[j] != kWild || p->band[j].len > 0.0f || !ChopWanted(p, j);
                                   });
    p->found.erase(unwanted, p->found.end());
}

// The levelled index's walk for tame line i: the lines its cells name, the
// slivers whose bands come within ChopReachToShort of A's (ChopWanted checks
// each against its own length), and the wild lines near it.
bool ChopWalkIndexed(ChopPass* p, uint32_t i, const Line& A) {
    p->found.clear();
    ChopIndexQuery(&p->index, p->first.ends, p->first.seg.key, !p->sizes.readParallel, p->state, &p->found);
    ChopTakePiles(p, &p->first.seg);
    // A sliver's recorded length is rounded down to a float, a little below
    // the scale's shortLength at worst.
    double reach = ChopReachToShort(p->first.seg.len * (1.0 + 1e-6), p->scale.shortLength * (1.0 - 1e-6),
                                    p->scale.margin);
    ChopGatherSlivers(p, p->first.box.x0 - reach, p->first.box.x1 + reach);
    ChopGatherWildNear(p);
    // A walk that finds many lines here mostly meets lines piled on one
    // another, which it passes over: the rest are filtered before sorting.
    return ChopTestFound(p, i, A, false, kHeapFrom, true);
}

// Lists every line made so far by its box, and every later one as it is
// made, for the walks of wild lines without a band.
void ChopListAllByBox(ChopPass* p) {
    p->byBox.allLines = true;
    for (uint32_t j = 0; j < p->line.size(); ++j) {
        bool listed = p->state[j] == kWild && p->band[j].len == 0.0f;
        if (p->state[j] != kDead && p->state[j] != kInert && !listed) ChopWildEnter(&p->byBox, j, *p->line[j]);
    }
}

// The walk for a wild line without a band: every line whose box lies near
// its extent (chop_wild.h), or every line.
bool ChopWalkUnbanded(ChopPass* p, uint32_t i, const Line& A) {
    if (p->sizes.scanEveryWalk || !ChopWildReaches(p->first.extent)) return ChopWalkScan(p, i, A);
    if (!p->byBox.allLines) ChopListAllByBox(p);
    p->found.clear();
    if (!ChopWildGather(&p->byBox, p->first.extent, p->limit, p->state, &p->found)) return ChopWalkScan(p, i, A);
    return ChopTestFound(p, i, A, false, kHeapFrom, true);
}

// The walk for wild line i: a sliver's through the index (the lines that
// may cut it), the slivers within the pair test's pre-test of it and the
// wild lines near it; any other wild line's over every line near it.
bool ChopWalkWild(ChopPass* p, uint32_t i, const Line& A) {
    const ChopSeg s = ChopSegAt(p, i);
    if (s.len == 0.0f) return ChopWalkUnbanded(p, i, A);
    p->found.clear();
    ChopIndexQueryShort(&p->index, ChopEndsOf(s), s.len, p->longest, p->scale.margin, p->state, &p->found);
    ChopTakePiles(p, nullptr);
    // Twice the margin: the pre-test's own sums are rounded.
    ChopGatherSlivers(p, p->first.extent.x0 - 2.0 * kExtentMargin, p->first.extent.x1 + 2.0 * kExtentMargin);
    ChopGatherWildNear(p);
    return ChopTestFound(p, i, A, false, kHeapFrom, true);
}

static_assert(ChopWalkEngine<ChopPass>, "the levels meet the shared walk's contract");

// Drops dead lines from the wild list and the slivers once they are most of
// them.
void ChopTrimWild(ChopPass* p) {
    if (p->wild.size() > 64 && p->wild.size() > 2 * uint64_t{p->wildLive}) {
        std::erase_if(p->wild, [p](uint32_t j) { return p->state[j] == kDead; });
    }
    if (p->slivers.size() > 64 && p->slivers.size() > 2 * uint64_t{p->sliverLive}) {
        std::erase_if(p->slivers, [p](const ChopSliver& s) { return p->state[s.id] == kDead; });
    }
}

// The index's level shift for cellsPerLine cells a line: a level finer
// quarters the cells' area.
int ChopLevelShift(double cellsPerLine) {
    double shift = -std::round(std::log2(cellsPerLine) / 2.0);
    return static_cast<int>(std::clamp(shift, -8.0, 40.0));
}

// Takes the lines off the list, in list order, as indices 0 .. n-1.
void ChopPassOpen(ChopPass* p, CreasePattern* cp, TextSink* out) {
    p->cp = cp;
    p->out = out;
    p->wildLive = 0;
    p->sliverWidest = 0.0;
    p->sliverLive = 0;
    p->limit = 0;
    size_t count;
    p->longest = ChopLongestFor(cp, &count, p->scale);
    // The piles' bounds are read at the sheet's scale.
    if (p->scale.margin < kExtentMargin) p->sizes.piling = ChopPiling::kNone;
    ChopIndexOpen(&p->index, ChopLevelShift(p->sizes.cellsPerLine), count);
    if (p->sizes.piling == ChopPiling::kEager) p->piles.from = kChopPileEager;
    if (p->sizes.piling == ChopPiling::kEagerOneEnd) p->piles.from = kChopPileEagerOneEnd;
    p->line.reserve(count);
    p->state.reserve(count);
    p->band.reserve(count);
    ChopTwinsOpen(&p->twins, count);
    for (List* n = cp->lines; n != nullptr; n = n->next) ChopTakeLine(p, static_cast<Line*>(n->data), -1);
}

int ChopPassClose(ChopPass* p) { return ChopListBack(p->cp, p->line, p->state); }

}  // namespace

int ChopLevelPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, const ChopScale& scale) {
    ChopPass pass;
    pass.sizes = sizes;
    pass.scale = scale;
    ChopPassOpen(&pass, cp, out);
    for (uint32_t i = 0; i < pass.line.size(); ++i) {
        if (!ChopLive(&pass, i)) continue;
        ChopTrimWild(&pass);
        ChopWalk(&pass, i);
    }
    return ChopPassClose(&pass);
}
