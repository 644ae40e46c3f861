#pragma once

// A doubly linked list without a separate header record. The first node (the
// head) is a real element carrying the first payload; an empty list is a head
// whose data is null. The list owns its nodes, never its payloads.
//
// Invariant: n->next->prev == n for every node n that has a successor; the
// head's prev and the last node's next are null.
struct List {
    void* data;  // payload; in a pattern's list always a Line
    List* next;  // following node, null at the last node
    List* prev;  // preceding node, null at the first node
};

// A new head node with data, next and prev all null.
List* listNew();

// Stores data after node p and returns the node that now holds it. With p
// null, data goes into top itself and any nodes that followed top are cut off
// (callers pass null only for the first payload of an empty list).
List* listAdd(List* top, List* p, void* data);

// The last node reached from top by following next; top is not null.
List* listEnd(List* top);

// The zero-based position of the first node from top holding data (compared
// as addresses), or the number of nodes from top to the end when none does.
// A null top counts 0.
int listCount(List* top, const void* data);

// Unlinks and frees p. *top is where the list's head pointer is stored; when p
// is the head, its successor (or null) is stored there. Returns the neighbour
// that takes p's place: the successor for the head, else the predecessor.
List* listDelete(List** top, List* p);

// Frees every node from top to the end; payloads are not freed. Returns 0.
int listDestruct(List* top);
