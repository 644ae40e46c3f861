/*
 * Tests the local flat-folding rules at the interior vertices of a built crease graph and puts the
 * outcome into words. CreaseCheckRun gathers the directions of the mountain and valley edges
 * around a vertex, sorts them and hands them to CheckVertex; a vertex that breaks a rule is stored
 * as a CreaseFault. The report and the fault points are made afterwards from that CreaseCheck and
 * need the same unchanged graph, because a fault holds only a vertex index. The graph's outer
 * flags, set by GraphFaces, must be in place before the check runs.
 */
#include "graph/crease_check.h"

#include "graph/crease_graph_detail.h"
#include "model/format_number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;

bool IsFolded(int type) { return type == CreaseMountain || type == CreaseValley; }

// The vertices on a border edge.
std::vector<char> CheckOnBorder(const CreaseGraph& g) {
    std::vector<char> border(g.x.size(), 0);
    for (const CreaseEdge& e : g.edges) {
        if (e.type != CreaseBorder) continue;
        border[static_cast<size_t>(e.v0)] = 1;
        border[static_cast<size_t>(e.v1)] = 1;
    }
    return border;
}

// Both rules at vertex v over the folded edges leaving it, whose directions
// (radians) are given in counter-clockwise order.
CreaseFault CheckVertex(int v, const std::vector<double>& angles, int mountains, int valleys, double tolerance) {
    CreaseFault f{v, false, false, mountains, valleys, 0.0, 0.0};
    size_t k = angles.size();
    for (size_t i = 0; i < k; ++i) {
        // The last sector wraps past a full turn. Directions of -90, 0, 90 and 180 degrees give
        // 90, 90, 90 and -90 + 360 - 180 = 90, so both sums are 180. A lone crease gets one sector
        // of 360.
        double sector = i + 1 < k ? angles[i + 1] - angles[i] : angles[0] + 2 * kPi - angles[i];
        (i % 2 == 0 ? f.evenDegrees : f.oddDegrees) += sector * kDegreesPerRadian;
    }
    // 3 and 1 pass, 2 and 2 fail. A difference of 2 needs an even total, so an odd number of
    // creases breaks both rules.
    f.maekawa = std::abs(mountains - valleys) != 2;
    // The negated <= makes a NaN sum or tolerance count as a failure; a plain > would let it pass.
    f.kawasaki = k % 2 != 0 || !(std::fabs(f.evenDegrees - 180.0) <= tolerance) ||
                 !(std::fabs(f.oddDegrees - 180.0) <= tolerance);
    return f;
}

void PutFixed(std::string* out, double v) {
    char text[kFixedTextMax];
    out->append(text, static_cast<size_t>(FormatFixed(v, text)));
}

// " at (x, y) on the sheet, (X, Y) in the drawing", six decimals each.
void PutPoint(std::string* out, double x, double y, const CreaseFit& fit) {
    *out += " at (";
    PutFixed(out, x);
    *out += ", ";
    PutFixed(out, y);
    *out += ") on the sheet, (";
    PutFixed(out, x / fit.scale + fit.centreX);
    *out += ", ";
    // The sheet's y runs opposite to the drawing's, hence the outer minus: with scale 2 and
    // centreY 10, sheet y 40 becomes -(20 + 10) = -30.
    PutFixed(out, -(y / fit.scale + fit.centreY));
    *out += ") in the drawing";
}

void PutPlace(std::string* out, const CreaseGraph& g, int v, const CreaseFit& fit) {
    PutPoint(out, g.x[static_cast<size_t>(v)], g.y[static_cast<size_t>(v)], fit);
}

void PutFaultLines(std::string* out, const CreaseGraph& g, const CreaseFault& f, const CreaseFit& fit,
                   double tolerance) {
    if (f.maekawa) {
        *out += "dxf2kmx: check: Maekawa fails";
        PutPlace(out, g, f.vertex, fit);
        *out += ": " + std::to_string(f.mountains) + " mountain and " + std::to_string(f.valleys) +
                " valley creases, which must differ by 2\n";
    }
    if (f.kawasaki) {
        *out += "dxf2kmx: check: Kawasaki fails";
        PutPlace(out, g, f.vertex, fit);
        int creases = f.mountains + f.valleys;
        // With an odd number of creases the first and last sectors, which are neighbours, fall
        // into the same sum, so the sums say nothing and are not printed.
        if (creases % 2 != 0) {
            *out += ": " + std::to_string(creases) + " creases, an odd number, cannot alternate\n";
            return;
        }
        *out += ": alternate angles sum to ";
        PutFixed(out, f.evenDegrees);
        *out += " and ";
        PutFixed(out, f.oddDegrees);
        *out += " degrees, each must be 180 within ";
        PutFixed(out, tolerance);
        *out += "\n";
    }
}

}  // namespace

