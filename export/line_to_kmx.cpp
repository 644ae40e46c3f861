#include "export/line_to_kmx.h"
// placeholder until the writer lands
int LineToKmx(const CreasePattern*, std::FILE*) { return 0; }
int LineToKmx(const CreasePattern*, TextSink*) { return 0; }
