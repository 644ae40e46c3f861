#include "dxf/line_from_dxf.h"

#include "dxf/dxf_reader.h"
#include "dxf/dxf_summary.h"
#include "dxf/dxf_watch.h"
#include "dxf/parse_number.h"
#include "model/format_number.h"

#include <cstring>
#include <memory>
#include <string_view>

// The bounding box starts inverted at this size, in drawing units.
constexpr double kBoxStart = 10000000.0;

// A line whose only token is LINE starts an entity.
static bool DxfIsLineStart(const DxfToken& t) {
    return !t.more && std::string_view(t.text, t.length) == "LINE";
}

static int DxfTokenInt(const DxfReader* r) { return DxfParseInt(r->token.text, r->token.length); }

static double DxfTokenDouble(const DxfReader* r) { return DxfParseDouble(r->token.text, r->token.length); }

int LineTypeFromColour(int colour) {
    if (colour == 1 || (colour >= 10 && colour <= 39)) return 3;
    if (colour == 5 || (colour >= 140 && colour <= 199)) return 2;
    if (colour == 3 || (colour >= 60 && colour <= 129)) return 1;
    return 0;
}

// Working state of one import.
struct DxfImport {
    CreasePattern* cp;
    TextSink* out;
    int colour;  // of the entity being read; 256 when it has no group 62
    // Last values of groups 10, 20, 11, 21, in drawing units. They carry over
    // from one entity to the next; 0.0 until a group first gives them.
    double startX, startY, endX, endY;
    int count;   // LINE entities stored
    List* last;  // node holding the line stored last, null before the first
    double leastX, leastY, greatestX, greatestY;  // box of the stored lines
    DxfWatch* watch;  // fills the summary, or null when nobody asked for one
};

// Reads the next line and shows it to the summary's watch.
static bool DxfImportReadLine(DxfImport* im, DxfReader* r) {
    if (!DxfReadLine(r)) return false;
    if (im->watch != nullptr) DxfWatchLine(im->watch, r->token, r->lineEnded);
    return true;
}

static double DxfLarger(double a, double b) { return a > b ? a : b; }
static double DxfSmaller(double a, double b) { return a < b ? a : b; }

// Most characters of one diagnostic line.
constexpr size_t kPrintLineMax = kIntTextMax + 2 + 4 * (kFixedTextMax + 1);

// Writes text, then v as FormatFixed does; returns the end.
static char* DxfPutFixedAfter(char* p, std::string_view text, double v) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    return p + FormatFixed(v, p);
}

// "%d, %f,%f,%f,%f\n" of a stored line, straight into the sink's buffer.
static void DxfPrintLine(TextSink* out, const Line* line) {
    char* p = TextSinkReserve(out, kPrintLineMax);
    p += FormatInt(line->type, p);
    p = DxfPutFixedAfter(p, ", ", line->x0);
    p = DxfPutFixedAfter(p, ",", line->y0);
    p = DxfPutFixedAfter(p, ",", line->x1);
    p = DxfPutFixedAfter(p, ",", line->y1);
    *p++ = '\n';
    TextSinkCommit(out, p);
}

// Makes the entity just read a Line, y mirrored, and appends it in file order.
static void DxfStore(DxfImport* im) {
    Line* line = LineNew(im->cp);
    line->x0 = im->startX;
    line->y0 = -im->startY;  // a change of sign: a y of 0 becomes -0.0
    line->x1 = im->endX;
    line->y1 = -im->endY;
    im->greatestX = DxfLarger(im->greatestX, DxfLarger(line->x0, line->x1));
    im->leastX = DxfSmaller(im->leastX, DxfSmaller(line->x0, line->x1));
    im->greatestY = DxfLarger(im->greatestY, DxfLarger(line->y0, line->y1));
    im->leastY = DxfSmaller(im->leastY, DxfSmaller(line->y0, line->y1));
    line->type = LineTypeFromColour(im->colour);
    if (im->watch != nullptr) DxfWatchStored(im->watch, im->colour);
    DxfPrintLine(im->out, line);
    ++im->count;
    im->last = listAdd(im->cp->lines, im->last, line);
}

// Takes the value line of group code into the entity being read.
static void DxfTakeValue(DxfImport* im, const DxfReader* r, int code) {
    switch (code) {
        case 62: im->colour = DxfTokenInt(r); break;
        case 10: im->startX = DxfTokenDouble(r); break;
        case 20: im->startY = DxfTokenDouble(r); break;
        case 11: im->endX = DxfTokenDouble(r); break;
        case 21: im->endY = DxfTokenDouble(r); break;
        default: break;  // z, layer, handle and the rest play no part
    }
}

