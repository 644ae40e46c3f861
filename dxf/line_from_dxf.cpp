#include "dxf/line_from_dxf.h"

#include "dxf/dxf_cad.h"
#include "dxf/dxf_colour.h"
#include "dxf/dxf_default_reading.h"
#include "dxf/dxf_layers.h"
#include "dxf/dxf_polyline.h"
#include "dxf/dxf_reader.h"
#include "dxf/dxf_summary.h"
#include "dxf/dxf_watch.h"
#include "dxf/parse_number.h"
#include "model/format_number.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The bounding box starts inverted at this size, in drawing units.
constexpr double kBoxStart = 10000000.0;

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
    // The summary asked for, or one of the import's own that nobody reads.
    DxfSummary* summary;
    DxfImportOptions options;
    // With the layers' colours: the table, and the layer of the entity being
    // read as DxfLayerName gives it ("0" when it has no group 8).
    DxfLayers* layers;
    std::string layer;
    DxfPolyline* polyline;  // the polyline being read, with the polylines option
    // With the polylines option: the line looked at follows a lone group code
    // 0, so it is an entity's name. Only such a name starts a polyline: a
    // layer or a text named LWPOLYLINE does not.
    bool nameNext;
    // The file's own pairs, followed during the search for the layer table
    // and the watch, and after it by the watch; null when neither looks.
    DxfPairFollow* follow;
};

// Reads the next line and shows it to the summary's watch.
static bool DxfImportReadLine(DxfImport* im, DxfReader* r) { return DxfReadWatched(r, im->watch); }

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
    int colour = im->colour;
    if (im->layers != nullptr && colour == kDxfColourByLayer) colour = DxfLayerColour(*im->layers, im->layer);
    line->type = LineTypeFromColour(colour);
    if (im->watch != nullptr) DxfWatchStored(im->watch, colour);
    DxfPrintLine(im->out, line);
    ++im->count;
    im->last = listAdd(im->cp->lines, im->last, line);
}

// Takes the value line of group code into the entity being read.
static void DxfTakeValue(DxfImport* im, const DxfReader* r, int code) {
    switch (code) {
        case 62: im->colour = DxfReaderInt(r); break;
        case 10: im->startX = DxfReaderDouble(r); break;
        case 20: im->startY = DxfReaderDouble(r); break;
        case 11: im->endX = DxfReaderDouble(r); break;
        case 21: im->endY = DxfReaderDouble(r); break;
        case 8:
            if (im->layers != nullptr) im->layer = DxfLayerName(std::string_view(r->text, r->length));
            break;
        default: break;  // z, handle and the rest play no part
    }
}

// Reads the groups of one LINE entity up to the group code 0 that ends it,
// whose value line is left for the scan, and stores it.
static void DxfReadEntity(DxfImport* im, DxfReader* r) {
    im->colour = kDxfColourByLayer;
    if (im->layers != nullptr) im->layer.assign(1, kDxfDefaultLayer);
    int code = 0;
    while (DxfReadGroup(r, im->watch, &code)) DxfTakeValue(im, r, code);
    DxfStore(im);
}

// Below this an extrusion direction's x and y, and its z's distance from 1
// or -1, are rounding: (1e-17, 0, 0.9999999999999999) is the z axis.
constexpr double kDxfAxisRounding = 1e-12;

// True when the polyline is seen from above or below: its extrusion
// direction is (0, 0, 1) or (0, 0, -1) within rounding.
static bool DxfPolylineFlat(const DxfPolyline& p) {
    return std::fabs(p.extrusionX) < kDxfAxisRounding && std::fabs(p.extrusionY) < kDxfAxisRounding &&
           std::fabs(std::fabs(p.extrusionZ) - 1.0) < kDxfAxisRounding;
}

// The summary's count that a polyline the polylines option skips adds to;
// null when its segments are converted: a 2D polyline seen from above or
// below.
static int* DxfPolylineSkipCount(DxfSummary* summary, const DxfPolyline& p) {
    if ((p.flags & (kDxfPolygonMesh | kDxfPolyfaceMesh)) != 0) return &summary->polylineMeshes;
    if ((p.flags & kDxfPolyline3d) != 0) return &summary->polylines3d;
    return DxfPolylineFlat(p) ? nullptr : &summary->polylinesTilted;
}

// Stores the straight segment from vertex a to vertex b as a LINE entity
// with these end points would be; a bulged one (an arc) is counted instead.
// A polyline seen from below (extrusion (0, 0, -1)) is mirrored in x.
static int DxfStoreSegment(DxfImport* im, const DxfVertex& a, const DxfVertex& b, bool mirrored) {
    if (a.bulge != 0.0) {
        ++im->summary->polylineArcs;
        return 0;
    }
    im->startX = mirrored ? -a.x : a.x;
    im->startY = a.y;
    im->endX = mirrored ? -b.x : b.x;
    im->endY = b.y;
    DxfStore(im);
    return 1;
}

