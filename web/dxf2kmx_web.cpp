// The conversion as the page's worker calls it from JavaScript: plain C
// functions over numbers and pointers, so the glue needs no binding layer.
//
// One conversion is kept at a time. The worker copies the drawing into the
// module's heap, calls Dxf2kmxWebConvert, reads the three texts through the
// pointer/size pairs below (the bytes are not null-terminated text: the
// document is read exactly as many bytes as its size says) and then calls
// Dxf2kmxWebRelease. The pointers stay valid until the next convert or release.
#include "dxf2kmx/dxf2kmx.h"

#include <cstddef>
#include <new>
#include <string>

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

extern "C" {

// Converts bytes[0..size) as the program converts a drawing file, with the
// import's options that flags (kWebPolylines, kWebLayerColours, kWebCad) ask
// for, and returns the number of lines in the document, kWebRefused when the
// drawing was refused, or kWebOutOfMemory when the module's memory could not
// hold the conversion (nothing is then kept).
int Dxf2kmxWebConvert(const char* bytes, size_t size, int flags) {
    ConversionClear(&lastConversion);
    try {
        lastConversion = Dxf2kmxConvert(bytes, size, WebImportOptionsFrom(flags));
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
