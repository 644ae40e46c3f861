#include "dxf/line_from_dxf.h"
// placeholder until the import lands
int LineFromDxf(CreasePattern*, std::FILE*, std::FILE*) { return 0; }
int LineFromDxf(CreasePattern*, std::FILE*, TextSink*) { return 0; }
int LineFromDxfBytes(CreasePattern*, const char*, size_t, TextSink*) { return 0; }
int LineTypeFromColour(int) { return 0; }
