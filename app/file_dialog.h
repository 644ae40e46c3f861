#pragma once

#include "dxf/dxf_summary.h"
#include "model/crease_pattern.h"

#include <cstddef>

// A name, the terminating null included, fits the dialogues' 1024-byte buffers.
constexpr size_t kNameBufferSize = 1024;

// The run's one global record.
struct the_struct {
    CreasePattern* cp;   // the pattern being converted, from start to end of the run
    char filename[kNameBufferSize];  // output name, set once when an input file is accepted
};
extern the_struct the;

// The input dialogue: takes initial_filename (or asks for names) until a file
// whose name ends in ".dxf" has been opened and imported into the.cp, and sets
// the.filename to the output name. Returns 0, or 1 after saying on standard
// error why no drawing could be read (standard input ended, or a read error).
// summary, when not null, receives what the accepted drawing held that was
// not converted.
int FileRead(const char* initial_filename, DxfSummary* summary = nullptr);

// The output dialogue: proposes initial_filename, asks before overwriting an
// existing file and writes the document of the.cp. Returns 0, or 1 after
// saying on standard error why nothing was written.
int FileWrite(const char* initial_filename);

// The name a typed line stands for: after a leading double quote, everything
// up to the next double quote (or to the end when there is none); any other
// line exactly as typed. Blanks are never trimmed. Rewrites name in place.
void FileNameUnquote(char* name);

// True when the first ".dxf" in name is its last four characters.
bool FileNameIsDxf(const char* name);

// name with its final ".dxf" replaced by ".kmx"; out holds at least
// strlen(name) + 1 bytes. name passes FileNameIsDxf.
void FileNameToKmx(const char* name, char* out);
