// The reading as a CAD program shows a drawing (--cad) against the default
// reading, timed in one run so that their ratio is what counts:
// - the million-line drawing (one LINE entity per line), read both ways;
// - a block of 1,000 lines placed by 1,000 references, against the same
//   1,000,000 lines written out as LINE entities, read and converted whole.
#include "bench/import_run.h"
#include "bench/workloads.h"
#include "dxf/line_from_dxf.h"
#include "dxf2kmx/dxf2kmx.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const DxfImportOptions kCad{false, false, true};

// A group: code line, value line.
void Group(std::string* dxf, int code, const std::string& value) {
    *dxf += std::to_string(code) + "\n" + value + "\n";
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

void LineEntity(std::string* dxf, double x0, double y0, double x1, double y1, int colour) {
    Group(dxf, 0, "LINE");
    Group(dxf, 8, "0");
    Group(dxf, 62, std::to_string(colour));
    Group(dxf, 10, Number(x0));
    Group(dxf, 20, Number(y0));
    Group(dxf, 11, Number(x1));
    Group(dxf, 21, Number(y1));
}

// The block's lines: one short segment in each cell of a 40 x 25 lattice of
// 2 x 2 cells, none crossing another; the references tile an 40 x 25 grid
// of the block's 80 x 50 extent, so no line of the whole drawing crosses.
constexpr int kBlockLines = 1000;
constexpr int kReferences = 1000;
constexpr int kColumns = 40;
constexpr double kCell = 2.0;
constexpr double kBlockWidth = kColumns * kCell;
constexpr double kBlockHeight = (kBlockLines / kColumns) * kCell;

struct Segment {
    double x0, y0, x1, y1;
};

Segment BlockLine(int i) {
    double cx = (i % kColumns) * kCell;
    double cy = (i / kColumns) * kCell;
    return Segment{cx + 0.2, cy + 0.3, cx + 1.4, cy + 1.1 + 0.0005 * i};
}

void ReferenceOffset(int j, double* ox, double* oy) {
    *ox = (j % kColumns) * kBlockWidth;
    *oy = (j / kColumns) * kBlockHeight;
}

std::string BlocksDrawing() {
    std::string dxf;
    Group(&dxf, 0, "SECTION");
    Group(&dxf, 2, "BLOCKS");
    Group(&dxf, 0, "BLOCK");
    Group(&dxf, 2, "CELLS");
    Group(&dxf, 10, "0");
    Group(&dxf, 20, "0");
    for (int i = 0; i < kBlockLines; ++i) {
        Segment s = BlockLine(i);
        LineEntity(&dxf, s.x0, s.y0, s.x1, s.y1, 1 + i % 5);
    }
    Group(&dxf, 0, "ENDBLK");
    Group(&dxf, 0, "ENDSEC");
    Group(&dxf, 0, "SECTION");
    Group(&dxf, 2, "ENTITIES");
    for (int j = 0; j < kReferences; ++j) {
        double ox = 0.0, oy = 0.0;
        ReferenceOffset(j, &ox, &oy);
        Group(&dxf, 0, "INSERT");
        Group(&dxf, 2, "CELLS");
        Group(&dxf, 10, Number(ox));
        Group(&dxf, 20, Number(oy));
    }
    Group(&dxf, 0, "ENDSEC");
    Group(&dxf, 0, "EOF");
    return dxf;
}

// The same lines, each at its reference's place, as LINE entities.
std::string ExplodedDrawing() {
    std::string dxf;
    Group(&dxf, 0, "SECTION");
    Group(&dxf, 2, "ENTITIES");
    for (int j = 0; j < kReferences; ++j) {
        double ox = 0.0, oy = 0.0;
        ReferenceOffset(j, &ox, &oy);
        for (int i = 0; i < kBlockLines; ++i) {
            Segment s = BlockLine(i);
            LineEntity(&dxf, s.x0 + ox, s.y0 + oy, s.x1 + ox, s.y1 + oy, 1 + i % 5);
        }
    }
    Group(&dxf, 0, "ENDSEC");
    Group(&dxf, 0, "EOF");
    return dxf;
}

// The import alone, with the summary the program asks for.
void Import(benchmark::State& state, const std::string& dxf, DxfImportOptions options) {
    BenchImportRun(state, dxf, options, true);
}

const std::string& MillionLines() {
    static const std::string dxf = WorkloadNonCrossing(1000000).dxf;
    return dxf;
}
const std::string& Blocks() {
    static const std::string dxf = BlocksDrawing();
    return dxf;
}
const std::string& Exploded() {
    static const std::string dxf = ExplodedDrawing();
    return dxf;
}

void BM_MillionLinesDefaultReading(benchmark::State& state) { Import(state, MillionLines(), {}); }
void BM_MillionLinesCadReading(benchmark::State& state) { Import(state, MillionLines(), kCad); }
void BM_ExplodedDefaultReading(benchmark::State& state) { Import(state, Exploded(), {}); }
void BM_BlocksCadReading(benchmark::State& state) { Import(state, Blocks(), kCad); }

// The whole conversion: reading, splitting and the document.
void Convert(benchmark::State& state, const std::string& dxf, DxfImportOptions options) {
    for (auto _ : state) {
        Dxf2kmxConversion c = Dxf2kmxConvert(dxf.data(), dxf.size(), options);
        benchmark::DoNotOptimize(c.lines);
    }
}

void BM_ExplodedDefaultConversion(benchmark::State& state) { Convert(state, Exploded(), {}); }
void BM_BlocksCadConversion(benchmark::State& state) { Convert(state, Blocks(), kCad); }

BENCHMARK(BM_MillionLinesDefaultReading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLinesCadReading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplodedDefaultReading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocksCadReading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplodedDefaultConversion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BlocksCadConversion)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
