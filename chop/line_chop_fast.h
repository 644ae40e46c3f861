#pragma once

#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstdint>

// The chop pass in time near-linear in lines plus cuts, with the markers, the
// count line and the final list (the same Line values in the same order) of
// LineChopReference, byte for byte, on every input.
//
// Why it can match: the list only ever grows at its end, so the live lines
// are always a subsequence of creation order and "the next node" is "the next
// live line made later". For a first line A the first second line B, in that
// order, whose pair test is not NoCut decides. Lines that provably give
// NoCut with A may be passed over without changing which cut comes first
// (chop_bounds.h); an index of cells names the others, and they are tested
// in creation order until the first cut, as the reference would. The index
// is a grid over the drawing (chop/fast/grid/) or, where lines crowd into
// a small part of the sheet, cells in levels sized from each line
// (chop/fast/levels/); line_chop_fast.cpp chooses. Both serve one walk
// (chop/fast/core_walk.h).
//
// The caller keeps: cp->lines is not null. Returns 0.
int LineChopFast(CreasePattern* cp, TextSink* out);

// The two indexes the fast pass can run on. Both give the same result;
// they differ in speed by layout (see LineChopFast's chooser).
enum class ChopEngine : uint8_t {
    kChoose,  // the grid unless its cells would crowd, then the levels
    kGrid,    // one grid over the drawing's box, built anew as lines multiply
    kLevels,  // cells in levels sized from each line's band (chop/fast/levels/)
};

// Which lines the levels keep in piles rather than in their cells.
enum class ChopPiling : uint8_t {
    kUsual,  // lines lying over one another, where many are cut at one point or lie on one line
    kNone,   // none
    kEager,  // every line that fits a pile, from the first piece cut at a point or on a line
    kEagerOneEnd,  // the same, but no piles of both ends
};

// Knobs of the fast pass's index. They change its speed, never its result.
struct LineChopFastSizes {
    double cellsPerLine;           // > 0, > 1 finer cells, < 1 coarser. Grid: cells per live line;
                                   // levels: cells of about 1 / cellsPerLine of a line's own cell
                                   // each (to the nearest power of four)
    bool readParallel = false;     // levels: walks read the lines near parallel to their own too
    bool scanEveryWalk = false;    // no index: every walk reads all lines in creation order
    bool enterEveryPiece = false;  // grid: every piece entered in its cells, none found through
                                   // the line it was cut from
    bool gridForms = false;        // grid: every cell keeps its entries' forms (their roots' lines),
                                   // and every walk reads every cell through them, however few it holds
    ChopEngine engine;
    ChopPiling piling = ChopPiling::kUsual;  // levels: which lines go in piles (chop/fast/levels/chop_pile.h)
};

// The knobs LineChopFast runs with.
inline constexpr LineChopFastSizes kLineChopFastSizes{.cellsPerLine = 1.0, .engine = ChopEngine::kChoose};

// LineChopFast with the index's knobs given, so that tests can drive every
// path of both indexes (one cell for all, cells much smaller than the lines,
// no near-parallel skip, pieces entered on their own, plain scans) on small
// drawings.
int LineChopFastSized(CreasePattern* cp, TextSink* out, const LineChopFastSizes& sizes);
