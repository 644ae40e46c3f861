#pragma once

#include "dxf/dxf_pair_follow.h"
#include "dxf/dxf_reader.h"

#include <string>
#include <string_view>
#include <unordered_map>

// The colours of a drawing's layers, from the LAYER table of its TABLES
// section, gathered from the lines read before the reading's start. The
// table is seen through the import's follower of the file's own pairs
// (group-code line, value line) from the first line; a group-code line that
// is no integer loses the pairs, and the layers met up to there are what the
// drawing has.
struct DxfLayers {
    std::unordered_map<std::string, int> colours;  // by name in capitals: colour number as written
    bool tableFound;    // a LAYER record was met
    bool sectionNext;   // (0, SECTION) was read: a group 2 names the section
    bool inTables;      // inside the TABLES section
    bool inLayer;       // inside a LAYER record of it
    std::string name;   // the record's name (group 2), in capitals
    int colour;         // the record's colour (group 62), 256 without one
};

void DxfLayersOpen(DxfLayers* layers);

// Looks at one read before the reading's start, as the follower of the
// file's pairs took it.
void DxfLayersPair(DxfLayers* layers, const DxfPairSeen& seen);

// Ends the gathering: a record still open is kept.
void DxfLayersClose(DxfLayers* layers);

// The layer of an entity without group 8: the one every drawing has, "0".
constexpr char kDxfDefaultLayer = '0';

// A layer name as a value line holds it: the line without the blanks around
// it, in capitals (names match without regard to ASCII case).
std::string DxfLayerName(std::string_view text);

// The colour of the layer of that name (as DxfLayerName gives it) by its
// absolute value (a layer that is off has it negative), or 256 when the
// table has no such layer.
int DxfLayerColour(const DxfLayers& layers, const std::string& name);
