#pragma once

// A list read with its links checked in both directions: a test that reads a
// pattern's lines through here also proves the list the code left behind is
// whole, whichever way the next reader walks it.

#include "model/crease_pattern.h"
#include "model/list.h"

#include <gtest/gtest.h>

#include <vector>

// The payloads from head to the end. Fails the test where head->prev is not
// null, where n->next->prev != n, or where walking back from the last node
// does not meet every node again in reverse.
inline std::vector<void*> ListPayloads(const List* head) {
    std::vector<void*> payloads;
    if (head == nullptr) return payloads;
    EXPECT_EQ(head->prev, nullptr);
    std::vector<const List*> forward;
    for (const List* n = head; n != nullptr; n = n->next) {
        if (n->next != nullptr) {
            EXPECT_EQ(n->next->prev, n) << "node " << forward.size();
        }
        forward.push_back(n);
        payloads.push_back(n->data);
    }
    size_t at = forward.size();
    for (const List* n = forward.back(); n != nullptr; n = n->prev) {
        if (at == 0) {
            ADD_FAILURE() << "walking back passes the head";
            break;
        }
        EXPECT_EQ(n, forward[--at]) << "node " << at << " walking back";
    }
    EXPECT_EQ(at, 0u) << "walking back ends early";
    return payloads;
}

// The pattern's lines in list order, the links checked as above; the head of
// an empty pattern holds no line.
inline std::vector<Line> PatternLines(const CreasePattern* cp) {
    std::vector<Line> lines;
    for (void* data : ListPayloads(cp->lines)) {
        if (data != nullptr) lines.push_back(*static_cast<const Line*>(data));
    }
    return lines;
}
