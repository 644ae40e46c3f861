#include "dxf/dxf_layers.h"

#include "dxf/dxf_colour.h"
#include "dxf/parse_number.h"

#include <climits>


void DxfLayersOpen(DxfLayers* layers) {
    layers->colours.clear();
    layers->lost = false;
    layers->started = false;
    layers->tableFound = false;
    layers->codeNext = true;
    layers->code = -1;
    layers->sectionNext = false;
    layers->inTables = false;
    layers->inLayer = false;
    layers->name.clear();
    layers->colour = kDxfColourByLayer;
}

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
    if (layers->inLayer && !layers->name.empty()) layers->colours.emplace(layers->name, layers->colour);
    layers->inLayer = false;
}

// A group 0 value: a record, a table or a section starts or ends.
static void DxfLayersObject(DxfLayers* layers, std::string_view token, bool only) {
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

// The value line of group code layers->code.
static void DxfLayersValue(DxfLayers* layers, const DxfToken& first, std::string_view text) {
    std::string_view token(first.text, first.length);
    if (layers->code == 0) {
        DxfLayersObject(layers, token, !first.more);
    } else if (layers->code == 2 && layers->sectionNext) {
        layers->sectionNext = false;
        layers->inTables = token == "TABLES" && !first.more;
    } else if (layers->code == 2 && layers->inLayer) {
        layers->name = DxfLayerName(text);
    } else if (layers->code == 62 && layers->inLayer) {
        layers->colour = DxfParseInt(first.text, first.length);
    }
}

// The UTF-8 byte-order mark some programs write before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void DxfLayersLine(DxfLayers* layers, const DxfToken& first, std::string_view text) {
    if (layers->lost) return;
    if (!layers->started) {
        // Blank lines and a byte-order mark before the first group code.
        if (first.length == 0 && !first.more) return;
        layers->started = true;
        if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            text.remove_prefix(kByteOrderMark.size());
            DxfToken unmarked{nullptr, 0, false};
            DxfScanLine(text.data(), text.data() + text.size(), &unmarked);
            return DxfLayersLine(layers, unmarked, text);
        }
    }
    bool isCode = layers->codeNext;
    layers->codeNext = !layers->codeNext;
    if (!isCode) {
        DxfLayersValue(layers, first, text);
    } else if (!DxfParseCode(first.text, first.length, &layers->code)) {
        DxfLayersKeep(layers);
        layers->lost = true;
    }
}

void DxfLayersClose(DxfLayers* layers) { DxfLayersKeep(layers); }

int DxfLayerColour(const DxfLayers& layers, const std::string& name) {
    auto found = layers.colours.find(name);
    if (found == layers.colours.end()) return kDxfColourByLayer;
    int colour = found->second;
    if (colour == INT_MIN) return INT_MAX;  // its absolute value has no int
    return colour < 0 ? -colour : colour;
}
