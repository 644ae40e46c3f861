#pragma once

#include "dxf/dxf_reader.h"

#include <string_view>

// The file's own pairs (a group-code line, then its value line), followed a
// line at a time. The import owns one follower while it searches for the
// reading's start and shows each of its steps to the layer table and to the
// summary's watch; the watch goes on with it after the search. A group-code
// line that is no integer loses the pairs for good. Blank lines and a UTF-8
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

// One read as the follower took it, for whoever observes the pairs.
struct DxfPairSeen {
    DxfFollowStep step;
    DxfToken first;         // the read's first token, past a byte-order mark
    std::string_view text;  // the whole read, past a byte-order mark
    int code;               // the group code the read is or belongs to, when step is Code or Value
};

inline void DxfPairFollowOpen(DxfPairFollow* f) { *f = DxfPairFollow{false, false, true, false, -1}; }

// Follows one read, given its first token and text (both adjusted past a
// byte-order mark) and whether it ended its line.
DxfFollowStep DxfPairFollowLine(DxfPairFollow* f, DxfToken* first, std::string_view* text, bool endsLine);

// Follows one read and tells what it is.
inline DxfPairSeen DxfPairFollowSee(DxfPairFollow* f, const DxfToken& first, std::string_view text, bool endsLine) {
    DxfPairSeen seen{DxfFollowNone, first, text, -1};
    seen.step = DxfPairFollowLine(f, &seen.first, &seen.text, endsLine);
    seen.code = f->code;
    return seen;
}

// Follows the reader's last read.
inline DxfPairSeen DxfPairFollowRead(DxfPairFollow* f, const DxfReader* r) {
    return DxfPairFollowSee(f, r->token, std::string_view(r->text, r->length), r->lineEnded);
}

// Another pairing of the same lines found that the read about to be
// followed is the value of a group code 0: the follower goes on from there.
inline void DxfPairFollowRejoin(DxfPairFollow* f) {
    f->codeNext = false;
    f->code = 0;
    f->piece = false;
}
