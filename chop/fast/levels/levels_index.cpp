#include "chop/fast/passes.h"

#include "chop/chop_bounds.h"
#include "chop/fast/core.h"
#include "chop/fast/core_walk.h"
#include "chop/fast/levels/chop_index.h"
#include "chop/fast/levels/chop_pile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// The levels: every tame line, imported or piece, is entered in the
// levelled index (chop_index.h) when it is made, or kept in a pile that the
// index lists (chop_pile.h) where many lie over one another. A walk for a
// tame line A asks the index for the lines whose bands may share a point
// with A's band, less those too near to parallel to A; the others give
// NoCut with A (chop_bounds.h). A pile it returns gives its lines that
// may, less all of them when A provably shares their end. The core adds
// the wild lines near A, filters them all and tests the rest in creation
// order until the first cut.

namespace {

// The levels' index over the core's lines (the concept ChopWalkIndex).
class LevelIndex {
public:
    // A line's record is its band beside its line (ChopBand).
    static constexpr bool kWholeRecords = false;

    LevelIndex(ChopCore* core, const LineChopFastSizes& sizes, size_t count) : core_(core), sizes_(sizes) {
        // The piles' bounds are read at the sheet's scale.
        if (core->sizes.scale.margin < kExtentMargin) sizes_.piling = ChopPiling::kNone;
        ChopIndexOpen(&index_, LevelShiftFor(sizes_.cellsPerLine), count);
        if (sizes_.piling == ChopPiling::kEager) piles_.from = kChopPileEager;
        if (sizes_.piling == ChopPiling::kEagerOneEnd) piles_.from = kChopPileEagerOneEnd;
    }

    // Enters tame line j in the index, or in a pile when it is a piece whose
    // end cutEnd is where it was cut, or one on a line with many others.
    void Enter(uint32_t j, uint32_t, int cutEnd) {
        const ChopSeg seg = ChopSegAt<false>(core_, j);
        if (sizes_.piling != ChopPiling::kNone) {
            double longest = core_->sizes.longest;
            if (cutEnd >= 0 && ChopPileOffer(&piles_, &index_, j, seg, cutEnd, longest)) return;
            if (ChopPileOfferRun(&piles_, &index_, j, seg, longest)) return;
        }
        ChopIndexEnter(&index_, j, ChopEndsOf(seg), seg.key);
    }

    // Lists twin j, hidden until now, in place of its dead twin.
    void List(uint32_t j) {
        const ChopSeg seg = ChopSegAt<false>(core_, j);
        ChopIndexEnter(&index_, j, ChopEndsOf(seg), seg.key);
    }

    // Twins are listed alike, so one is found in the first cell they would
    // share.
    uint32_t ListedTwin(uint32_t j) const {
        const ChopSeg seg = ChopSegAt<false>(core_, j);
        std::pair<const ChopCore*, const Line*> context{core_, core_->line[j]};
        uint32_t listed = ChopIndexFindAlike(&index_, ChopEndsOf(seg), seg.key, ListedWithEndsOf, &context);
        return listed == kChopNoLine ? kNoTwin : listed;
    }

    void Kill(uint32_t) {}

    // The lines the index names for a tame line's band (less those near
    // parallel to it), or that may cut or be cut by a sliver.
    ChopTestPlan Gather(uint32_t i) {
        const ChopFirst& first = core_->first;
        const std::vector<uint8_t>& live = ChopCoreLiveBytes(core_);
        if (ChopCoreTame(core_, i)) {
            ChopIndexQuery(&index_, first.ends, first.seg.key, !sizes_.readParallel, live, &core_->found);
            TakePiles(&first.seg);
        } else {
            const ChopSeg s = ChopSegAt<false>(core_, i);
            ChopIndexQueryShort(&index_, ChopEndsOf(s), s.len, core_->sizes.longest, core_->sizes.scale.margin,
                                live, &core_->found);
            TakePiles(nullptr);
        }
        // A walk that finds many lines here mostly meets lines piled on one
        // another, which it passes over: the rest are filtered before sorting.
        return ChopTestPlan{false, kHeapFrom, true};
    }

    void AfterWalk() {}
    void Refresh() {}

private:
    // True when line id is listed and has the ends of the line `context`
    // points to.
    static bool ListedWithEndsOf(const void* context, uint32_t id) {
        const auto* c = static_cast<const std::pair<const ChopCore*, const Line*>*>(context);
        return ChopCoreListed(c->first, id) && ChopSameEnds(*c->first->line[id], *c->second);
    }

    // Replaces the piles among the found entries by their lines; walker,
    // when given, lets a pile that provably shares its end be passed over
    // whole.
    void TakePiles(const ChopSeg* walker) {
        if (piles_.pile.empty()) return;
        std::vector<uint32_t>& found = core_->found;
        auto piles = std::partition(found.begin(), found.end(), [](uint32_t j) { return (j & kChopPileBit) == 0; });
        if (piles == found.end()) return;
        pilesFound_.assign(piles, found.end());
        found.erase(piles, found.end());
        for (uint32_t k : pilesFound_) {
            ChopPileTake(&piles_, k & ~kChopPileBit, walker, ChopCoreLiveBytes(core_), &found);
        }
    }

    // The index's level shift for cellsPerLine cells a line: a level finer
    // quarters the cells' area.
    static int LevelShiftFor(double cellsPerLine) {
        double shift = -std::round(std::log2(cellsPerLine) / 2.0);
        return static_cast<int>(std::clamp(shift, -8.0, 40.0));
    }

    ChopCore* core_;
    LineChopFastSizes sizes_;
    ChopIndex index_;
    ChopPiles piles_;                   // tame pieces piled where many were cut (chop_pile.h)
    std::vector<uint32_t> pilesFound_;  // gathered piles, with kChopPileBit
};

static_assert(ChopWalkIndex<LevelIndex>, "the levels serve the core's walk");

}  // namespace

int ChopLevelPass(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes, const ChopScale& scale) {
    size_t count;
    double longest = ChopLongestFor(cp, &count, scale);
    // Lines are made with each its own reach; wild lines long enough for a
    // band are found by it, the others by their boxes.
    ChopCoreSizes coreSizes{.scale = scale,
                            .longest = longest,
                            .reach = 0.0,
                            .scanEveryWalk = sizes.scanEveryWalk,
                            .wildByPlace = !sizes.scanEveryWalk,
                            .twins = true,
                            .stamps = false,
                            .wholeRecords = false};
    ChopCore core;
    core.sizes = coreSizes;
    LevelIndex index(&core, sizes, count);
    ChopCoreOpen(&core, &index, cp, out, coreSizes, count);
    return ChopCoreRun(&core, &index);
}
