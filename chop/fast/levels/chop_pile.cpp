#include "chop/fast/levels/chop_pile.h"

#include "chop/chop_array.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// ---- Places: where pieces were cut, and the piles there. ----

// The side of the squares a pile's ends are found by, for lines of length
// class c (2^c up to 2^(c+1) long): 2^(c - 19), so that a walk as long,
// ending within a square of the point, provably shares an end with all of
// them (ChopNearEndWithin needs the ends within 4.2e-6 of the shorter
// length), while points cut a few millionths apart by lines drawn over one
// another to a file's precision fall in one square. Sheet units.
double SquareSide(int lengthClass) { return std::ldexp(1.0, std::max(lengthClass - 19, -40)); }

int64_t SquareOf(double v, double side) { return static_cast<int64_t>(std::floor(v / side)); }

// How a place is told apart: a pile of one end by its side (which way the
// lines go from it) and length class, one of both ends by its class alone.
int KindOfOneEnd(int lengthClass, bool side) { return 4 * lengthClass + (side ? 1 : 0); }
int KindOfBothEnds(int lengthClass) { return 4 * lengthClass + 2; }
int KindOfRun(int lengthClass) { return 4 * lengthClass + 3; }

// The keys of lines lying over one another, in steps of kPileKeySpread: a
// pile takes only lines of its own step, whose keys lie within the spread
// of its key (lines on either side of a step's edge go to two piles).
uint64_t KeyStepOf(float key) { return static_cast<uint64_t>(SquareOf(key, kPileKeySpread)); }

uint64_t PlaceHash(int64_t qx, int64_t qy, int64_t rx, int64_t ry, float key, int kind) {
    uint64_t h = ChopMix(0x2545F4914F6CDD1Du, static_cast<uint64_t>(qx));
    h = ChopMix(h, static_cast<uint64_t>(qy));
    h = ChopMix(h, static_cast<uint64_t>(rx));
    h = ChopMix(h, static_cast<uint64_t>(ry));
    h = ChopMix(h, KeyStepOf(key));
    return ChopMix(h, static_cast<uint64_t>(static_cast<int64_t>(kind)));
}

// Which way a line goes from its end (ex, ey) to (fx, fy), as a place tells it.
bool SideOf(double ex, double ey, double fx, double fy) {
    double dx = fx - ex, dy = fy - ey;
    return std::fabs(dx) >= std::fabs(dy) ? dx > 0.0 : dy > 0.0;
}

// The place of the end (ex, ey) of a line whose other end is (fx, fy).
uint64_t PlaceOfOneEnd(double ex, double ey, double fx, double fy, const ChopSeg& seg) {
    int c = std::ilogb(seg.len);
    double side = SquareSide(c);
    return PlaceHash(SquareOf(ex, side), SquareOf(ey, side), 0, 0, seg.key, KindOfOneEnd(c, SideOf(ex, ey, fx, fy)));
}

