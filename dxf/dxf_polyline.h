#pragma once

#include "dxf/dxf_reader.h"
#include "dxf/dxf_watch.h"

#include <string>
#include <vector>

// A polyline's corner, in the polyline's own coordinates (its extrusion
// direction says how they lie in the drawing).
struct DxfVertex {
    double x, y;   // groups 10 and 20, drawing units; 0.0 when missing
    double bulge;  // group 42: 0 for a straight segment to the next vertex, else an arc
};

// Bits of a polyline's group 70.
constexpr int kDxfPolylineClosed = 1;
constexpr int kDxfPolyline3d = 8;
constexpr int kDxfPolygonMesh = 16;
constexpr int kDxfPolyfaceMesh = 64;
// Bit of a VERTEX's group 70: a spline's frame control point, off the path.
constexpr int kDxfVertexSplineFrame = 16;

// One LWPOLYLINE, or one POLYLINE with its VERTEX entities, as read.
struct DxfPolyline {
    std::vector<DxfVertex> vertices;  // in file order
    int flags;                        // group 70 of the polyline
    int colour;                       // group 62, 256 without one
    std::string layer;                // group 8 as DxfLayerName gives it, "0" without one
    double extrusionX, extrusionY, extrusionZ;  // groups 210, 220, 230; (0, 0, 1) without them
};

// Reads the groups of an LWPOLYLINE entity, whose name is the line just
// read, up to the group code 0 that ends it, whose value line is left for
// the scan. Every group 10 starts a vertex.
void DxfPolylineReadLight(DxfPolyline* p, DxfReader* r, DxfWatch* w);

// Reads a POLYLINE entity, whose name is the line just read, its VERTEX
// entities and its SEQEND, up to the group code 0 after them, whose value
// line is left for the scan. Returns true when that value line has been read
// already: the name of an entity other than VERTEX or SEQEND that ended the
// polyline early, left in r for the scan to look at.
bool DxfPolylineReadHeavy(DxfPolyline* p, DxfReader* r, DxfWatch* w);
