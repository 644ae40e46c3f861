// Writes sample documents for the Java reader check (tests/java): for each
// name, DIR/name.kmx as LineToKmx writes it and DIR/name.expected with what a
// reader must decode from it: the line count, then per line its type and, for
// x0, x1, y0 and y1, the double's bits in hex and its "%f" text.
// Usage: kmx_sample DIR [DRAWING.dxf]
// With a drawing, DIR/options.kmx is that drawing converted as the program
// converts it with --polylines and --layer-colours.

#include "chop/line_chop.h"
#include "dxf/line_from_dxf.h"
#include "export/line_to_kmx.h"

#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/support/random.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Values at the edges of the fixed notation: signed zeros, exact halves,
// 17-digit rounding, the smallest and largest doubles.
constexpr double kEdgeValues[] = {
    -0.0,       0.0,        0.0078125,  -0.0078125,   0.1234565,  123.4567895, 0.0000005,
    0.0000006,  -0.0000001, -0.0000004, 0x1p-1074,    -0x1p-1074, 1e-300,      999999.9999995,
    200.0,      -200.0,     9007199254740993.0,       123456789012345678.0,    -1e300,
    1.7976931348623157e308,
};

// Coordinate k of a line, cycling through sheet values, tiny values, large
// values, edge values and values with many digits.
double SampleCoordinate(DeterministicRng* r, int k) {
    const double u = r->Unit();
    switch (k % 5) {
        case 0: return u * 400.0 - 200.0;
        case 1: return (u - 0.5) * 2e-6;
        case 2: {
            double large = u * 1e6;
            for (int digits = static_cast<int>(r->Unit() * 14.0); digits > 0; --digits) large *= 10.0;
            return r->Unit() < 0.5 ? -large : large;
        }
        case 3: return kEdgeValues[static_cast<size_t>(k / 5) % std::size(kEdgeValues)];
        default: return u * 2.0 - 1.0;
    }
}

void SampleAddLine(CreasePattern* cp, const Line& line) {
    Line* l = LineNew(cp);
    *l = line;
    List* head = cp->lines;
    listAdd(head, head->data == nullptr ? nullptr : listEnd(head), l);
}

void SamplePutBits(TextSink* out, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    char hex[16];
    for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(bits >> (60 - 4 * i)) & 0xF];
    TextSinkPut(out, hex, sizeof hex);
}

// What a reader must decode from cp's document, one line per Line.
void SamplePutExpected(TextSink* out, const CreasePattern* cp) {
    int n = 0;
    for (const List* node = cp->lines; node != nullptr && node->data != nullptr; node = node->next) ++n;
    TextSinkPutInt(out, n);
    TextSinkPuts(out, "\n");
    for (const List* node = cp->lines; n > 0; node = node->next, --n) {
        const Line* l = static_cast<const Line*>(node->data);
        TextSinkPutInt(out, l->type);
        for (double v : {l->x0, l->x1, l->y0, l->y1}) {  // the document's order
            TextSinkPuts(out, " ");
            SamplePutBits(out, v);
            TextSinkPuts(out, " ");
            TextSinkPutFixed(out, v);
        }
        TextSinkPuts(out, "\n");
    }
}

// Writes dir/name.kmx and dir/name.expected; false when a file fails.
bool SampleWrite(const std::string& dir, const char* name, const CreasePattern* cp) {
    const std::string base = dir + "/" + name;
    std::FILE* kmx = std::fopen((base + ".kmx").c_str(), "wb");
    std::FILE* expected = std::fopen((base + ".expected").c_str(), "wb");
    bool ok = kmx != nullptr && expected != nullptr;
    if (ok) {
        ok = LineToKmx(cp, kmx) == 0;
        TextSinkOwner sink(TextSinkNew());
        TextSinkOpen(sink.get(), expected);
        SamplePutExpected(sink.get(), cp);
        ok = TextSinkFlush(sink.get()) == 0 && ok;
    }
    if (kmx != nullptr && std::fclose(kmx) != 0) ok = false;
    if (expected != nullptr && std::fclose(expected) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "kmx_sample: cannot write %s\n", base.c_str());
    return ok;
}

// The drawing at path converted with both import options and split, its
// console text dropped; null when it cannot be read.
CreasePattern* SampleConverted(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string dxf = bytes.str();
    CreasePattern* cp = CreasePatternNew();
    TextSinkOwner console(TextSinkNew());
    TextSinkOpenNull(console.get());
    LineFromDxfBytes(cp, dxf.data(), dxf.size(), console.get(), nullptr, DxfImportOptions{true, true, false});
    LineChop(cp, console.get());
    return cp;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kmx_sample DIR [DRAWING.dxf]\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    CreasePattern* cp = CreasePatternNew();
    ok = SampleWrite(dir, "empty", cp) && ok;
    SampleAddLine(cp, Line{-200.0, 0.0, 200.0, 0.0, 1});
    ok = SampleWrite(dir, "one_line", cp) && ok;
    CreasePatternDestruct(cp);

    cp = CreasePatternNew();
    DeterministicRng random{0x2545F4914F6CDD1Du};
    for (int i = 0; i < 300; ++i) {
        const int k = 4 * i;
        const double x0 = SampleCoordinate(&random, k);
        const double y0 = SampleCoordinate(&random, k + 1);
        const double x1 = SampleCoordinate(&random, k + 2);
        const double y1 = SampleCoordinate(&random, k + 3);
        SampleAddLine(cp, Line{x0, y0, x1, y1, i % 4});
    }
    ok = SampleWrite(dir, "many", cp) && ok;
    CreasePatternDestruct(cp);

    if (argc == 3) {
        cp = SampleConverted(argv[2]);
        if (cp == nullptr) {
            std::fprintf(stderr, "kmx_sample: cannot read %s\n", argv[2]);
            return 1;
        }
        ok = SampleWrite(dir, "options", cp) && ok;
        CreasePatternDestruct(cp);
    }
    return ok ? 0 : 1;
}
