// The fast chop pass against the straightforward one on small drawings: the
// same console text and the same lines, bit for bit, in the same order, with
// the default index sizes and with sizes that drive its other paths (cells
// far smaller than the lines; one cell with every piece entered; piles from
// the first line that fits one).
//
// Input, when the first byte is below 0xF0: that byte picks the unit (from
// a tenth of a millionth to five sheet units, so that lines reach from below
// the shortest line the index places to across the sheet); then five bytes a
// line: four signed coordinates in units, and a byte whose low bits give the
// type, whose next bit shrinks the line about its start to a
// hundred-thousandth, and whose top bits nudge its end by a few units in the
// last place, so that near misses and rounding reach the pass. At most 48
// lines.
//
// When the first byte is 0xF0 or above, the drawing is one of the layout
// families (tests/support/layouts.h): the first byte's low bits pick the
// family (modulo their number); the second byte's top bit leaves the drawing
// in drawing units instead of fitting it onto the sheet, and its other bits
// the number of lines above the family's fewest (below 40); the next eight
// the seed, low
// byte first; then three bytes a change: a line (modulo their number), and a
// byte whose low two bits pick a coordinate and whose next bit says whether
// that coordinate's end moves onto the same end of another line (picked by
// the third byte) or is nudged by the third byte, signed, in units of about
// the last place. The inputs of the first form keep their meaning.
#include "chop/line_chop.h"
#include "chop/line_chop_fast.h"
#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/layouts.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLines = 48;
constexpr double kUnits[] = {1e-7, 3e-6, 1e-3, 0.25, 1.0, 5.0};

constexpr uint8_t kLayoutFirst = 0xF0;       // first bytes from here on name a layout family
constexpr uint8_t kLayoutUnfitted = 0x80;    // second byte's bit: drawing units
constexpr long kLayoutExtraLines = 40;       // lines above the family's fewest, at most
constexpr size_t kLayoutSeedBytes = 8;
constexpr size_t kLayoutHeader = 2 + kLayoutSeedBytes;
constexpr size_t kLayoutChangeBytes = 3;
constexpr size_t kFamilies = sizeof kLayoutFamilies / sizeof kLayoutFamilies[0];

// One change to a layout: a coordinate nudged, or an end moved onto another
// line's end (a shared end, a T or an overlap the generator did not make).
void FuzzChangeLayout(std::vector<Line>* lines, const uint8_t* b) {
    Line& l = (*lines)[b[0] % lines->size()];
    double* field[] = {&l.x0, &l.y0, &l.x1, &l.y1};
    int which = b[1] & 3;
    if (b[1] & 4) {
        const Line& other = (*lines)[b[2] % lines->size()];
        bool start = which < 2;
        *field[start ? 0 : 2] = start ? other.x0 : other.x1;
        *field[start ? 1 : 3] = start ? other.y0 : other.y1;
    } else {
        double& v = *field[which];
        v += static_cast<int8_t>(b[2]) * std::ldexp(std::fabs(v) + 1.0, -52);
    }
}

std::vector<Line> FuzzLayout(const uint8_t* data, size_t size) {
    uint8_t pick = static_cast<uint8_t>(data[0] - kLayoutFirst);
    const LayoutFamily& family = kLayoutFamilies[pick % kFamilies];
    uint8_t second = size > 1 ? data[1] : 0;
    long extra = (second & ~kLayoutUnfitted) % kLayoutExtraLines;
    uint64_t seed = 0;
    for (size_t i = 0; i < kLayoutSeedBytes && 2 + i < size; ++i) seed |= static_cast<uint64_t>(data[2 + i]) << (8 * i);
    std::vector<Line> lines = LayoutLines(family, family.fewest + extra, seed);
    if ((second & kLayoutUnfitted) == 0) LayoutFitToSheet(&lines);
    for (size_t at = kLayoutHeader; at + kLayoutChangeBytes <= size; at += kLayoutChangeBytes) {
        FuzzChangeLayout(&lines, data + at);
    }
    return lines;
}

std::vector<Line> FuzzDrawing(const uint8_t* data, size_t size) {
    std::vector<Line> lines;
    if (size == 0) return lines;
    if (data[0] >= kLayoutFirst) return FuzzLayout(data, size);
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
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &text);
    pass(cp, sink.get(), sizes);
    TextSinkFlush(sink.get());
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
    // Both engines, each with cells far finer and far coarser than its own,
    // the grid with its cells read through their lines, and the levels with
    // every line that fits a pile in one.
    constexpr LineChopFastSizes kSized[] = {
        {.cellsPerLine = 1.0, .engine = ChopEngine::kGrid},
        {.cellsPerLine = 64.0, .engine = ChopEngine::kGrid},
        {.cellsPerLine = 1e-9, .enterEveryPiece = true, .engine = ChopEngine::kGrid},
        {.cellsPerLine = 1.0, .gridForms = true, .engine = ChopEngine::kGrid},
        {.cellsPerLine = 1e-9, .gridForms = true, .engine = ChopEngine::kGrid},
        {.cellsPerLine = 1.0, .engine = ChopEngine::kLevels},
        {.cellsPerLine = 64.0, .engine = ChopEngine::kLevels},
        {.cellsPerLine = 1e-9, .readParallel = true, .engine = ChopEngine::kLevels},
        {.cellsPerLine = 1.0, .engine = ChopEngine::kLevels, .piling = ChopPiling::kEager},
        {.cellsPerLine = 64.0, .engine = ChopEngine::kLevels, .piling = ChopPiling::kEagerOneEnd},
    };
    for (const LineChopFastSizes& sizes : kSized) FUZZ_CHECK(FuzzRun(input, FuzzFast, &sizes) == want);
    return 0;
}
