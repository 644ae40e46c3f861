#include "model/crease_pattern.h"

#include <cstdlib>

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

// Bytes from the heap; throws std::bad_alloc when there are none.
static void* ModelAllocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (p == nullptr) ModelOutOfMemory();
    return p;
}

CreasePattern* CreasePatternNew() {
    // Held from the first allocation, so that a later one failing releases
    // what came before: CreasePatternDestruct passes over the fields still null.
    CreasePatternOwner cp(static_cast<CreasePattern*>(ModelAllocate(sizeof(CreasePattern))));
    *cp = CreasePattern{nullptr, kPaperSide, nullptr};
    cp->store = static_cast<LineStore*>(ModelAllocate(sizeof(LineStore)));
    cp->store->current = nullptr;
    cp->lines = listNew();
    return cp.release();
}

void CreasePatternDestruct(CreasePattern* cp) {
    if (cp->lines != nullptr) listDestruct(cp->lines);
    LineChunk* chunk = cp->store != nullptr ? cp->store->current : nullptr;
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
        LineChunk* chunk = static_cast<LineChunk*>(ModelAllocate(sizeof(LineChunk)));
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
    CreasePatternOwner cp(CreasePatternNew());
    List* last = nullptr;
    for (size_t i = 0; i < count; ++i) {
        Line* line = LineNew(cp.get());
        *line = lines[i];
        last = listAdd(cp->lines, last, line);
    }
    return cp.release();
}
