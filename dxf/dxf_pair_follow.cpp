#include "dxf/dxf_pair_follow.h"

// Takes a byte-order mark off the read.
static void DxfPairFollowDropMark(DxfToken* first, std::string_view* text) {
    if (text->substr(0, kDxfByteOrderMark.size()) != kDxfByteOrderMark) return;
    text->remove_prefix(kDxfByteOrderMark.size());
    DxfScanLine(text->data(), text->data() + text->size(), first);
}

// Before the first group code: false for a blank line; a byte-order mark is
// taken off where the rules say.
static bool DxfPairFollowStart(DxfPairFollow* f, DxfToken* first, std::string_view* text) {
    if (f->rules.markOnFirstLine && f->firstRead) DxfPairFollowDropMark(first, text);
    if (first->length == 0 && !first->more) return false;
    f->started = true;
    if (!f->rules.markOnFirstLine) DxfPairFollowDropMark(first, text);
    return true;
}

bool DxfLooksLikeName(const DxfToken& t) {
    bool letter = false;
    for (size_t i = 0; i < t.length; ++i) {
        char c = t.text[i];
        if (c >= 'A' && c <= 'Z') {
            letter = true;
        } else if (!(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return letter && !t.more;
}

// After a fault: whole lines up to a "0" followed by a name, which is taken
// as the value of that group 0.
static DxfFollowStep DxfPairFollowResume(DxfPairFollow* f, const DxfToken& first) {
    if (f->zeroBefore && DxfLooksLikeName(first)) {
        f->resuming = false;
        f->code = 0;
        f->codeNext = true;
        return DxfFollowValue;
    }
    f->zeroBefore = DxfTokenIs(first, "0");
    return DxfFollowNone;
}

DxfFollowStep DxfPairFollowFault(DxfPairFollow* f) {
    if (f->rules.resumeAtName) {
        f->resuming = true;
        f->zeroBefore = false;
    } else {
        f->lost = true;
    }
    f->codeNext = false;  // past the group-code line
    f->common = kDxfFollowRare;
    return DxfFollowFault;
}

// A whole line's step, off the common line.
static DxfFollowStep DxfPairFollowWhole(DxfPairFollow* f, DxfToken* first, std::string_view* text) {
    if (f->lost) return DxfFollowNone;
    if (!f->started && !DxfPairFollowStart(f, first, text)) return DxfFollowNone;
    if (f->resuming) return DxfPairFollowResume(f, *first);
    bool isCode = f->codeNext;
    f->codeNext = !isCode;
    if (!isCode) return DxfFollowValue;
    return DxfPairFollowCode(f, *first);
}

// Leaves the common line: codeNext holds again.
static void DxfPairFollowLeaveCommon(DxfPairFollow* f) {
    if (f->common != kDxfFollowRare) f->codeNext = f->common == kDxfFollowCode;
    f->common = kDxfFollowRare;
}

// Back on the common line when the follower's state allows it.
static void DxfPairFollowPlain(DxfPairFollow* f) {
    bool plain = f->started && !f->lost && !f->resuming && !f->piece;
    f->common = !plain ? kDxfFollowRare : f->codeNext ? kDxfFollowCode : kDxfFollowValue;
}

DxfPairSeen DxfPairFollowRare(DxfPairFollow* f, DxfToken first, std::string_view text, bool endsLine) {
    DxfPairFollowLeaveCommon(f);
    bool piece = f->piece;
    f->piece = !endsLine;
    DxfFollowStep step = piece ? DxfFollowNone : DxfPairFollowWhole(f, &first, &text);
    f->firstRead = false;
    DxfPairFollowPlain(f);
    return DxfPairSeen{step, first, text, f->code};
}

void DxfPairFollowRejoin(DxfPairFollow* f) {
    DxfPairFollowLeaveCommon(f);
    f->codeNext = false;
    f->code = 0;
    f->piece = false;
    DxfPairFollowPlain(f);
}
