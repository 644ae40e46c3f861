// The crease graph's cost beside the conversion it follows:
//
//   graph_run FILE [--graph]
//
// imports FILE, chops it and writes the document to /dev/null, timing the
// whole conversion; with --graph then also builds the crease graph, writes
// its FOLD and .cp files to /dev/null and runs the flat-foldability check,
// as --fold --cp --check do. Prints one line of key=value pairs: times in
// seconds, the graph's time as a fraction of the conversion's, and the peak
// resident size in MB (run once with and once without --graph to compare).

#include "bench/run_clock.h"
#include "chop/line_chop.h"
#include "dxf/line_from_dxf.h"
#include "export/line_to_kmx.h"
#include "graph/crease_check.h"
#include "graph/crease_graph.h"
#include "graph/graph_write.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Writes with write to /dev/null.
template <class Write>
void ToNull(Write write) {
    std::FILE* fp = std::fopen("/dev/null", "wb");
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpen(sink.get(), fp);
    write(sink.get());
    std::fclose(fp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: graph_run FILE [--graph]\n");
        return 2;
    }
    bool graph = argc > 2 && std::strcmp(argv[2], "--graph") == 0;
    std::FILE* null = std::fopen("/dev/null", "wb");
    double t0 = Seconds();
    CreasePattern* cp = CreasePatternNew();
    std::FILE* fp = std::fopen(argv[1], "rb");
    if (fp == nullptr) {
        std::fprintf(stderr, "cannot open '%s'\n", argv[1]);
        return 1;
    }
    LineFromDxf(cp, fp, null);
    std::fclose(fp);
    LineChop(cp, null);
    ToNull([&](TextSink* s) { return LineToKmx(cp, s); });
    double t1 = Seconds();
    std::printf("file=%s convert=%.4f", argv[1], t1 - t0);
    if (graph) {
        auto g = std::make_unique<CreaseGraph>();
        CreaseGraphBuild(cp, g.get());
        double t2 = Seconds();
        GraphTexts texts;
        GraphTextsOf(*g, &texts);
        ToNull([&](TextSink* s) { return GraphToFoldTexts(*g, texts, s); });
        ToNull([&](TextSink* s) { return GraphToCpTexts(*g, texts, s); });
        double t3 = Seconds();
        CreaseCheck check;
        CreaseCheckRun(*g, kCheckToleranceDegrees, &check);
        double t4 = Seconds();
        std::printf(" vertices=%zu edges=%zu faces=%zu faults=%zu graph=%.4f write=%.4f check=%.4f added=%.4f ratio=%.3f",
                    g->x.size(), g->edges.size(), CreaseGraphFaces(*g), check.faults.size(), t2 - t1, t3 - t2,
                    t4 - t3, t4 - t1, (t4 - t1) / (t1 - t0));
    }
    std::printf(" peak_MB=%.1f\n", PeakMegabytes());
    CreasePatternDestruct(cp);
    std::fclose(null);
    return 0;
}
