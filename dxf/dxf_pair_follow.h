#pragma once

#include "dxf/dxf_reader.h"

#include <string_view>

// The file's own pairs (a group-code line, then its value line), followed a
// line at a time by every reading that looks at the structure beside the
// line search: the layer table, and the summary's watch. A group-code line
// that is no integer loses the pairs for good. Blank lines and a UTF-8
// byte-order mark before the first group code are passed over, and so are
// the further pieces of a line longer than one read.
struct DxfPairFollow {
    bool lost;      // a group-code line was no integer
    bool started;   // the first group code has been seen
    bool codeNext;  // the next whole line is a group-code line
    bool piece;     // the read before did not end its line: this read goes on with it
    int code;       // the group code read last
};

enum DxfFollowStep {
    DxfFollowNone,   // nothing to look at: lost, before the first code, or a line's further piece
    DxfFollowCode,   // a group-code line; code holds it
    DxfFollowValue,  // the value line of code
    DxfFollowLost    // this line lost the pairs
};

inline void DxfPairFollowOpen(DxfPairFollow* f) { *f = DxfPairFollow{false, false, true, false, -1}; }

// Follows one read, given its first token and text (both adjusted past a
// byte-order mark) and whether it ended its line.
DxfFollowStep DxfPairFollowLine(DxfPairFollow* f, DxfToken* first, std::string_view* text, bool endsLine);
