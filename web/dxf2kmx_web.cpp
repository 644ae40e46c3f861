// The conversion as the page's worker calls it from JavaScript: plain C
// functions over numbers and pointers, so the glue needs no binding layer.
//
// One conversion is kept at a time. The worker copies the drawing into the
// module's heap, calls Dxf2kmxWebConvert, reads the three texts through the
// pointer/size pairs below (the bytes are not null-terminated text: the
// document is read exactly as many bytes as its size says) and then calls
// Dxf2kmxWebRelease. The pointers stay valid until the next convert or release.
// The conversion's chopped pattern stays until Dxf2kmxWebGraph builds the
// crease graph from it, so the drawing is imported and chopped once.
#include "dxf2kmx/dxf2kmx.h"
#include "graph/crease_check.h"
#include "graph/crease_graph.h"
#include "graph/graph_write.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

// What Dxf2kmxWebConvert returns when the heap was exhausted; the worker
// shows the program's own message for it.
constexpr int kWebOutOfMemory = -1;
// What it returns when the drawing was refused (blocks that refer to
// themselves or expand too far); Dxf2kmxWebError says why.
constexpr int kWebRefused = -2;

// Bits of Dxf2kmxWebConvert's flags: the page's checkboxes, one per option of
// the import the program takes on its command line.
constexpr int kWebPolylines = 1;     // --polylines
constexpr int kWebLayerColours = 2;  // --layer-colours
constexpr int kWebCad = 4;           // --cad

// The import's options that flags ask for.
static DxfImportOptions WebImportOptionsFrom(int flags) {
    return DxfImportOptions{(flags & kWebPolylines) != 0, (flags & kWebLayerColours) != 0, (flags & kWebCad) != 0};
}

// The last conversion; empty before the first and after a release.
static Dxf2kmxConversion lastConversion;

static void ConversionClear(Dxf2kmxConversion* conversion) {
    // swap with empty strings so the memory goes back to the heap at once
    std::string().swap(conversion->console);
    std::string().swap(conversion->document);
    std::string().swap(conversion->warnings);
    std::string().swap(conversion->error);
    conversion->lines = 0;
}

// The last conversion's pattern and summary, kept for Dxf2kmxWebGraph, which
// builds the crease graph from them and releases them.
static Dxf2kmxPattern lastPattern;

// The crease graph of the last conversion: its FOLD and .cp files, the
// folding check's report (as the program's --check writes it on standard
// error, with the graph's warnings first) and the failing vertices, x and y
// in turn, sheet units.
struct WebGraph {
    std::string fold, cp, check;
    std::vector<double> faults;
};
static WebGraph lastGraph;

static void WebGraphClear(WebGraph* g) {
    std::string().swap(g->fold);
    std::string().swap(g->cp);
    std::string().swap(g->check);
    std::vector<double>().swap(g->faults);
}

// Writes into text what write gives for g and its vertices' texts.
static void WebGraphText(const CreaseGraph& g, const GraphTexts& texts,
                         int (*write)(const CreaseGraph&, const GraphTexts&, TextSink*), std::string* text) {
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), text);
    write(g, texts, sink.get());
}

// Builds, writes and checks the crease graph of the kept pattern into
// lastGraph; the pattern is released once the graph stands.
static void WebGraphOf(double tolerance, long limit) {
    auto g = std::make_unique<CreaseGraph>();
    CreaseGraphBuild(lastPattern.pattern.get(), g.get());
    lastPattern.pattern.reset();
    const DxfSummary& summary = lastPattern.summary;
    CreaseFit fit{summary.fitScale, summary.fitCentreX, summary.fitCentreY};
    {
        GraphTexts texts;
        GraphTextsOf(*g, &texts);
        WebGraphText(*g, texts, GraphToFoldTexts, &lastGraph.fold);
        WebGraphText(*g, texts, GraphToCpTexts, &lastGraph.cp);
    }
    CreaseCheck check;
    CreaseCheckRun(*g, tolerance, &check);
    lastGraph.check = CreaseGraphWarnings(*g, fit) + CreaseCheckReport(*g, check, fit, tolerance, limit);
    lastGraph.faults = CreaseCheckFaultPoints(*g, check);
}

extern "C" {

// The crease graph of the last conversion's pattern (Dxf2kmxWebConvert's,
// once per conversion: the pattern is released), its check with Kawasaki's
// tolerance in degrees and at most limit fault lines. Returns the number of
// failing vertices; 0, with every text empty, when no pattern is kept; or
// kWebOutOfMemory (nothing is then kept).
int Dxf2kmxWebGraph(double tolerance, long limit) {
    WebGraphClear(&lastGraph);
    if (lastPattern.pattern == nullptr) return 0;
    try {
        WebGraphOf(tolerance, limit);
    } catch (const std::bad_alloc&) {
        lastPattern.pattern.reset();
        WebGraphClear(&lastGraph);
        return kWebOutOfMemory;
    }
    return static_cast<int>(lastGraph.faults.size() / 2);
}

const char* Dxf2kmxWebFold() { return lastGraph.fold.data(); }
size_t Dxf2kmxWebFoldSize() { return lastGraph.fold.size(); }
const char* Dxf2kmxWebCp() { return lastGraph.cp.data(); }
size_t Dxf2kmxWebCpSize() { return lastGraph.cp.size(); }
const char* Dxf2kmxWebCheck() { return lastGraph.check.data(); }
size_t Dxf2kmxWebCheckSize() { return lastGraph.check.size(); }
// The failing vertices, x and y in turn: 2 * the count Dxf2kmxWebGraph gave.
const double* Dxf2kmxWebFaults() { return lastGraph.faults.data(); }
void Dxf2kmxWebGraphRelease() { WebGraphClear(&lastGraph); }


// Converts bytes[0..size) as the program converts a drawing file, with the
// import's options that flags (kWebPolylines, kWebLayerColours, kWebCad) ask
// for, and returns the number of lines in the document, kWebRefused when the
// drawing was refused, or kWebOutOfMemory when the module's memory could not
// hold the conversion (nothing is then kept). The chopped pattern is kept for
// Dxf2kmxWebGraph.
int Dxf2kmxWebConvert(const char* bytes, size_t size, int flags) {
    ConversionClear(&lastConversion);
    lastPattern.pattern.reset();
    try {
        lastConversion = Dxf2kmxConvertKeeping(bytes, size, WebImportOptionsFrom(flags), &lastPattern);
    } catch (const std::bad_alloc&) {
        ConversionClear(&lastConversion);
        return kWebOutOfMemory;
    }
    return lastConversion.error.empty() ? lastConversion.lines : kWebRefused;
}

const char* Dxf2kmxWebConsole() { return lastConversion.console.data(); }
size_t Dxf2kmxWebConsoleSize() { return lastConversion.console.size(); }

const char* Dxf2kmxWebDocument() { return lastConversion.document.data(); }
size_t Dxf2kmxWebDocumentSize() { return lastConversion.document.size(); }

const char* Dxf2kmxWebWarnings() { return lastConversion.warnings.data(); }
size_t Dxf2kmxWebWarningsSize() { return lastConversion.warnings.size(); }

const char* Dxf2kmxWebError() { return lastConversion.error.data(); }
size_t Dxf2kmxWebErrorSize() { return lastConversion.error.size(); }

// The library's version as a null-terminated string.
const char* Dxf2kmxWebVersion() { return Dxf2kmxVersion(); }

void Dxf2kmxWebRelease() { ConversionClear(&lastConversion); }

}  // extern "C"
