#pragma once

#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstdio>

// Writes cp as the crease-pattern document: XML for java.beans.XMLDecoder,
// one plima.DataSet whose lines hold a plima.PliLineProxy per Line, printable
// ASCII, every row ending in CR LF (written by the program itself, so fp
// should be a binary stream). The lines counted are those up to the first
// node without a Line; cp->lines may be null.
// Returns 0, or the errno value of the first write to fp that failed (the
// document is then incomplete).
// The stream is flushed, not closed.
int LineToKmx(const CreasePattern* cp, std::FILE* fp);
int LineToKmx(const CreasePattern* cp, TextSink* out);
