#pragma once

// dxf2kmx as a library: converts a DXF line drawing into a crease-pattern
// document (.kmx) for an origami crease-pattern editor.
//
// Dxf2kmxConvert does the whole conversion in memory. The stage functions
// declared by the headers below are there for callers who want a stage on its
// own: CreasePatternNew, LineFromDxf / LineFromDxfBytes, LineChop, LineToKmx,
// CreasePatternDestruct, and the number formatting of the document. Their
// records are held for a scope by CreasePatternOwner and TextSinkOwner.

#include "chop/line_chop.h"
#include "chop/line_pair_cut.h"
#include "dxf/dxf_summary.h"
#include "dxf/line_from_dxf.h"
#include "export/line_to_kmx.h"
#include "model/crease_pattern.h"
#include "model/format_number.h"
#include "model/list.h"
#include "model/text_sink.h"

#include <cstddef>
#include <string>

struct Dxf2kmxConversion {
    std::string console;   // the stages' standard output: one line per LINE entity, counts, split markers
    std::string document;  // the .kmx document's bytes
    std::string warnings;  // what was not converted, one "dxf2kmx: warning: ..." line each
    int lines;             // lines in the document
    // Empty, or why the drawing was refused (with cad: blocks that refer to
    // themselves or would expand too far); console and document are then
    // empty.
    std::string error;
};

// Converts the DXF drawing bytes[0..size) exactly as the program does, with
// the import's options as the program's --polylines, --layer-colours and
// --cad set them (all off by default).
//
// Out of memory: throws std::bad_alloc, after releasing everything it made;
// it never ends the process. The stages below report an exhausted heap the
// same way, and throw nothing else.
Dxf2kmxConversion Dxf2kmxConvert(const char* bytes, size_t size, DxfImportOptions options = {});

// What Dxf2kmxConvertKeeping hands over beside the conversion: the chopped
// pattern the document was written from, and the drawing's summary (the fit
// onto the sheet among it), for a caller that goes on from them, as the page
// builds the crease graph.
struct Dxf2kmxPattern {
    CreasePatternOwner pattern;  // null until a conversion succeeds
    DxfSummary summary;
};

// Dxf2kmxConvert, which also keeps its pattern and summary in *kept (an
// earlier pattern there is released). On std::bad_alloc *kept is unchanged.
Dxf2kmxConversion Dxf2kmxConvertKeeping(const char* bytes, size_t size, DxfImportOptions options,
                                        Dxf2kmxPattern* kept);

// The library's version, such as "1.0.0".
const char* Dxf2kmxVersion();
