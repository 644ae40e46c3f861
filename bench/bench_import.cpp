#include "bench/workloads.h"
#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Imports the non-crossing drawing of n lines from memory, the diagnostics
// going to /dev/null: the reading, the number parsing and the diagnostic
// lines' formatting, without a file; with a summary (what the program asks
// for) when withSummary is set.
void ImportBytes(benchmark::State& state, bool withSummary) {
    const Workload w = WorkloadNonCrossing(state.range(0));
    std::FILE* null = std::fopen("/dev/null", "wb");
    if (null == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    TextSinkOwner sink(TextSinkNew());
    for (auto _ : state) {
        CreasePattern* cp = CreasePatternNew();
        TextSinkOpen(sink.get(), null);
        DxfSummary summary;
        benchmark::DoNotOptimize(
            LineFromDxfBytes(cp, w.dxf.data(), w.dxf.size(), sink.get(), withSummary ? &summary : nullptr));
        state.PauseTiming();
        CreasePatternDestruct(cp);
        state.ResumeTiming();
    }
    std::fclose(null);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w.dxf.size()));
    state.counters["lines"] = static_cast<double>(w.lines);
}

void BM_LineFromDxfBytes(benchmark::State& state) { ImportBytes(state, false); }
BENCHMARK(BM_LineFromDxfBytes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LineFromDxfBytesWithSummary(benchmark::State& state) { ImportBytes(state, true); }
BENCHMARK(BM_LineFromDxfBytesWithSummary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
