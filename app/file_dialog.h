#pragma once

#include "app/file_io.h"
#include "app/output_plan.h"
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

// How the dialogues run, from the command line's options; all false is the
// plain dialogue.
struct FileOptions {
    bool force;         // an existing file at the output name is replaced without asking
    bool quiet;         // nothing on standard output; the prompts go to standard error
    bool polylines;     // the import's option: polyline segments are lines too
    bool layerColours;  // the import's option: lines coloured by layer take the layer's colour
    bool cad;           // the import's option: the drawing as a CAD program shows it
};

// The input dialogue: takes initial_filename (or asks for names) until a file
// whose name ends in ".dxf" has been opened and imported into the.cp, and sets
// the.filename to the output name. Returns 0, or the reason after saying on
// standard error why no drawing could be read: kReasonNoAnswer (standard
// input ended, or the same unusable answer came too often), or the errno of
// the read that failed.
// summary, when not null, receives what the accepted drawing held that was
// not converted; accepted, when not null, the accepted drawing's record (its
// identity, to keep the outputs off it).
int FileRead(const char* initial_filename, DxfSummary* summary = nullptr, const FileOptions& options = {},
             InputFile* accepted = nullptr);

// The output dialogue for one output of the plan (entry index): shows its
// proposed name, asks before replacing anything that stands there (unless
// options.force), and settles where it goes. A new name typed at the question
// that is the drawing or another output's file is refused with a line saying
// why, and the question is asked again. Writes nothing. Returns 0 with the
// entry resolved, or the reason after saying on standard error why nothing
// will be written: kReasonNoAnswer, or why the name cannot be written.
// The entry's name is shorter than kNameBufferSize.
int FileWrite(OutputPlan* plan, size_t index, const FileOptions& options = {});

// The name a typed line stands for: after a leading double quote, everything
// up to the next double quote (or to the end when there is none); any other
// line exactly as typed. Blanks are never trimmed. Rewrites name in place.
void FileNameUnquote(char* name);

// True when the first ".dxf" in name is its last four characters.
bool FileNameIsDxf(const char* name);

// name with its final ".dxf" replaced by ".kmx"; out holds at least
// strlen(name) + 1 bytes. name passes FileNameIsDxf.
void FileNameToKmx(const char* name, char* out);
