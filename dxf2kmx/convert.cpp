#include "dxf2kmx/dxf2kmx.h"

#include <utility>

#ifndef DXF2KMX_VERSION
#define DXF2KMX_VERSION "0.0.0"
#endif

// Lines in the document: the writer stops at the first node without a Line,
// and listCount with null data counts exactly the nodes before that one.
static int ConvertLineCount(const CreasePattern* cp) { return listCount(cp->lines, nullptr); }

Dxf2kmxConversion Dxf2kmxConvert(const char* bytes, size_t size, DxfImportOptions options) {
    Dxf2kmxPattern kept;  // released on the way out
    return Dxf2kmxConvertKeeping(bytes, size, options, &kept);
}

Dxf2kmxConversion Dxf2kmxConvertKeeping(const char* bytes, size_t size, DxfImportOptions options,
                                        Dxf2kmxPattern* kept) {
    Dxf2kmxConversion result{std::string(), std::string(), std::string(), 0, std::string()};
    // Released on the way out, by a thrown std::bad_alloc too, unless kept.
    CreasePatternOwner pattern(CreasePatternNew());
    CreasePattern* cp = pattern.get();
    // Released alike. The import and the chop pass share the sink, so their
    // texts follow each other as on the program's standard output.
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &result.console);
    DxfSummary summary;
    if (LineFromDxfBytes(cp, bytes, size, sink.get(), &summary, options) == kDxfRefused) {
        result.error = summary.refusal;
        return result;
    }
    LineChop(cp, sink.get());
    TextSinkFlush(sink.get());
    result.warnings = DxfSummaryWarnings(summary);
    TextSinkOpenString(sink.get(), &result.document);
    LineToKmx(cp, sink.get());
    TextSinkFlush(sink.get());
    result.lines = ConvertLineCount(cp);
    kept->pattern = std::move(pattern);
    kept->summary = std::move(summary);
    return result;
}

const char* Dxf2kmxVersion() { return DXF2KMX_VERSION; }
