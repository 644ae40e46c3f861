/*
 * Checks a doubly linked list whose head is itself a payload node, and then the crease pattern
 * that keeps its lines in such a list. A fresh list is one node with null data: the first add
 * passes a null position to fill it, and later adds pass the node to insert behind. Deletion takes
 * the address of the head pointer, because removing the head changes which node the caller must
 * hold on to and later destruct.
 */
#include "model/crease_pattern.h"
#include "model/list.h"
#include "tests/support/list_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<void*> Payloads(const List* head) { return ListPayloads(head); }

int d, e, f, g;  // payload addresses only

TEST(List, NewHeadIsEmptyButCountsAsOneNode) {
    List* top = listNew();
    EXPECT_EQ(top->data, nullptr);
    EXPECT_EQ(top->next, nullptr);
    EXPECT_EQ(listCount(top, listEnd(top)), 1);
    listDestruct(top);
}

TEST(List, AddWithNullStoresInHeadThenAppendKeepsOrder) {
    List* top = listNew();
    // The returned node is the head itself: the payload went into it and no node was added.
    EXPECT_EQ(listAdd(top, nullptr, &d), top);
    List* second = listAdd(top, listEnd(top), &e);
    EXPECT_EQ(second->prev, top);
    EXPECT_EQ(Payloads(top), (std::vector<void*>{&d, &e}));
    listDestruct(top);
}

TEST(List, InsertAfterMiddleNodeLinksBothNeighbours) {
    List* top = listNew();
    listAdd(top, nullptr, &d);
    List* second = listAdd(top, top, &e);
    listAdd(top, second, &f);
    // The list is d, e, f here, so g has to be linked between e and f.
    List* inserted = listAdd(top, second, &g);
    EXPECT_EQ(inserted->prev, second);
    EXPECT_EQ(inserted->next->data, &f);
    EXPECT_EQ(Payloads(top), (std::vector<void*>{&d, &e, &g, &f}));
    listDestruct(top);
}

TEST(List, CountIsPositionOrLength) {
    List* top = listNew();
    listAdd(top, nullptr, &d);
    listAdd(top, listEnd(top), &e);
    listAdd(top, listEnd(top), &f);
    EXPECT_EQ(listCount(top, &d), 0);
    EXPECT_EQ(listCount(top, &f), 2);
    // A payload that is not found gives the length, one past the last position, 2.
    EXPECT_EQ(listCount(top, &g), 3);
    EXPECT_EQ(listCount(top, listEnd(top)), 3);  // no node holds a node
    EXPECT_EQ(listCount(nullptr, &d), 0);
    listDestruct(top);
}

TEST(List, DeleteHeadOfTwoStoresSuccessor) {
    List* top = listNew();
    listAdd(top, nullptr, &d);
    List* second = listAdd(top, top, &e);
    List* stored = top;
    // With the head gone there is no predecessor to return, so the result is the successor, which
    // also becomes the stored head.
    EXPECT_EQ(listDelete(&stored, top), second);
    EXPECT_EQ(stored, second);
    EXPECT_EQ(second->prev, nullptr);
    EXPECT_EQ(Payloads(stored), (std::vector<void*>{&e}));
    listDestruct(stored);
}

TEST(List, DeleteOnlyNodeStoresNull) {
    List* stored = listNew();
    listAdd(stored, nullptr, &d);
    // The last node goes with this call, so no listDestruct follows.
    EXPECT_EQ(listDelete(&stored, stored), nullptr);
    EXPECT_EQ(stored, nullptr);
}

TEST(List, DeleteLastAndMiddleReturnPredecessor) {
    List* top = listNew();
    listAdd(top, nullptr, &d);
    List* second = listAdd(top, top, &e);
    List* third = listAdd(top, second, &f);
    List* fourth = listAdd(top, third, &g);
    List* stored = top;
    // Only removing the head moves the stored pointer; for other nodes it stays and the
    // predecessor comes back.
    EXPECT_EQ(listDelete(&stored, fourth), third);
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(listDelete(&stored, second), top);
    EXPECT_EQ(stored, top);
    EXPECT_EQ(Payloads(top), (std::vector<void*>{&d, &f}));
    listDestruct(top);
}

TEST(CreasePattern, NewIsEmptySheetOf400) {
    CreasePattern* cp = CreasePatternNew();
    EXPECT_EQ(cp->paperSize, 400.0);
    ASSERT_NE(cp->lines, nullptr);
    EXPECT_EQ(cp->lines->data, nullptr);
    EXPECT_EQ(listCount(cp->lines, listEnd(cp->lines)), 1);
    CreasePatternDestruct(cp);
}

TEST(CreasePattern, LineBlocksAreConsecutiveAndOutliveTheirNodes) {
    CreasePattern* cp = CreasePatternNew();
    // Enough records to fill several store chunks.
    for (int i = 0; i < 10000; ++i) {
        Line* block = LineBlockNew(cp, 4);
        // Marks the last record of the block; the first must still read 0, in every new block.
        block[3].type = 3;
        EXPECT_EQ(block[0].type, 0);
        EXPECT_EQ(&block[3] - &block[0], 3);
        // The first block fills the empty head, so 10000 adds give 10000 nodes, not 10001. Each
        // node points at the first of its block's four records.
        listAdd(cp->lines, i == 0 ? nullptr : listEnd(cp->lines), block);
    }
    EXPECT_EQ(listCount(cp->lines, listEnd(cp->lines)), 10000);
    CreasePatternDestruct(cp);  // leaks show under the sanitizers and valgrind
}

}  // namespace
