#pragma once

#include "model/crease_pattern.h"
#include "model/text_sink.h"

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
