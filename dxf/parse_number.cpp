#include "dxf/parse_number.h"
// placeholder until the import lands
int DxfParseInt(const char*, size_t) { return 0; }
double DxfParseDouble(const char*, size_t) { return 0.0; }