// The place of a line's two ends, in either order.
uint64_t PlaceOfBothEnds(const ChopSeg& seg) {
    int c = std::ilogb(seg.len);
    double side = SquareSide(c);
    int64_t ax = SquareOf(seg.x0, side), ay = SquareOf(seg.y0, side);
    int64_t bx = SquareOf(seg.x1, side), by = SquareOf(seg.y1, side);
    if (bx < ax || (bx == ax && by < ay)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    return PlaceHash(ax, ay, bx, by, seg.key, KindOfBothEnds(c));
}

// A line's place along the line it lies on: its unit direction, taken
// with dy > 0 (or dy = 0 and dx > 0), its end first that way (sx, sy), and
// along it from the origin, where that end lies (start) and how far the
// line lies to the left of it (offset). Sheet units.
struct RunAt {
    double ux, uy;
    double sx, sy;
    double start, offset;
};

RunAt RunAtOf(const ChopSeg& seg) {
    double dx = seg.x1 - seg.x0, dy = seg.y1 - seg.y0;
    if (dy < 0.0 || (dy == 0.0 && dx < 0.0)) dx = -dx, dy = -dy;
    double n = std::sqrt(dx * dx + dy * dy);
    double ux = dx / n, uy = dy / n;
    double a0 = seg.x0 * ux + seg.y0 * uy, a1 = seg.x1 * ux + seg.y1 * uy;
    bool firstFirst = a0 <= a1;
    return RunAt{ux, uy, firstFirst ? seg.x0 : seg.x1, firstFirst ? seg.y0 : seg.y1, std::min(a0, a1),
                 seg.y0 * ux - seg.x0 * uy};
}

// The stretches of a line that runs of length class c start in. Sheet units.
double StretchOf(int lengthClass) { return std::ldexp(1.0, lengthClass + 1); }

// The place of a line among the runs: the line it lies on (its key, and its
// offset in steps of kChopPileWidth) and the stretch it starts in.
uint64_t PlaceOfRun(const ChopSeg& seg, const RunAt& at) {
    int c = std::ilogb(seg.len);
    return PlaceHash(SquareOf(at.offset, kChopPileWidth), SquareOf(at.start, StretchOf(c)), 0, 0, seg.key,
                     KindOfRun(c));
}

constexpr uint64_t kLowHalf = 0xFFFFFFFFu;

// The gate's squares: wide enough that the points one crossing is cut at
// fall in one (or two at a boundary), narrow enough that other cuts seldom
// share one. Sheet units. The gates count by hashes into small tables, as
// only counts that reach their thresholds matter; a clash only lets a few
// lines on to the places.
constexpr double kGateSquare = 0x1p-12;
constexpr size_t kGateSlots = size_t{1} << 16;

uint8_t& RunGateAt(ChopPiles* piles, const ChopSeg& seg, const RunAt& at) {
    if (piles->runGate.empty()) piles->runGate.assign(kGateSlots, 0);
    uint64_t h = ChopMix(ChopMix(0x5851F42D4C957F2Du, static_cast<uint64_t>(SquareOf(at.offset, kChopPileWidth))),
                     KeyStepOf(seg.key));
    return piles->runGate[static_cast<size_t>(h >> 40) & (kGateSlots - 1)];
}

uint8_t& GateAt(ChopPiles* piles, double x, double y) {
    if (piles->gate.empty()) piles->gate.assign(kGateSlots, 0);
    uint64_t h = ChopMix(ChopMix(0x9E6C63D0676A9A99u, static_cast<uint64_t>(SquareOf(x, kGateSquare))),
                     static_cast<uint64_t>(SquareOf(y, kGateSquare)));
    return piles->gate[static_cast<size_t>(h >> 40) & (kGateSlots - 1)];
}

// The slot of place h, or the free slot where it would go: searched from
// a hash of its high half, which the slot keeps.
size_t PlaceSlotOf(const ChopPiles* piles, uint64_t h) {
    size_t mask = piles->place.size() - 1;
    uint64_t tell = h | (uint64_t{1} << 63);  // a place's high half is never 0
    size_t from = static_cast<size_t>(((tell >> 32) * 0x9E3779B97F4A7C15u) >> 20);
    for (size_t s = from & mask;; s = (s + 1) & mask) {
        uint64_t v = piles->place[s];
        if (v == 0 || (v & ~kLowHalf) == (tell & ~kLowHalf)) return s;
    }
}

// The count or pile of place h (0 when none was cut there).
uint32_t PlaceValue(const ChopPiles* piles, uint64_t h) {
    if (piles->place.empty()) return 0;
    return static_cast<uint32_t>(piles->place[PlaceSlotOf(piles, h)] & kLowHalf);
}

// Sets the count or pile of place h, growing the table once half full.
void SetPlace(ChopPiles* piles, uint64_t h, uint32_t value) {
    if (2 * (piles->placesUsed + 1) > piles->place.size()) {
        std::vector<uint64_t> old(std::max<size_t>(1024, 2 * piles->place.size()), 0);
        old.swap(piles->place);
        for (uint64_t v : old) {
            if (v != 0) piles->place[PlaceSlotOf(piles, v)] = v;
        }
    }
    uint64_t tell = h | (uint64_t{1} << 63);
    size_t s = PlaceSlotOf(piles, h);
    if (piles->place[s] == 0) ++piles->placesUsed;
    piles->place[s] = (tell & ~kLowHalf) | value;
}

// ---- A pile's band, and where lines lie along it. ----

// A member's band lies within this of the pile's band, less than the
// index lists the pile with. Sheet units.
constexpr double kPileWidth = kChopPileWidth - 1e-9;
// Rounding of AlongPile and AcrossPile for points within 2200 of the band's
// start: two differences, two products and a sum, each off by a unit
// roundoff of values below 2200, and the unit vector by a few. Sheet units.
constexpr double kPileRounding = 1e-11;
// A member's band ends lie at least this far within the pile's band along
// it, far more than that rounding, so that the nearest point of the pile's
// band to them is not one of its ends. Sheet units.
constexpr double kPileAlong = 1e-9;

// How far along the pile's band, from its start, the point (px, py) lies.
double AlongPile(const ChopPile& pile, double px, double py) {
    return (px - pile.band.ax) * pile.ux + (py - pile.band.ay) * pile.uy;
}

// How far across the pile's band the point (px, py) lies, to its right.
double AcrossPile(const ChopPile& pile, double px, double py) {
    return (px - pile.band.ax) * pile.uy - (py - pile.band.ay) * pile.ux;
}

// How far along the pile's band, from its start, points lie: least ..
// most. Sheet units.
struct AlongRange {
    double least, most;
};

// Where the band e lies along the pile's band, when both its ends lie
// within kPileWidth of the line through it and kPileAlong within its ends;
// else an empty range.
AlongRange WithinPile(const ChopPile& pile, const ChopEnds& e) {
    double n = AlongPile(pile, pile.band.bx, pile.band.by);
    auto within = [&](double px, double py) {
        double along = AlongPile(pile, px, py);
        return std::fabs(AcrossPile(pile, px, py)) <= kPileWidth && along >= kPileAlong && along <= n - kPileAlong;
    };
    if (!within(e.ax, e.ay) || !within(e.bx, e.by)) return AlongRange{HUGE_VAL, -HUGE_VAL};
    double a0 = AlongPile(pile, e.ax, e.ay), a1 = AlongPile(pile, e.bx, e.by);
    return AlongRange{std::min(a0, a1), std::max(a0, a1)};
}

// Bounds on how far along the pile's band any point of band e that may lie
// on a member's band lies; least above most when e provably meets none.
//
// Why: a member's band lies within w = kPileWidth + kPileRounding of the
// pile's line (its ends do, as computed), and across distance is affine
// along e, so e can meet one only where its exact across distance c(s),
// s in 0 .. 1, lies within w. With both ends beyond w + kPileRounding on
// one side, as computed, there is no such s. Else every such s lies within
// w / |c1 - c0| of s* = -c0 / (c1 - c0), and along distance is affine too:
// along distance lies within |a1 - a0| w / |c1 - c0| of that at s*. The
// computed s* is off by the ends' rounding over |c1 - c0|, times 1 + |s*|,
// which the margin's 8 kPileRounding covers with (1 + |s*|); with
// |c1 - c0| > 16 w and an end within w + kPileRounding or the ends on both
// sides, |s*| is below 1.1, and the along distance at it is off by the
// rounding of a0 and of s* (a1 - a0), under 4 kPileRounding. The ends'
// along distances bound it too.
AlongRange AlongMeeting(const ChopPile& pile, const ChopEnds& e) {
    constexpr double w = kPileWidth + kPileRounding;
    double c0 = AcrossPile(pile, e.ax, e.ay), c1 = AcrossPile(pile, e.bx, e.by);
    double a0 = AlongPile(pile, e.ax, e.ay), a1 = AlongPile(pile, e.bx, e.by);
    constexpr double beyond = w + kPileRounding;
    if ((c0 > beyond && c1 > beyond) || (c0 < -beyond && c1 < -beyond)) return AlongRange{HUGE_VAL, -HUGE_VAL};
    AlongRange r{std::min(a0, a1) - kPileRounding, std::max(a0, a1) + kPileRounding};
    double dc = c1 - c0;
    if (std::fabs(dc) > 16.0 * w) {
        double s = -c0 / dc;
        double at = a0 + s * (a1 - a0);
        double margin = 1.01 * std::fabs(a1 - a0) * (w + 8.0 * kPileRounding) * (1.0 + std::fabs(s)) / std::fabs(dc);
        r.least = std::max(r.least, at - margin - 4.0 * kPileRounding);
        r.most = std::min(r.most, at + margin + 4.0 * kPileRounding);
    }
    return r;
}

// v rounded to a float, down or up, by more than the rounding of the sums
// that gave it.
float FloatBelow(double v) {
    double down = v - kPileAlong;
    float f = static_cast<float>(down);
    return static_cast<double>(f) > down ? std::nextafter(f, -HUGE_VALF) : f;
}

float FloatAbove(double v) {
    double up = v + kPileAlong;
    float f = static_cast<float>(up);
    return static_cast<double>(f) < up ? std::nextafter(f, HUGE_VALF) : f;
}

// ---- Piles and their lines. ----

// The larger of the distances on either axis between two points.
double ApartBy(double ax, double ay, double bx, double by) {
    return std::max(std::fabs(ax - bx), std::fabs(ay - by));
}

// How far seg's ends lie from the pile's points, on either axis, when its
// key lies within kPileKeySpread of the pile's and they lie within its
// square as its invariant asks; else -1. Checked here, so that a place told
// apart wrongly by its hash can never put a line in a pile it does not fit.
double FitsPoints(const ChopPile& pile, const ChopSeg& seg) {
    if (!(std::fabs(static_cast<double>(seg.key) - pile.key) <= kPileKeySpread)) return -1.0;
    if (pile.kind == kChopRun) return 0.0;
    double a0 = ApartBy(seg.x0, seg.y0, pile.x, pile.y), a1 = ApartBy(seg.x1, seg.y1, pile.x, pile.y);
    if (pile.kind == kChopOneEnd) {
        double m = std::min(a0, a1);
        return m < pile.square ? m : -1.0;
    }
    double m0 = std::max(a0, ApartBy(seg.x1, seg.y1, pile.x2, pile.y2));
    double m1 = std::max(a1, ApartBy(seg.x0, seg.y0, pile.x2, pile.y2));
    double m = std::min(m0, m1);
    return m < pile.square ? m : -1.0;
}

// Adds line id to pile k when it fits, in order of reach.
bool Join(ChopPiles* piles, uint32_t k, uint32_t id, const ChopSeg& seg) {
    ChopPile& pile = piles->pile[k];
    double apart = FitsPoints(pile, seg);
    if (apart < 0.0) return false;
    AlongRange along = WithinPile(pile, ChopEndsOf(seg));
    if (along.least > along.most) return false;
    ChopPoolMakeRoom(&piles->pool, &pile.at, pile.count, &pile.room, 4);
    ChopPileMember member{FloatAbove(along.most), FloatBelow(along.least), id};
    auto first = piles->pool.begin() + pile.at;
    auto at = std::upper_bound(first, first + pile.count, member,
                               [](const ChopPileMember& a, const ChopPileMember& b) { return a.reach > b.reach; });
    std::copy_backward(at, first + pile.count, first + pile.count + 1);
    *at = member;
    ++pile.count;
    pile.start = std::min(pile.start, member.start);
    // The differences were rounded by at most a unit in their last place.
    pile.spread = std::max(pile.spread, apart * (1.0 + 1e-9));
    pile.least = std::min(pile.least, seg.len);
    pile.most = std::max(pile.most, seg.len);
    return true;
}

// More than a band of a line at most `most` long reaches beyond its ends.
double BandBeyond(double most, double longest) {
    return (kReachFraction + 1e-4) * most + ChopReach(most, longest) + 1e-6;
}

// Makes a pile of the kind for lines like seg with an end near (ex, ey)
// (and, for both ends, the other near (fx, fy)), its band from (ex, ey) back
// by `beyond` to `reach` past it towards (fx, fy), and lists it in the
// index.
uint32_t MakePile(ChopPiles* piles, ChopIndex* index, double ex, double ey, double fx, double fy,
                  ChopPileKind kind, double reach, double beyond, const ChopSeg& seg) {
    double dx = fx - ex, dy = fy - ey;
    double n = std::sqrt(dx * dx + dy * dy);
    double ux = dx / n, uy = dy / n;
    ChopEnds band{ex - ux * beyond, ey - uy * beyond, ex + ux * reach, ey + uy * reach};
    uint32_t k = static_cast<uint32_t>(piles->pile.size());
    double square = SquareSide(std::ilogb(seg.len));
    piles->pile.push_back(
        ChopPile{ex, ey, fx, fy, square, 0.0, kind, band, ux, uy, HUGE_VALF, seg.key, seg.len, seg.len, 0, 0, 0});
    ChopIndexEnterPile(index, k, band, seg.key);
    return k;
}

// A pile at the end (ex, ey) of a line whose other end is (fx, fy), for
// lines of its length class going the same way: its band runs from the
// point along the line past the longest length of the class, and back
// from the point, in both cases by more than a band reaches beyond its
// line's ends.
uint32_t MakePileOfOneEnd(ChopPiles* piles, ChopIndex* index, double ex, double ey, double fx, double fy,
                          const ChopSeg& seg, double longest) {
    double most = std::ldexp(1.0, std::ilogb(seg.len) + 1);  // above every length of the class
    double beyond = BandBeyond(most, longest);
    return MakePile(piles, index, ex, ey, fx, fy, kChopOneEnd, most + beyond, beyond, seg);
}

// A pile of lines with both ends near seg's: its band is seg's, lengthened
// at both ends by more than their bands reach.
uint32_t MakePileOfBothEnds(ChopPiles* piles, ChopIndex* index, const ChopSeg& seg, double longest) {
    double length = LineLength(Line{seg.x0, seg.y0, seg.x1, seg.y1, 0});
    double beyond = BandBeyond(length + 1.0, longest);
    return MakePile(piles, index, seg.x0, seg.y0, seg.x1, seg.y1, kChopBothEnds, length + beyond, beyond, seg);
}

// A run for lines like seg, on its line, of its length class, starting in
// the stretch it starts in: its band runs along the line from the
// stretch's start to a stretch past its end, and back from both by more
// than a band reaches beyond its line's ends.
uint32_t MakeRun(ChopPiles* piles, ChopIndex* index, const ChopSeg& seg, const RunAt& at, double longest) {
    double stretch = StretchOf(std::ilogb(seg.len));
    double from = std::floor(at.start / stretch) * stretch;  // the stretch's start, along the line
    double back = at.start - from;
    double ex = at.sx - at.ux * back, ey = at.sy - at.uy * back;
    double beyond = BandBeyond(stretch, longest);
    return MakePile(piles, index, ex, ey, ex + at.ux, ey + at.uy, kChopRun, 2.0 * stretch + beyond, beyond, seg);
}

constexpr uint32_t kNoPile = UINT32_MAX;

// The pile a place's value names, or kNoPile.
uint32_t PileOfPlace(uint32_t value) { return (value & kChopPileBit) != 0 ? value & ~kChopPileBit : kNoPile; }

// Counts a piece cut at place h; returns the place's pile, made once
// enough were cut there (make makes it), or kNoPile.
template <class Make>
uint32_t CountAt(ChopPiles* piles, uint64_t h, Make make) {
    uint32_t v = PlaceValue(piles, h);
    if ((v & kChopPileBit) != 0) return PileOfPlace(v);
    if (v + 1 < piles->from.placeCuts) {
        SetPlace(piles, h, v + 1);
        return kNoPile;
    }
    uint32_t k = make();
    SetPlace(piles, h, k | kChopPileBit);
    return k;
}

bool JoinPlaced(ChopPiles* piles, uint32_t k, uint32_t id, const ChopSeg& seg) {
    return k != kNoPile && Join(piles, k, id, seg);
}

// True when the tame walker provably shares an end with every member of a
// pile with a point: every member has an end at most pile.spread from each
// point on each axis, and the differences below are rounded by at most a
// unit in their last place.
bool SharesEndWithAll(const ChopPile& pile, const ChopSeg& w) {
    if (pile.kind == kChopRun) return false;
    double m = std::min(ApartBy(w.x0, w.y0, pile.x, pile.y), ApartBy(w.x1, w.y1, pile.x, pile.y));
    if (pile.kind == kChopBothEnds) {
        m = std::min({m, ApartBy(w.x0, w.y0, pile.x2, pile.y2), ApartBy(w.x1, w.y1, pile.x2, pile.y2)});
    }
    return ChopNearEndWithin((m + pile.spread) * (1.0 + 1e-9), w.len, pile.least, pile.most);
}

}  // namespace

