#include "export/line_to_svg.h"

#include <cmath>

namespace {

// Stroke colours by crease type, as on the converter page.
constexpr const char* kTypeColour[4] = {"#8a8a8a", "#22963a", "#1f5bd6", "#d62728"};
// Space around the sheet and below it for the legend. Sheet units.
constexpr double kMargin = 10.0;
constexpr double kLegendHeight = 24.0;
// Widths of the strokes, sheet units, readable on a 400-unit sheet.
constexpr const char* kCreaseWidth = "0.8";
constexpr const char* kSheetWidth = "0.5";
// A mark's ring: seen on the whole sheet, small beside a crease's length.
constexpr const char* kMarkWidth = "1";
constexpr const char* kMarkRadius = "4";

// Types outside 0..3 never come from the import; drawn grey like type 0.
int SvgTypeOf(const Line* line) { return line->type >= 0 && line->type <= 3 ? line->type : 0; }

bool SvgDrawable(const Line* line) {
    // SVG has no number form for an infinity or a NaN, so one bad coordinate rules out the whole
    // line.
    return std::isfinite(line->x0) && std::isfinite(line->y0) && std::isfinite(line->x1) &&
           std::isfinite(line->y1);
}

// Calls visit(line) for each Line of the document, in list order.
template <class Visit>
void SvgEachLine(const CreasePattern* cp, Visit visit) {
    // A new pattern has a single head node without data, so it yields no visits. A node without
    // data ends the walk even if others follow.
    for (const List* n = cp->lines; n != nullptr && n->data != nullptr; n = n->next) {
        visit(static_cast<const Line*>(n->data));
    }
}

void SvgPutAttribute(TextSink* out, const char* name, double v) {
    TextSinkPuts(out, " ");
    TextSinkPuts(out, name);
    TextSinkPuts(out, "=\"");
    TextSinkPutFixed(out, v);
    TextSinkPuts(out, "\"");
}

void SvgPutHeader(TextSink* out, double half) {
    // The origin is the sheet's centre. For a 400-unit sheet half is 200, so left is -210, side is
    // 420 and the viewBox reads -210 -210 420 444, the extra 24 being the legend.
    double left = -half - kMargin;
    double side = 2 * (half + kMargin);
    TextSinkPuts(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    TextSinkPuts(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"");
    TextSinkPutFixed(out, left);
    TextSinkPuts(out, " ");
    TextSinkPutFixed(out, left);
    TextSinkPuts(out, " ");
    TextSinkPutFixed(out, side);
    TextSinkPuts(out, " ");
    TextSinkPutFixed(out, side + kLegendHeight);
    TextSinkPuts(out, "\">\n");
    TextSinkPuts(out, "<rect");
    SvgPutAttribute(out, "x", -half);
    SvgPutAttribute(out, "y", -half);
    SvgPutAttribute(out, "width", 2 * half);
    SvgPutAttribute(out, "height", 2 * half);
    TextSinkPuts(out, " fill=\"#ffffff\" stroke=\"#1d2430\" stroke-width=\"");
    TextSinkPuts(out, kSheetWidth);
    TextSinkPuts(out, "\"/>\n");
}

// type indexes kTypeColour and must be 0 to 3. The group is written even when no line falls in it.
void SvgPutLinesOfType(const CreasePattern* cp, TextSink* out, int type) {
    TextSinkPuts(out, "<g stroke=\"");
    TextSinkPuts(out, kTypeColour[type]);
    TextSinkPuts(out, "\" stroke-width=\"");
    TextSinkPuts(out, kCreaseWidth);
    TextSinkPuts(out, "\" stroke-linecap=\"round\">\n");
    SvgEachLine(cp, [&](const Line* line) {
        // A stored type of 7 counts as 0 here, so each drawable line lands in exactly one of the
        // four groups.
        if (SvgTypeOf(line) != type || !SvgDrawable(line)) return;
        TextSinkPuts(out, "<line");
        SvgPutAttribute(out, "x1", line->x0);
        SvgPutAttribute(out, "y1", line->y0);
        SvgPutAttribute(out, "x2", line->x1);
        SvgPutAttribute(out, "y2", line->y1);
        TextSinkPuts(out, "/>\n");
    });
    TextSinkPuts(out, "</g>\n");
}

// The legend under the sheet: one coloured word per type, 3 to 0 as on the page.
void SvgPutLegend(TextSink* out, double half) {
    TextSinkPuts(out, "<g font-family=\"sans-serif\" font-size=\"10\">\n");
    for (int type = 3; type >= 0; --type) {
        TextSinkPuts(out, "<text");
        // With half 200 the words start at x -200, -140, -80 and -20 for types 3 to 0, on a
        // baseline at y 224, above the viewBox's lower edge at 234.
        SvgPutAttribute(out, "x", -half + (3 - type) * 60.0);
        SvgPutAttribute(out, "y", half + kMargin + 14.0);
        TextSinkPuts(out, " fill=\"");
        TextSinkPuts(out, kTypeColour[type]);
        TextSinkPuts(out, "\">type ");
        TextSinkPutInt(out, type);
        TextSinkPuts(out, "</text>\n");
    }
    TextSinkPuts(out, "</g>\n");
}

// Rings around the marked points, in a colour no crease type has.
void SvgPutMarks(TextSink* out, const double* marks, size_t count) {
    TextSinkPuts(out, "<g fill=\"none\" stroke=\"#ff7f0e\" stroke-width=\"");
    TextSinkPuts(out, kMarkWidth);
    TextSinkPuts(out, "\">\n");
    for (size_t i = 0; i < count; ++i) {
        TextSinkPuts(out, "<circle");
        SvgPutAttribute(out, "cx", marks[2 * i]);
        SvgPutAttribute(out, "cy", marks[2 * i + 1]);
        TextSinkPuts(out, " r=\"");
        TextSinkPuts(out, kMarkRadius);
        TextSinkPuts(out, "\"/>\n");
    }
    TextSinkPuts(out, "</g>\n");
}

}  // namespace

int LineToSvgDrawnCount(const CreasePattern* cp) {
    int drawn = 0;
    SvgEachLine(cp, [&](const Line* line) { drawn += SvgDrawable(line) ? 1 : 0; });
    return drawn;
}

int LineToSvg(const CreasePattern* cp, TextSink* out) { return LineToSvgMarked(cp, out, nullptr, 0); }

int LineToSvgMarked(const CreasePattern* cp, TextSink* out, const double* marks, size_t count) {
    double half = cp->paperSize / 2;
    SvgPutHeader(out, half);
    int notDrawn = 0;
    SvgEachLine(cp, [&](const Line* line) { notDrawn += SvgDrawable(line) ? 0 : 1; });
    if (notDrawn > 0) {
        TextSinkPuts(out, "<!-- ");
        TextSinkPutInt(out, notDrawn);
        TextSinkPuts(out, " lines with a coordinate that is not a finite number are not drawn -->\n");
    }
    for (int type = 0; type <= 3; ++type) SvgPutLinesOfType(cp, out, type);
    if (count > 0) SvgPutMarks(out, marks, count);
    SvgPutLegend(out, half);
    TextSinkPuts(out, "</svg>\n");
    return TextSinkFlush(out);
}
