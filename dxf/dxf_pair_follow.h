#pragma once

#include "dxf/dxf_reader.h"
#include "dxf/parse_number.h"

#include <cstdint>
#include <string_view>

// The file's own pairs (a group-code line, then its value line), followed a
// line at a time: the one pairing of a DXF file's text lines. The import owns
// one follower while it searches for the reading's start and shows each of
// its steps to the layer table and to the summary's watch; the watch goes on
// with it after the search. The pair reader of the reading as a CAD program
// shows the drawing (dxf/dxf_pairs.h) has one of its own, under its own rules.
// Blank lines before the first group code are passed over, and so are the
// further pieces of a line longer than one read.

// Where the readings of the pairs differ: what a fault does, what makes one,
// and where a UTF-8 byte-order mark is passed over.
struct DxfPairRules {
    // After a fault the pairs resume at a line "0" whose next line looks like
    // an entity's name, the pair (0, that name); otherwise they are lost for
    // good.
    bool resumeAtName;
    // A group-code line holding a second token is a fault; otherwise its
    // first token is the code.
    bool secondTokenFaults;
    // The mark is passed over on the file's first line only, before that line
    // is judged blank; otherwise on the first line that is not blank.
    bool markOnFirstLine;
};

// The layer table and the watch: a fault loses the pairs.
constexpr DxfPairRules kDxfFollowRules{false, false, false};
// The pair reader: it resumes, and a code is one token alone.
constexpr DxfPairRules kDxfPairReaderRules{true, true, true};

struct DxfPairFollow {
    DxfPairRules rules;
    bool lost;        // a fault lost the pairs
    bool started;     // the first group code has been seen
    bool codeNext;    // the next whole line is a group-code line
    bool piece;       // the read before did not end its line: this read goes on with it
    bool firstRead;   // no read has been followed yet
    bool resuming;    // after a fault, under resumeAtName: a "0" and a name are looked for
    bool zeroBefore;  // while resuming: the whole line before was "0" alone
    // What a read that ends its line is on the common line: started, neither
    // lost nor resuming, and the read before ended its line. There it stands
    // for codeNext, so that the common line costs one test; off it, codeNext
    // holds.
    uint8_t common;
    int code;  // the group code read last
};

// Values of DxfPairFollow::common.
constexpr uint8_t kDxfFollowRare = 0;   // off the common line
constexpr uint8_t kDxfFollowCode = 1;   // a group-code line comes next
constexpr uint8_t kDxfFollowValue = 2;  // a value line comes next

enum DxfFollowStep {
    DxfFollowNone,   // nothing to look at: lost, resuming, before the first code, or a line's further piece
    DxfFollowCode,   // a group-code line; code holds it
    DxfFollowValue,  // the value line of code; after a fault, the name the pairs resume at (code 0)
    DxfFollowFault   // this group-code line is a fault: the pairs are lost, or resume later
};

inline void DxfPairFollowOpen(DxfPairFollow* f, DxfPairRules rules = kDxfFollowRules) {
    *f = DxfPairFollow{rules, false, false, true, false, true, false, false, kDxfFollowRare, -1};
}

// One read as the follower took it, for whoever observes the pairs.
struct DxfPairSeen {
    DxfFollowStep step;
    DxfToken first;         // the read's first token, past a byte-order mark
    std::string_view text;  // the whole read, past a byte-order mark
    int code;               // the group code the read is or belongs to, when step is Code or Value
};

// The steps off the common line: the first reads, pieces, faults, resuming.
// The read comes and goes by value: a token whose address is never taken
// stays in registers on the common line.
DxfPairSeen DxfPairFollowRare(DxfPairFollow* f, DxfToken first, std::string_view text, bool endsLine);
DxfFollowStep DxfPairFollowFault(DxfPairFollow* f);

// A group-code line's step.
inline DxfFollowStep DxfPairFollowCode(DxfPairFollow* f, const DxfToken& first) {
    if ((first.more && f->rules.secondTokenFaults) || !DxfParseCode(first.text, first.length, &f->code)) {
        return DxfPairFollowFault(f);
    }
    return DxfFollowCode;
}

// Follows one read, given its first token and text (both adjusted past a
// byte-order mark) and whether it ended its line. Inline, as the pair reader
// calls it once per line.
inline DxfFollowStep DxfPairFollowLine(DxfPairFollow* f, DxfToken* first, std::string_view* text, bool endsLine) {
    if (endsLine && f->common == kDxfFollowValue) {
        f->common = kDxfFollowCode;
        return DxfFollowValue;
    }
    if (endsLine && f->common == kDxfFollowCode) {
        f->common = kDxfFollowValue;
        return DxfPairFollowCode(f, *first);
    }
    DxfPairSeen seen = DxfPairFollowRare(f, *first, *text, endsLine);
    *first = seen.first;
    *text = seen.text;
    return seen.step;
}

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
void DxfPairFollowRejoin(DxfPairFollow* f);

// A word that can name an entity or a section's end: capitals, digits and
// underscores, with at least one capital, and nothing after it.
bool DxfLooksLikeName(const DxfToken& t);
