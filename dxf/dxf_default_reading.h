#pragma once

#include "dxf/dxf_reader.h"
#include "dxf/dxf_watch.h"

#include <string_view>

// The default reading's quirks, in one place: the plain import (and its
// --polylines and --layer-colours options) reads a drawing by looking at
// lines, not by following its structure, and its outputs stay what that
// reading has always made of a drawing. Every other reading of the lines
// (the layer table, the summary's watch, --cad) follows the file's own pairs
// (dxf/dxf_pair_follow.h); the watch says where the two part.
//
// "A line" below is one read: a whole line, or one of the kDxfReadMax
// character pieces of a longer one, each looked at by itself.
//
// One more quirk lives in the import's state: the values of groups 10, 20,
// 11 and 21 carry over from one LINE entity to the next, so an entity
// without one takes the value last given.

// Quirk: the reading starts after the first line that contains "ENTITIES"
// anywhere, the section's header, a comment and a layer's name alike; a
// word split between two pieces of a long line is not found, and one found
// in a piece starts the reading at the next piece.
inline bool DxfQuirkReadingStarts(std::string_view line) {
    return line.find("ENTITIES") != std::string_view::npos;
}

// Quirk: outside a LINE entity each line is looked at by itself, and one
// whose only token is LINE starts an entity wherever it stands (a text's
// value, a layer's name, a block definition). With --polylines a line whose
// only token is LWPOLYLINE or POLYLINE starts one only where an entity's
// name may stand: after a line that is a lone "0", or right where an entity
// just read ended (at its group code 0).
inline bool DxfQuirkLineStarts(const DxfToken& t) { return DxfTokenIs(t, "LINE"); }

// Quirk: inside an entity the reads pair up, one read at a time (a long
// line's further pieces are reads of their own), as group code and value; a
// code is the leading integer of any text (DxfParseInt), and a group code 0
// ends the entity.
//
// Reads one group of an entity: its group-code line, into *code, and its
// value line, left in r. Returns false when the entity is complete: the end
// of the input met before or during the group, or a group code 0, whose
// value line is not read (it names what comes next).
inline bool DxfReadGroup(DxfReader* r, DxfWatch* w, int* code) {
    if (r->endMet || !DxfReadWatched(r, w)) return false;
    *code = DxfReaderInt(r);
    if (*code == 0) return false;
    return DxfReadWatched(r, w);
}
