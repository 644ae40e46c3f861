// The fast chop pass against the straightforward one on small drawings: the
// same console text and the same lines, bit for bit, in the same order, with
// the default index sizes and with sizes that drive its other paths (cells
// far smaller than the lines; one cell with every piece entered).
//
// Input: a first byte picks the unit (from a tenth of a millionth to five
// sheet units, so that lines reach from below the shortest line the index
// places to across the sheet); then five bytes a line: four signed
// coordinates in units, and a byte whose low bits give the type, whose next
// bit shrinks the line about its start to a hundred-thousandth, and whose top
// bits nudge its end by a few units in the last place, so that near misses
// and rounding reach the pass. At most 48 lines.
#include "chop/line_chop.h"
#include "chop/line_chop_fast.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/fuzz/fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLines = 48;
constexpr double kUnits[] = {1e-7, 3e-6, 1e-3, 0.25, 1.0, 5.0};

std::vector<Line> FuzzDrawing(const uint8_t* data, size_t size) {
    std::vector<Line> lines;
    if (size == 0) return lines;
    double unit = kUnits[data[0] % (sizeof kUnits / sizeof kUnits[0])];
    for (size_t at = 1; at + 5 <= size && lines.size() < kMaxLines; at += 5) {
        const uint8_t* b = data + at;
        Line l{static_cast<int8_t>(b[0]) * unit, static_cast<int8_t>(b[1]) * unit,
               static_cast<int8_t>(b[2]) * unit, static_cast<int8_t>(b[3]) * unit, b[4] & 3};
        if (b[4] & 4) {
            l.x1 = l.x0 + (l.x1 - l.x0) * 1e-5;
            l.y1 = l.y0 + (l.y1 - l.y0) * 1e-5;
        }
        int nudge = (b[4] >> 3) - 16;
        l.x1 += nudge * std::ldexp(std::fabs(l.x1) + 1.0, -50);
        lines.push_back(l);
    }
    return lines;
}

// The pass's text and the list's lines, field by field.
std::string FuzzRun(const std::vector<Line>& input, int (*pass)(CreasePattern*, TextSink*, const void*),
                    const void* sizes) {
    CreasePattern* cp = CreasePatternFromLines(input.data(), input.size());
    std::string text;
    TextSink sink;
    TextSinkOpenString(&sink, &text);
    pass(cp, &sink, sizes);
    TextSinkFlush(&sink);
    text += '|';
    for (const List* n = cp->lines; n != nullptr; n = n->next) {
        const Line* l = static_cast<const Line*>(n->data);
        if (l == nullptr) continue;
        for (double v : {l->x0, l->y0, l->x1, l->y1}) text.append(reinterpret_cast<const char*>(&v), sizeof v);
        text.append(reinterpret_cast<const char*>(&l->type), sizeof l->type);
    }
    CreasePatternDestruct(cp);
    return text;
}

int FuzzReference(CreasePattern* cp, TextSink* out, const void*) { return LineChopReference(cp, out); }

int FuzzFast(CreasePattern* cp, TextSink* out, const void* sizes) {
    return LineChopFastSized(cp, out, *static_cast<const LineChopFastSizes*>(sizes));
}

int FuzzDefault(CreasePattern* cp, TextSink* out, const void*) { return LineChopFast(cp, out); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Line> input = FuzzDrawing(data, size);
    std::string want = FuzzRun(input, FuzzReference, nullptr);
    FUZZ_CHECK(FuzzRun(input, FuzzDefault, nullptr) == want);
    constexpr LineChopFastSizes kFine{64.0, false, false};
    constexpr LineChopFastSizes kOneCellEntered{1e-9, true, false};
    FUZZ_CHECK(FuzzRun(input, FuzzFast, &kFine) == want);
    FUZZ_CHECK(FuzzRun(input, FuzzFast, &kOneCellEntered) == want);
    return 0;
}
