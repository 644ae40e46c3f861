#pragma once

#include "graph/crease_graph.h"

#include <string>
#include <vector>

// The local flat-foldability rules at every interior vertex of the crease
// graph: one on no cycle that bounds no face (so not on the sheet's outline)
// and on no border edge. Only its mountain and valley edges count; a vertex
// with none is not checked.
// - Maekawa: the mountains and the valleys differ by two.
// - Kawasaki: the angles between neighbouring creases, taken alternately,
//   each sum to 180 degrees within the tolerance (an odd number of creases
//   fails).

// The check's tolerance when none is given, degrees: far above the roundings
// of a drawing's coordinates, far below any angle a folder draws.
inline constexpr double kCheckToleranceDegrees = 0.01;
// Fault lines written when no limit is given.
inline constexpr long kCheckLinesDefault = 20;

struct CreaseFault {
    int vertex;
    bool maekawa;        // Maekawa's rule fails
    bool kawasaki;       // Kawasaki's rule fails
    int mountains;
    int valleys;
    double evenDegrees;  // the sum of the first, third, ... angles counter-clockwise
    double oddDegrees;   // the sum of the others
};

struct CreaseCheck {
    long checked;         // interior vertices with a mountain or valley edge
    long maekawaFaults;
    long kawasakiFaults;
    std::vector<CreaseFault> faults;  // by vertex
};

// Checks every interior vertex of g.
void CreaseCheckRun(const CreaseGraph& g, double toleranceDegrees, CreaseCheck* check);

// The failing vertices of check, x and y in turn, sheet units.
std::vector<double> CreaseCheckFaultPoints(const CreaseGraph& g, const CreaseCheck& check);

// How sheet units map back to the drawing's own: the import's fit.
// drawing x = x / scale + centreX, drawing y = -(y / scale + centreY).
struct CreaseFit {
    double scale;
    double centreX, centreY;
};

// One "dxf2kmx: check: ..." line per fault, at most maxLines of them, then
// the summary line, which always gives the number of faults.
std::string CreaseCheckReport(const CreaseGraph& g, const CreaseCheck& check, const CreaseFit& fit,
                              double toleranceDegrees, long maxLines);

// What the graph left out or merged that the user should know, one
// "dxf2kmx: warning: ..." line each; empty when nothing was.
std::string CreaseGraphWarnings(const CreaseGraph& g, const CreaseFit& fit);
