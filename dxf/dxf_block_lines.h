#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How many LINE entities the block references of model space hold, nested
// references and MINSERT grids counted, for the default reading's warning
// ("1038 lines in 4 block references were not converted"). Fed by the
// summary's watch as it follows the file's pairs; it never changes what is
// read.

// Distinct block names kept; a drawing with more is not judged.
constexpr size_t kDxfBlockNamesMax = 4096;

struct DxfBlockLinesRef {
    int block;        // index into blocks
    int64_t columns;  // group 70, 1 without one
    int64_t rows;     // group 71, 1 without one
};

struct DxfBlockLinesBlock {
    int64_t lines;                       // its own LINE entities
    std::vector<DxfBlockLinesRef> refs;  // its references
    uint8_t state;                       // of the count: 0 not yet, 1 on the path, 2 done
    uint64_t total;                      // lines with its references', saturated
};

struct DxfBlockLines {
    std::unordered_map<std::string, int> names;  // block name in capitals: index
    std::vector<DxfBlockLinesBlock> blocks;
    std::vector<DxfBlockLinesRef> model;  // model space's references
    int current;       // the block being defined, -1 outside
    bool blockNamed;   // the BLOCK record's name is awaited
    bool refOpen;      // an INSERT record is being read
    bool refInBlock;   // ... inside a block definition
    DxfBlockLinesRef ref;
    bool tooMany;      // more names than kept: nothing is judged
};

void DxfBlockLinesOpen(DxfBlockLines* b);

// A record's name (group 0 value); inBlocks when it stands in the BLOCKS section.
void DxfBlockLinesRecord(DxfBlockLines* b, std::string_view name, bool inBlocks);

// A value of the record being read.
void DxfBlockLinesValue(DxfBlockLines* b, int code, std::string_view value);

// True when values of the record being read matter (an INSERT, or a BLOCK
// awaiting its name).
inline bool DxfBlockLinesWants(const DxfBlockLines& b) { return b.refOpen || b.blockNamed; }

// Lines in model space's references and how many references, or false when
// the drawing could not be judged (too many names, or a block that refers to
// itself).
bool DxfBlockLinesTotal(DxfBlockLines* b, uint64_t* lines, int64_t* refs);
