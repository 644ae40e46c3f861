#include "graph/crease_graph_detail.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace crease_detail {
namespace {

// Lines drawn over one another: directions within this many radians...
constexpr double kOverAngle = 1e-9;
// ...and at most this far apart across their direction. Sheet units.
constexpr double kOverOffset = 1e-7;

Point2 At(const std::vector<double>& vx, const std::vector<double>& vy, int v) {
    return Point2{vx[static_cast<size_t>(v)], vy[static_cast<size_t>(v)]};
}

// A piece's direction (PieceDirections), with directions just below pi taken
// just below 0 so that they meet their equals near 0.
double PieceAngle(double direction) {
    constexpr double kPi = 3.14159265358979323846;
    return direction >= kPi - kOverAngle ? direction - kPi : direction;
}

// One group of pieces drawn over one another (indices into pieces), along
// the direction (ux, uy): a sweep along it gives one piece per stretch
// between the group's vertices that any piece covers, the one that wins
// there: mountain or valley over border over auxiliary, and among equals the
// earliest.
void GraphSweepGroup(const std::vector<Piece>& pieces, const std::vector<size_t>& group, double ux, double uy,
                     const std::vector<double>& vx, const std::vector<double>& vy, std::vector<Piece>* out,
                     CreaseGraph* g) {
    // The group's vertices, each once, in order along (ux, uy).
    std::vector<std::pair<double, int>> along;
    for (size_t e : group) {
        for (int v : {pieces[e].a, pieces[e].b}) {
            along.emplace_back(ux * vx[static_cast<size_t>(v)] + uy * vy[static_cast<size_t>(v)], v);
        }
    }
    std::sort(along.begin(), along.end());
    along.erase(std::unique(along.begin(), along.end()), along.end());
    std::vector<std::pair<int, int>> placeOf;  // (vertex, place along), by vertex
    for (size_t k = 0; k < along.size(); ++k) placeOf.emplace_back(along[k].second, static_cast<int>(k));
    std::sort(placeOf.begin(), placeOf.end());
    auto place = [&](int v) { return std::lower_bound(placeOf.begin(), placeOf.end(), std::make_pair(v, -1))->second; };
    // Each piece enters the sweep at its lower place and leaves at its upper.
    std::vector<std::pair<int, size_t>> enter, leave;
    for (size_t e : group) {
        int pa = place(pieces[e].a), pb = place(pieces[e].b);
        enter.emplace_back(std::min(pa, pb), e);
        leave.emplace_back(std::max(pa, pb), e);
    }
    std::sort(enter.begin(), enter.end());
    std::sort(leave.begin(), leave.end());
    std::set<std::pair<int, size_t>> active;  // (-rank, index): the winner first, the earliest among equals
    int mountains = 0, valleys = 0;
    size_t in = 0, off = 0;
    for (int k = 0; k + 1 < static_cast<int>(along.size()); ++k) {
        for (; off < leave.size() && leave[off].first == k; ++off) {
            const Piece& p = pieces[leave[off].second];
            active.erase({-PieceRank(p.type), leave[off].second});
            mountains -= p.type == CreaseMountain ? 1 : 0;
            valleys -= p.type == CreaseValley ? 1 : 0;
        }
        for (; in < enter.size() && enter[in].first == k; ++in) {
            const Piece& p = pieces[enter[in].second];
            active.insert({-PieceRank(p.type), enter[in].second});
            mountains += p.type == CreaseMountain ? 1 : 0;
            valleys += p.type == CreaseValley ? 1 : 0;
        }
        if (active.empty()) continue;
        const Piece& w = pieces[active.begin()->second];
        bool forward = place(w.a) < place(w.b);
        int a = along[static_cast<size_t>(k)].second, b = along[static_cast<size_t>(k) + 1].second;
        Piece stretch{forward ? a : b, forward ? b : a, w.type, w.line, w.raw, forward ? k : -k};
        if (mountains > 0 && valleys > 0) GraphNoteConflict(g, stretch, vx, vy);
        g->merged += static_cast<long>(active.size()) - 1;
        out->push_back(stretch);
    }
}

// True when the pieces of a group only follow one another along (ux, uy),
// each starting where or after the one before ends: pieces of one line, cut
// where others cross it. Such a group needs no sweep.
bool GroupOnlyChained(const std::vector<Piece>& pieces, const std::vector<std::pair<double, size_t>>& across,
                      size_t a, size_t b, double ux, double uy, const std::vector<double>& vx,
                      const std::vector<double>& vy, std::vector<std::pair<double, double>>* spans) {
    spans->clear();
    for (size_t k = a; k < b; ++k) {
        const Piece& e = pieces[across[k].second];
        double ta = ux * vx[static_cast<size_t>(e.a)] + uy * vy[static_cast<size_t>(e.a)];
        double tb = ux * vx[static_cast<size_t>(e.b)] + uy * vy[static_cast<size_t>(e.b)];
        spans->emplace_back(std::min(ta, tb), std::max(ta, tb));
    }
    std::sort(spans->begin(), spans->end());
    for (size_t k = 1; k < spans->size(); ++k) {
        if ((*spans)[k].first < (*spans)[k - 1].second) return false;
    }
    return true;
}

}  // namespace

