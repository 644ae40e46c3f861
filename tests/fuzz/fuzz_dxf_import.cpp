// The DXF import on arbitrary bytes, without options and with both. Beyond "no crash, no leak, no undefined
// behaviour" it holds the import to its console contract: one well-formed
// diagnostic line per stored Line, in list order with the same types, then
// "numedge:%d" with that count and "numlist:%d" with the list's node count.
#include "dxf/dxf_summary.h"
#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The console text checked against the pattern the import left.
static void FuzzCheckImport(const std::string& console, const CreasePattern* cp, const DxfSummary& summary) {
    std::vector<std::string_view> lines = FuzzLines(console);
    FUZZ_CHECK(!console.empty() && console.back() == '\n');
    FUZZ_CHECK(lines.size() >= 2);
    std::string_view edges = lines[lines.size() - 2];
    std::string_view nodes = lines[lines.size() - 1];
    FUZZ_CHECK(edges.substr(0, 8) == "numedge:" && FuzzIsIntText(edges.substr(8)));
    FUZZ_CHECK(nodes.substr(0, 8) == "numlist:" && FuzzIsIntText(nodes.substr(8)));
    size_t diagnostics = lines.size() - 2;
    FUZZ_CHECK(FuzzIntOf(edges.substr(8)) == static_cast<long long>(diagnostics));

    // Every node holds a stored Line, except the head of an empty pattern.
    size_t nodeCount = 0;
    size_t stored = 0;
    for (const List* n = cp->lines; n != nullptr; n = n->next) {
        ++nodeCount;
        if (n->data == nullptr) {
            FUZZ_CHECK(n == cp->lines && n->next == nullptr);
            continue;
        }
        int type = -1;
        FUZZ_CHECK(stored < diagnostics && FuzzIsDiagnosticLine(lines[stored], &type));
        FUZZ_CHECK(static_cast<const Line*>(n->data)->type == type);
        ++stored;
    }
    FUZZ_CHECK(stored == diagnostics);
    FUZZ_CHECK(nodeCount == (stored == 0 ? 1 : stored));
    FUZZ_CHECK(FuzzIntOf(nodes.substr(8)) == static_cast<long long>(nodeCount));
    FUZZ_CHECK(summary.linesRead == static_cast<int>(stored));

    // Warnings are whole printable lines, each marked as the program's.
    std::string warnings = DxfSummaryWarnings(summary);
    for (std::string_view warning : FuzzLines(warnings)) {
        FUZZ_CHECK(warning.substr(0, 18) == "dxf2kmx: warning: ");
        for (char c : warning) FUZZ_CHECK(c >= ' ' && c <= '~');
    }
}

// One import of the bytes with these options, checked.
static void FuzzImport(const uint8_t* data, size_t size, DxfImportOptions options) {
    TextSinkOwner sink(TextSinkNew());
    std::string console;
    DxfSummary summary;
    CreasePattern* cp = CreasePatternNew();
    TextSinkOpenString(sink.get(), &console);
    LineFromDxfBytes(cp, reinterpret_cast<const char*>(data), size, sink.get(), &summary, options);
    TextSinkFlush(sink.get());
    FuzzCheckImport(console, cp, summary);
    CreasePatternDestruct(cp);
}

// The plain import, the one with polylines and the layers' colours, and the
// reading by the file's structure, which read the same bytes along other
// paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImport(data, size, DxfImportOptions{false, false, false});
    FuzzImport(data, size, DxfImportOptions{true, true, false});
    FuzzImport(data, size, DxfImportOptions{false, false, true});
    return 0;
}
