#include "dxf/dxf_pair_follow.h"

#include "dxf/parse_number.h"

// Before the first group code: false for a blank line; a byte-order mark is
// taken off the line.
static bool DxfPairFollowStart(DxfPairFollow* f, DxfToken* first, std::string_view* text) {
    if (first->length == 0 && !first->more) return false;
    f->started = true;
    if (text->substr(0, kDxfByteOrderMark.size()) == kDxfByteOrderMark) {
        text->remove_prefix(kDxfByteOrderMark.size());
        DxfScanLine(text->data(), text->data() + text->size(), first);
    }
    return true;
}

DxfFollowStep DxfPairFollowLine(DxfPairFollow* f, DxfToken* first, std::string_view* text, bool endsLine) {
    bool piece = f->piece;
    f->piece = !endsLine;
    if (f->lost || piece) return DxfFollowNone;
    if (!f->started && !DxfPairFollowStart(f, first, text)) return DxfFollowNone;
    bool isCode = f->codeNext;
    f->codeNext = !f->codeNext;
    if (!isCode) return DxfFollowValue;
    if (!DxfParseCode(first->text, first->length, &f->code)) {
        f->lost = true;
        return DxfFollowLost;
    }
    return DxfFollowCode;
}
