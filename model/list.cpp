/*
 * Links and unlinks malloc'ed nodes by rewriting their neighbours' pointers. A node is allocated
 * before any link changes, so a throw from ModelOutOfMemory leaves the chain as it was. Payload
 * pointers are stored and compared here, never followed.
 */
#include "model/list.h"

#include "model/out_of_memory.h"

#include <cstdlib>

static List* ListNodeAlloc() {
    List* n = static_cast<List*>(std::malloc(sizeof(List)));
    if (n == nullptr) ModelOutOfMemory();
    return n;
}

List* listNew() {
    List* n = ListNodeAlloc();
    n->data = nullptr;
    n->next = nullptr;
    n->prev = nullptr;
    return n;
}

List* listAdd(List* top, List* p, void* data) {
    if (p == nullptr) {
        top->data = data;
        top->prev = nullptr;
        top->next = nullptr;
        return top;
    }
    List* n = ListNodeAlloc();
    // Read before p->next is overwritten, or the nodes after p would be lost.
    List* o = p->next;  // null when p is the last node
    p->next = n;
    n->prev = p;
    n->next = o;
    n->data = data;
    if (o != nullptr) o->prev = n;
    return n;
}

List* listEnd(List* top) {
    while (top->next != nullptr) top = top->next;
    return top;
}

int listCount(List* top, const void* data) {
    int count = 0;
    for (List* n = top; n != nullptr && n->data != data; n = n->next) ++count;
    return count;
}

List* listDelete(List** top, List* p) {
    List* result;
    if (p->prev == nullptr) {
        if (p->next == nullptr) {
            *top = nullptr;
            result = nullptr;
        } else {
            // The new head needs a null prev, since that alone is how this function recognises the
            // head.
            p->next->prev = nullptr;
            *top = p->next;
            result = p->next;
        }
    } else if (p->next == nullptr) {
        p->prev->next = nullptr;
        result = p->prev;
    } else {
        p->prev->next = p->next;
        p->next->prev = p->prev;
        result = p->prev;
    }
    std::free(p);
    return result;
}

int listDestruct(List* top) {
    while (top != nullptr) {
        // Saved first, because top must not be read once it is freed.
        List* next = top->next;
        std::free(top);
        top = next;
    }
    return 0;
}