bool ChopPileOffer(ChopPiles* piles, ChopIndex* index, uint32_t id, const ChopSeg& seg, int cutEnd,
                   double longest) {
    double ends[2][2] = {{seg.x0, seg.y0}, {seg.x1, seg.y1}};
    const double* cut = ends[cutEnd];
    const double* kept = ends[1 - cutEnd];
    // Each cut counts once at the gate, by its first piece (the one it ends).
    uint8_t& gate = GateAt(piles, cut[0], cut[1]);
    if (cutEnd == 1 && gate < UINT8_MAX) ++gate;
    if (gate < piles->from.pointCuts) return false;
    // Lines lying over one another between two crossings are cut at both.
    if (piles->from.bothEnds) {
        uint32_t both =
            CountAt(piles, PlaceOfBothEnds(seg), [&] { return MakePileOfBothEnds(piles, index, seg, longest); });
        if (JoinPlaced(piles, both, id, seg)) return true;
    }
    // Else where it was cut, counted there.
    uint32_t here = CountAt(piles, PlaceOfOneEnd(cut[0], cut[1], kept[0], kept[1], seg),
                            [&] { return MakePileOfOneEnd(piles, index, cut[0], cut[1], kept[0], kept[1], seg, longest); });
    if (JoinPlaced(piles, here, id, seg)) return true;
    // Else the end it kept from the line it was cut from, where that line
    // may have been cut before: pieces of lines cut at one point are cut
    // again elsewhere.
    uint32_t there = PlaceValue(piles, PlaceOfOneEnd(kept[0], kept[1], cut[0], cut[1], seg));
    return JoinPlaced(piles, PileOfPlace(there), id, seg);
}