// Reads the groups of one LINE entity up to the group code 0 that ends it,
// whose value line is left for the scan, and stores it.
static void DxfReadEntity(DxfImport* im, DxfReader* r) {
    im->colour = 256;
    while (!r->endMet) {
        if (!DxfImportReadLine(im, r)) break;
        int code = DxfTokenInt(r);
        if (code == 0) break;
        if (!DxfImportReadLine(im, r)) break;
        DxfTakeValue(im, r, code);
    }
    DxfStore(im);
}

// Reads lines up to and including the first one containing "ENTITIES".
static bool DxfSearch(DxfImport* im, DxfReader* r) {
    bool first = true;
    while (DxfImportReadLine(im, r)) {
        if (first && im->watch != nullptr) DxfWatchFirstLine(im->watch, std::string_view(r->text, r->length));
        first = false;
        if (std::string_view(r->text, r->length).find("ENTITIES") != std::string_view::npos) return true;
    }
    return false;
}

// Looks at each line by itself; a line whose only token is LINE starts an entity.
static void DxfScan(DxfImport* im, DxfReader* r) {
    while (DxfImportReadLine(im, r)) {
        if (DxfIsLineStart(r->token)) {
            if (im->watch != nullptr) DxfWatchCrease(im->watch);
            DxfReadEntity(im, r);
        }
        if (r->endMet) return;
    }
}

// Nodes in the pattern's list. From the first line stored on the list is
// exactly the stored lines, one node each, so only a drawing without lines
// needs the walk.
static int DxfListNodes(const DxfImport* im) {
    if (im->count > 0) return im->count;
    return listCount(im->cp->lines, listEnd(im->cp->lines));
}

static void DxfPrintCounts(const DxfImport* im) {
    TextSinkPuts(im->out, "numedge:");
    TextSinkPutInt(im->out, im->count);
    TextSinkPuts(im->out, "\nnumlist:");
    TextSinkPutInt(im->out, DxfListNodes(im));
    TextSinkPuts(im->out, "\n");
}

// Centres the box of the stored lines on the origin and scales its longer
// side to the sheet side. A drawing that is a single point is only moved.
static void DxfFit(const DxfImport* im) {
    double width = im->greatestX - im->leastX;
    double height = im->greatestY - im->leastY;
    double extent = width > height ? width : height;
    double scale = extent == 0.0 ? 1.0 : im->cp->paperSize / extent;
    double centreX = (im->leastX + im->greatestX) * 0.5;
    double centreY = (im->leastY + im->greatestY) * 0.5;
    for (List* n = im->cp->lines; n != nullptr; n = n->next) {
        Line* line = static_cast<Line*>(n->data);
        if (line == nullptr) continue;  // the head of an empty pattern
        line->x0 = (line->x0 - centreX) * scale;
        line->y0 = (line->y0 - centreY) * scale;
        line->x1 = (line->x1 - centreX) * scale;
        line->y1 = (line->y1 - centreY) * scale;
    }
}

// The whole import over one source.
static void DxfImportRun(CreasePattern* cp, DxfSource source, TextSink* out, DxfSummary* summary) {
    DxfWatch watch;
    if (summary != nullptr) DxfWatchOpen(&watch, summary);
    DxfImport im{cp,        out,       256,        0.0,        0.0,        0.0, 0.0, 0, nullptr,
                 kBoxStart, kBoxStart, -kBoxStart, -kBoxStart, summary != nullptr ? &watch : nullptr};
    DxfReader r;
    DxfReaderOpen(&r, source);
    if (DxfSearch(&im, &r)) {
        if (im.watch != nullptr) DxfWatchStart(im.watch);
        DxfScan(&im, &r);
    }
    DxfPrintCounts(&im);
    DxfFit(&im);
    TextSinkFlush(out);
}

int LineFromDxf(CreasePattern* cp, std::FILE* fp, TextSink* out, DxfSummary* summary) {
    DxfFileSource file;
    DxfSource source = DxfSourceOfFile(&file, fp);
    DxfImportRun(cp, source, out, summary);
    return file.failed ? 1 : 0;
}

int LineFromDxf(CreasePattern* cp, std::FILE* fp, std::FILE* out, DxfSummary* summary) {
    std::unique_ptr<TextSink> sink = std::make_unique<TextSink>();
    TextSinkOpen(sink.get(), out);
    return LineFromDxf(cp, fp, sink.get(), summary);
}

int LineFromDxfBytes(CreasePattern* cp, const char* bytes, size_t size, TextSink* out, DxfSummary* summary) {
    DxfBytesSource memory;
    DxfSource source = DxfSourceOfBytes(&memory, bytes, size);
    DxfImportRun(cp, source, out, summary);
    return 0;
}
