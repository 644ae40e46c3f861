#pragma once

#include "dxf/dxf_block_lines.h"
#include "dxf/dxf_pair_follow.h"
#include "dxf/dxf_reader.h"
#include "dxf/dxf_summary.h"
#include "dxf/line_from_dxf.h"

#include <string>
#include <string_view>

// The summary's watch over the lines the import reads: it fills a DxfSummary
// and never changes what is read, stored or printed.
//
// Outside a LINE entity the import looks at each line by itself; this light
// look pairs the lines after "ENTITIES" into group codes and values, and an
// entity's name is the value of a group code 0. Beside it the watch follows
// the file's own pairs from its first line up to the ENTITIES section's
// header, to tell where that header really is, and again after the section's
// end, in case another ENTITIES section follows; inside the section the
// kinds' pairing (then in step with the file's) tells which creases came from
// a word LINE that was no entity's name there. The file's pairs are the
// import's follower: during the search for the reading's start the import
// steps it and shows the watch each step; after it the watch steps it.
struct DxfWatch {
    DxfSummary* summary;
    bool active;    // counting entity kinds: from the reading's start to the section's end
    bool codeNext;  // the next line is a group code
    bool nameNext;  // the next line is the value of a group code 0
    bool nameLine;  // the line just seen was the value of a group code 0, while counting
    // The file's own pairs, up to the header.
    bool following;    // following them: outside the ENTITIES section, and the pairs held
    long long nextLine;  // text line number of the next read, from 1; 64 bits, as a drawing may have more than 2^31 lines
    long long line;      // text line number of the read just seen
    DxfPairFollow* follow;  // the import's follower of the file's pairs, which the layer table shares
    int code;          // the group code of the read just seen when it was a value line, else -1
    bool sectionNext;  // (0, SECTION) was read: a group 2 names the section
    std::string section;  // the section in effect, "" outside any
    // The lines that block references hold, for the warning; refCode is the
    // group code whose value comes next inside an INSERT of the ENTITIES
    // section.
    DxfBlockLines blocks;
    int refCode;
    // following, or values of a block reference wanted: every line takes
    // the full look. One flag, so that the common line costs one test.
    bool fullLook;
};

// A watch filling summary, cleared, before the first line is read, for an
// import with these options; follow is the import's follower of the file's
// pairs, opened, and outlives the watch.
void DxfWatchOpen(DxfWatch* w, DxfSummary* summary, DxfImportOptions options, DxfPairFollow* follow);

// Looks at the read just made, whatever it is; while the watch follows the
// file's pairs it steps the follower.
void DxfWatchLineFully(DxfWatch* w, const DxfReader* r);

// The text line number of the read just made.
inline void DxfWatchCountLine(DxfWatch* w, const DxfReader* r) {
    w->line = w->nextLine;
    w->nextLine += r->lineEnded ? 1 : 0;
}

// Looks at the read just made. Inside the ENTITIES section most lines are a
// group code or a value that names no entity, and only flip the pairing:
// that much is done here, once per line, and the rest by DxfWatchLineFully.
inline void DxfWatchLine(DxfWatch* w, const DxfReader* r) {
    const DxfToken& first = r->token;
    DxfWatchCountLine(w, r);
    bool plain = w->active && !w->fullLook &&
                 (w->codeNext ? first.length > 0 && first.text[0] >= '0' && first.text[0] <= '9' : !w->nameNext);
    if (!plain) {
        DxfWatchLineFully(w, r);
        return;
    }
    w->nameLine = false;
    if (w->codeNext) w->nameNext = first.length == 1 && first.text[0] == '0';
    w->codeNext = !w->codeNext;
}

// Looks at a read of the search for the reading's start, given the import's
// step of the follower on it.
void DxfWatchSearchLine(DxfWatch* w, const DxfReader* r, const DxfPairSeen& seen);

// The input's first line, whole: the marks of a binary file and of lines
// that end in CR alone.
void DxfWatchFirstLine(DxfWatch* w, std::string_view text);

// The line just seen contains "ENTITIES": the reading starts after it, and
// the watch steps the follower from here on.
void DxfWatchStart(DxfWatch* w);

// The reading has ended: what the block references held goes to the summary.
void DxfWatchClose(DxfWatch* w);

// A LINE entity was stored with this colour number.
void DxfWatchStored(DxfWatch* w, int colour);

// The summary's count that creases started by the line just seen add to, or
// null when they stand where an entity's name does.
int* DxfWatchCreaseCount(DxfWatch* w);

// Reads the next line and shows it to the watch, when there is one.
inline bool DxfReadWatched(DxfReader* r, DxfWatch* w) {
    if (!DxfReadLine(r)) return false;
    if (w != nullptr) DxfWatchLine(w, r);
    return true;
}
