#pragma once

#include "export/line_to_kmx.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

// The program's contact with the file system on the reading side, and the
// rules that say where a name would be written: which file a name stands
// for, once its links are followed. The writing itself is the plan's
// (app/output_plan.h).

// Reasons of the program's own, for failures that have no errno value.
// A name that is neither a regular file nor a folder (a FIFO, a device, a socket).
constexpr int kReasonNotRegular = -1;
// A dialogue got no usable answer: standard input ended, or the same unusable
// answer came too often.
constexpr int kReasonNoAnswer = -2;
// The drawing ended before the size it had when it was opened.
constexpr int kReasonShrank = -3;
// A link in a sticky folder that anyone may write, owned neither by this
// user nor by the folder's owner: the kernel's rule for such links.
constexpr int kReasonStickyLink = -4;
// Every temporary name the program tries in a folder is taken.
constexpr int kReasonNoTemporaryName = -5;
// A link in /proc to a file that has been deleted (another process's
// descriptor): its text names no file, and the file cannot be replaced.
constexpr int kReasonDeleted = -6;

// The text of a failure's reason: the program's own text for its reasons, or
// the system's text of the errno value.
const char* FileReasonText(int reason);

// The drawing while it is read: the file it is, and the size it had when it
// was opened, which is all that is read of it (a file that grows meanwhile is
// read no further). The stream made over it reads through fd.
struct InputFile {
    int fd;        // the open drawing; closed with its stream
    dev_t dev;     // the drawing's device and inode, to tell an output apart from it
    ino_t ino;
    off_t size;    // bytes when opened
    off_t done;    // bytes handed to the stream so far
    bool shrank;   // the file ended before size: the reading failed
};

// Opens name for reading in binary. Only regular files are drawings: a
// directory, a FIFO or a device is refused as if it could not be opened, and
// opening never blocks. Null on failure, with *reason saying why (EISDIR for a
// folder, kReasonNotRegular for the other kinds, else the errno of the open).
// file must outlive the stream; the stream's read fails once the file turns
// out shorter than it was (file->shrank).
std::FILE* InputOpen(const char* name, int* reason, InputFile* file);

// True when any directory entry stands at name: a file of any mode, a folder,
// a symbolic link even when it leads nowhere (the overwrite question's test).
// Never opens anything, so never blocks.
bool OutputExists(const char* name);

// Closes a stream on every way out of a scope, without looking at what the
// close says: for streams only read from.
struct StreamClose {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using StreamOwner = std::unique_ptr<std::FILE, StreamClose>;

// Writes a whole file's content for cp (the document, the picture) to out,
// flushed; returns 0 or the errno of the write that failed. It writes only
// through out, and allocates nothing while out goes to a stream. What else it
// writes from (the crease graph) it holds itself, captured when the output
// is planned.
using OutputWriter = std::function<int(const CreasePattern* cp, TextSink* out)>;

// How an output name is written, once its links are followed.
enum OutputKind {
    OutputNew,         // nothing there yet: a new file is made in folder
    OutputReplace,     // a regular file, replaced by a complete new one
    OutputInPlace,     // a device, a FIFO or a socket: written as it is
    OutputDescriptor,  // one of the program's own descriptors (/dev/stdout, /dev/fd/N, ...)
};

// Where a name's bytes go. Names are compared by what they stand for: an
// existing entry by its device and inode, a new one by its folder's and its
// final name.
struct OutputTarget {
    OutputKind kind;
    int folder;        // open folder holding base (-1 for a descriptor); owned
    std::string base;  // the entry's name in folder
    int descriptor;    // OutputDescriptor: the descriptor's number
    dev_t dev;         // the entry's device and inode; for OutputNew, the folder's
    ino_t ino;
    mode_t mode;       // OutputReplace: the old file's permission bits
    std::string link;  // the target of the last link followed, for messages
};

// Follows name's links one at a time from the folder that holds each (so no
// path length matters), the kernel's rule for links in sticky folders
// applied whatever the system's setting, and says where it leads. Returns 0,
// or the reason (with t->link naming the last link followed); prints nothing.
// t is closed first when open; an empty name is ENOENT.
int OutputResolve(const char* name, OutputTarget* t);

// A target that holds nothing open; closing one twice is harmless.
OutputTarget OutputTargetNone();
void OutputTargetClose(OutputTarget* t);

// True when a and b are one file. Outputs written in place through devices
// and descriptors take their bytes in turn, so two of those clash only when
// they are descriptors on one regular file, each with an offset of its own
// (3>a 4>a), where the later would write over the earlier.
bool OutputTargetsClash(const OutputTarget& a, const OutputTarget& b);

// The one line on standard error for an output that cannot be written.
void OutputReportFailure(const char* name, const std::string& link, int reason);
