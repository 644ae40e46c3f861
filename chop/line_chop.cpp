#include "chop/line_chop.h"

#include "chop/line_chop_fast.h"
#include "chop/line_pair_cut.h"
#include "chop/line_split.h"
#include "model/list.h"

// Appends piece behind the list's current end, so the outer walk reaches it.
static void LineChopAppend(CreasePattern* cp, Line* piece) {
    listAdd(cp->lines, listEnd(cp->lines), piece);
}

// Replaces the line at node by its two pieces at point, printing marker
// first ("Ta" for the first line of the pair, "Tb" for the second). Returns the
// node the walk goes on with: the line's successor, which exists because it is
// read after the appends.
static List* LineChopCutOne(CreasePattern* cp, List* node, const vector2d& point, const char* marker,
                            TextSink* out) {
    TextSinkPuts(out, marker);
    Line* pieces = LineBlockNew(cp, 2);
    LineSplitInto(pieces, *static_cast<const Line*>(node->data), point);
    LineChopAppend(cp, &pieces[0]);
    LineChopAppend(cp, &pieces[1]);
    List* next = node->next;
    listDelete(&cp->lines, node);
    return next;
}

// Replaces A and B by their pieces, all split at Q, A's two first. Returns
// A's successor read after B's node is gone, so that when B directly
// followed A the walk goes on with the node after B.
static List* LineChopCutBoth(CreasePattern* cp, List* outer, List* inner, const vector2d& Q,
                             TextSink* out) {
    TextSinkPuts(out, "X ");
    Line* pieces = LineBlockNew(cp, 4);
    LineSplitInto(&pieces[0], *static_cast<const Line*>(outer->data), Q);
    LineSplitInto(&pieces[2], *static_cast<const Line*>(inner->data), Q);
    for (int i = 0; i < 4; ++i) LineChopAppend(cp, &pieces[i]);
    listDelete(&cp->lines, inner);
    List* next = outer->next;
    listDelete(&cp->lines, outer);
    return next;
}

// Tests the line at outer, as the first line, against every other node from
// the head on. Returns the next outer node: after a cut of the first line the
// successor the cut names (its caller then starts a fresh inner walk), else
// outer's successor once the inner walk has run past the end.
static List* LineChopWalkInner(CreasePattern* cp, List* outer, TextSink* out) {
    const Line* A = static_cast<const Line*>(outer->data);
    List* inner = cp->lines;
    while (inner != nullptr) {
        if (inner == outer) {
            inner = inner->next;
            continue;
        }
        PairCutResult result = LinePairCutShrinking(*A, *static_cast<const Line*>(inner->data));
        switch (result.cut) {
            case NoCut: inner = inner->next; break;
            case CutSecond: inner = LineChopCutOne(cp, inner, result.point, "Tb", out); break;
            case CutFirst: return LineChopCutOne(cp, outer, result.point, "Ta", out);
            case CutBoth: return LineChopCutBoth(cp, outer, inner, result.point, out);
        }
    }
    return outer->next;
}

int LineChopReference(CreasePattern* cp, TextSink* out) {
    // An empty pattern's head (null data) is never tested: the inner walk
    // only meets the outer node itself.
    for (List* outer = cp->lines; outer != nullptr;) outer = LineChopWalkInner(cp, outer, out);
    TextSinkPuts(out, "numlist:");
    TextSinkPutInt(out, listCount(cp->lines, listEnd(cp->lines)));
    TextSinkPuts(out, "\n");
    return 0;
}

int LineChop(CreasePattern* cp, TextSink* out) { return LineChopFast(cp, out); }

int LineChop(CreasePattern* cp, std::FILE* out) {
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpen(sink.get(), out);
    LineChop(cp, sink.get());
    TextSinkFlush(sink.get());
    return 0;
}
