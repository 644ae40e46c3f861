#include "chop/fast/core.h"

#include "chop/fast/core_walk.h"
#include "model/list.h"

#include <algorithm>
#include <bit>

ChopState ChopStateOf(const Line& L, bool scanEveryWalk, const ChopScale& scale) {
    if (LineNeverCuts(L)) return kInert;
    return scanEveryWalk || !LineTame(L, scale) ? kWild : kTame;
}

ChopFirst ChopFirstOf(const Line& A, uint32_t i, bool tame, const ChopSeg& seg) {
    ChopFirst f{};
    f.id = i;
    f.extent = ChopRange{std::min(A.x0, A.x1), std::max(A.x0, A.x1), std::min(A.y0, A.y1), std::max(A.y0, A.y1)};
    if (tame) {
        f.seg = seg;
        f.ends = ChopEndsOf(seg);
        f.box = ChopWiden(ChopBoxOf(f.ends), kThickness);
    }
    return f;
}

void ChopTwinsOpen(ChopTwins* t, size_t lines) {
    size_t bits = std::max<size_t>(std::bit_ceil(8 * lines), 4096);
    t->seen.assign(bits / 64, 0);
    t->marked = 0;
}

bool ChopEndsSeen(ChopTwins* t, const Line& L) {
    uint64_t h = 0x9E3779B97F4A7C15u;
    for (double v : {L.x0, L.y0, L.x1, L.y1}) h = ChopMix(h, std::bit_cast<uint64_t>(v));
    // Three bits a line: with 8 bits a line, a line never seen finds all
    // three set about once in 30.
    ++t->marked;
    size_t mask = t->seen.size() * 64 - 1;
    uint64_t step = (h * 0x94D049BB133111EBu) | 1;
    bool seen = true;
    for (int k = 0; k < 3; ++k, h += step) {
        size_t bit = static_cast<size_t>(h >> 20) & mask;
        uint64_t b = uint64_t{1} << (bit % 64);
        seen = seen && (t->seen[bit / 64] & b) != 0;
        t->seen[bit / 64] |= b;
    }
    return seen;
}

bool ChopSameEnds(const Line& a, const Line& b) {
    return std::bit_cast<uint64_t>(a.x0) == std::bit_cast<uint64_t>(b.x0) &&
           std::bit_cast<uint64_t>(a.y0) == std::bit_cast<uint64_t>(b.y0) &&
           std::bit_cast<uint64_t>(a.x1) == std::bit_cast<uint64_t>(b.x1) &&
           std::bit_cast<uint64_t>(a.y1) == std::bit_cast<uint64_t>(b.y1);
}

void ChopTwinHide(ChopTwins* t, uint32_t listed, uint32_t j) {
    auto [last, fresh] = t->last.emplace(listed, j);
    t->after[fresh ? listed : last->second] = j;
    last->second = j;
}

uint32_t ChopTwinNext(ChopTwins* t, uint32_t j, const std::vector<uint8_t>& state) {
    auto last = t->last.find(j);
    if (last == t->last.end()) return kNoTwin;
    uint32_t tail = last->second;
    t->last.erase(last);
    // Hidden twins die only walking as the first line; they are passed here.
    for (uint32_t k = j;;) {
        auto next = t->after.find(k);
        if (next == t->after.end()) return kNoTwin;
        k = next->second;
        t->after.erase(next);
        if (state[k] != kDead) {
            if (k != tail) t->last.emplace(k, tail);
            return k;
        }
    }
}

void ChopSortFound(std::vector<uint32_t>* found, std::vector<uint64_t>* bits) {
    if (found->size() < 64) {
        std::sort(found->begin(), found->end());
        return;
    }
    auto [least, most] = std::minmax_element(found->begin(), found->end());
    uint32_t lo = *least;
    size_t words = (*most - lo) / 64 + 1;
    if (words > 4 * found->size()) {
        std::sort(found->begin(), found->end());
        return;
    }
    bits->assign(words, 0);
    for (uint32_t j : *found) (*bits)[(j - lo) / 64] |= uint64_t{1} << ((j - lo) % 64);
    found->clear();
    for (size_t w = 0; w < words; ++w) {
        for (uint64_t b = (*bits)[w]; b != 0; b &= b - 1) {
            found->push_back(lo + static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(b))));
        }
    }
}

int ChopListBack(ChopCore* c) {
    List* node = c->cp->lines;
    List* last = nullptr;
    int count = 0;
    for (uint32_t j = 0; j < c->line.size(); ++j) {
        if (c->state[j] == kDead) continue;
        ++count;
        if (node != nullptr) {
            node->data = c->line[j];
            last = node;
            node = node->next;
        } else {
            last = listAdd(c->cp->lines, last, c->line[j]);
        }
    }
    return count;
}

void ChopCoreStart(ChopCore* c, CreasePattern* cp, TextSink* out, const ChopCoreSizes& sizes, size_t count) {
    c->sizes = sizes;
    c->cp = cp;
    c->out = out;
    c->walkStamp = 0;
    c->tameLive = 0;
    c->wildLive = 0;
    c->sliverLive = 0;
    c->sliverWidest = 0.0;
    c->limit = 0;
    c->line.reserve(count);
    c->state.reserve(count);
    if (sizes.wholeRecords) {
        c->seg.reserve(count);
    } else {
        c->band.reserve(count);
    }
    if (sizes.stamps) c->stamp.reserve(count);
    if (sizes.twins) ChopTwinsOpen(&c->twins, count);
}

