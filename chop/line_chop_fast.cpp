#include "chop/line_chop_fast.h"

#include "chop/line_pair_cut.h"
#include "model/list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Lines are named by their creation index: the list position they were given
// (0 .. n-1 for the imported lines) and then one index per piece, in the
// order the pieces are appended. The index is a bounding-volume tree over
// the ranges the pre-test compares (each line's extent widened by the
// margin), kept in single precision rounded outwards: every node's box holds
// the boxes below it, and every node keeps a lower bound of the smallest live
// index below it. A leaf holds copies of its lines' coordinates, so looking
// at a leaf and testing its lines reads one array, not lines all over the
// heap. Nodes split at the median of whichever of the four range
// ends (left, right, bottom, top) spreads most, so long lines and short ones
// end up in different nodes and a node's box stays tight. A piece joins the
// leaf of the line it was cut from, whose box already (nearly) holds it;
// crowded leaves split between inner walks.
//
// An inner walk first gathers A's near lines depth first within a budget
// and sorts them; when A is long and the budget runs out, a
// best-first walk ordered by the bounds yields them in creation order,
// lazily, so the walk can stop at the first cut without having looked at the
// rest.

namespace {

constexpr uint32_t kNone = UINT32_MAX;  // no node; an empty subtree's least index
// The pair test drops a pair when A lies more than this beyond both ends of B
// on one axis. Sheet units; the same number as the pair test's.
constexpr double kExtentMargin = 1.0;
// Lines per leaf after a build or a split, and the size that makes a leaf
// split; the depth-first gathering gives up past 1024 nodes or lines; then,
// with at most 50,000 lines live, the walk reads every line in creation
// order: A is near a large share of them (lines crowded on one spot), and a
// plain scan of the records, which lie in creation order, beats any ordering
// of that many candidates. Measured on the scale benchmark's drawings.
constexpr LineChopFastSizes kChopSizes{16, 48, 1024, 1024, 50000};

enum ChopState : uint8_t {
    kLive,   // in the list and in the tree
    kDead,   // replaced by its pieces; no longer in the list
    kInert,  // in the list but never tested: it can neither cut nor be cut
};

// A closed range on both axes, sheet units.
struct ChopRange {
    double x0, x1, y0, y1;
};

// A range in single precision, rounded outwards, so that it holds the exact
// one: ranges it keeps apart are apart.
struct ChopBox {
    float x0, x1, y0, y1;
};

constexpr ChopBox kEmptyBox{HUGE_VALF, -HUGE_VALF, HUGE_VALF, -HUGE_VALF};

// The float next to a finite f towards minus infinity.
float ChopFloatBelow(float f) {
    if (f == 0.0f) return -FLT_TRUE_MIN;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = f > 0.0f ? bits - 1 : bits + 1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float ChopFloatDown(double v) {
    if (v > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (v < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
    float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? ChopFloatBelow(f) : f;
}

float ChopFloatUp(double v) { return -ChopFloatDown(-v); }

ChopBox ChopBoxOut(const ChopRange& r) {
    return ChopBox{ChopFloatDown(r.x0), ChopFloatUp(r.x1), ChopFloatDown(r.y0), ChopFloatUp(r.y1)};
}

bool ChopBoxMeets(const ChopBox& a, const ChopBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool ChopBoxHolds(const ChopBox& outer, const ChopBox& inner) {
    return outer.x0 <= inner.x0 && inner.x1 <= outer.x1 && outer.y0 <= inner.y0 && inner.y1 <= outer.y1;
}

void ChopBoxJoin(ChopBox* a, const ChopBox& b) {
    a->x0 = std::min(a->x0, b.x0);
    a->x1 = std::max(a->x1, b.x1);
    a->y0 = std::min(a->y0, b.y0);
    a->y1 = std::max(a->y1, b.y1);
}

// The range B must meet for some A to pass the pair test's pre-test against
// it. On x the pre-test keeps the pair exactly when A's lo is not above
// max(b0 + 1, b1 + 1) and A's hi is not below min(b0 - 1, b1 - 1), computed as
// the test computes them; so "A's extent meets this range" is that pre-test.
ChopRange ChopStoredRange(const Line& B) {
    return ChopRange{std::min(B.x0 - kExtentMargin, B.x1 - kExtentMargin),
                     std::max(B.x0 + kExtentMargin, B.x1 + kExtentMargin),
                     std::min(B.y0 - kExtentMargin, B.y1 - kExtentMargin),
                     std::max(B.y0 + kExtentMargin, B.y1 + kExtentMargin)};
}

// A's own extent, lo and hi as the pre-test takes them.
ChopRange ChopQueryRange(const Line& A) {
    return ChopRange{std::min(A.x0, A.x1), std::max(A.x0, A.x1), std::min(A.y0, A.y1), std::max(A.y0, A.y1)};
}

// A line in its leaf, in two parallel arrays: what a scan reads (the stored
// range, rounded outwards, and the creation index) and what the pair test
// reads (a copy of the coordinates).
struct ChopKey {
    ChopBox box;
    uint32_t line;
};

struct ChopCoords {
    double x0, y0, x1, y1;
};

ChopCoords ChopCoordsOf(const Line& L) { return ChopCoords{L.x0, L.y0, L.x1, L.y1}; }

Line ChopCoordsLine(const ChopCoords& c) { return Line{c.x0, c.y0, c.x1, c.y1, 0}; }

// A node in two parts: what every walk reads, small and in one array (two
// children are always made together, so a node's are side by side), and
// the rest.
struct ChopNode {
    ChopBox box;     // holds the box of every line below
    uint32_t least;  // lower bound of the live indices below; kNone: none
    uint32_t child;  // the first of the two children (the second follows); kNone in a leaf
};

struct ChopLeaf {
    uint32_t parent;                 // kNone at the root
    std::vector<ChopKey> keys;       // leaf: its lines, in creation order
    std::vector<ChopCoords> coords;  // leaf: their coordinates, in the same order
};

// A line gathered for the inner walk: its index and where its copy is.
struct ChopFound {
    uint32_t line;
    uint32_t node;
    uint32_t at;
};

// One pending source of lines in the best-first walk: a leaf's lines from
// position `at` on, or everything below a node (at is kNone). key never
// exceeds an index the source can still yield.
struct ChopItem {
    uint32_t key;
    uint32_t node;
    uint32_t at;
};

// Orders the best-first walk's heap: smallest key on top.
struct ChopItemAfter {
    bool operator()(const ChopItem& a, const ChopItem& b) const { return a.key > b.key; }
};

struct ChopPass {
    LineChopFastSizes sizes;
    CreasePattern* cp;
    TextSink* out;
    std::vector<Line*> line;        // by creation index
    std::vector<ChopState> state;   // by creation index
    std::vector<uint32_t> leafOf;   // by creation index: the leaf holding a live line
    uint32_t live;                  // lines in kLive
    std::vector<ChopNode> node;     // node 0 is the root
    std::vector<ChopLeaf> leaf;     // by node: its parent, and a leaf's lines
    std::vector<uint32_t> crowded;  // leaves to split once the inner walk is over
    uint32_t builtLive;             // live lines when the tree was last built
    uint32_t killedSinceBuild;
    std::vector<ChopItem> heap;     // the best-first walk's sources
    std::vector<uint32_t> stack;    // nodes still to look at while gathering
    std::vector<ChopFound> found;   // the gathered lines
    uint32_t outer;                 // the current first line
    ChopRange extent;               // its extent, exactly
    ChopBox query;                  // its extent, rounded outwards
    uint32_t limit;                 // lines made before the current inner walk
};

// True for a line no pair test can cut or be cut by. A not-a-number
// coordinate makes every parameter of the test not-a-number. A line whose ends
// are equal (zeros of either sign included) makes its two cross products
// negatives of each other: the same products as real numbers, subtracted the
// other way round, and rounding is symmetric. Their sum is a zero, so one of
// the line's two parameters is negative infinity or not-a-number, and every
// outcome but NoCut needs both above -0.005.
bool LineNeverCuts(const Line& L) {
    if (std::isnan(L.x0) || std::isnan(L.y0) || std::isnan(L.x1) || std::isnan(L.y1)) return true;
    return L.x0 == L.x1 && L.y0 == L.y1;
}

ChopBox ChopLineBox(const Line& L) { return ChopBoxOut(ChopStoredRange(L)); }

// Drops a leaf's dead lines and refits its box and bound to the rest.
void ChopLeafRefit(ChopPass* p, uint32_t n) {
    ChopLeaf& leaf = p->leaf[n];
    size_t kept = 0;
    ChopBox box = kEmptyBox;
    for (size_t k = 0; k < leaf.keys.size(); ++k) {
        if (p->state[leaf.keys[k].line] != kLive) continue;
        leaf.keys[kept] = leaf.keys[k];
        leaf.coords[kept] = leaf.coords[k];
        ChopBoxJoin(&box, leaf.keys[kept].box);
        ++kept;
    }
    leaf.keys.resize(kept);
    leaf.coords.resize(kept);
    p->node[n].box = box;
    p->node[n].least = kept == 0 ? kNone : leaf.keys[0].line;
}

uint32_t ChopNewNode(ChopPass* p, uint32_t parent) {
    p->node.push_back(ChopNode{kEmptyBox, kNone, kNone});
    p->leaf.push_back(ChopLeaf{parent, {}, {}});
    return static_cast<uint32_t>(p->node.size() - 1);
}

// Makes two new leaves under n (side by side) and returns the first.
uint32_t ChopNewChildren(ChopPass* p, uint32_t n) {
    uint32_t a = ChopNewNode(p, n);
    ChopNewNode(p, n);
    p->node[n].child = a;
    return a;
}

// One end of a line's extent as a number to order by: 0 left, 1 right,
// 2 bottom, 3 top. Infinite ends are clamped so that spreads stay finite.
double ChopLineEnd(const Line& L, int end) {
    double v = end == 0 ? std::min(L.x0, L.x1)
             : end == 1 ? std::max(L.x0, L.x1)
             : end == 2 ? std::min(L.y0, L.y1)
                        : std::max(L.y0, L.y1);
    return std::clamp(v, -1e30, 1e30);
}

// A line while the tree is built: the ends of its extent (left, right,
// bottom, top) in single precision, only to order lines by, and its index.
struct ChopBuildItem {
    float end[4];
    uint32_t line;
};

ChopBuildItem ChopBuildItemOf(const ChopPass* p, uint32_t j) {
    ChopBuildItem item{};
    for (int k = 0; k < 4; ++k) item.end[k] = static_cast<float>(ChopLineEnd(*p->line[j], k));
    item.line = j;
    return item;
}

// Splits items[begin, end) at the median of the extent end that spreads
// most. Any split keeps the tree correct; a good one keeps it quick.
size_t ChopSplitItems(std::vector<ChopBuildItem>* items, size_t begin, size_t end) {
    auto first = items->begin() + static_cast<long>(begin);
    auto last = items->begin() + static_cast<long>(end);
    float lo[4] = {HUGE_VALF, HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float hi[4] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (auto it = first; it != last; ++it) {
        for (int k = 0; k < 4; ++k) {
            lo[k] = std::min(lo[k], it->end[k]);
            hi[k] = std::max(hi[k], it->end[k]);
        }
    }
    int widest = 0;
    for (int k = 1; k < 4; ++k) {
        if (static_cast<double>(hi[k]) - lo[k] > static_cast<double>(hi[widest]) - lo[widest]) widest = k;
    }
    auto median = first + static_cast<long>((end - begin) / 2);
    std::nth_element(first, median, last, [widest](const ChopBuildItem& a, const ChopBuildItem& b) {
        return a.end[widest] < b.end[widest];
    });
    return begin + (end - begin) / 2;
}

// Makes node n a leaf holding the lines of items[begin, end), in creation
// order.
void ChopMakeLeaf(ChopPass* p, uint32_t n, std::vector<ChopBuildItem>* items, size_t begin, size_t end) {
    auto first = items->begin() + static_cast<long>(begin);
    auto last = items->begin() + static_cast<long>(end);
    std::sort(first, last, [](const ChopBuildItem& a, const ChopBuildItem& b) { return a.line < b.line; });
    ChopLeaf& leaf = p->leaf[n];
    leaf.keys.clear();
    leaf.coords.clear();
    for (auto it = first; it != last; ++it) {
        const Line& L = *p->line[it->line];
        leaf.keys.push_back(ChopKey{ChopLineBox(L), it->line});
        leaf.coords.push_back(ChopCoordsOf(L));
        p->leafOf[it->line] = n;
    }
    ChopLeafRefit(p, n);
}

// Joins the boxes and bounds of node n's two children into n's.
void ChopNodeRefit(ChopPass* p, uint32_t n) {
    const ChopNode& a = p->node[p->node[n].child];
    const ChopNode& b = p->node[p->node[n].child + 1];
    ChopBox box = a.box;
    ChopBoxJoin(&box, b.box);
    p->node[n].box = box;
    p->node[n].least = std::min(a.least, b.least);
}

// Builds the subtree of node n over the lines of items[begin, end).
void ChopBuildNode(ChopPass* p, uint32_t n, std::vector<ChopBuildItem>* items, size_t begin, size_t end) {
    if (end - begin <= p->sizes.leafLines) {
        ChopMakeLeaf(p, n, items, begin, end);
        return;
    }
    size_t mid = ChopSplitItems(items, begin, end);
    uint32_t a = ChopNewChildren(p, n);
    ChopBuildNode(p, a, items, begin, mid);
    ChopBuildNode(p, a + 1, items, mid, end);
    ChopNodeRefit(p, n);
}

// Rebuilds the tree over the live lines.
void ChopTreeBuild(ChopPass* p) {
    std::vector<ChopBuildItem> items;
    items.reserve(p->live);
    for (uint32_t j = 0; j < p->line.size(); ++j) {
        if (p->state[j] == kLive) items.push_back(ChopBuildItemOf(p, j));
    }
    p->node.clear();
    p->leaf.clear();
    p->node.reserve(2 * (items.size() / p->sizes.leafLines + 1));
    p->leaf.reserve(p->node.capacity());
    p->crowded.clear();
    ChopNewNode(p, kNone);
    ChopBuildNode(p, 0, &items, 0, items.size());
    p->builtLive = p->live;
    p->killedSinceBuild = 0;
}

// Turns a crowded leaf into an inner node with two leaves.
void ChopLeafSplit(ChopPass* p, uint32_t n) {
    if (p->node[n].child != kNone) return;  // split already
    ChopLeafRefit(p, n);
    if (p->leaf[n].keys.size() <= p->sizes.leafSplit) return;
    std::vector<ChopBuildItem> items;
    for (const ChopKey& k : p->leaf[n].keys) items.push_back(ChopBuildItemOf(p, k.line));
    p->leaf[n].keys = {};
    p->leaf[n].coords = {};
    size_t mid = ChopSplitItems(&items, 0, items.size());
    uint32_t a = ChopNewChildren(p, n);
    ChopMakeLeaf(p, a, &items, 0, mid);
    ChopMakeLeaf(p, a + 1, &items, mid, items.size());
    ChopNodeRefit(p, n);
}

// Puts line j, newer than every line in the tree, into leaf n and widens the
// boxes and bounds above it as needed.
void ChopTreeInsert(ChopPass* p, uint32_t n, uint32_t j) {
    const Line& L = *p->line[j];
    ChopBox box = ChopLineBox(L);
    p->leaf[n].keys.push_back(ChopKey{box, j});
    p->leaf[n].coords.push_back(ChopCoordsOf(L));
    p->leafOf[j] = n;
    if (p->leaf[n].keys.size() == p->sizes.leafSplit + 1) p->crowded.push_back(n);
    for (uint32_t m = n; m != kNone && !ChopBoxHolds(p->node[m].box, box); m = p->leaf[m].parent) {
        ChopBoxJoin(&p->node[m].box, box);
    }
    // j is the largest index so far: only empty subtrees get a new bound, and
    // the ancestors of a non-empty one are non-empty already.
    for (uint32_t m = n; m != kNone && p->node[m].least == kNone; m = p->leaf[m].parent) {
        p->node[m].least = j;
    }
}

// The pair test's own first step, as it computes it, for A's extent lo..hi
// on one axis: true when it lies more than kExtentMargin beyond both b0 and
// b1 on one side. Such a pair is NoCut, so passing it over changes nothing.
bool ChopApart(double lo, double hi, double b0, double b1) {
    if (lo > b0 + kExtentMargin && lo > b1 + kExtentMargin) return true;
    return hi < b0 - kExtentMargin && hi < b1 - kExtentMargin;
}

// True when the line at position at of leaf n is one the inner walk must
// test: made before the walk (the caller checks), not A itself, live, and
// passing the pre-test against A. The rounded box is looked at first; it
// holds the exact range, so it never drops a line the pre-test keeps.
bool ChopWanted(const ChopPass* p, const ChopLeaf& leaf, size_t at) {
    const ChopKey& k = leaf.keys[at];
    if (!ChopBoxMeets(k.box, p->query) || k.line == p->outer || p->state[k.line] != kLive) return false;
    const ChopCoords& c = leaf.coords[at];
    const ChopRange& a = p->extent;
    return !ChopApart(a.x0, a.x1, c.x0, c.x1) && !ChopApart(a.y0, a.y1, c.y0, c.y1);
}

// True when node n holds a line made before this walk and its box meets
// the query.
bool ChopNodeNear(const ChopPass* p, uint32_t n) {
    const ChopNode& node = p->node[n];
    return node.least < p->limit && ChopBoxMeets(node.box, p->query);
}

// Gathers A's near lines depth first into found, sorted; false when the
// budget ran out first (found is then of no use). Children are looked at
// from their parent, where both sit in one cache line.
bool ChopGather(ChopPass* p) {
    p->found.clear();
    p->stack.clear();
    if (ChopNodeNear(p, 0)) p->stack.push_back(0);
    uint32_t visits = 0;
    while (!p->stack.empty()) {
        uint32_t n = p->stack.back();
        p->stack.pop_back();
        if (++visits > p->sizes.gatherNodes) return false;
        uint32_t child = p->node[n].child;
        if (child != kNone) {
            if (ChopNodeNear(p, child + 1)) p->stack.push_back(child + 1);
            if (ChopNodeNear(p, child)) p->stack.push_back(child);
            continue;
        }
        const ChopLeaf& leaf = p->leaf[n];
        const size_t size = leaf.keys.size();
        for (size_t at = 0; at < size && leaf.keys[at].line < p->limit; ++at) {
            if (ChopWanted(p, leaf, at)) {
                p->found.push_back(ChopFound{leaf.keys[at].line, n, static_cast<uint32_t>(at)});
            }
        }
        if (p->found.size() > p->sizes.gatherLines) return false;
    }
    std::sort(p->found.begin(), p->found.end(),
              [](const ChopFound& a, const ChopFound& b) { return a.line < b.line; });
    return true;
}

void ChopPush(ChopPass* p, const ChopItem& item) {
    p->heap.push_back(item);
    std::push_heap(p->heap.begin(), p->heap.end(), ChopItemAfter{});
}

// Queues node n when its box meets the query and it holds a line made
// before this walk.
void ChopPushNode(ChopPass* p, uint32_t n) {
    if (ChopNodeNear(p, n)) ChopPush(p, ChopItem{p->node[n].least, n, kNone});
}

// Queues the first wanted line of leaf n from position at on.
void ChopPushLeafFrom(ChopPass* p, uint32_t n, uint32_t at) {
    const ChopLeaf& leaf = p->leaf[n];
    for (; at < leaf.keys.size() && leaf.keys[at].line < p->limit; ++at) {
        if (ChopWanted(p, leaf, at)) {
            ChopPush(p, ChopItem{leaf.keys[at].line, n, at});
            return;
        }
    }
}

// Opens a node popped as a subtree and tightens its box and bound from what
// it holds now.
void ChopExpand(ChopPass* p, uint32_t n) {
    uint32_t child = p->node[n].child;
    if (child == kNone) {
        ChopLeafRefit(p, n);
        ChopPushLeafFrom(p, n, 0);
        return;
    }
    ChopNodeRefit(p, n);
    ChopPushNode(p, child);
    ChopPushNode(p, child + 1);
}

// The next line of the best-first walk in creation order (made before the
// walk began, live, and near A) into *f; false when none is left.
bool ChopWalkNext(ChopPass* p, ChopFound* f) {
    while (!p->heap.empty()) {
        std::pop_heap(p->heap.begin(), p->heap.end(), ChopItemAfter{});
        ChopItem item = p->heap.back();
        p->heap.pop_back();
        if (item.at == kNone) {
            ChopExpand(p, item.node);
            continue;
        }
        ChopPushLeafFrom(p, item.node, item.at + 1);
        if (p->state[item.key] == kLive) {
            *f = ChopFound{item.key, item.node, item.at};
            return true;
        }
    }
    return false;
}

// Appends a piece of line `from` as the newest line; it joins from's leaf.
void ChopAddPiece(ChopPass* p, Line* piece, uint32_t from) {
    uint32_t j = static_cast<uint32_t>(p->line.size());
    p->line.push_back(piece);
    p->leafOf.push_back(kNone);
    if (LineNeverCuts(*piece)) {
        p->state.push_back(kInert);
        return;
    }
    p->state.push_back(kLive);
    ++p->live;
    ChopTreeInsert(p, p->leafOf[from], j);
}

void ChopKill(ChopPass* p, uint32_t j) {
    p->state[j] = kDead;
    --p->live;
    ++p->killedSinceBuild;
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
    const Line& A = *p->line[i];
    const Line& B = *p->line[j];
    if (r.cut == CutSecond || r.cut == CutFirst) {
        uint32_t k = r.cut == CutSecond ? j : i;  // the one line cut
        TextSinkPuts(p->out, r.cut == CutSecond ? "Tb" : "Ta");
        Line* pieces = LineBlockNew(p->cp, 2);
        LineSplitInto(pieces, *p->line[k], r.point);
        ChopAddPiece(p, &pieces[0], k);
        ChopAddPiece(p, &pieces[1], k);
        ChopKill(p, k);
        return k == i;
    }
    TextSinkPuts(p->out, "X ");
    Line* pieces = LineBlockNew(p->cp, 4);
    LineSplitInto(&pieces[0], A, r.point);
    LineSplitInto(&pieces[2], B, r.point);
    for (int n = 0; n < 4; ++n) ChopAddPiece(p, &pieces[n], n < 2 ? i : j);
    ChopKill(p, j);
    ChopKill(p, i);
    return true;
}

// Tests A (line i) against the found line B and carries out the cut; true
// when the walk for A is over. The full pair test runs on every line the tree yields,
// its pre-test included, so the tree only ever saves work.
bool ChopTestPair(ChopPass* p, uint32_t i, const Line& A, const ChopFound& f) {
    // The leaf's copy when there is one (pieces of this walk are tested from
    // their records); the copy is read before any insertion can move it.
    Line B = f.at == kNone ? *p->line[f.line] : ChopCoordsLine(p->leaf[f.node].coords[f.at]);
    PairCutResult r = LinePairCutShrinking(A, B);
    if (r.cut == NoCut) return false;
    return ChopApply(p, i, f.line, r);
}

// The inner walk for outer line i: first the lines made before the walk, near
// A, in creation order; then the pieces this walk has made, which are newer
// than all of them, in the order they were made.
void ChopWalk(ChopPass* p, uint32_t i) {
    const Line A = *p->line[i];
    p->limit = static_cast<uint32_t>(p->line.size());
    p->outer = i;
    p->extent = ChopQueryRange(A);
    p->query = ChopBoxOut(p->extent);
    if (ChopGather(p)) {
        for (const ChopFound& f : p->found) {
            if (p->state[f.line] == kLive && ChopTestPair(p, i, A, f)) return;
        }
    } else if (p->live <= p->sizes.scanLive) {
        const ChopRange& a = p->extent;
        for (uint32_t j = 0; j < p->limit; ++j) {
            if (p->state[j] != kLive || j == i) continue;
            const Line& B = *p->line[j];
            if (ChopApart(a.x0, a.x1, B.x0, B.x1) || ChopApart(a.y0, a.y1, B.y0, B.y1)) continue;
            if (ChopTestPair(p, i, A, ChopFound{j, p->leafOf[j], kNone})) return;
        }
    } else {
        p->heap.clear();
        ChopPushNode(p, 0);
        ChopFound f;
        while (ChopWalkNext(p, &f)) {
            if (ChopTestPair(p, i, A, f)) return;
        }
    }
    for (uint32_t j = p->limit; j < p->line.size(); ++j) {
        if (p->state[j] == kLive && ChopTestPair(p, i, A, ChopFound{j, p->leafOf[j], kNone})) return;
    }
}

// Between inner walks: rebuilds the whole tree once the live lines have
// doubled since the last build (its upper nodes were shaped by lines long
// since cut) or more lines have died than are live; else splits the leaves
// that pieces have crowded.
void ChopTreeRefresh(ChopPass* p) {
    if (p->live > 2 * uint64_t{p->builtLive} || p->killedSinceBuild > p->live) {
        ChopTreeBuild(p);
        return;
    }
    for (uint32_t n : p->crowded) ChopLeafSplit(p, n);
    p->crowded.clear();
}

// Takes the lines off the list, in list order, as indices 0 .. n-1.
void ChopPassOpen(ChopPass* p, CreasePattern* cp, TextSink* out) {
    p->cp = cp;
    p->out = out;
    p->live = 0;
    for (List* n = cp->lines; n != nullptr; n = n->next) {
        Line* L = static_cast<Line*>(n->data);
        p->line.push_back(L);
        bool inert = LineNeverCuts(*L);
        p->state.push_back(inert ? kInert : kLive);
        if (!inert) ++p->live;
    }
    p->leafOf.assign(p->line.size(), kNone);
    ChopTreeBuild(p);
}

// Writes the lines still listed back into the list in creation order,
// reusing its nodes (there are never fewer lines than at the start).
void ChopPassClose(ChopPass* p) {
    List* node = p->cp->lines;
    List* last = nullptr;
    for (uint32_t j = 0; j < p->line.size(); ++j) {
        if (p->state[j] == kDead) continue;
        if (node != nullptr) {
            node->data = p->line[j];
            last = node;
            node = node->next;
        } else {
            last = listAdd(p->cp->lines, last, p->line[j]);
        }
    }
}

}  // namespace

int LineChopFast(CreasePattern* cp, TextSink* out) { return LineChopFastSized(cp, out, kChopSizes); }

int LineChopFastSized(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes) {
    // An empty pattern's head holds no line; nothing is tested.
    if (cp->lines->data != nullptr) {
        ChopPass pass;
        pass.sizes = sizes;
        pass.sizes.leafLines = std::max<size_t>(1, sizes.leafLines);
        pass.sizes.leafSplit = std::max(pass.sizes.leafLines + 1, sizes.leafSplit);
        ChopPassOpen(&pass, cp, out);
        for (uint32_t i = 0; i < pass.line.size(); ++i) {
            if (pass.state[i] != kLive) continue;
            ChopTreeRefresh(&pass);
            ChopWalk(&pass, i);
        }
        ChopPassClose(&pass);
    }
    TextSinkPuts(out, "numlist:");
    TextSinkPutInt(out, listCount(cp->lines, listEnd(cp->lines)));
    TextSinkPuts(out, "\n");
    return 0;
}
