#pragma once

#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstdio>

// Splits cp's lines in place until no two lines cross or touch away from
// their ends: every cut line is replaced by its pieces, appended at the end
// of the list and tested in their turn. Prints a marker per cut ("X ", "Ta",
// "Tb", no line feeds) and then "numlist:%d" with the final node count.
// The caller keeps: cp->lines is not null. Returns 0.
int LineChop(CreasePattern* cp, std::FILE* out = stdout);
int LineChop(CreasePattern* cp, TextSink* out);

// The straightforward pass: a fresh walk of the whole list after every cut.
// Quadratic and slow; kept as the reference the fast pass must match byte for
// byte in its output and its final list.
int LineChopReference(CreasePattern* cp, TextSink* out);
