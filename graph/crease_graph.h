#pragma once

#include "model/crease_pattern.h"

#include <cstddef>
#include <vector>

// The crease graph: the document's lines as a plane graph of vertices, edges
// and bounded faces, the form other crease-pattern tools read (FOLD, .cp) and
// the one the local flat-foldability rules are checked on. Sheet units, the
// document's own coordinates.
//
// Vertices. The lines' ends, joined by two rules:
// - ends at most kCreaseEndJoin apart are one vertex (joined transitively);
//   the vertex stands at the end that comes first in the document;
// - a T-junction: an end that stops short of a line the splitting cut at a
//   split point P, or crosses it, is joined to P when P lies on the end's own
//   line and the end is at most kStemReach (chop/line_pair_cut.h) of its
//   straight run's length from P: the splitting's own bound for a line that
//   ends on another. P is a split point when two lines end there that
//   continue one another (directions within the splitting's near-parallel
//   sine). Nothing else is joined, so two ends that no cut related stay apart.
//
// Edges. One per stretch of crease between two vertices. Lines drawn over
// one another, exactly or along part of their length (directions within
// 1e-9 radians, 1e-7 sheet units apart), are split at one another's ends and
// merged: one edge per stretch, by a sweep along them. The edge takes
// mountain or valley over border over auxiliary; between a mountain and a
// valley the earlier line's type stays, and the edge is counted as a
// conflict. Any other vertex lying inside a line (within 1e-6 sheet units of
// it) splits it there. Two lines the splitting left whole that still cross
// (at an angle whose sine is below kParallelSine, or within kOneInside of an
// end of each) are split at their crossing, a new vertex. A stretch shorter
// than 1e-6 sheet units left between such points is drawn together into its
// first vertex. Lines of zero length, lines whose two ends were joined (and
// such stretches) and lines with a coordinate that is not finite are left out
// and counted.
//
// Faces. The bounded faces of the plane graph, each as its vertices
// counter-clockwise (positive area in the document's coordinates); a face's
// cycle may pass a vertex twice where an edge hangs into it. A part of the
// drawing that floats inside a face without touching it is not a hole of
// that face: the face is written by its outer cycle.
//
// Invariants, which the tests hold the graph to:
// - no two edges cross or overlap: they meet only at shared vertices;
// - every document line that is not left out is covered by edges, each of
//   its ends within kCreaseEndJoin or the stem bound of a vertex on it;
// - V - E + F = C, with F the bounded faces and C the connected parts;
// - every edge lies on one or two bounded faces, or is a bridge (the same
//   face on both sides).

// Ends this close are one vertex. Sheet units: a few hundred roundings of a
// coordinate on the 400-unit sheet, far below any drawn detail.
inline constexpr double kCreaseEndJoin = 1e-9;

// Crease types as the .cp format numbers its lines.
enum CreaseType {
    CreaseAuxiliary = 0,  // drawn, not folded: FOLD "F"
    CreaseBorder = 1,     // FOLD "B"
    CreaseMountain = 2,   // FOLD "M"
    CreaseValley = 3,     // FOLD "V"
};

struct CreaseEdge {
    int v0, v1;  // vertex indices, v0 != v1; the direction of the first line it comes from
    int type;    // CreaseType
    int line;    // index, in document order, of the first document line it comes from
};

struct CreaseGraph {
    std::vector<double> x, y;          // vertex coordinates, sheet units
    std::vector<CreaseEdge> edges;     // in order of their first line, then along it
    std::vector<size_t> faceStart;     // face f is faceVertices[faceStart[f], faceStart[f + 1])
    std::vector<int> faceVertices;     // counter-clockwise
    std::vector<char> outer;           // per vertex: 1 when on a cycle that bounds no face
    int components;                    // connected parts C
    int bridges;                       // edges with the same face on both sides

    // What the building left out or merged.
    long linesIn;          // document lines read
    long zeroLength;       // left out: both ends equal, or joined into one vertex
    long notFinite;        // left out: a coordinate not finite
    long merged;           // lines (or parts of lines) merged into an edge already there
    long typeConflicts;    // merged edges where a mountain met a valley
    double conflictX, conflictY;  // the first such edge's midpoint, sheet units
    size_t conflictPiece;         // the stretch of line it comes from, for finding the first
    long stemJoins;        // ends joined to a split point they stop short of or cross
    long crossings;        // points where two lines the splitting left whole cross: new vertices
};

// Builds the graph of cp's document lines (up to the first node without a
// Line). cp->lines may be null. Grows as E log E in the number of lines.
// Throws std::bad_alloc when the heap is exhausted.
void CreaseGraphBuild(const CreasePattern* cp, CreaseGraph* g);

// The same from lines[0..count) in this order.
void CreaseGraphBuildLines(const Line* lines, size_t count, CreaseGraph* g);

// Number of bounded faces.
inline size_t CreaseGraphFaces(const CreaseGraph& g) { return g.faceStart.empty() ? 0 : g.faceStart.size() - 1; }

// FOLD's letter for a crease type.
char CreaseAssignment(int type);