bool ChopTwinSeen(ChopCore* c, uint32_t j) {
    ChopTwins& t = c->twins;
    if (8 * (t.marked + 1) > 64 * t.seen.size()) {
        size_t live = 0;
        for (uint32_t k = 0; k < j; ++k) live += ChopCoreTame(c, k);
        ChopTwinsOpen(&t, 2 * live + 1);
        for (uint32_t k = 0; k < j; ++k) {
            if (ChopCoreTame(c, k)) ChopEndsSeen(&t, *c->line[k]);
        }
    }
    return ChopEndsSeen(&t, *c->line[j]);
}

// Lists sliver j, whose band is `band`, in x order.
static void ChopAddSliver(ChopCore* c, uint32_t j, const ChopEnds& band) {
    ChopRange box = ChopBoxOf(band);
    ChopSliver sliver{box.x0, box.x1, j};
    auto at = std::upper_bound(c->slivers.begin(), c->slivers.end(), sliver,
                               [](const ChopSliver& a, const ChopSliver& b) { return a.x0 < b.x0; });
    c->slivers.insert(at, sliver);
    c->sliverWidest = std::max(c->sliverWidest, box.x1 - box.x0);
    ++c->sliverLive;
}

void ChopCoreTakeWild(ChopCore* c, uint32_t j) {
    if (c->state[j] == kSliver) {
        ChopAddSliver(c, j, ChopEndsOf(c->sizes.wholeRecords ? ChopSegAt<true>(c, j) : ChopSegAt<false>(c, j)));
        return;
    }
    ++c->wildLive;
    c->wild.push_back(j);
}

// Adds the wanted lines made before the walk from the wild list to found.
template <bool kWhole>
static void ChopGatherWild(ChopCore* c) {
    for (uint32_t j : c->wild) {
        if (j >= c->limit) break;
        if (ChopWanted<kWhole>(c, j)) c->found.push_back(j);
    }
}

// Adds to found the wanted slivers made before the walk whose band's box
// reaches x0 .. x1.
template <bool kWhole>
static void ChopGatherSlivers(ChopCore* c, double x0, double x1) {
    auto from = std::lower_bound(c->slivers.begin(), c->slivers.end(), x0 - c->sliverWidest,
                                 [](const ChopSliver& a, double x) { return a.x0 < x; });
    for (auto s = from; s != c->slivers.end() && s->x0 <= x1; ++s) {
        if (s->id < c->limit && s->x1 >= x0 && ChopWanted<kWhole>(c, s->id)) c->found.push_back(s->id);
    }
}

// Adds to found the wanted wild lines without a band made before the walk
// that the pair test's pre-test may not drop: those listed near A's extent
// (chop_wild.h), else all of them.
template <bool kWhole>
static void ChopGatherWildNear(ChopCore* c) {
    size_t from = c->found.size();
    if (!ChopWildGather(&c->byBox, c->first.extent, c->limit, c->state, &c->found)) {
        ChopGatherWild<kWhole>(c);
        return;
    }
    // Once every line is listed by its box, the others among them come
    // through the index and the slivers.
    auto unwanted = std::remove_if(c->found.begin() + static_cast<std::ptrdiff_t>(from), c->found.end(),
                                   [c](uint32_t j) {
                                       return c->state[j] != kWild || !ChopWanted<kWhole>(c, j);
                                   });
    c->found.erase(unwanted, c->found.end());
}

template <bool kWhole>
static void ChopGatherWildOf(ChopCore* c) {
    if (!c->sizes.wildByPlace) {
        ChopGatherWild<kWhole>(c);
        return;
    }
    const ChopFirst& first = c->first;
    const ChopScale& scale = c->sizes.scale;
    if (ChopCoreTame(c, first.id)) {
        // A sliver's recorded length is rounded down to a float, a little
        // below the scale's shortLength at worst.
        double reach = ChopReachToShort(first.seg.len * (1.0 + 1e-6), scale.shortLength * (1.0 - 1e-6),
                                        scale.margin);
        ChopGatherSlivers<kWhole>(c, first.box.x0 - reach, first.box.x1 + reach);
    } else {
        // A sliver's walk: twice the margin, as the pre-test's own sums are
        // rounded.
        ChopGatherSlivers<kWhole>(c, first.extent.x0 - 2.0 * kExtentMargin, first.extent.x1 + 2.0 * kExtentMargin);
    }
    ChopGatherWildNear<kWhole>(c);
}

void ChopGatherWildFor(ChopCore* c) {
    if (c->sizes.wholeRecords) {
        ChopGatherWildOf<true>(c);
    } else {
        ChopGatherWildOf<false>(c);
    }
}

// Lists every line made so far by its box, and every later one as it is
// made (ChopCoreListByBox).
static void ChopListAllByBox(ChopCore* c) {
    c->byBox.allLines = true;
    for (uint32_t j = 0; j < c->line.size(); ++j) {
        uint8_t s = c->state[j];
        if (s != kDead && s != kInert && s != kWild) ChopWildEnter(&c->byBox, j, *c->line[j]);
    }
}

bool ChopGatherNearUnbanded(ChopCore* c) {
    if (!c->sizes.wildByPlace || !ChopWildReaches(c->first.extent)) return false;
    if (!c->byBox.allLines) ChopListAllByBox(c);
    return ChopWildGather(&c->byBox, c->first.extent, c->limit, c->state, &c->found);
}

void ChopTrimWild(ChopCore* c) {
    if (c->wild.size() > 64 && c->wild.size() > 2 * uint64_t{c->wildLive}) {
        std::erase_if(c->wild, [c](uint32_t j) { return c->state[j] == kDead; });
    }
    if (c->slivers.size() > 64 && c->slivers.size() > 2 * uint64_t{c->sliverLive}) {
        std::erase_if(c->slivers, [c](const ChopSliver& s) { return c->state[s.id] == kDead; });
    }
}
