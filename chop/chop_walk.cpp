#include "chop/chop_walk.h"

#include "model/list.h"

#include <algorithm>
#include <bit>

ChopState ChopStateOf(const Line& L, bool scanEveryWalk) {
    if (LineNeverCuts(L)) return kInert;
    return scanEveryWalk || !LineTame(L) ? kWild : kTame;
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

void LineSplitInto(Line* pieces, const Line& L, const vector2d& at) {
    pieces[0] = Line{L.x0, L.y0, at.x, at.y, L.type};
    pieces[1] = Line{at.x, at.y, L.x1, L.y1, L.type};
}

int ChopListBack(CreasePattern* cp, const std::vector<Line*>& line, const std::vector<uint8_t>& state) {
    List* node = cp->lines;
    List* last = nullptr;
    int count = 0;
    for (uint32_t j = 0; j < line.size(); ++j) {
        if (state[j] == kDead) continue;
        ++count;
        if (node != nullptr) {
            node->data = line[j];
            last = node;
            node = node->next;
        } else {
            last = listAdd(cp->lines, last, line[j]);
        }
    }
    return count;
}
