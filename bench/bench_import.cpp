/*
 * Times the import of generated non-crossing drawings from memory, with and without a summary, so
 * the gap between the two cases at one size is the summary's cost.
 */
#include "bench/import_run.h"
#include "bench/workloads.h"
#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Imports the non-crossing drawing of n lines (BenchImportRun), with a
// summary when withSummary is set.
void ImportBytes(benchmark::State& state, bool withSummary) {
    // Built before the timed run, and again whenever the library re-enters the function to settle
    // its iteration count.
    const Workload w = WorkloadNonCrossing(state.range(0));
    BenchImportRun(state, w.dxf, {}, withSummary);
    state.counters["lines"] = static_cast<double>(w.lines);
}

void BM_LineFromDxfBytes(benchmark::State& state) { ImportBytes(state, false); }
BENCHMARK(BM_LineFromDxfBytes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LineFromDxfBytesWithSummary(benchmark::State& state) { ImportBytes(state, true); }
BENCHMARK(BM_LineFromDxfBytesWithSummary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
