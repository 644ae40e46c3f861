#pragma once

#include "tests/support/layouts.h"

#include <string>
#include <vector>

// Generated drawings for the scale benchmarks, as DXF text: a minimal file
// whose ENTITIES section holds one LINE entity per line, coordinates in
// drawing units (the import fits them onto the sheet).

struct Workload {
    std::string name;  // "grid-150", "boxpleat-64", "random-10000", ...
    std::string dxf;   // the whole file
    long lines;        // LINE entities in it
};

// N horizontal and N vertical lines at 0 .. N-1, each running from -1 to N so
// that every crossing lies inside both lines: N * N crossings, 2N(N + 1)
// pieces.
Workload WorkloadGrid(int n);

// The N x N cells' grid (N + 1 lines each way, full length) plus both
// diagonals of every cell as lines of their own.
Workload WorkloadBoxPleat(int n);

// count short segments at random places and angles, long enough that each
// crosses about one other.
Workload WorkloadRandomSparse(long count);

// count long segments at random, about 100 * count crossings in all
// (3,000 segments: about 300,000).
Workload WorkloadRandomDense(long count);

// count short segments, one per cell of a square lattice, none reaching the
// next cell: no crossings at all, every line near its neighbours.
Workload WorkloadNonCrossing(long count);

// The family's drawing of count lines (tests/support/layouts.h), named
// "FAMILY-COUNT".
Workload WorkloadLayout(const LayoutFamily& family, long count);

// The workload a name stands for ("grid-400", "boxpleat-128",
// "random-100000", "dense-3000", "noncrossing-1000000", or a layout family's
// "corner-20000", "smallangle-300", ...); lines is -1 when the name is not
// one of these forms.
Workload WorkloadByName(const std::string& name);

// The names of the scale benchmark's standard set, smallest first.
std::vector<std::string> WorkloadScaleSet();

// The layout set: every layout family at two sizes, 20,000 and 40,000 lines
// (small angles: 300 and 600, whose pieces grow as the square), and the
// million-line staircase.
std::vector<std::string> WorkloadLayoutSet();
