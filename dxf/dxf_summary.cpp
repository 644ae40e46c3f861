#include "dxf/dxf_summary.h"

#include <algorithm>
#include <numeric>

void DxfSummaryClear(DxfSummary* summary) {
    summary->binary = false;
    summary->entitiesFound = false;
    summary->linesRead = 0;
    summary->colourByLayer = 0;
    summary->colourByBlock = 0;
    summary->skippedNames.clear();
    summary->skippedCounts.clear();
}

// "16 LWPOLYLINE, 3 ARC": most frequent first, ties in the order first met.
static std::string DxfSummarySkippedList(const DxfSummary& summary) {
    std::vector<size_t> order(summary.skippedNames.size());
    std::iota(order.begin(), order.end(), size_t{0});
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

static void DxfWarn(std::string* text, const std::string& line) { *text += "dxf2kmx: warning: " + line + "\n"; }

std::string DxfSummaryWarnings(const DxfSummary& summary) {
    std::string text;
    if (summary.binary) {
        DxfWarn(&text, "this is a binary DXF file, which is not read; save the drawing as ASCII DXF");
        return text;
    }
    if (!summary.entitiesFound) {
        DxfWarn(&text, "no line contains \"ENTITIES\", so no entity was read; the document holds no crease");
        return text;
    }
    if (!summary.skippedNames.empty()) {
        int total = std::accumulate(summary.skippedCounts.begin(), summary.skippedCounts.end(), 0);
        DxfWarn(&text, DxfSummarySkippedList(summary) + (total == 1 ? " entity was" : " entities were") +
                           " not converted (only LINE entities are read)");
    }
    if (summary.linesRead == 0) {
        DxfWarn(&text, "the drawing has no LINE entity; the document holds no crease");
    }
    int uncoloured = summary.colourByLayer + summary.colourByBlock;
    if (uncoloured > 0) {
        DxfWarn(&text, std::to_string(uncoloured) + (uncoloured == 1 ? " line has" : " lines have") +
                           " colour by layer (256) or by block (0) and became crease type 0; give lines "
                           "their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1)");
    }
    return text;
}