// Stores a polyline's straight segments in vertex order, the closing one
// last; returns how many.
// A polyline's straight segments: those from a vertex without a bulge, and
// the closing one of a closed polyline.
static int DxfPolylineStraight(const DxfPolyline& p) {
    size_t n = p.vertices.size();
    int straight = 0;
    for (size_t i = 0; i + 1 < n; ++i) straight += p.vertices[i].bulge == 0.0 ? 1 : 0;
    if ((p.flags & kDxfPolylineClosed) != 0 && n > 1) straight += p.vertices[n - 1].bulge == 0.0 ? 1 : 0;
    return straight;
}

static int DxfStorePolyline(DxfImport* im, const DxfPolyline& p) {
    int* skipped = DxfPolylineSkipCount(im->summary, p);
    if (skipped != nullptr) {
        ++*skipped;
        // What a plan view would show of it, for the warning; meshes aside.
        if (skipped != &im->summary->polylineMeshes) im->summary->polylineLinesSkipped += DxfPolylineStraight(p);
        return 0;
    }
    im->colour = p.colour;
    im->layer = p.layer;
    bool mirrored = p.extrusionZ < 0.0;
    size_t n = p.vertices.size();
    int stored = 0;
    for (size_t i = 0; i + 1 < n; ++i) stored += DxfStoreSegment(im, p.vertices[i], p.vertices[i + 1], mirrored);
    if ((p.flags & kDxfPolylineClosed) != 0 && n > 1) {
        stored += DxfStoreSegment(im, p.vertices[n - 1], p.vertices[0], mirrored);
    }
    return stored;
}

// Reads and stores the polyline whose name is the line just read. Returns
// true when it leaves a line read that the scan has not looked at.
static bool DxfReadPolyline(DxfImport* im, DxfReader* r, bool light) {
    int* outside = im->watch != nullptr ? DxfWatchCreaseCount(im->watch) : nullptr;
    bool unseen = false;
    if (light) {
        DxfPolylineReadLight(im->polyline, r, im->watch);
    } else {
        unseen = DxfPolylineReadHeavy(im->polyline, r, im->watch);
    }
    int stored = DxfStorePolyline(im, *im->polyline);
    if (outside != nullptr) *outside += stored;
    return unseen;
}

// Shows a read of the search to the watch and the layer table, through one
// step of the file's pairs that both observe. Out of line: the search's
// lines are few, and the scan's loop beside it keeps its registers.
[[gnu::noinline]] static void DxfSearchObserve(DxfImport* im, const DxfReader* r, bool first) {
    DxfPairSeen seen = DxfPairFollowRead(im->follow, r);
    if (im->watch != nullptr) {
        DxfWatchSearchLine(im->watch, r, seen);
        if (first) DxfWatchFirstLine(im->watch, std::string_view(r->text, r->length));
    }
    if (im->layers != nullptr) DxfLayersPair(im->layers, seen);
}

// Reads lines up to and including the first one containing "ENTITIES"
// (dxf/dxf_default_reading.h). The layers' colours are gathered from these
// lines.
static bool DxfSearch(DxfImport* im, DxfReader* r) {
    bool first = true;
    while (DxfReadLine(r)) {
        if (im->follow != nullptr) DxfSearchObserve(im, r, first);
        first = false;
        if (DxfQuirkReadingStarts(std::string_view(r->text, r->length))) return true;
    }
    return false;
}

// Looks at the line just read by itself (dxf/dxf_default_reading.h): a line
// whose only token is LINE starts an entity, and with the polylines option
// LWPOLYLINE and POLYLINE start one too. Returns true when it leaves another
// line read that it has not looked at.
static bool DxfScanEntityStart(DxfImport* im, DxfReader* r) {
    if (DxfQuirkLineStarts(r->token)) {
        int* outside = im->watch != nullptr ? DxfWatchCreaseCount(im->watch) : nullptr;
        if (outside != nullptr) ++*outside;
        DxfReadEntity(im, r);
        im->nameNext = true;
        return false;
    }
    if (!im->options.polylines) return false;
    bool name = im->nameNext;
    // A LINE entity or a polyline ends at a group code 0 (or has read the
    // name after it, which then follows one too).
    im->nameNext = true;
    if (name && DxfTokenIs(r->token, "LWPOLYLINE")) return DxfReadPolyline(im, r, true);
    if (name && DxfTokenIs(r->token, "POLYLINE")) return DxfReadPolyline(im, r, false);
    im->nameNext = DxfTokenIs(r->token, "0");
    return false;
}

