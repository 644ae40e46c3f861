#pragma once

#include "dxf/dxf_reader.h"
#include "dxf/dxf_summary.h"

#include <cstdint>

// The drawing as a CAD program shows it in plan view, looking down the z
// axis: model space only; LINE entities and the straight segments of
// LWPOLYLINE and POLYLINE (2D and 3D) entities, also inside block references
// (INSERT and MINSERT, nested to any depth); every entity's extrusion
// direction honoured; colours as shown; nothing that is hidden. The file is
// read by its own structure of group code / value pairs (ASCII or binary).

// Most segments, entities and block copies the block references of one
// drawing may place; a drawing whose references would place more is refused
// before anything is placed, as is one whose blocks refer to themselves.
constexpr uint64_t kDxfCadPlacedMax = 10000000;

// One straight segment as shown, in drawing units (plan view, z dropped), with
// the colour number it is shown in.
struct DxfCadSegment {
    double x0, y0, x1, y1;
    int colour;  // 1..255, or 256 when its layer is not in the table, 0 for "by block" in model space
};

// Receives the segments in drawing order: model space in file order, a block
// reference's contents in definition order at the reference's place.
struct DxfCadSink {
    void (*segment)(void* context, const DxfCadSegment& s);
    void* context;
};

// Reads the whole drawing from source, then hands its segments to sink.
// summary (cleared by the caller) receives what was hidden or not converted.
// Returns true, or false when the drawing is refused (summary->refusal then
// says why, and sink received nothing).
bool DxfCadRead(DxfSource source, DxfSummary* summary, DxfCadSink sink);

// The entry of the standard 256-colour palette nearest to a true colour
// 0xRRGGBB.
int DxfCadNearestColour(int32_t rgb);
