#pragma once

#include "export/line_to_kmx.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstdio>

// The program's only contact with the file system: opening the drawing and
// putting the document in place so that no existing file is ever left half
// written.

// Reasons of the program's own, for failures that have no errno value.
// A name that is neither a regular file nor a folder (a FIFO, a device, a socket).
constexpr int kReasonNotRegular = -1;
// A dialogue got no usable answer: standard input ended, or the same unusable
// answer came too often.
constexpr int kReasonNoAnswer = -2;

// The text of a failure's reason: the program's own text for its reasons, or
// the system's text of the errno value.
const char* FileReasonText(int reason);

// Opens name for reading in binary. Only regular files are drawings: a
// directory, a FIFO or a device is refused as if it could not be opened, and
// opening never blocks. Null on failure, with *reason saying why (EISDIR for a
// folder, kReasonNotRegular for the other kinds, else the errno of the open).
std::FILE* InputOpen(const char* name, int* reason);

// True when any directory entry stands at name: a file of any mode, a folder,
// a symbolic link even when it leads nowhere (the overwrite question's test).
// Never opens anything, so never blocks.
bool OutputExists(const char* name);

// Writes a whole file's content for cp (the document, the picture) to out,
// flushed; returns 0 or the errno of the write that failed.
using OutputWriter = int (*)(const CreasePattern* cp, TextSink* out);

// Writes cp's document, or what write gives, to name. A regular file (or no file) is replaced only
// by a complete new document: it goes to a temporary file of the program's
// own (".dxf2kmx-PID-N.tmp"), created exclusively beside the target, flushed
// to disk and renamed over it. Symbolic links are followed one at a time from
// the folder that holds each, so that the file a link names is replaced where
// it lies, and a link that leads nowhere gets its target created there.
// Devices and FIFOs are written in place, never truncated; a regular file is
// never written in place. On failure prints one line naming the file and the
// reason on standard error, leaves no temporary file, changes nothing and
// returns the reason; 0 on success. Running out of memory while writing
// throws std::bad_alloc, with the temporary file already removed.
int OutputWriteDocument(const CreasePattern* cp, const char* name, OutputWriter write = LineToKmx);
