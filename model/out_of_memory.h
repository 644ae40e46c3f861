#pragma once

// Running out of memory. Every function of the library (the model, the
// import, the chop passes, the writer and Dxf2kmxConvert) reports an exhausted
// heap by throwing std::bad_alloc, the one exception it throws, and never ends
// the process: that is its host's choice. A pattern is consistent after every
// single list or store operation, so a pattern that was being worked on when
// the exception came is still released by CreasePatternDestruct (or by the
// CreasePatternOwner that holds it).
//
// Throws std::bad_alloc; the model calls it when malloc returns null.
[[noreturn]] void ModelOutOfMemory();
