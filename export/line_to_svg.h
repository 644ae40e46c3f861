#pragma once

#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstddef>

// Writes cp as an SVG picture for a person to check a conversion by eye: the
// square sheet, and every line of the document in its crease type's colour
// (type 3 red, 2 blue, 1 green, 0 grey, the converter page's colours), type 3
// drawn last so it stays on top where lines overlap, with a legend below the
// sheet. Sheet units throughout; sheet y grows downwards as SVG's does, so the
// picture stands as the drawing did. The lines drawn are those the document
// holds (up to the first node without a Line); a line with a coordinate that
// is not finite cannot be drawn and is left out, and counted in a comment.
// cp->lines may be null. Returns 0, or the errno value of the first write to
// the sink's stream that failed. The sink is flushed, not closed.
int LineToSvg(const CreasePattern* cp, TextSink* out);

// LineToSvg with a ring drawn around each point (x, y) = (marks[2 i],
// marks[2 i + 1]), i < count, sheet units, above the lines: the vertices
// where a folding rule fails. With no marks the picture is LineToSvg's, byte
// for byte.
int LineToSvgMarked(const CreasePattern* cp, TextSink* out, const double* marks, size_t count);

// How many lines LineToSvg draws for cp.
int LineToSvgDrawnCount(const CreasePattern* cp);
