// Writes one of the benchmark's generated drawings as a DXF file, for the
// tests that run the program on them: layout_dxf NAME FILE ("grid-8",
// "corner-200", ...).
#include "bench/workloads.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Workload w = WorkloadByName(argv[1]);
    if (w.lines < 0) return 2;
    std::FILE* fp = std::fopen(argv[2], "wb");
    if (fp == nullptr) return 1;
    bool ok = std::fwrite(w.dxf.data(), 1, w.dxf.size(), fp) == w.dxf.size();
    return std::fclose(fp) == 0 && ok ? 0 : 1;
}
