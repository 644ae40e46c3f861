#pragma once

#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstddef>
#include <cstdint>

// The chop pass in time near-linear in lines plus cuts, with the markers, the
// count line and the final list (the same Line values in the same order) of
// LineChopReference, byte for byte, on every input.
//
// Why it can match: the list only ever grows at its end, so the live lines
// are always a subsequence of creation order and "the next node" is "the next
// live line made later". For a first line A the first second line B, in that
// order, whose pair test is not NoCut decides; a B that fails the pair test's
// own extent pre-test is NoCut, so only lines whose extent can pass it are
// looked at, drawn from a spatial index in creation order and lazily, so that
// the walk stops at the first cut as the reference does. A line with a
// not-a-number coordinate never cuts and is never cut, and is left alone.
//
// The caller keeps: cp->lines is not null. Returns 0.
int LineChopFast(CreasePattern* cp, TextSink* out);

// Sizes of the fast pass's index. They change its speed, never its result.
struct LineChopFastSizes {
    size_t leafLines;      // lines per leaf when the tree is built or a leaf split (at least 1)
    size_t leafSplit;      // a leaf holding more lines than this splits
    uint32_t gatherNodes;  // an inner walk gathers its lines depth first up to this many nodes,
    size_t gatherLines;    // and this many lines; past either,
    uint32_t scanLive;     // it reads all lines when no more than this many are live, else walks
                           // the tree best first
};

// LineChopFast with the index's sizes given, so that tests can drive every
// path of it (tiny leaves that split and rebuild often, no gathering) on
// small drawings.
int LineChopFastSized(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes);
