#include "chop/chop_passes.h"

#include "chop/chop_bounds.h"
#include "chop/chop_index.h"
#include "chop/line_pair_cut.h"
#include "model/list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Lines are named by their creation index: the list position they were given
// (0 .. n-1 for the imported lines) and then one index per piece, in the
// order the pieces are appended.
//
// Every tame line, imported or piece, is entered in the index (chop_index.h)
// when it is made. A walk for a tame line A asks the index for the lines
// whose bands may share a point with A's band, less those too near to
// parallel to A; the others give NoCut with A (chop_bounds.h). Of those,
// the ones that provably miss A, or share an end with it, are dropped too,
// and the rest are tested in creation order until the first cut. The lines
// the bounds do not cover ("wild": outside kTameCoord or shorter than
// kTameLength) are few in real drawings; they sit in one list of their own
// that every walk reads, and a walk for a wild line reads all lines.

namespace {

// A walk that gathers more lines than this tests them through a heap, taking
// their records only as they come out: the first few in creation order
// usually decide.
constexpr size_t kHeapFrom = 32;
// Lines a long walk takes from its heap before it sorts the rest.
constexpr int kHeapPops = 32;

// A line's state. kDead is 0: the index reads a non-zero state as live, and
// lists tame lines only.
enum ChopState : uint8_t {
    kDead = 0,  // replaced by its pieces; no longer in the list
    kTame,      // in the list and in the index
    kWild,      // in the list and in the wild list
    kInert,     // in the list but never tested: it can neither cut nor be cut
};

struct ChopPass {
    LineChopFastSizes sizes;
    CreasePattern* cp;
    TextSink* out;
    double longest;                // bounds the length of every tame line (see ChopLongestFor)
    std::vector<Line*> line;       // by creation index
    std::vector<uint8_t> state;    // by creation index, a ChopState
    std::vector<ChopSeg> seg;      // by creation index; set for tame lines
    uint32_t wildLive;             // lines in kWild
    ChopIndex index;
    std::vector<uint32_t> wild;    // kWild lines in creation order (and some dead ones)
    std::vector<uint32_t> found;   // gathered lines
    std::vector<uint64_t> bits;    // a bitmap that puts many gathered lines in order
    uint32_t outer;                // the current first line
    uint32_t limit;                // lines made before the current inner walk
    ChopRange extent;              // the current first line's extent
    ChopSeg segA;                  // the current first line, when tame
    ChopEnds endsA;                // and its band
    ChopRange boxA;                // and that band's box, widened by kThickness
};

// A's own extent, lo and hi as the pre-test takes them.
ChopRange ChopQueryRange(const Line& A) {
    return ChopRange{std::min(A.x0, A.x1), std::max(A.x0, A.x1), std::min(A.y0, A.y1), std::max(A.y0, A.y1)};
}

// The pair test's own first step, as it computes it, for A's extent lo..hi
// on one axis: true when it lies more than kExtentMargin beyond both b0 and
// b1 on one side. Such a pair is NoCut, so passing it over changes nothing.
bool ChopApart(double lo, double hi, double b0, double b1) {
    if (lo > b0 + kExtentMargin && lo > b1 + kExtentMargin) return true;
    return hi < b0 - kExtentMargin && hi < b1 - kExtentMargin;
}

bool ChopLive(const ChopPass* p, uint32_t j) { return p->state[j] == kTame || p->state[j] == kWild; }

// True when line j is one the inner walk must test: live, not A, and, for
// two tame lines, with bands that may meet and no shared end, else passing
// the pre-test against A.
bool ChopWanted(const ChopPass* p, uint32_t j) {
    if (j == p->outer || !ChopLive(p, j)) return false;
    if (p->state[j] == kTame && p->state[p->outer] == kTame) {
        const ChopSeg& b = p->seg[j];
        ChopEnds e = ChopEndsOf(b);
        if (ChopBoxesApart(p->boxA, ChopBoxOf(e))) return false;  // the cheapest proof first
        return !ChopShareEnd(p->segA, b) && !ChopEndsApart(p->endsA, e) && !ChopNearEnd(p->segA, b);
    }
    const Line& B = *p->line[j];
    const ChopRange& a = p->extent;
    return !ChopApart(a.x0, a.x1, B.x0, B.x1) && !ChopApart(a.y0, a.y1, B.y0, B.y1);
}

void ChopKill(ChopPass* p, uint32_t j) {
    if (p->state[j] == kWild) --p->wildLive;
    p->state[j] = kDead;
}

// Gives L the next creation index and its state: a tame line is entered in
// the index, a wild one joins the wild list.
void ChopTakeLine(ChopPass* p, Line* L) {
    uint32_t j = static_cast<uint32_t>(p->line.size());
    p->line.push_back(L);
    ChopState s = LineNeverCuts(*L) ? kInert : p->sizes.scanEveryWalk || !LineTame(*L) ? kWild : kTame;
    p->state.push_back(s);
    p->seg.push_back(s == kTame ? ChopSegOf(*L, ChopReach(LineLength(*L), p->longest)) : ChopSeg{});
    if (s == kTame) ChopIndexEnter(&p->index, j, ChopEndsOf(p->seg[j]), p->seg[j].key);
    if (s == kWild) {
        ++p->wildLive;
        p->wild.push_back(j);
    }
}

// Fills pieces[0] (L's start to `at`) and pieces[1] (`at` to L's end); both
// keep L's direction and type.
void LineSplitInto(Line* pieces, const Line& L, const vector2d& at) {
    pieces[0] = Line{L.x0, L.y0, at.x, at.y, L.type};
    pieces[1] = Line{at.x, at.y, L.x1, L.y1, L.type};
}

// Carries out a cut of the outer line i and/or the inner line j, in the
// reference's order: marker, one block of pieces, appends, then the removals
// (B before A). Returns true when A is gone and its walk is over.
bool ChopApply(ChopPass* p, uint32_t i, uint32_t j, const PairCutResult& r) {
    if (r.cut == CutSecond || r.cut == CutFirst) {
        uint32_t k = r.cut == CutSecond ? j : i;  // the one line cut
        TextSinkPuts(p->out, r.cut == CutSecond ? "Tb" : "Ta");
        Line* pieces = LineBlockNew(p->cp, 2);
        LineSplitInto(pieces, *p->line[k], r.point);
        ChopTakeLine(p, &pieces[0]);
        ChopTakeLine(p, &pieces[1]);
        ChopKill(p, k);
        return k == i;
    }
    TextSinkPuts(p->out, "X ");
    Line* pieces = LineBlockNew(p->cp, 4);
    LineSplitInto(&pieces[0], *p->line[i], r.point);
    LineSplitInto(&pieces[2], *p->line[j], r.point);
    for (int n = 0; n < 4; ++n) ChopTakeLine(p, &pieces[n]);
    ChopKill(p, j);
    ChopKill(p, i);
    return true;
}

// Tests A (line i) against line j and carries out the cut; true when the
// walk for A is over. The full pair test runs on every line the index
// yields, its pre-test included, so the index only ever saves work.
bool ChopTestPair(ChopPass* p, uint32_t i, const Line& A, uint32_t j) {
    // A tame line's copy holds its coordinates, and is near in memory.
    const ChopSeg& b = p->seg[j];
    Line B = p->state[j] == kTame ? Line{b.x0, b.y0, b.x1, b.y1, 0} : *p->line[j];
    PairCutResult r = LinePairCutShrinking(A, B);
    if (r.cut == NoCut) return false;
    return ChopApply(p, i, j, r);
}

// Adds the wanted lines made before the walk from the wild list to found.
void ChopGatherWild(ChopPass* p) {
    for (uint32_t j : p->wild) {
        if (j >= p->limit) break;
        if (ChopWanted(p, j)) p->found.push_back(j);
    }
}

// Sorts found (lines, each once). Many lines in a narrow range of indices
// (lines piled on one another) are put in order through a bitmap of the
// range, in time linear in their number.
void ChopSortFound(ChopPass* p) {
    std::vector<uint32_t>& found = p->found;
    if (found.size() < 64) {
        std::sort(found.begin(), found.end());
        return;
    }
    auto [least, most] = std::minmax_element(found.begin(), found.end());
    uint32_t lo = *least;
    size_t words = (*most - lo) / 64 + 1;
    if (words > 4 * found.size()) {
        std::sort(found.begin(), found.end());
        return;
    }
    p->bits.assign(words, 0);
    for (uint32_t j : found) p->bits[(j - lo) / 64] |= uint64_t{1} << ((j - lo) % 64);
    found.clear();
    for (size_t w = 0; w < words; ++w) {
        for (uint64_t b = p->bits[w]; b != 0; b &= b - 1) {
            found.push_back(lo + static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(b))));
        }
    }
}

