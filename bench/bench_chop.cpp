#include "bench/workloads.h"
#include "chop/line_chop.h"
#include "chop/line_chop_fast.h"
#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

// The chop pass alone on the scale benchmark's generated drawings, the fast
// pass on all of them and the straightforward one where it ends in about a
// minute. Each iteration chops a fresh copy of the imported lines; building
// the copy is not timed. Counters: lines in, pieces out, lines added.

namespace {

// The drawing's lines as the import leaves them (fitted onto the sheet).
std::vector<Line> ImportedLines(const Workload& w) {
    CreasePattern* cp = CreasePatternNew();
    std::FILE* null = std::fopen("/dev/null", "wb");
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpen(sink.get(), null);
    LineFromDxfBytes(cp, w.dxf.data(), w.dxf.size(), sink.get());
    TextSinkFlush(sink.get());
    std::fclose(null);
    std::vector<Line> lines;
    for (List* n = cp->lines; n != nullptr; n = n->next) {
        if (n->data != nullptr) lines.push_back(*static_cast<const Line*>(n->data));
    }
    CreasePatternDestruct(cp);
    return lines;
}

CreasePattern* PatternOf(const std::vector<Line>& lines) { return CreasePatternFromLines(lines.data(), lines.size()); }

void BM_Chop(benchmark::State& state, const std::string& name, int (*pass)(CreasePattern*, TextSink*)) {
    const std::vector<Line> lines = ImportedLines(WorkloadByName(name));
    std::FILE* null = std::fopen("/dev/null", "wb");
    int pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CreasePattern* cp = PatternOf(lines);
        TextSinkOwner sink(TextSinkNew());
        TextSinkOpen(sink.get(), null);
        state.ResumeTiming();
        pass(cp, sink.get());
        TextSinkFlush(sink.get());
        state.PauseTiming();
        pieces = listCount(cp->lines, listEnd(cp->lines));
        CreasePatternDestruct(cp);
        state.ResumeTiming();
    }
    std::fclose(null);
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["pieces"] = pieces;
    state.counters["added"] = pieces - static_cast<double>(lines.size());  // a cut adds one or two
}

// Registers the cases before BENCHMARK_MAIN (in bench_export.cpp) runs them.
struct ChopCases {
    ChopCases() {
        for (const std::string& name : WorkloadScaleSet()) {
            auto* b = benchmark::RegisterBenchmark(("BM_ChopFast/" + name).c_str(), BM_Chop, name, LineChopFast);
            b->Unit(benchmark::kMillisecond);
            if (name.rfind("noncrossing", 0) == 0 || name.rfind("dense", 0) == 0) b->Iterations(1);
        }
        // The layout families, once each: the crowded ones take minutes where
        // the index is sized from the whole drawing's box.
        for (const std::string& name : WorkloadLayoutSet()) {
            auto* b = benchmark::RegisterBenchmark(("BM_ChopFast/" + name).c_str(), BM_Chop, name, LineChopFast);
            b->Unit(benchmark::kMillisecond)->Iterations(1);
        }
        // The straightforward pass where it ends in about a minute; the
        // ratio to BM_ChopFast of the same drawing is the speed-up.
        for (const char* name : {"grid-50", "grid-100", "grid-150", "boxpleat-32", "random-10000"}) {
            auto* b = benchmark::RegisterBenchmark((std::string("BM_ChopReference/") + name).c_str(), BM_Chop,
                                                   std::string(name), LineChopReference);
            b->Unit(benchmark::kMillisecond)->Iterations(1);
        }
    }
};
ChopCases chopCases;

}  // namespace
