#pragma once

#include "model/crease_pattern.h"

#include <cstdio>

// The program's only contact with the file system: opening the drawing and
// putting the document in place so that no existing file is ever left half
// written.

// Opens name for reading in binary. Only regular files are drawings: a
// directory, a FIFO or a device is refused as if it could not be opened
// (errno says why), and opening never blocks. Null on failure.
std::FILE* InputOpen(const char* name);

// True when name can be opened for reading (the overwrite question's test).
// Never blocks, not even on a FIFO without a writer.
bool OutputExists(const char* name);

// Writes cp's document to name. A regular file (or no file) is replaced only
// by a complete new document: it goes to a temporary file created exclusively
// beside the target, is flushed to disk and renamed over it; anything else
// (a device, a FIFO, a symbolic link) is written in place. On failure prints
// one line naming the file and the reason on standard error, leaves no
// temporary file and returns false.
bool OutputWriteDocument(const CreasePattern* cp, const char* name);
