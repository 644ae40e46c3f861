// The scale benchmark's peer: nodes the segments of a drawing with CGAL's
// sweep (compute_subcurves on Arr_segment_traits_2 over the exact-predicates,
// exact-constructions kernel) and prints the time it took and the number of
// pieces. The segments are those the program chops: the drawing is imported
// by the program's own import, so both see the same fitted coordinates.
// Zero-length and non-finite lines are left out (CGAL's segments cannot hold
// them).
//
//   cgal_noding FILE.dxf [--each-overlap]
//
// By default a stretch where segments lie over one another is one piece, as
// CGAL gives it; with --each-overlap it is one piece for each of them, as
// the program's document keeps every copy.
//
// Prints: file=... segments=... pieces=... import=... noding=... (seconds).
// Bench only; the program never links CGAL.

#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/list.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Surface_sweep_2_algorithms.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Segment = Traits::Curve_2;
using Piece = Traits::X_monotone_curve_2;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool LineUsable(const Line& l) {
    return std::isfinite(l.x0) && std::isfinite(l.y0) && std::isfinite(l.x1) && std::isfinite(l.y1) &&
           (l.x0 != l.x1 || l.y0 != l.y1);
}

}  // namespace

int main(int argc, char** argv) {
    bool eachOverlap = argc == 3 && std::strcmp(argv[2], "--each-overlap") == 0;
    if (argc != 2 && !eachOverlap) {
        std::fprintf(stderr, "usage: cgal_noding FILE.dxf [--each-overlap]\n");
        return 2;
    }
    std::FILE* fp = std::fopen(argv[1], "rb");
    std::FILE* null = std::fopen("/dev/null", "wb");
    if (fp == nullptr || null == nullptr) {
        std::fprintf(stderr, "cannot open '%s': %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    double t0 = Seconds();
    CreasePattern* cp = CreasePatternNew();
    LineFromDxf(cp, fp, null);
    std::fclose(fp);
    std::fclose(null);
    std::vector<Segment> segments;
    for (List* n = cp->lines; n != nullptr; n = n->next) {
        const Line* l = static_cast<const Line*>(n->data);
        if (l != nullptr && LineUsable(*l)) {
            segments.emplace_back(Kernel::Point_2(l->x0, l->y0), Kernel::Point_2(l->x1, l->y1));
        }
    }
    CreasePatternDestruct(cp);
    double t1 = Seconds();
    std::vector<Piece> pieces;
    CGAL::compute_subcurves(segments.begin(), segments.end(), std::back_inserter(pieces), eachOverlap);
    double t2 = Seconds();
    std::printf("file=%s segments=%zu pieces=%zu import=%.4f noding=%.4f\n", argv[1], segments.size(),
                pieces.size(), t1 - t0, t2 - t1);
    return 0;
}
