#pragma once

#include "graph/crease_graph.h"
#include "model/text_sink.h"

#include <cstddef>
#include <memory>
#include <vector>

// The crease graph in the two files other crease-pattern tools read. Numbers
// are written exactly: the shortest decimal that reads back to the same double.

// Longest text of FormatShortest ("-2.2250738585072014e-308").
constexpr int kShortestTextMax = 32;

// Writes v as the shortest decimal that reads back to v (plain or with an
// exponent, whichever is shorter; -0 for negative zero) into out, no NUL, and
// returns its length. out holds kShortestTextMax characters. v is finite.
int FormatShortest(double v, char* out);

// The same text by the C library: the fewest significant digits that read
// back to v, laid out as the shorter of plain and exponent forms (plain when
// as short). For C++ libraries whose std::to_chars takes no doubles, which
// FormatShortest then uses; the tests hold the two to the same bytes.
int FormatShortestPortable(double v, char* out);

// Every vertex's two coordinates as text, made once for both files: the FOLD
// file writes each vertex once, the .cp file once per edge at it.
struct GraphTexts {
    std::unique_ptr<char[]> text;  // x then y of vertex 0, then of vertex 1, ..., no separators
    std::vector<size_t> start;     // vertex v's x begins at start[v], its y ends at start[v + 1]
    std::vector<unsigned char> xLength;  // vertex v's x is text[start[v], start[v] + xLength[v])
};

// The texts of g's vertices, each the shortest decimal that reads back.
// Throws std::bad_alloc.
void GraphTextsOf(const CreaseGraph& g, GraphTexts* t);

// The graph as a FOLD 1.2 file (JSON): one crease-pattern frame with the
// vertices' coordinates, the edges with their assignments (B, M, V, F) and
// fold angles (mountain -180, valley 180, others 0), and the bounded faces'
// vertices counter-clockwise. Returns 0 or the errno of the first failed
// write; the sink is flushed.
int GraphToFold(const CreaseGraph& g, TextSink* out);
// The same with the vertices' texts made before (GraphTextsOf of g).
int GraphToFoldTexts(const CreaseGraph& g, const GraphTexts& t, TextSink* out);

// The graph's edges as .cp lines, "TYPE X1 Y1 X2 Y2" with single blanks, one
// line per edge and nothing else (TYPE: 1 border, 2 mountain, 3 valley, 0
// auxiliary). Returns as GraphToFold.
int GraphToCp(const CreaseGraph& g, TextSink* out);
int GraphToCpTexts(const CreaseGraph& g, const GraphTexts& t, TextSink* out);
