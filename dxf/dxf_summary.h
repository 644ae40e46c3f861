#pragma once

#include "dxf/dxf_colour.h"

#include <string>
#include <vector>

// What a drawing held that the conversion did not turn into creases, noted by
// the import in its one pass over the lines it reads anyway. The app prints it
// as warnings on standard error; the document and the console text never
// depend on it.
struct DxfSummary {
    bool binary = false;         // the file starts like a binary DXF file
    bool entitiesFound = false;  // a line containing "ENTITIES" was found
    int linesRead = 0;           // lines stored: LINE entities, and polyline segments when converted
    int colourByLayer = 0;       // of them, with colour 256 (by layer) or no colour group, after the layers' colours
    int colourByBlock = 0;       // of them, with colour 0 (by block)
    // Entity names met in the ENTITIES section other than LINE (and the
    // VERTEX/SEQEND records that belong to a POLYLINE), with their counts, in
    // the order first met.
    std::vector<std::string> skippedNames;
    std::vector<int> skippedCounts;

    bool crOnly = false;  // the first line read holds a CR with text after it: lines end in CR alone

    // The file's own structure, followed as group-code and value lines in
    // turn from its first line. The reading does not use it (it takes the
    // first line containing "ENTITIES" as the section's start, and any line
    // holding only LINE as an entity's start); it only says where the two
    // differ.
    bool structureKept = true;    // every group-code line was an integer, so the pairs held to the end
    long long headerLine = 0;     // line of the ENTITIES section's header (its name after 0 SECTION), 0 when none
    long long startLine = 0;      // line where the reading took the section to start, 0 when none
    bool startInSection = false;  // that line stands inside a section (or names one)
    std::string startPlace;       // where it stands: "the BLOCKS section (a group 8 value)"
    int creasesBeforeHeader = 0;  // creases from lines before the header (all of them when there is none)
    int creasesOutside = 0;       // creases after it whose LINE was no group 0 value in the ENTITIES section

    // The import's options, for the warnings' advice.
    bool polylinesOption = false;     // LWPOLYLINE and POLYLINE entities were converted
    bool layerColoursOption = false;  // by-layer colours were taken from the layers
    bool layerTableFound = false;     // with that option: a LAYER table stood before the entities
    // What the polylines option skipped all the same.
    int polylineArcs = 0;     // segments with a bulge (arcs)
    int polylines3d = 0;      // 3D polylines
    int polylineMeshes = 0;   // polygon and polyface meshes
    int polylinesTilted = 0;  // polylines whose extrusion direction is neither (0, 0, 1) nor (0, 0, -1)

    // The fit that took the drawing onto the sheet, so that a sheet point can
    // be told in the drawing's own units: drawing x = x / fitScale +
    // fitCentreX, drawing y = -(y / fitScale + fitCentreY).
    double fitScale = 1.0;
    double fitCentreX = 0.0, fitCentreY = 0.0;
    long long polylineLinesSkipped = 0;  // straight segments of the 3D and tilted polylines skipped

    // Model space's block references (INSERT) and the LINE entities they hold,
    // nested references and grids counted; 0 when not judged.
    long long blockRefs = 0;
    long long blockRefLines = 0;

    // The reading as a CAD program shows the drawing (--cad).
    bool cadOption = false;
    // Lines a CAD program does not show, so not converted, by the first
    // reason that holds: invisible (group 60), in paper space, on a frozen
    // layer, on a layer that is off.
    int hiddenInvisible = 0;
    int hiddenPaper = 0;
    int hiddenFrozen = 0;
    int hiddenOff = 0;
    int missingBlocks = 0;  // block references naming a block the drawing does not define
    // Where the pairs fell out of step: how often, and the first few as
    // "line 12 (found \"x\"), resumed at line 20".
    long long pairFaults = 0;
    std::vector<std::string> pairFaultPlaces;
    std::string refusal;  // not empty: the drawing was refused for this reason and nothing converted
};

// An empty summary, as before any line is read.
void DxfSummaryClear(DxfSummary* summary);

// A line was stored with this colour number (after the layers' colours).
inline void DxfSummaryStored(DxfSummary* summary, int colour) {
    summary->linesRead += 1;
    summary->colourByLayer += colour == kDxfColourByLayer ? 1 : 0;
    summary->colourByBlock += colour == kDxfColourByBlock ? 1 : 0;
}

// One warning per line, each "dxf2kmx: warning: ...\n"; empty when the
// drawing converted without loss.
std::string DxfSummaryWarnings(const DxfSummary& summary);