void CreaseCheckRun(const CreaseGraph& g, double toleranceDegrees, CreaseCheck* check) {
    *check = CreaseCheck{};
    crease_detail::HalfEdges he = crease_detail::GraphHalfEdges(g);
    std::vector<char> border = CheckOnBorder(g);
    std::vector<double> angles;
    for (size_t v = 0; v < g.x.size(); ++v) {
        // An island of creases inside a face has its own cycle that bounds no face, so the
        // vertices on its rim are skipped too.
        if (g.outer[v] || border[v]) continue;
        angles.clear();
        int mountains = 0, valleys = 0;
        // The ring is counter-clockwise; atan2 starts it at -pi, so the angles
        // are sorted to rise.
        for (size_t i = he.start[v]; i < he.start[v + 1]; ++i) {
            const CreaseEdge& e = g.edges[he.ring[i] / 2];
            if (!IsFolded(e.type)) continue;
            mountains += e.type == CreaseMountain ? 1 : 0;
            valleys += e.type == CreaseValley ? 1 : 0;
            // Half-edge 2e leaves v0 of edge e and 2e + 1 leaves v1, so the far end is the other
            // one: half-edge 7 belongs to edge 3 and leads to its v0.
            size_t to = static_cast<size_t>(he.ring[i] % 2 == 0 ? e.v1 : e.v0);
            angles.push_back(std::atan2(g.y[to] - g.y[v], g.x[to] - g.x[v]));
        }
        if (angles.empty()) continue;
        std::sort(angles.begin(), angles.end());
        ++check->checked;
        CreaseFault f = CheckVertex(static_cast<int>(v), angles, mountains, valleys, toleranceDegrees);
        if (!f.maekawa && !f.kawasaki) continue;
        // A vertex failing both rules raises both counters but adds a single fault, so the
        // counters together can exceed faults.size().
        check->maekawaFaults += f.maekawa ? 1 : 0;
        check->kawasakiFaults += f.kawasaki ? 1 : 0;
        check->faults.push_back(f);
    }
}

std::vector<double> CreaseCheckFaultPoints(const CreaseGraph& g, const CreaseCheck& check) {
    std::vector<double> points;
    // Point i lies at 2i and 2i + 1, the layout LineToSvgMarked reads; its count is the number of
    // points, half this vector's size.
    points.reserve(2 * check.faults.size());
    for (const CreaseFault& f : check.faults) {
        points.push_back(g.x[static_cast<size_t>(f.vertex)]);
        points.push_back(g.y[static_cast<size_t>(f.vertex)]);
    }
    return points;
}

std::string CreaseCheckReport(const CreaseGraph& g, const CreaseCheck& check, const CreaseFit& fit,
                              double toleranceDegrees, long maxLines) {
    std::string out;
    long lines = 0;
    for (const CreaseFault& f : check.faults) {
        long need = (f.maekawa ? 1 : 0) + (f.kawasaki ? 1 : 0);
        // A vertex's lines are never divided, and the first fault that does not fit ends the list
        // even if a later one would. With maxLines 3 and faults needing 1, 1 and 2 lines, two
        // lines are written.
        if (lines + need > maxLines) break;
        PutFaultLines(&out, g, f, fit, toleranceDegrees);
        lines += need;
    }
    long faults = check.maekawaFaults + check.kawasakiFaults;
    out += "dxf2kmx: check: " + std::to_string(check.faults.size()) + " of " + std::to_string(check.checked) +
           " interior vertices break a rule (" + std::to_string(check.maekawaFaults) + " Maekawa, " +
           std::to_string(check.kawasakiFaults) + " Kawasaki; tolerance ";
    PutFixed(&out, toleranceDegrees);
    out += " degrees); " + std::to_string(lines) + " of " + std::to_string(faults) + " faults shown\n";
    return out;
}

std::string CreaseGraphWarnings(const CreaseGraph& g, const CreaseFit& fit) {
    std::string out;
    if (g.zeroLength > 0 || g.notFinite > 0) {
        out += "dxf2kmx: warning: the crease graph leaves out " + std::to_string(g.zeroLength) +
               " lines of zero length (or shorter than the joining of ends) and " + std::to_string(g.notFinite) +
               " with a coordinate that is not finite\n";
    }
    if (g.typeConflicts > 0) {
        out += "dxf2kmx: warning: " + std::to_string(g.typeConflicts) +
               " crease" + (g.typeConflicts == 1 ? "" : "s") +
               " where a mountain and a valley line lie over one another kept the earlier line's type; the first";
        // The conflict's place is set only once a conflict has been noted, so it is read only
        // under this test.
        PutPoint(&out, g.conflictX, g.conflictY, fit);
        out += "\n";
    }
    return out;
}
