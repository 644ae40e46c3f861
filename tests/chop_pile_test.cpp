#include "chop/fast/levels/chop_pile.h"

#include "chop/fast/levels/chop_index.h"
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

// The piles' promise, checked directly: every line a pile takes fits it as
// its invariant says, and a walk that meets a pile's line through the
// index gets it from the pile, unless it provably shares the line's end.

namespace {

using Rng = DeterministicRng;

constexpr double kLongest = 600.0;

ChopSeg SegOf(double x0, double y0, double x1, double y1) {
    Line L{x0, y0, x1, y1, 0};
    return ChopSegOf(L, ChopReach(LineLength(L), kLongest));
}

// Lines lying over one another along a few carriers, as a drawing saved to
// six decimals gives them: ends off the carrier by up to a few tenths of a
// millionth. Pieces run between crossing points (each end nudged by as
// much) or from one to anywhere, as the chop pass cuts them.
struct Drawing {
    std::vector<ChopSeg> seg;
    std::vector<int> cutEnd;              // the end cut at a crossing, or -1 for a whole line
    std::vector<std::vector<double>> at;  // crossing points along each carrier
    std::vector<double> cx, cy, ux, uy;   // each carrier's origin and direction
};

Drawing Overlaps(Rng& r, int n) {
    Drawing d;
    const double directions[][2] = {{1, 0}, {0, 1}, {1, 1}, {2, -1}, {1, 3}};
    for (const auto& v : directions) {
        double len = std::hypot(v[0], v[1]);
        d.cx.push_back(r.Range(-50, 50));
        d.cy.push_back(r.Range(-50, 50));
        d.ux.push_back(v[0] / len);
        d.uy.push_back(v[1] / len);
        std::vector<double> at;
        for (int k = 0; k < 6; ++k) at.push_back(r.Range(-150, 150));
        d.at.push_back(at);
    }
    auto point = [&](size_t c, double t, double* x, double* y) {
        *x = d.cx[c] + t * d.ux[c] + r.Range(-3e-7, 3e-7);
        *y = d.cy[c] + t * d.uy[c] + r.Range(-3e-7, 3e-7);
    };
    for (int i = 0; i < n; ++i) {
        size_t c = static_cast<size_t>(r.Int(static_cast<int>(d.cx.size())));
        const std::vector<double>& at = d.at[c];
        double t0 = at[static_cast<size_t>(r.Int(6))];
        double t1 = r.Int(2) == 0 ? at[static_cast<size_t>(r.Int(6))] : t0 + r.Range(-120, 120);
        int kind = r.Int(8);
        if (kind == 0) t0 = r.Range(-150, 150);  // a whole line, anywhere on the carrier
        if (std::fabs(t1 - t0) < 0.5) continue;
        double x0, y0, x1, y1;
        point(c, t0, &x0, &y0);
        point(c, t1, &x1, &y1);
        if (r.Int(2) == 0) std::swap(x0, x1), std::swap(y0, y1);
        d.seg.push_back(SegOf(x0, y0, x1, y1));
        // The end at t0 is the cut one; it is (x1, y1) once swapped.
        d.cutEnd.push_back(kind == 0 ? -1 : (d.seg.back().x0 == x0 ? 1 : 0));
    }
    return d;
}

// Every line offered to the piles, or entered in the index when none took
// it, as the levels do.
struct Piled {
    ChopIndex index;
    ChopPiles piles;
    std::vector<uint8_t> inPile;
    std::vector<uint8_t> live;
};

void Offer(const Drawing& d, const ChopPileFrom& from, Piled* p) {
    ChopIndexOpen(&p->index, 0, d.seg.size());
    p->piles.from = from;
    for (uint32_t j = 0; j < d.seg.size(); ++j) {
        const ChopSeg& s = d.seg[j];
        bool piled = (d.cutEnd[j] >= 0 && ChopPileOffer(&p->piles, &p->index, j, s, d.cutEnd[j], kLongest)) ||
                     ChopPileOfferRun(&p->piles, &p->index, j, s, kLongest);
        if (!piled) ChopIndexEnter(&p->index, j, ChopEndsOf(s), s.key);
        p->inPile.push_back(piled ? 1 : 0);
    }
    p->live.assign(d.seg.size(), 1);
}

long double Dist(long double ax, long double ay, long double bx, long double by, long double px, long double py) {
    long double vx = bx - ax, vy = by - ay, n2 = vx * vx + vy * vy;
    long double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / n2, 0.0L, 1.0L);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

long double Along(const ChopPile& pile, long double px, long double py) {
    long double vx = pile.band.bx - pile.band.ax, vy = pile.band.by - pile.band.ay;
    return ((px - pile.band.ax) * vx + (py - pile.band.ay) * vy) / std::hypot(vx, vy);
}

struct Case {
    const char* name;
    ChopPileFrom from;
    int kinds;  // bit 1 << kind for each kind of pile the drawing must get
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << " thresholds, piles of kinds";
    for (int kind = 0; kind < 8; ++kind) {
        if ((c.kinds >> kind & 1) != 0) *os << " " << kind;
    }
}

class ChopPileDrawings : public testing::TestWithParam<Case> {};

TEST_P(ChopPileDrawings, EveryLineFitsItsPile) {
    Rng r{7};
    Drawing d = Overlaps(r, 6000);
    Piled p;
    Offer(d, GetParam().from, &p);
    size_t members = 0, spreadKeys = 0;
    int kinds = 0;
    for (const ChopPile& pile : p.piles.pile) {
        kinds |= 1 << pile.kind;
        ASSERT_LT(pile.spread, pile.square);
        for (uint32_t i = 0; i < pile.count; ++i) {
            const ChopPileMember& m = p.piles.pool[pile.at + i];
            const ChopSeg& s = d.seg[m.id];
            ChopEnds e = ChopEndsOf(s);
            ++members;
            EXPECT_LE(std::fabs(static_cast<double>(s.key) - pile.key), kPileKeySpread);
            spreadKeys += s.key != pile.key;
            EXPECT_TRUE(s.len >= pile.least && s.len <= pile.most);
            for (auto [x, y] : {std::pair{e.ax, e.ay}, std::pair{e.bx, e.by}}) {
                EXPECT_LT(Dist(pile.band.ax, pile.band.ay, pile.band.bx, pile.band.by, x, y), kChopPileWidth);
                long double along = Along(pile, x, y);
                EXPECT_GE(along, static_cast<long double>(m.start) - 1e-9L);
                EXPECT_GE(along, static_cast<long double>(pile.start) - 1e-9L);
                EXPECT_LE(along, static_cast<long double>(m.reach) + 1e-9L);
            }
            auto apart = [](double ax, double ay, double bx, double by) {
                return std::max(std::fabs(ax - bx), std::fabs(ay - by));
            };
            double a0 = apart(s.x0, s.y0, pile.x, pile.y), a1 = apart(s.x1, s.y1, pile.x, pile.y);
            if (pile.kind == kChopOneEnd) {
                EXPECT_LE(std::min(a0, a1), pile.spread);
            }
            if (pile.kind == kChopBothEnds) {
                double b0 = std::max(a0, apart(s.x1, s.y1, pile.x2, pile.y2));
                double b1 = std::max(a1, apart(s.x0, s.y0, pile.x2, pile.y2));
                EXPECT_LE(std::min(b0, b1), pile.spread);
            }
            if (i > 0) {
                EXPECT_GE(p.piles.pool[pile.at + i - 1].reach, m.reach) << "members out of order";
            }
        }
    }
    size_t piled = static_cast<size_t>(std::count(p.inPile.begin(), p.inPile.end(), 1));
    EXPECT_EQ(members, piled) << "a line said to be piled is in no pile, or in two";
    EXPECT_GT(piled, d.seg.size() / 2);
    EXPECT_EQ(kinds, GetParam().kinds) << "the kinds of piles made";
    // The drawing's ends lie off their carriers, so the pieces of one carrier
    // differ in key; many must share a pile all the same.
    EXPECT_GT(spreadKeys, members / 50) << "piles took only lines of their own key";
}

// Walks along the carriers, across them, through their crossings and ending
// at them: each gets, through the index and the piles, every live line
// whose band meets its own, but those near parallel to it and, from a pile,
// those it provably shares an end with.
TEST_P(ChopPileDrawings, WalksGetEveryLineTheyMayMeet) {
    Rng r{11};
    Drawing d = Overlaps(r, 4000);
    Piled p;
    Offer(d, GetParam().from, &p);
    for (uint32_t j = 0; j < d.seg.size(); j += 5) p.live[j] = 0;
    size_t met = 0, passedOver = 0;
    std::vector<uint32_t> out, pilesFound;
    for (int w = 0; w < 1500; ++w) {
        size_t c = static_cast<size_t>(r.Int(static_cast<int>(d.cx.size())));
        double t = d.at[c][static_cast<size_t>(r.Int(6))] + (r.Int(3) == 0 ? r.Range(-40, 40) : 0.0);
        double x = d.cx[c] + t * d.ux[c], y = d.cy[c] + t * d.uy[c];
        double angle = r.Range(0, 3.14159), len = std::pow(10.0, r.Range(-1, 2.3));
        double from = r.Int(2) == 0 ? 0.0 : -r.Unit();  // ending at the point, or through it
        ChopSeg walker = SegOf(x + from * len * std::cos(angle), y + from * len * std::sin(angle),
                               x + (1 + from) * len * std::cos(angle), y + (1 + from) * len * std::sin(angle));
        out.clear();
        ChopIndexQuery(&p.index, ChopEndsOf(walker), walker.key, true, p.live, &out);
        pilesFound.clear();
        for (uint32_t id : out) {
            if ((id & kChopPileBit) != 0) pilesFound.push_back(id & ~kChopPileBit);
        }
        std::erase_if(out, [](uint32_t id) { return (id & kChopPileBit) != 0; });
        for (uint32_t k : pilesFound) ChopPileTake(&p.piles, k, &walker, p.live, &out);
        std::set<uint32_t> got(out.begin(), out.end());
        ASSERT_EQ(got.size(), out.size()) << "a line returned twice";
        // A line may be passed over when its key lies within the whole
        // window the proof allows, a pile's spread beyond the index's own.
        ChopKeyWindow window = ChopKeyWindowAround(walker.key);
        window.lo -= kPileKeySpread;
        window.hi += kPileKeySpread;
        ChopEnds band = ChopEndsOf(walker);
        for (uint32_t j = 0; j < d.seg.size(); ++j) {
            if (p.live[j] == 0 || ChopKeySkipped(window, d.seg[j].key)) continue;
            ChopEnds e = ChopEndsOf(d.seg[j]);
            if (ChopEndsApart(band, e) || ChopBoxesApart(ChopBoxOf(band), ChopBoxOf(e))) continue;
            ++met;
            if (got.count(j) == 1) continue;
            EXPECT_TRUE(p.inPile[j] == 1 && ChopNearEnd(walker, d.seg[j])) << "walk " << w << " misses line " << j;
            ++passedOver;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(met, 20000u);
    EXPECT_GT(passedOver, met / 20) << "walks ending at crossings pass over the lines there";
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ChopPileDrawings,
                         // Eager piles of both ends take every piece, which fits one of its own.
                         testing::Values(Case{"Usual", ChopPileFrom{}, 7}, Case{"Eager", kChopPileEager, 6},
                                         Case{"EagerOneEnd", kChopPileEagerOneEnd, 5}),
                         [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

// A long run of lines lying over one another: a walk across it gets only
// the few whose bands reach where it crosses, not the run.
TEST(ChopPile, WalksAcrossARunGetOnlyTheLinesThere) {
    Rng r{3};
    std::vector<ChopSeg> seg;
    for (int i = 0; i < 2000; ++i) {
        double x = r.Range(-300, 280);
        seg.push_back(SegOf(x, 5.0, x + r.Range(10, 20), 5.0));
    }
    Piled p;
    ChopIndexOpen(&p.index, 0, seg.size());
    size_t piled = 0;
    for (uint32_t j = 0; j < seg.size(); ++j) {
        if (ChopPileOfferRun(&p.piles, &p.index, j, seg[j], kLongest)) {
            ++piled;
        } else {
            ChopIndexEnter(&p.index, j, ChopEndsOf(seg[j]), seg[j].key);
        }
    }
    EXPECT_GT(piled, 1700u);
    p.live.assign(seg.size(), 1);
    for (double x : {-250.0, 0.0, 123.4}) {
        ChopSeg walker = SegOf(x, 0.0, x + 1.0, 10.0);
        std::vector<uint32_t> out;
        ChopIndexQuery(&p.index, ChopEndsOf(walker), walker.key, true, p.live, &out);
        std::vector<uint32_t> lines;
        for (uint32_t id : out) {
            if ((id & kChopPileBit) != 0) {
                ChopPileTake(&p.piles, id & ~kChopPileBit, &walker, p.live, &lines);
            } else {
                lines.push_back(id);
            }
        }
        size_t crossing = 0;
        for (const ChopSeg& s : seg) crossing += s.x0 <= x + 0.5 && s.x1 >= x + 0.5;
        EXPECT_GE(lines.size(), crossing) << x;
        EXPECT_LE(lines.size(), crossing + 40) << x;
    }
}

// A thousand lines ending at one point from both sides, as cuts there
// leave them: a walk ending at that point gets none of them but the few cut
// before the piles were made (on each side, and in each square the point's
// nudges fall in: 10 is on a boundary), one passing through it all.
TEST(ChopPile, AWalkEndingAtAPilesPointPassesOverIt) {
    Rng r{5};
    std::vector<ChopSeg> seg;
    Piled p;
    ChopIndexOpen(&p.index, 0);
    for (uint32_t j = 0; j < 1000; ++j) {
        double len = r.Range(20, 30), x = 10.0 + r.Range(-2e-7, 2e-7);
        bool before = j % 2 == 0;  // the piece before the cut, ending at it
        seg.push_back(before ? SegOf(x - len, 20.0, x, 20.0) : SegOf(x, 20.0, x + len, 20.0));
        if (!ChopPileOffer(&p.piles, &p.index, j, seg[j], before ? 1 : 0, kLongest)) {
            ChopIndexEnter(&p.index, j, ChopEndsOf(seg[j]), seg[j].key);
        }
    }
    p.live.assign(seg.size(), 1);
    auto take = [&p](const ChopSeg& walker) {
        std::vector<uint32_t> out, lines;
        ChopIndexQuery(&p.index, ChopEndsOf(walker), walker.key, true, p.live, &out);
        for (uint32_t id : out) {
            if ((id & kChopPileBit) != 0) {
                ChopPileTake(&p.piles, id & ~kChopPileBit, &walker, p.live, &lines);
            } else {
                lines.push_back(id);
            }
        }
        return lines.size();
    };
    EXPECT_LE(take(SegOf(10.0, 20.0, 12.0, 45.0)), 20u);
    EXPECT_EQ(take(SegOf(10.0, 0.0, 10.0, 45.0)), seg.size());
}

}  // namespace
