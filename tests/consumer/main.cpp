// Converts a small drawing in memory through the installed library and checks
// that both texts came out. Exit status 0 when they did.
#include "dxf2kmx/dxf2kmx.h"

#include <cstdio>
#include <cstring>

// Two lines that cross: the document holds their four pieces.
static const char kDrawing[] =
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nLINE\n  8\n0\n 62\n1\n 10\n0.0\n 20\n0.0\n 11\n10.0\n 21\n0.0\n"
    "  0\nLINE\n  8\n0\n 62\n5\n 10\n5.0\n 20\n-5.0\n 11\n5.0\n 21\n5.0\n"
    "  0\nENDSEC\n  0\nEOF\n";

static bool Check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "consumer: %s\n", what);
    return ok;
}

int main() {
    Dxf2kmxConversion c = Dxf2kmxConvert(kDrawing, sizeof kDrawing - 1);
    const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    bool ok = Check(c.document.compare(0, sizeof kDeclaration - 1, kDeclaration) == 0,
                    "the document does not start with the XML declaration");
    ok = Check(c.console.find("numedge:") != std::string::npos, "the console text has no numedge:") && ok;
    ok = Check(std::strlen(Dxf2kmxVersion()) > 0, "the library has no version") && ok;
    std::printf("dxf2kmx %s: %d lines, %zu document bytes\n", Dxf2kmxVersion(), c.lines, c.document.size());
    return ok ? 0 : 1;
}