bool GraphResolveOverlaps(std::vector<Piece>* pieces, const std::vector<double>& vx, const std::vector<double>& vy,
                          const std::vector<double>& direction, CreaseGraph* g) {
    size_t n = pieces->size();
    // By direction, then index: a radix sort, stable, of pieces in order.
    std::vector<std::pair<uint64_t, uint32_t>> byAngle(n);
    for (size_t i = 0; i < n; ++i) byAngle[i] = {RadixKeyOfDouble(PieceAngle(direction[i])), static_cast<uint32_t>(i)};
    RadixSortPairs(&byAngle, 64);
    auto angle = [&](size_t k) { return DoubleOfRadixKey(byAngle[k].first); };
    std::vector<Piece> grouped;        // the stretches of every group
    std::vector<char> inGroup(n, 0);   // a piece resolved with others
    std::vector<std::pair<double, size_t>> across;
    std::vector<size_t> group;
    std::vector<std::pair<double, double>> spans;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && angle(j) - angle(j - 1) <= kOverAngle) ++j;
        if (j - i > 1) {
            double ux = std::cos(angle(i)), uy = std::sin(angle(i));
            across.clear();
            for (size_t k = i; k < j; ++k) {
                const Piece& e = (*pieces)[byAngle[k].second];
                Point2 a = At(vx, vy, e.a), b = At(vx, vy, e.b);
                across.emplace_back(ux * ((a.y + b.y) * 0.5) - uy * ((a.x + b.x) * 0.5), byAngle[k].second);
            }
            std::sort(across.begin(), across.end());
            for (size_t a = 0; a < across.size();) {
                size_t b = a + 1;
                while (b < across.size() && across[b].first - across[b - 1].first <= kOverOffset) ++b;
                if (b - a > 1 && !GroupOnlyChained(*pieces, across, a, b, ux, uy, vx, vy, &spans)) {
                    group.clear();
                    for (size_t k = a; k < b; ++k) {
                        group.push_back(across[k].second);
                        inGroup[across[k].second] = 1;
                    }
                    std::sort(group.begin(), group.end());
                    GraphSweepGroup(*pieces, group, ux, uy, vx, vy, &grouped, g);
                }
                a = b;
            }
        }
        i = j;
    }
    if (grouped.empty()) return false;
    // Every piece in order: one in no group as it was, a group's stretches
    // where the piece that won them stands.
    std::sort(grouped.begin(), grouped.end(), PieceBefore);
    std::vector<Piece> out;
    out.reserve(n + grouped.size());
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        const Piece& e = (*pieces)[i];
        if (!inGroup[i]) {
            out.push_back(e);
            continue;
        }
        for (; next < grouped.size() && grouped[next].raw == e.raw; ++next) out.push_back(grouped[next]);
    }
    pieces->swap(out);
    return true;
}

}  // namespace crease_detail
