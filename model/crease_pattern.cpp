#include "model/crease_pattern.h"

#include <cstdlib>
#include <new>

// Lines come from chunks so that a million of them cost a few hundred
// allocations, not a million; a chunk is released only with its pattern.
constexpr int kLinesPerChunk = 4096;

struct LineChunk {
    LineChunk* previous;  // chunk filled before this one, or null
    int used;             // records handed out from lines
    Line lines[kLinesPerChunk];
};

struct LineStore {
    LineChunk* current;  // chunk being filled, or null before the first Line
};

void ModelOutOfMemory() { throw std::bad_alloc(); }

CreasePattern* CreasePatternNew() {
    CreasePattern* cp = static_cast<CreasePattern*>(std::malloc(sizeof(CreasePattern)));
    LineStore* store = static_cast<LineStore*>(std::malloc(sizeof(LineStore)));
    // Nothing made here outlives a failure, so the caller has nothing to release.
    List* lines = nullptr;
    try {
        if (cp == nullptr || store == nullptr) ModelOutOfMemory();
        lines = listNew();
    } catch (const std::bad_alloc&) {
        std::free(cp);
        std::free(store);
        throw;
    }
    store->current = nullptr;
    cp->lines = lines;
    cp->paperSize = kPaperSide;
    cp->store = store;
    return cp;
}

void CreasePatternDestruct(CreasePattern* cp) {
    if (cp->lines != nullptr) listDestruct(cp->lines);
    LineChunk* chunk = cp->store->current;
    while (chunk != nullptr) {
        LineChunk* previous = chunk->previous;
        std::free(chunk);
        chunk = previous;
    }
    std::free(cp->store);
    std::free(cp);
}

Line* LineBlockNew(CreasePattern* cp, int count) {
    LineStore* store = cp->store;
    if (store->current == nullptr || store->current->used + count > kLinesPerChunk) {
        LineChunk* chunk = static_cast<LineChunk*>(std::malloc(sizeof(LineChunk)));
        if (chunk == nullptr) ModelOutOfMemory();
        chunk->previous = store->current;
        chunk->used = 0;
        store->current = chunk;
    }
    Line* block = store->current->lines + store->current->used;
    store->current->used += count;
    for (int i = 0; i < count; ++i) block[i] = Line{0.0, 0.0, 0.0, 0.0, 0};
    return block;
}

Line* LineNew(CreasePattern* cp) { return LineBlockNew(cp, 1); }

CreasePattern* CreasePatternFromLines(const Line* lines, size_t count) {
    CreasePattern* cp = CreasePatternNew();
    try {
        List* last = nullptr;
        for (size_t i = 0; i < count; ++i) {
            Line* line = LineNew(cp);
            *line = lines[i];
            last = listAdd(cp->lines, last, line);
        }
    } catch (const std::bad_alloc&) {
        CreasePatternDestruct(cp);
        throw;
    }
    return cp;
}
