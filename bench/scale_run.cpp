// The scale benchmark's driver, beside the Google Benchmark cases:
//
//   scale_run dxf NAME FILE        writes the generated drawing NAME to FILE
//   scale_run stages FILE [OUT] [--reference | --no-chop] [--engine grid|levels] [--no-piles]
//                                  imports FILE, chops, writes the document to
//                                  OUT (default /dev/null), timing each stage;
//                                  with --reference also runs the
//                                  straightforward pass on a second import,
//                                  checks that both give the same text and
//                                  list, and prints the ratio of their times;
//                                  with --no-chop leaves the chop out, for
//                                  timing the import and the writer alone on a
//                                  drawing without crossings; --engine runs
//                                  the fast pass on that index, not the one
//                                  it would choose; --no-piles keeps the
//                                  levels from piling lines lying over one
//                                  another, to see what the piles save
//
// The stages print one line of key=value pairs; times in seconds, the peak
// resident size of the process in MB.

#include "bench/run_clock.h"
#include "bench/workloads.h"
#include "chop/line_chop.h"
#include "chop/line_chop_fast.h"
#include "dxf/line_from_dxf.h"
#include "export/line_to_kmx.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int WriteWorkload(const char* name, const char* path) {
    Workload w = WorkloadByName(name);
    if (w.lines < 0) {
        std::fprintf(stderr, "unknown workload '%s'\n", name);
        return 1;
    }
    std::FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) {
        std::fprintf(stderr, "cannot open '%s' for writing: %s\n", path, std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(w.dxf.data(), 1, w.dxf.size(), fp) == w.dxf.size();
    ok = std::fclose(fp) == 0 && ok;
    std::printf("%s lines=%ld bytes=%zu\n", w.name.c_str(), w.lines, w.dxf.size());
    return ok ? 0 : 1;
}

// Imports path into a new pattern, the diagnostics going to sink.
CreasePattern* Import(const char* path, std::FILE* diagnostics) {
    CreasePattern* cp = CreasePatternNew();
    std::FILE* fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        std::fprintf(stderr, "cannot open '%s': %s\n", path, std::strerror(errno));
        return cp;
    }
    LineFromDxf(cp, fp, diagnostics);
    std::fclose(fp);
    return cp;
}

// The fast pass's index, as --engine names it.
LineChopFastSizes gSizes = kLineChopFastSizes;

int ChopFastAsAsked(CreasePattern* cp, TextSink* out) { return LineChopFastSized(cp, out, gSizes); }

// The chop pass's text and final list, for the comparison of both passes.
std::string Chop(CreasePattern* cp, int (*pass)(CreasePattern*, TextSink*), std::string* text) {
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), text);
    pass(cp, sink.get());
    TextSinkFlush(sink.get());
    std::string bytes;
    for (List* n = cp->lines; n != nullptr; n = n->next) {
        const Line* l = static_cast<const Line*>(n->data);
        if (l == nullptr) continue;
        // Field by field: the record's padding holds no value.
        for (double v : {l->x0, l->y0, l->x1, l->y1}) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        bytes.append(reinterpret_cast<const char*>(&l->type), sizeof l->type);
    }
    return bytes;
}

int RunStages(const char* path, const char* out, bool reference, bool chop) {
    std::FILE* null = std::fopen("/dev/null", "wb");
    double c0 = CpuSeconds();
    double t0 = Seconds();
    CreasePattern* cp = Import(path, null);
    double t1 = Seconds();
    double c1 = CpuSeconds();
    std::string text;
    std::string list = chop ? Chop(cp, ChopFastAsAsked, &text) : std::string();
    double c2 = CpuSeconds();
    double t2 = Seconds();
    std::FILE* doc = std::fopen(out, "wb");
    if (doc == nullptr) {
        std::fprintf(stderr, "cannot open '%s' for writing: %s\n", out, std::strerror(errno));
        return 1;
    }
    LineToKmx(cp, doc);
    long bytes = std::ftell(doc);
    std::fclose(doc);
    double t3 = Seconds();
    double c3 = CpuSeconds();
    int pieces = listCount(cp->lines, listEnd(cp->lines));
    std::printf("file=%s pieces=%d cuts=%zu import=%.4f import_cpu=%.4f chop=%.4f chop_cpu=%.4f write=%.4f "
                "write_cpu=%.4f total=%.4f doc_MB=%.1f write_MBps=%.0f peak_MB=%.1f",
                path, pieces, chop ? text.find("numlist:") / 2 : 0, t1 - t0, c1 - c0, t2 - t1, c2 - c1, t3 - t2,
                c3 - c2, t3 - t0,
                static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / 1e6 / (t3 - t2),
                PeakMegabytes());
    CreasePatternDestruct(cp);
    if (reference) {
        CreasePattern* again = Import(path, null);
        std::string referenceText;
        double r0 = Seconds();
        std::string referenceList = Chop(again, LineChopReference, &referenceText);
        double r1 = Seconds();
        CreasePatternDestruct(again);
        bool same = referenceText == text && referenceList == list;
        std::printf(" reference_chop=%.3f ratio=%.0f same=%s", r1 - r0, (r1 - r0) / (t2 - t1),
                    same ? "yes" : "NO");
        if (!same) return 1;
    }
    std::printf("\n");
    std::fclose(null);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "dxf") == 0) return WriteWorkload(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "stages") == 0) {
        const char* out = "/dev/null";
        bool reference = false;
        bool chop = true;
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--reference") == 0) {
                reference = true;
            } else if (std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
                ++i;
                gSizes.engine = std::strcmp(argv[i], "grid") == 0 ? ChopEngine::kGrid : ChopEngine::kLevels;
            } else if (std::strcmp(argv[i], "--no-piles") == 0) {
                gSizes.piling = ChopPiling::kNone;
            } else if (std::strcmp(argv[i], "--no-chop") == 0) {
                chop = false;
            } else {
                out = argv[i];
            }
        }
        return RunStages(argv[2], out, reference && chop, chop);
    }
    std::fprintf(stderr, "usage: scale_run dxf NAME FILE | scale_run stages FILE [OUT] [--reference | --no-chop] [--engine grid|levels] [--no-piles]\n");
    return 2;
}
