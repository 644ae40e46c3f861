#include "app/file_dialog.h"
#include "chop/line_chop.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#ifndef DXF2KMX_VERSION
#define DXF2KMX_VERSION "0.0.0"
#endif

static const char kUsage[] =
    "Usage: dxf2kmx [DRAWING.dxf]\n"
    "\n"
    "Converts the LINE entities of a DXF drawing into a crease-pattern document\n"
    "(.kmx). Each line's colour gives its crease type (1 and 10-39: 3, 5 and\n"
    "140-199: 2, 3 and 60-129: 1, any other: 0); the drawing is mirrored, fitted\n"
    "onto a 400-unit square sheet and split where lines cross or meet.\n"
    "\n"
    "Without DRAWING.dxf, or with a name of 1024 characters or more, the program\n"
    "asks for the file. The document is written beside the drawing with its\n"
    "final .dxf replaced by .kmx; when anything exists at that name the program\n"
    "asks \"over write? (y/n)\": y or Y replaces it, any other character followed\n"
    "by a name on the same line writes to that name instead.\n"
    "\n"
    "Exit status: 0 when the document was written; 1 when standard input ended\n"
    "before a needed answer, the same unusable answer came ten times in a row, the\n"
    "drawing could not be read, or the document could not be written (nothing is\n"
    "then changed).\n"
    "\n"
    "Options: --help (this text), --version.\n";

// Only these exact words are options, so no drawing's name is ever taken for one.
static bool MainOption(const char* arg, int* status) {
    if (arg == nullptr) return false;
    if (std::strcmp(arg, "--help") == 0) {
        std::fputs(kUsage, stdout);
    } else if (std::strcmp(arg, "--version") == 0) {
        std::puts("dxf2kmx " DXF2KMX_VERSION);
    } else {
        return false;
    }
    *status = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}

// The conversion as the program runs it; throws std::bad_alloc when the heap
// is exhausted.
static int MainConvert(const char* initial) {
    // The console texts are a report, the document is the work: when the
    // reader of standard output goes away (dxf2kmx part.dxf | head), writes
    // to it fail quietly and the document is still written.
    std::signal(SIGPIPE, SIG_IGN);
    the.cp = CreasePatternNew();
    DxfSummary summary;
    int status = FileRead(initial, &summary);
    if (status == 0) {
        LineChop(the.cp);
        // Warnings say what the drawing held that the document lacks; they
        // never change the exit status, and follow only a written document.
        // Made before the write, so that once the document is in place
        // nothing can run out of memory.
        std::string warnings = DxfSummaryWarnings(summary);
        status = FileWrite(the.filename);
        if (status == 0) std::fputs(warnings.c_str(), stderr);
    }
    CreasePatternDestruct(the.cp);
    the.cp = nullptr;
    return status;
}

int main(int argc, char** argv) {
    const char* initial = argc > 1 ? argv[1] : nullptr;
    int status = 0;
    if (MainOption(initial, &status)) return status;
    try {
        return MainConvert(initial);
    } catch (const std::bad_alloc&) {
        // The library reports an exhausted heap; ending the run is the
        // program's choice. The pattern is still consistent, so it is released.
        std::fputs("dxf2kmx: out of memory\n", stderr);
        if (the.cp != nullptr) CreasePatternDestruct(the.cp);
        the.cp = nullptr;
        return 1;
    }
}
