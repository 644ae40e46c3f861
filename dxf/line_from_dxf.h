#pragma once

#include "dxf/dxf_summary.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstddef>
#include <cstdio>

// Reads the LINE entities that follow the first line containing "ENTITIES"
// into cp, one Line per entity in file order, typed by colour, y negated; then
// moves and scales every line so that the drawing's bounding box is centred on
// the origin and its longer side spans cp->paperSize. Prints one diagnostic
// line per entity and the "numedge"/"numlist" counts to out.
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
// must not take it for a short file.
int LineFromDxf(CreasePattern* cp, std::FILE* fp, std::FILE* out = stdout, DxfSummary* summary = nullptr);
int LineFromDxf(CreasePattern* cp, std::FILE* fp, TextSink* out, DxfSummary* summary = nullptr);

// The same import over bytes already in memory; never fails.
int LineFromDxfBytes(CreasePattern* cp, const char* bytes, size_t size, TextSink* out,
                     DxfSummary* summary = nullptr);

// Crease type of a DXF colour number: 3 for 1 and 10..39, 2 for 5 and
// 140..199, 1 for 3 and 60..129, 0 for every other number.
int LineTypeFromColour(int colour);