// Tests A against the gathered lines (each once, not yet filtered) in
// creation order until one cuts; true when A's walk is over. Many lines go
// through a heap, since the first few usually decide.
bool ChopTestFound(ChopPass* p, uint32_t i, const Line& A) {
    std::vector<uint32_t>& found = p->found;
    if (found.size() <= kHeapFrom) {
        std::erase_if(found, [p](uint32_t j) { return !ChopWanted(p, j); });
        ChopSortFound(p);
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
        if (ChopWanted(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    ChopSortFound(p);
    for (uint32_t j : found) {
        if (ChopWanted(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    return false;
}

// A walk for a wild line: every line made before it, in creation order.
bool ChopWalkScan(ChopPass* p, uint32_t i, const Line& A) {
    for (uint32_t j = 0; j < p->limit; ++j) {
        if (ChopWanted(p, j) && ChopTestPair(p, i, A, j)) return true;
    }
    return false;
}

// The inner walk for outer line i: first the lines made before the walk that
// may cut A, in creation order; then the pieces this walk has made, which are
// newer than all of them, in the order they were made.
void ChopWalk(ChopPass* p, uint32_t i) {
    const Line A = *p->line[i];
    p->limit = static_cast<uint32_t>(p->line.size());
    p->outer = i;
    p->extent = ChopQueryRange(A);
    bool over;
    if (p->state[i] == kWild) {
        over = ChopWalkScan(p, i, A);
    } else {
        p->segA = p->seg[i];
        p->endsA = ChopEndsOf(p->segA);
        p->boxA = ChopWiden(ChopBoxOf(p->endsA), kThickness);
        p->found.clear();
        ChopIndexQuery(&p->index, p->endsA, p->segA.key, !p->sizes.readParallel, p->state, &p->found);
        ChopGatherWild(p);
        over = ChopTestFound(p, i, A);
    }
    if (over) return;
    for (uint32_t j = p->limit; j < p->line.size(); ++j) {
        if (ChopLive(p, j) && ChopTestPair(p, i, A, j)) return;
    }
}

// Drops dead lines from the wild list once they are most of it.
void ChopTrimWild(ChopPass* p) {
    if (p->wild.size() > 64 && p->wild.size() > 2 * uint64_t{p->wildLive}) {
        std::erase_if(p->wild, [p](uint32_t j) { return p->state[j] == kDead; });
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
    size_t count;
    p->longest = ChopLongestFor(cp, &count);
    ChopIndexOpen(&p->index, ChopLevelShift(p->sizes.cellsPerLine), count);
    p->line.reserve(count);
    p->state.reserve(count);
    p->seg.reserve(count);
    for (List* n = cp->lines; n != nullptr; n = n->next) ChopTakeLine(p, static_cast<Line*>(n->data));
}

// Writes the lines still listed back into the list in creation order,
// reusing its nodes (there are never fewer lines than at the start).
// Returns the number of nodes, the count the reference prints.
int ChopPassClose(ChopPass* p) {
    List* node = p->cp->lines;
    List* last = nullptr;
    int count = 0;
    for (uint32_t j = 0; j < p->line.size(); ++j) {
        if (p->state[j] == kDead) continue;
        ++count;
        if (node != nullptr) {
            node->data = p->line[j];
            last = node;
            node = node->next;
        } else {
            last = listAdd(p->cp->lines, last, p->line[j]);
        }
    }
    return count;
}

}  // namespace

int ChopLevelPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes) {
    ChopPass pass;
    pass.sizes = sizes;
    ChopPassOpen(&pass, cp, out);
    for (uint32_t i = 0; i < pass.line.size(); ++i) {
        if (!ChopLive(&pass, i)) continue;
        ChopTrimWild(&pass);
        ChopWalk(&pass, i);
    }
    return ChopPassClose(&pass);
}
