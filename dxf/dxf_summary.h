#pragma once

#include <string>
#include <vector>

// What a drawing held that the conversion did not turn into creases, noted by
// the import in its one pass over the lines it reads anyway. The app prints it
// as warnings on standard error; the document and the console text never
// depend on it.
struct DxfSummary {
    bool binary;          // the file starts like a binary DXF file
    bool entitiesFound;   // a line containing "ENTITIES" was found
    int linesRead;        // LINE entities read
    int colourByLayer;    // of them, with colour 256 (by layer) or no colour group
    int colourByBlock;    // of them, with colour 0 (by block)
    // Entity names met in the ENTITIES section other than LINE (and the
    // VERTEX/SEQEND records that belong to a POLYLINE), with their counts, in
    // the order first met.
    std::vector<std::string> skippedNames;
    std::vector<int> skippedCounts;
};

// An empty summary, as before any line is read.
void DxfSummaryClear(DxfSummary* summary);

// One warning per line, each "dxf2kmx: warning: ...\n"; empty when the
// drawing converted without loss.
std::string DxfSummaryWarnings(const DxfSummary& summary);
