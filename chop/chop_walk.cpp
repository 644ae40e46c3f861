/*
 * Holds the steps of the chop pass that need no spatial index, working on plain arrays and records
 * passed in by the caller. A line is first given a state, and when it walks as the outer line its
 * extent and band are laid out for the filters. Lines with equal ends are chained so that one can
 * stand for the rest and the next live one can take over. At the end the lines still live go back
 * into the list.
 */
#include "chop/chop_walk.h"

#include "chop/chop_array.h"

#include "model/list.h"

#include <algorithm>
#include <bit>

ChopState ChopStateOf(const Line& L, bool scanEveryWalk, const ChopScale& scale) {
    // Tested first, so a line that can never cut stays out of the wild list even when every walk
    // scans.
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
    // A power of two, so that a mask can pick the bit: 1000 lines ask for 8000 bits and get 8192,
    // which is 128 words.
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
        // False is certain, since equal ends set these same bits; true may be chance and needs
        // ChopSameEnds to confirm it.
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
    // Hiding 5 and then 9 behind 2 gives after[2] = 5, after[5] = 9 and last[2] = 9.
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
            // The survivor heads the rest of the chain, whose links stay in place; the tail has
            // none left to head.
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
    // Allows four words a line: 100 lines over indices 1000 to 26000 need 391 words and use the
    // bitmap.
    if (words > 4 * found->size()) {
        std::sort(found->begin(), found->end());
        return;
    }
    bits->assign(words, 0);
    for (uint32_t j : *found) (*bits)[(j - lo) / 64] |= uint64_t{1} << ((j - lo) % 64);
    found->clear();
    for (size_t w = 0; w < words; ++w) {
        // Clearing the lowest set bit each time yields the indices in ascending order.
        for (uint64_t b = (*bits)[w]; b != 0; b &= b - 1) {
            found->push_back(lo + static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(b))));
        }
    }
}

// L must not lie in pieces, as it is read again after pieces[0] is written.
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
            // The old nodes are used up, so the line goes in after the last one filled.
            last = listAdd(cp->lines, last, line[j]);
        }
    }
    return count;
}
