/*
 * Turns an exhausted heap into an exception the host can catch.
 */
#include "model/out_of_memory.h"

#include <new>

void ModelOutOfMemory() { throw std::bad_alloc(); }
