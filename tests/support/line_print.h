#pragma once

// A Line as text in failure messages: every coordinate in hexadecimal, so two
// lines that print alike are alike to the last bit.

#include "model/crease_pattern.h"

#include <cstdio>
#include <ostream>
#include <string>

inline std::string LineText(const Line& l) {
    char text[160];
    std::snprintf(text, sizeof text, "(%a, %a)-(%a, %a) type %d", l.x0, l.y0, l.x1, l.y1, l.type);
    return text;
}

// GoogleTest's printer for Line, found by argument-dependent lookup, so
// global like Line itself.
inline void PrintTo(const Line& l, std::ostream* os) { *os << LineText(l); }
