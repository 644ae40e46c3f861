/*
 * Builds a map from layer name to colour with a small state machine fed one followed read at a
 * time. Group 0 values open and close sections and records, while groups 2 and 62 fill the open
 * record. That record reaches the map only when the next group 0, a fault or the closing call ends
 * it, so opening comes first and closing comes before any lookup.
 */
#include "dxf/dxf_layers.h"

#include "dxf/dxf_colour.h"
#include "dxf/parse_number.h"

#include <climits>

void DxfLayersOpen(DxfLayers* layers) {
    layers->colours.clear();
    layers->tableFound = false;
    layers->sectionNext = false;
    layers->inTables = false;
    layers->inLayer = false;
    layers->name.clear();
    layers->colour = kDxfColourByLayer;
}

// Inner blanks stay and only a to z change: " Wall a " gives "WALL A". A line of blanks alone
// gives an empty name.
std::string DxfLayerName(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && DxfIsBlank(text[begin])) ++begin;
    while (end > begin && DxfIsBlank(text[end - 1])) --end;
    std::string name(text.substr(begin, end - begin));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

// Keeps the record just ended; the first record of a name counts.
static void DxfLayersKeep(DxfLayers* layers) {
    // emplace leaves an existing entry alone, so a later duplicate changes nothing; a record
    // without a name is dropped.
    if (layers->inLayer && !layers->name.empty()) layers->colours.emplace(layers->name, layers->colour);
    layers->inLayer = false;
}

// A group 0 value: a record, a table or a section starts or ends.
static void DxfLayersObject(DxfLayers* layers, std::string_view token, bool only) {
    // Must run first: a LAYER directly after another would otherwise overwrite the name and colour
    // not yet stored.
    DxfLayersKeep(layers);
    layers->sectionNext = only && token == "SECTION";
    if (only && token == "ENDSEC") layers->inTables = false;
    if (layers->inTables && only && token == "LAYER") {
        layers->inLayer = true;
        layers->tableFound = true;
        layers->name.clear();
        layers->colour = kDxfColourByLayer;
    }
}

// The value line of group code code.
static void DxfLayersValue(DxfLayers* layers, int code, const DxfToken& first, std::string_view text) {
    std::string_view token(first.text, first.length);
    if (code == 0) {
        DxfLayersObject(layers, token, !first.more);
    } else if (code == 2 && layers->sectionNext) {
        layers->sectionNext = false;
        layers->inTables = token == "TABLES" && !first.more;
    } else if (code == 2 && layers->inLayer) {
        // Takes the whole line, not its first token, since a layer name may contain spaces.
        layers->name = DxfLayerName(text);
    } else if (code == 62 && layers->inLayer) {
        layers->colour = DxfParseInt(first.text, first.length);
    }
}

void DxfLayersPair(DxfLayers* layers, const DxfPairSeen& seen) {
    if (seen.step == DxfFollowValue) DxfLayersValue(layers, seen.code, seen.first, seen.text);
    // A fault also ends the record, so what it held so far still counts.
    if (seen.step == DxfFollowFault) DxfLayersKeep(layers);
}

void DxfLayersClose(DxfLayers* layers) { DxfLayersKeep(layers); }

int DxfLayerColour(const DxfLayers& layers, const std::string& name) {
    auto found = layers.colours.find(name);
    if (found == layers.colours.end()) return kDxfColourByLayer;
    int colour = found->second;
    if (colour == INT_MIN) return INT_MAX;  // its absolute value has no int
    return colour < 0 ? -colour : colour;
}
