#include "dxf/dxf_summary.h"

#include <algorithm>

void DxfSummaryClear(DxfSummary* summary) { *summary = DxfSummary{}; }

// "16 LWPOLYLINE, 3 ARC": most frequent first, ties in the order first met.
// The block references are left out when their lines are told instead;
// *total is the sum of the counts listed.
static std::string DxfSummarySkippedList(const DxfSummary& summary, int* total) {
    std::vector<size_t> order;
    *total = 0;
    for (size_t i = 0; i < summary.skippedNames.size(); ++i) {
        if (summary.blockRefLines != 0 && summary.skippedNames[i] == "INSERT") continue;
        order.push_back(i);
        *total += summary.skippedCounts[i];
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return summary.skippedCounts[a] > summary.skippedCounts[b];
    });
    std::string list;
    for (size_t i : order) {
        if (!list.empty()) list += ", ";
        list += std::to_string(summary.skippedCounts[i]) + " " + summary.skippedNames[i];
    }
    return list;
}

// "1 3D polyline" or "2 3D polylines".
static std::string DxfCountOf(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A count with its thousands set apart: "1,038".
static std::string DxfGrouped(long long n) {
    std::string digits = std::to_string(n);  // n >= 0: a count
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

static void DxfWarn(std::string* text, const std::string& line) { *text += "dxf2kmx: warning: " + line + "\n"; }

// "1 crease came" or "3 creases came".
static std::string DxfCreasesCame(int count) {
    // Zero takes the plural too: "0 creases came".
    return std::to_string(count) + (count == 1 ? " crease came" : " creases came");
}

// Where the reading took the ENTITIES section to start, when that is not the
// section's header: LINE entities of block definitions, and any line holding
// only LINE, then became creases.
static void DxfWarnStart(std::string* text, const DxfSummary& summary) {
    // The line numbers are compared only while structureKept holds. Equal numbers mean that the
    // reading started at the header itself, so there is nothing to report.
    if (!summary.structureKept || summary.startLine == summary.headerLine) return;
    if (summary.headerLine == 0 && !summary.startInSection) return;  // no sections to judge by
    std::string line = "the ENTITIES section was taken to start at line " + std::to_string(summary.startLine) +
                       ", " + summary.startPlace;
    if (summary.headerLine != 0) {
        line += ", not at its header on line " + std::to_string(summary.headerLine) + "; " +
                DxfCreasesCame(summary.creasesBeforeHeader) + " from the lines between";
    } else {
        line += "; the drawing has no ENTITIES section, so none of its " + std::to_string(summary.creasesBeforeHeader) +
                " creases came from one";
    }
    DxfWarn(text, line);
}

// Creases started by a line holding only LINE that was no entity's name in
// the ENTITIES section.
static void DxfWarnOutside(std::string* text, const DxfSummary& summary) {
    if (!summary.structureKept || summary.creasesOutside == 0) return;
    DxfWarn(text, DxfCreasesCame(summary.creasesOutside) +
                      " from the word LINE outside a LINE entity: a text, a layer name or a later section");
}

// Lines that end in a CR alone are no line ends to the reading, which then
// sees a few long lines.
static void DxfWarnCrOnly(std::string* text, const DxfSummary& summary) {
    // linesRead counts LINE entities, not lines of text. At zero nothing was converted; above zero
    // only part of the file was affected, and the wording differs accordingly.
    if (summary.linesRead == 0) {
        DxfWarn(text, "lines end in CR only (an old Macintosh file), which do not end a line here, so no LINE "
                      "entity was read and the document holds no crease; convert the line ends to LF or CR LF");
    } else {
        DxfWarn(text, "lines end in CR only in places (an old Macintosh file), which do not end a line there, so "
                      "the groups on them were not read; convert the line ends to LF or CR LF");
    }
}

// True when the kinds not converted include polylines.
static bool DxfSkippedPolylines(const DxfSummary& summary) {
    for (const std::string& name : summary.skippedNames) {
        if (name == "LWPOLYLINE" || name == "POLYLINE") return true;
    }
    return false;
}

// The kinds of entity that were not converted, and how polylines would be.
static void DxfWarnSkipped(std::string* text, const DxfSummary& summary) {
    if (summary.blockRefLines > 0) {
        bool one = summary.blockRefLines == 1;
        DxfWarn(text, DxfGrouped(summary.blockRefLines) + (one ? " line in " : " lines in ") +
                          DxfGrouped(summary.blockRefs) +
                          (summary.blockRefs == 1 ? " block reference" : " block references") +
                          (one ? " was" : " were") + " not converted; --cad converts them");
    }
    int total = 0;
    std::string list = DxfSummarySkippedList(summary, &total);
    if (list.empty()) return;
    std::string read = summary.polylinesOption ? "only LINE, LWPOLYLINE and POLYLINE entities are read"
                                               : "only LINE entities are read";
    std::string advice = DxfSkippedPolylines(summary) ? "; --polylines converts them" : "";
    DxfWarn(text, list + (total == 1 ? " entity was" : " entities were") + " not converted (" + read + ")" + advice);
}

// What the polylines option skipped all the same.
static void DxfWarnPolylines(std::string* text, const DxfSummary& summary) {
    if (summary.polylineArcs > 0) {
        DxfWarn(text, DxfCountOf(summary.polylineArcs, "polyline segment is an arc (a bulge), which was",
                                 "polyline segments are arcs (a bulge), which were") +
                          " not converted");
    }
    std::string skipped;
    auto add = [&skipped](int count, const char* one, const char* many) {
        if (count == 0) return;
        skipped += (skipped.empty() ? "" : ", ") + DxfCountOf(count, one, many);
    };
    add(summary.polylines3d, "3D polyline", "3D polylines");
    add(summary.polylineMeshes, "mesh", "meshes");
    add(summary.polylinesTilted, "polyline out of the drawing's plane", "polylines out of the drawing's plane");
    int total = summary.polylines3d + summary.polylineMeshes + summary.polylinesTilted;
    std::string lines;
    if (summary.polylineLinesSkipped > 0) {
        lines = ", " + DxfGrouped(summary.polylineLinesSkipped) +
                (summary.polylineLinesSkipped == 1 ? " line" : " lines") + " in plan view";
    }
    if (total > 0) {
        // A 3D polyline may lie flat, and a tilted one still shows from
        // above: what keeps them out is the option, not their shape.
        DxfWarn(text, skipped + (total == 1 ? " was" : " were") + " not converted" + lines +
                          " (--polylines reads 2D polylines seen from above or below; --cad converts 3D and tilted "
                          "polylines too)");
    }
}

// Lines by layer (on a layer the table lacks) or by block (in model space).
static void DxfWarnUncoloured(std::string* text, const DxfSummary& summary, bool advise) {
    int uncoloured = summary.colourByLayer + summary.colourByBlock;
    if (uncoloured == 0) return;
    std::string advice = advise && summary.colourByLayer > 0 && !summary.layerColoursOption
                             ? "; --layer-colours takes them from the layers"
                             : "";
    DxfWarn(text, std::to_string(uncoloured) + (uncoloured == 1 ? " line has" : " lines have") +
                      " colour by layer (" + std::to_string(kDxfColourByLayer) + ") or by block (" +
                      std::to_string(kDxfColourByBlock) + ") and became crease type 0; give lines "
                      "their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1)" +
                      advice);
}

// Where the file's pairs fell out of step.
static void DxfWarnPairFaults(std::string* text, const DxfSummary& summary) {
    if (summary.pairFaults == 0) return;
    std::string places;
    for (const std::string& place : summary.pairFaultPlaces) places += (places.empty() ? "" : "; ") + place;
    long long more = summary.pairFaults - static_cast<long long>(summary.pairFaultPlaces.size());
    if (more > 0) places += "; and " + std::to_string(more) + " more";
    DxfWarn(text, "a group code was expected but not found at " + places +
                      "; the groups in between were not read");
}

// Lines a CAD program does not show, one warning per reason.
static void DxfWarnHidden(std::string* text, const DxfSummary& summary) {
    struct Reason {
        int count;
        const char* what;
    };
    const Reason reasons[] = {{summary.hiddenInvisible, "invisible (group 60)"},
                              {summary.hiddenPaper, "in paper space"},
                              {summary.hiddenFrozen, "on frozen layers"},
                              {summary.hiddenOff, "on layers that are off"}};
    for (const Reason& r : reasons) {
        if (r.count == 0) continue;
        DxfWarn(text, DxfCountOf(r.count, "line", "lines") + " " + r.what + (r.count == 1 ? " was" : " were") +
                          " not converted, as a CAD program does not show " + (r.count == 1 ? "it" : "them"));
    }
}

// The reading as a CAD program shows the drawing.
static std::string DxfCadWarnings(const DxfSummary& summary) {
    std::string text;
    DxfWarnPairFaults(&text, summary);
    DxfWarnHidden(&text, summary);
    if (summary.missingBlocks > 0) {
        DxfWarn(&text, DxfCountOf(summary.missingBlocks, "block reference names", "block references name") +
                           " a block the drawing does not define, so nothing was placed there");
    }
    if (!summary.skippedNames.empty()) {
        int total = 0;
        std::string list = DxfSummarySkippedList(summary, &total);
        DxfWarn(&text, list + (total == 1 ? " entity was" : " entities were") +
                           " not converted (only the straight lines of LINE, LWPOLYLINE and POLYLINE entities "
                           "are read, also in block references)");
    }
    if (summary.polylineArcs > 0) {
        DxfWarn(&text, DxfCountOf(summary.polylineArcs, "polyline segment is an arc (a bulge), which was",
                                  "polyline segments are arcs (a bulge), which were") +
                           " not converted");
    }
    if (summary.polylineMeshes > 0) {
        DxfWarn(&text, DxfCountOf(summary.polylineMeshes, "mesh was", "meshes were") +
                           " not converted (only lines and polylines are read)");
    }
    if (summary.linesRead == 0) {
        DxfWarn(&text, "the drawing shows no straight line in model space; the document holds no crease");
    }
    DxfWarnUncoloured(&text, summary, false);
    return text;
}

std::string DxfSummaryWarnings(const DxfSummary& summary) {
    if (summary.cadOption) return DxfCadWarnings(summary);
    std::string text;
    if (summary.binary) {
        DxfWarn(&text, "this is a binary DXF file, which is not read; --cad reads it, or save the drawing as ASCII DXF");
        return text;
    }
    if (summary.crOnly) {
        DxfWarnCrOnly(&text, summary);
        if (summary.linesRead == 0) return text;
    }
    if (!summary.entitiesFound) {
        DxfWarn(&text, "no line contains \"ENTITIES\", so no entity was read; the document holds no crease");
        return text;
    }
    DxfWarnStart(&text, summary);
    DxfWarnOutside(&text, summary);
    DxfWarnSkipped(&text, summary);
    DxfWarnPolylines(&text, summary);
    if (summary.linesRead == 0) {
        DxfWarn(&text, summary.polylinesOption
                           ? "the drawing has no LINE entity and no straight polyline segment; the document "
                             "holds no crease"
                           : "the drawing has no LINE entity; the document holds no crease");
    }
    if (summary.layerColoursOption && !summary.layerTableFound && summary.colourByLayer > 0) {
        DxfWarn(&text, "no LAYER table stands before the entities, so --layer-colours took no colour from the "
                       "layers (--cad reads the table wherever it stands)");
    }
    DxfWarnUncoloured(&text, summary, true);
    return text;
}
