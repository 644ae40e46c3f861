#pragma once

#include "app/file_io.h"
#include "model/crease_pattern.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Every file a run writes (the document, the picture, ...) as one plan. The
// plan is settled before anything is written: each name checked, every
// question asked, and the outputs compared with each other and with the
// drawing by what they stand for once their links are followed. Then all are
// written, and either all are in place or none is: an output that fails puts
// back the ones written before it, old files as they were.
//
// Adding an output: one row in main's table of output options (its option,
// how messages name it, its writer). The plan, the dialogue and the writing
// take every row alike.

// The most outputs a run may have; the signal handler keeps their state in
// fixed storage.
constexpr size_t kOutputsMax = 8;

// One output of the run.
struct OutputEntry {
    const char* what;      // how messages name it: "the document", "the picture"
    OutputWriter write;    // gives its bytes
    std::string name;      // its name: proposed, then as settled by the dialogue
    OutputTarget target;   // where name leads, once resolved (owned)
    bool resolved;         // target holds what name stands for
};

struct OutputPlan {
    std::vector<OutputEntry> entries;  // in writing order, at most kOutputsMax
    bool drawingKnown;                 // the drawing's identity below is set
    dev_t drawingDev;                  // the drawing's device and inode
    ino_t drawingIno;
};

OutputPlan OutputPlanNew();
// Adds an output with its proposed name; false when the plan is full.
bool OutputPlanAdd(OutputPlan* plan, const char* what, const char* name, OutputWriter write);
// Releases every target the plan holds open.
void OutputPlanDestruct(OutputPlan* plan);

// Why t cannot be entry index's file: it is the drawing, or another output's
// file (as that output stands now); empty when it may be.
std::string OutputPlanClash(const OutputPlan& plan, size_t index, const OutputTarget& t);

// The one line on standard error saying why name cannot take entry's output;
// again: the question is asked again, else nothing is written.
void OutputPlanTellClash(const OutputEntry& entry, const char* name, const std::string& why, bool again);

// Resolves every proposed name and compares them before any question: says
// on standard error which two clash, and returns false, when any do. A name
// that cannot be resolved is left to its own turn, where its reason is told.
bool OutputPlanCheckProposed(OutputPlan* plan);

// Writes every output of a settled plan (each entry resolved). New and
// replaced files are written to temporary files beside them first, devices
// and descriptors next, and the files are put in place last, with the
// program's ending signals held, so that a failure or a signal at any point
// leaves every file as it was and no temporary file behind. Returns 0, or
// the reason after one line on standard error naming the output. Running out
// of memory throws std::bad_alloc before any file is made or opened.
int OutputPlanWrite(const OutputPlan& plan, const CreasePattern* cp);
