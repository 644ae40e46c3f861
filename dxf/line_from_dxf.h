#pragma once

#include "dxf/dxf_summary.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstddef>
#include <cstdio>

// Conversions beyond the LINE entities, each off unless asked for; with both
// off every output is what the plain import gives.
struct DxfImportOptions {
    // LWPOLYLINE and two-dimensional POLYLINE entities (their VERTEX entities
    // up to SEQEND) become lines too: each straight segment in vertex order,
    // the closing one last for a closed polyline, exactly as a LINE entity at
    // the polyline's place would be. Arc segments (a bulge), 3D polylines,
    // meshes and polylines whose extrusion direction is neither (0, 0, 1) nor
    // (0, 0, -1) are skipped; the summary counts them.
    bool polylines;
    // A line whose colour is "by layer" (no group 62, or 256) takes the
    // colour of its layer from the LAYER table, by its absolute value; layer
    // names match without regard to ASCII case, a line without group 8 is on
    // layer "0", and a layer missing from the table leaves 256.
    bool layerColours;
    // The drawing as a CAD program shows it in plan view (dxf/dxf_cad.h):
    // read by its structure, ASCII or binary; model space only, block
    // references expanded, every extrusion direction honoured, colours as
    // shown, hidden entities left out. The two options above then play no
    // part. Each segment is stored, printed and fitted as a LINE entity with
    // the segment's ends and colour would be.
    bool cad;
};

// LineFromDxf's result when the reading as a CAD program shows the drawing
// refuses it (blocks that refer to themselves, or expand too far): nothing
// is stored or printed, and the summary's refusal says why.
constexpr int kDxfRefused = -100;

// Reads the LINE entities that follow the first line containing "ENTITIES"
// into cp, one Line per entity in file order, typed by colour, y negated; then
// moves and scales every line so that the drawing's bounding box is centred on
// the origin and its longer side spans cp->paperSize. Prints one diagnostic
// line per entity and the "numedge"/"numlist" counts to out. With options,
// polyline segments are stored as such lines too, and by-layer colours are
// taken from the layers.
//
// The caller keeps: cp's list is empty (a head with null data) and paperSize
// is set. The input is read once, start to end, in blocks, as text by the
// program's own rules on every platform: a CR directly before a LF is dropped,
// a byte 0x1A ends the input, a read takes at most 999 characters.
//
// When summary is not null it receives what the drawing held that was not
// converted (entity kinds, uncoloured lines, a binary file); nothing printed
// or stored depends on it.
//
// Returns 0, or the errno value of the read that failed: the lines read
// before it are kept and fitted, but the drawing is incomplete and the caller
// must not take it for a short file. With options.cad, also kDxfRefused.
int LineFromDxf(CreasePattern* cp, std::FILE* fp, std::FILE* out = stdout, DxfSummary* summary = nullptr,
                DxfImportOptions options = {});
int LineFromDxf(CreasePattern* cp, std::FILE* fp, TextSink* out, DxfSummary* summary = nullptr,
                DxfImportOptions options = {});

// The same import over bytes already in memory; fails only with kDxfRefused.
int LineFromDxfBytes(CreasePattern* cp, const char* bytes, size_t size, TextSink* out,
                     DxfSummary* summary = nullptr, DxfImportOptions options = {});

// Crease type of a DXF colour number: 3 for 1 and 10..39, 2 for 5 and
// 140..199, 1 for 3 and 60..129, 0 for every other number.
int LineTypeFromColour(int colour);
