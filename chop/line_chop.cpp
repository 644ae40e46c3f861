#include "chop/line_chop.h"
// placeholder until the chop pass lands
int LineChop(CreasePattern*, std::FILE*) { return 0; }
int LineChop(CreasePattern*, TextSink*) { return 0; }
int LineChopReference(CreasePattern*, TextSink*) { return 0; }
