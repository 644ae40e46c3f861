/*
 * Gathers the corners and shared properties of a polyline from either of its two encodings. The
 * light form carries its corners among its own groups, so one loop fills everything; the heavy
 * form has them in entities that follow, so its reader goes on from name to name. Both reset the
 * caller's record first, so nothing of an earlier polyline stays in it.
 */
#include "dxf/dxf_polyline.h"

#include "dxf/dxf_colour.h"
#include "dxf/dxf_default_reading.h"
#include "dxf/dxf_layers.h"

#include <string_view>

static void DxfPolylineOpen(DxfPolyline* p) {
    p->vertices.clear();
    p->flags = 0;
    p->colour = kDxfColourByLayer;
    p->layer.assign(1, kDxfDefaultLayer);
    p->extrusionX = 0.0;
    p->extrusionY = 0.0;
    p->extrusionZ = 1.0;
}

// Takes a group the polyline itself carries; false for any other.
static bool DxfPolylineTake(DxfPolyline* p, const DxfReader* r, int code) {
    switch (code) {
        case 8: p->layer = DxfLayerName(std::string_view(r->text, r->length)); return true;
        case 62: p->colour = DxfReaderInt(r); return true;
        case 70: p->flags = DxfReaderInt(r); return true;
        case 210: p->extrusionX = DxfReaderDouble(r); return true;
        case 220: p->extrusionY = DxfReaderDouble(r); return true;
        case 230: p->extrusionZ = DxfReaderDouble(r); return true;
        default: return false;
    }
}

void DxfPolylineReadLight(DxfPolyline* p, DxfReader* r, DxfWatch* w) {
    DxfPolylineOpen(p);
    int code = 0;
    while (DxfReadGroup(r, w, &code)) {
        if (DxfPolylineTake(p, r, code)) continue;
        // Groups 20 and 42 go to the corner begun last: 10=5, 20=2, 10=7 gives (5, 2) and (7, 0).
        // Ahead of the first 10 they have no corner and are dropped.
        if (code == 10) {
            p->vertices.push_back(DxfVertex{DxfReaderDouble(r), 0.0, 0.0});
        } else if (code == 20 && !p->vertices.empty()) {
            p->vertices.back().y = DxfReaderDouble(r);
        } else if (code == 42 && !p->vertices.empty()) {
            p->vertices.back().bulge = DxfReaderDouble(r);
        }
    }
}

// Reads the groups of a VERTEX entity and keeps it unless it is off the path.
static void DxfPolylineReadVertex(DxfPolyline* p, DxfReader* r, DxfWatch* w) {
    DxfVertex v{0.0, 0.0, 0.0};
    int flags = 0;
    int code = 0;
    while (DxfReadGroup(r, w, &code)) {
        switch (code) {
            case 10: v.x = DxfReaderDouble(r); break;
            case 20: v.y = DxfReaderDouble(r); break;
            case 42: v.bulge = DxfReaderDouble(r); break;
            case 70: flags = DxfReaderInt(r); break;
            default: break;
        }
    }
    // Tested only after the loop, as group 70 may follow the coordinates. Flags 17 contain bit 16,
    // so that vertex is dropped.
    if ((flags & kDxfVertexSplineFrame) == 0) p->vertices.push_back(v);
}

bool DxfPolylineReadHeavy(DxfPolyline* p, DxfReader* r, DxfWatch* w) {
    DxfPolylineOpen(p);
    int code = 0;
    while (DxfReadGroup(r, w, &code)) DxfPolylineTake(p, r, code);
    // Each group 0 read so far awaits its value: the next entity's name.
    for (;;) {
        // Once a read has met the end of the input, no name can follow.
        if (r->endMet || !DxfReadWatched(r, w)) return false;
        if (DxfTokenIs(r->token, "VERTEX")) {
            DxfPolylineReadVertex(p, r, w);
        } else if (DxfTokenIs(r->token, "SEQEND")) {
            // Passes over SEQEND's own groups, which must not change the polyline.
            while (DxfReadGroup(r, w, &code)) {
            }
            return false;
        } else {
            return true;
        }
    }
}
