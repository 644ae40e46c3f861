#include "export/line_to_kmx.h"

#include "model/crease_pattern.h"
#include "model/format_number.h"
#include "model/list.h"
#include "tests/support/random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A pattern of n lines spread over the sheet with arbitrary fractions, as the
// chop pass leaves them: coordinates in [-200, 200), types 0..3.
CreasePattern* SheetPattern(int n) {
    CreasePattern* cp = CreasePatternNew();
    DeterministicRng random{0x9E3779B97F4A7C15u};
    auto coordinate = [&random]() { return random.Range(-200.0, 200.0); };
    List* last = nullptr;
    for (int i = 0; i < n; ++i) {
        Line* l = LineNew(cp);
        *l = Line{coordinate(), coordinate(), coordinate(), coordinate(), i % 4};
        last = listAdd(cp->lines, last, l);
    }
    return cp;
}

// Bytes of cp's document, counted through a stream that keeps nothing.
int64_t DocumentBytes(const CreasePattern* cp) {
    static int64_t counted;
    counted = 0;
    cookie_io_functions_t count{};
    count.write = [](void*, const char*, size_t size) -> ssize_t {
        counted += static_cast<int64_t>(size);
        return static_cast<ssize_t>(size);
    };
    std::FILE* fp = fopencookie(nullptr, "wb", count);
    LineToKmx(cp, fp);
    std::fclose(fp);
    return counted;
}

// Writes the document of n lines to /dev/null: the writer, the formatter and
// the stream calls, without a disk.
void BM_LineToKmx(benchmark::State& state) {
    CreasePattern* cp = SheetPattern(static_cast<int>(state.range(0)));
    const int64_t bytes = DocumentBytes(cp);
    std::FILE* fp = std::fopen("/dev/null", "wb");
    if (fp == nullptr) {
        state.SkipWithError("cannot open /dev/null");
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(LineToKmx(cp, fp));
        std::fclose(fp);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
    CreasePatternDestruct(cp);
}
BENCHMARK(BM_LineToKmx)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The four coordinates of each of n lines through FormatFixed alone: the
// share of BM_LineToKmx at the same n that is number formatting.
void BM_FormatFixedCoordinates(benchmark::State& state) {
    CreasePattern* cp = SheetPattern(static_cast<int>(state.range(0)));
    char text[kFixedTextMax];
    for (auto _ : state) {
        for (const List* n = cp->lines; n != nullptr; n = n->next) {
            const Line* l = static_cast<const Line*>(n->data);
            benchmark::DoNotOptimize(FormatFixed(l->x0, text));
            benchmark::DoNotOptimize(FormatFixed(l->x1, text));
            benchmark::DoNotOptimize(FormatFixed(l->y0, text));
            benchmark::DoNotOptimize(FormatFixed(l->y1, text));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * 4 * state.range(0));
    CreasePatternDestruct(cp);
}
BENCHMARK(BM_FormatFixedCoordinates)->Arg(1000000)->Unit(benchmark::kMillisecond);

// FormatFixed alone, in nanoseconds per number, on an array: sheet
// coordinates with arbitrary fractions (arg 0), or drawing values written
// with six decimals as the import reads them (arg 1).
void BM_FormatFixed(benchmark::State& state) {
    constexpr int kValues = 1 << 16;
    std::vector<double> values(kValues);
    DeterministicRng random{0x9E3779B97F4A7C15u};
    for (double& v : values) {
        v = state.range(0) == 0 ? random.Range(-200.0, 200.0) : static_cast<double>(random.Next() >> 37) / 1e6;
    }
    char text[kFixedTextMax];
    for (auto _ : state) {
        for (double v : values) benchmark::DoNotOptimize(FormatFixed(v, text));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.counters["ns_per_number"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kValues), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatFixed)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