bool ChopPileOfferRun(ChopPiles* piles, ChopIndex* index, uint32_t id, const ChopSeg& seg, double longest) {
    RunAt at = RunAtOf(seg);
    uint8_t& gate = RunGateAt(piles, seg, at);
    if (gate < UINT8_MAX) ++gate;
    if (gate < piles->from.lines) return false;
    uint32_t run = CountAt(piles, PlaceOfRun(seg, at), [&] { return MakeRun(piles, index, seg, at, longest); });
    return JoinPlaced(piles, run, id, seg);
}

void ChopPileTake(ChopPiles* piles, uint32_t k, const ChopSeg* walker, const std::vector<uint8_t>& live,
                  std::vector<uint32_t>* out) {
    ChopPile& pile = piles->pile[k];
    if (walker != nullptr && SharesEndWithAll(pile, *walker)) return;
    // Members' bands start no nearer than their start along the pile's
    // band (and so pile.start), and reach no further than their reach.
    AlongRange meets = walker != nullptr ? AlongMeeting(pile, ChopEndsOf(*walker)) : AlongRange{-HUGE_VAL, HUGE_VAL};
    if (meets.most < pile.start) return;
    double least = meets.least - kPileAlong, most = meets.most + kPileAlong;
    ChopPileMember* first = piles->pool.data() + pile.at;
    uint32_t read = 0, kept = 0;
    for (; read < pile.count && first[read].reach >= least; ++read) {
        if (live[first[read].id] == 0) continue;
        first[kept++] = first[read];
        if (first[read].start <= most) out->push_back(first[read].id);
    }
    // The rest are passed over, dead or not; they keep their order.
    if (kept < read) std::copy(first + read, first + pile.count, first + kept);
    pile.count -= read - kept;
}