// Looks at each line by itself, to the end of the input.
static void DxfScan(DxfImport* im, DxfReader* r) {
    bool unseen = false;  // a line is read that has not been looked at
    while (unseen || DxfImportReadLine(im, r)) {
        unseen = DxfScanEntityStart(im, r);
        if (!unseen && r->endMet) return;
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
    if (im->summary != nullptr) {
        im->summary->fitScale = scale;
        im->summary->fitCentreX = centreX;
        im->summary->fitCentreY = centreY;
    }
    for (List* n = im->cp->lines; n != nullptr; n = n->next) {
        Line* line = static_cast<Line*>(n->data);
        if (line == nullptr) continue;  // the head of an empty pattern
        line->x0 = (line->x0 - centreX) * scale;
        line->y0 = (line->y0 - centreY) * scale;
        line->x1 = (line->x1 - centreX) * scale;
        line->y1 = (line->y1 - centreY) * scale;
    }
}

// A segment as a CAD program shows it, stored as the LINE entity with its
// ends and colour would be.
static void DxfCadStore(void* context, const DxfCadSegment& s) {
    DxfImport* im = static_cast<DxfImport*>(context);
    im->startX = s.x0;
    im->startY = s.y0;
    im->endX = s.x1;
    im->endY = s.y1;
    im->colour = s.colour;
    DxfStore(im);
    DxfSummaryStored(im->summary, s.colour);
}

// The import as a CAD program shows the drawing; false when it is refused,
// with nothing stored or printed.
static bool DxfCadImport(DxfImport* im, DxfSource source) {
    DxfSummaryClear(im->summary);
    DxfCadSink sink{DxfCadStore, im};
    if (!DxfCadRead(source, im->summary, sink)) return false;
    DxfPrintCounts(im);
    DxfFit(im);
    TextSinkFlush(im->out);
    return true;
}

// The whole import over one source; false when the drawing is refused.
static bool DxfImportRun(CreasePattern* cp, DxfSource source, TextSink* out, DxfSummary* summary,
                         DxfImportOptions options) {
    DxfWatch watch;
    DxfPairFollow follow;
    DxfPairFollowOpen(&follow);
    std::unique_ptr<DxfSummary> ownSummary;
    if (summary != nullptr && !options.cad) {
        DxfWatchOpen(&watch, summary, options, &follow);
    } else if (summary == nullptr && (options.polylines || options.cad)) {
        ownSummary = std::make_unique<DxfSummary>();
        DxfSummaryClear(ownSummary.get());
    }
    std::unique_ptr<DxfLayers> layers;
    if (options.layerColours && !options.cad) {
        layers = std::make_unique<DxfLayers>();
        DxfLayersOpen(layers.get());
    }
    std::unique_ptr<DxfPolyline> polyline;
    if (options.polylines && !options.cad) polyline = std::make_unique<DxfPolyline>();
    DxfSummary* counts = summary != nullptr ? summary : ownSummary.get();
    DxfImport im{.cp = cp,
                 .out = out,
                 .colour = kDxfColourByLayer,
                 .startX = 0.0,
                 .startY = 0.0,
                 .endX = 0.0,
                 .endY = 0.0,
                 .count = 0,
                 .last = nullptr,
                 .leastX = kBoxStart,
                 .leastY = kBoxStart,
                 .greatestX = -kBoxStart,
                 .greatestY = -kBoxStart,
                 .watch = summary != nullptr && !options.cad ? &watch : nullptr,
                 .summary = counts,
                 .options = options,
                 .layers = layers.get(),
                 .layer = std::string(),
                 .polyline = polyline.get(),
                 .nameNext = false,
                 .follow = (summary != nullptr || options.layerColours) && !options.cad ? &follow : nullptr};
    if (options.cad) return DxfCadImport(&im, source);
    DxfReader r;
    DxfReaderOpen(&r, source);
    bool found = DxfSearch(&im, &r);
    if (im.layers != nullptr) {
        DxfLayersClose(im.layers);
        im.summary->layerTableFound = im.layers->tableFound;
    }
    if (found) {
        if (im.watch != nullptr) DxfWatchStart(im.watch);
        DxfScan(&im, &r);
    }
    if (im.watch != nullptr) DxfWatchClose(im.watch);
    DxfPrintCounts(&im);
    DxfFit(&im);
    TextSinkFlush(out);
    return true;
}

int LineFromDxf(CreasePattern* cp, std::FILE* fp, TextSink* out, DxfSummary* summary, DxfImportOptions options) {
    DxfFileSource file;
    DxfSource source = DxfSourceOfFile(&file, fp);
    bool read = DxfImportRun(cp, source, out, summary, options);
    if (file.error != 0) return file.error;
    return read ? 0 : kDxfRefused;
}

int LineFromDxf(CreasePattern* cp, std::FILE* fp, std::FILE* out, DxfSummary* summary, DxfImportOptions options) {
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpen(sink.get(), out);
    return LineFromDxf(cp, fp, sink.get(), summary, options);
}

int LineFromDxfBytes(CreasePattern* cp, const char* bytes, size_t size, TextSink* out, DxfSummary* summary,
                     DxfImportOptions options) {
    DxfBytesSource memory;
    DxfSource source = DxfSourceOfBytes(&memory, bytes, size);
    return DxfImportRun(cp, source, out, summary, options) ? 0 : kDxfRefused;
}
