#pragma once

#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

// Imports dxf from memory with options, the diagnostics going to /dev/null:
// the reading, the number parsing and the diagnostic lines' formatting,
// without a file; with a summary (what the program asks for) when
// withSummary is set.
inline void BenchImportRun(benchmark::State& state, const std::string& dxf, DxfImportOptions options,
                           bool withSummary) {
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
            LineFromDxfBytes(cp, dxf.data(), dxf.size(), sink.get(), withSummary ? &summary : nullptr, options));
        state.PauseTiming();
        CreasePatternDestruct(cp);
        state.ResumeTiming();
    }
    std::fclose(null);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dxf.size()));
}
