#include "dxf/dxf_pairs.h"

#include "dxf/parse_number.h"

#include <cstring>

DxfValueKind DxfValueKindOf(int code) {
    if ((code >= 310 && code <= 319) || code == 1004) return DxfValueChunk;
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
        (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059)) {
        return DxfValueReal;
    }
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070)) {
        return DxfValueInt16;
    }
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 459) || code == 1071) return DxfValueInt32;
    if (code >= 160 && code <= 169) return DxfValueInt64;
    if (code >= 290 && code <= 299) return DxfValueBool;
    return DxfValueText;
}

// The peeked block first, then the rest of the source.
static bool DxfPeekNext(void* context, const char** block, size_t* size) {
    DxfPairs* p = static_cast<DxfPairs*>(context);
    if (!p->peekGiven) {
        p->peekGiven = true;
        *block = p->peeked;
        *size = p->peekedSize;
        return p->peekedSize > 0;
    }
    return p->inner.next(p->inner.context, block, size);
}

// Fetches the next non-empty block; false when none is left.
static bool DxfCursorFetch(DxfByteCursor* c) {
    while (!c->ended) {
        const char* block = nullptr;
        size_t size = 0;
        if (!c->source.next(c->source.context, &block, &size) || size == 0) {
            c->ended = true;
            return false;
        }
        c->block = block;
        c->size = size;
        c->at = 0;
        return true;
    }
    return false;
}

// Copies n bytes into out; false when the input ends first.
static bool DxfCursorTake(DxfByteCursor* c, void* out, size_t n) {
    char* to = static_cast<char*>(out);
    while (n > 0) {
        if (c->at == c->size && !DxfCursorFetch(c)) return false;
        size_t step = c->size - c->at < n ? c->size - c->at : n;
        if (to != nullptr) std::memcpy(to, c->block + c->at, step);
        if (to != nullptr) to += step;
        c->at += step;
        c->offset += static_cast<int64_t>(step);
        n -= step;
    }
    return true;
}

// Appends the bytes up to the next NUL to text and steps past the NUL.
static bool DxfCursorString(DxfByteCursor* c, std::string* text) {
    text->clear();
    for (;;) {
        if (c->at == c->size && !DxfCursorFetch(c)) return false;
        const char* p = c->block + c->at;
        size_t avail = c->size - c->at;
        const void* nul = std::memchr(p, '\0', avail);
        size_t n = nul == nullptr ? avail : static_cast<size_t>(static_cast<const char*>(nul) - p);
        text->append(p, n);
        size_t step = nul == nullptr ? n : n + 1;
        c->at += step;
        c->offset += static_cast<int64_t>(step);
        if (nul != nullptr) return true;
    }
}

// A comment's group code, which may stand before the first section.
constexpr int kDxfCommentCode = 999;

// Binary files up to R12 give a code one byte (255 announcing a two-byte
// one); later ones give every code two bytes. The first pair is (0, SECTION)
// or a comment: the byte after the first code byte is NUL only for a
// two-byte 0, and the two bytes are 999 only as a two-byte comment (one byte
// 255 announces a comment's code in the older layout).
static bool DxfBinaryTwoByte(const char* block, size_t size) {
    size_t at = kDxfBinarySentinel.size();
    if (size < at + 2) return false;
    unsigned low = static_cast<unsigned char>(block[at]);
    unsigned high = static_cast<unsigned char>(block[at + 1]);
    return high == 0 || (low | high << 8) == kDxfCommentCode;
}

void DxfPairsOpen(DxfPairs* p, DxfSource source) {
    p->inner = source;
    p->peeked = nullptr;
    p->peekedSize = 0;
    p->peekGiven = false;
    if (!source.next(source.context, &p->peeked, &p->peekedSize)) p->peekedSize = 0;
    std::string_view head(p->peeked, p->peekedSize);
    p->binary = head.substr(0, kDxfBinarySentinel.size()) == kDxfBinarySentinel;
    p->twoByteCodes = p->binary && DxfBinaryTwoByte(p->peeked, p->peekedSize);
    DxfSource replay{DxfPeekNext, p};
    DxfReaderOpen(&p->text, replay);
    p->bytes = DxfByteCursor{replay, nullptr, 0, 0, 0, false};
    if (p->binary) DxfCursorTake(&p->bytes, nullptr, kDxfBinarySentinel.size());
    DxfPairFollowOpen(&p->follow, kDxfPairReaderRules);
    p->nextLine = 1;
    p->value.clear();
    p->faultCount = 0;
}

// ---- Binary pairs.

static bool DxfBinaryCode(DxfPairs* p, int* code) {
    unsigned char b[2] = {0, 0};
    if (!p->twoByteCodes) {
        if (!DxfCursorTake(&p->bytes, b, 1)) return false;
        if (b[0] != 255) {
            *code = b[0];
            return true;
        }
    }
    if (!DxfCursorTake(&p->bytes, b, 2)) return false;
    *code = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    return true;
}

// A little-endian signed integer of n bytes.
static bool DxfBinaryInteger(DxfPairs* p, size_t n, int64_t* value) {
    unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (!DxfCursorTake(&p->bytes, b, n)) return false;
    uint64_t u = 0;
    for (size_t i = n; i-- > 0;) u = u << 8 | b[i];
    if (n < 8 && (b[n - 1] & 0x80) != 0) u |= ~uint64_t{0} << (8 * n);  // sign extension
    *value = static_cast<int64_t>(u);
    return true;
}

static bool DxfBinaryReal(DxfPairs* p, double* value) {
    int64_t bits = 0;
    if (!DxfBinaryInteger(p, 8, &bits)) return false;
    std::memcpy(value, &bits, sizeof *value);
    return true;
}

static bool DxfBinaryValue(DxfPairs* p, DxfGroup* pair) {
    pair->typed = true;
    pair->text = std::string_view();
    pair->token = std::string_view();
    switch (DxfValueKindOf(pair->code)) {
        case DxfValueReal: return DxfBinaryReal(p, &pair->real);
        case DxfValueInt16: return DxfBinaryInteger(p, 2, &pair->integer);
        case DxfValueInt32: return DxfBinaryInteger(p, 4, &pair->integer);
        case DxfValueInt64: return DxfBinaryInteger(p, 8, &pair->integer);
        case DxfValueBool: return DxfBinaryInteger(p, 1, &pair->integer);
        case DxfValueChunk: {
            unsigned char length = 0;
            if (!DxfCursorTake(&p->bytes, &length, 1)) return false;
            pair->typed = false;
            return DxfCursorTake(&p->bytes, nullptr, length);
        }
        case DxfValueText: break;
    }
    pair->typed = false;
    if (!DxfCursorString(&p->bytes, &p->value)) return false;
    pair->text = p->value;
    DxfToken token{nullptr, 0, false};
    DxfScanLine(pair->text.data(), pair->text.data() + pair->text.size(), &token);
    pair->token = std::string_view(token.text, token.length);
    return true;
}

static bool DxfBinaryNext(DxfPairs* p, DxfGroup* pair) {
    pair->line = p->bytes.offset;
    return DxfBinaryCode(p, &pair->code) && DxfBinaryValue(p, pair);
}

// ---- ASCII pairs.

// The number of the line the last read belongs to.
static int64_t DxfPairsLineRead(const DxfPairs* p) { return p->nextLine - (p->text.lineEnded ? 1 : 0); }

// A read put together (across blocks, with a NUL, or long) and the
// follower's step on it; false at the end of the input.
static bool DxfPairsStepAssembled(DxfPairs* p, DxfPairSeen* seen) {
    DxfReader* r = &p->text;
    if (r->endMet || !DxfReadLineAssembled(r)) return false;
    p->nextLine += r->lineEnded ? 1 : 0;
    *seen = DxfPairFollowRead(&p->follow, r);
    return true;
}

// Reads on to the next read the follower has something to tell of, counting
// the lines ended; None at the end of the input. The common read, in place,
// ends its line, which the follower is told as a constant. Inlined at both
// of its calls, one for the group-code line and one for the value line, so
// that each has branches of its own, which go the same way line after line.
[[gnu::always_inline]] static inline DxfFollowStep DxfPairsStep(DxfPairs* p, std::string_view* text, DxfToken* token) {
    DxfReader* r = &p->text;
    DxfFollowStep step = DxfFollowNone;
    while (step == DxfFollowNone) {
        if (DxfReadLineInPlaceTo<true>(r, token)) {
            ++p->nextLine;
            *text = std::string_view(r->text, r->length);
            step = DxfPairFollowLine(&p->follow, token, text, true);
            continue;
        }
        DxfPairSeen seen;
        if (!DxfPairsStepAssembled(p, &seen)) return DxfFollowNone;
        *token = seen.first;
        *text = seen.text;
        step = seen.step;
    }
    return step;
}

// The value without its line end.
static std::string_view DxfPairsChomp(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Printable, and short enough for a warning.
static std::string DxfPairsShown(std::string_view text) {
    constexpr size_t kShownMax = 40;
    std::string shown(DxfPairsChomp(text).substr(0, kShownMax));
    for (char& c : shown) {
        if (c < ' ' || c > '~') c = '?';
    }
    return shown;
}

// The group-code line just read is a fault, noted here; the follower has
// begun to look for the "0" followed by a name where the pairs resume.
static void DxfPairsFault(DxfPairs* p, std::string_view text) {
    int64_t line = DxfPairsLineRead(p);
    if (p->faultCount < kDxfPairFaultsKept) p->faults[p->faultCount] = DxfPairFault{line, DxfPairsShown(text), 0};
    ++p->faultCount;
}

// The pairs resume at the name just read, the value of the "0" on the line
// before it.
static void DxfPairsResumed(DxfPairs* p, DxfGroup* pair) {
    pair->line = DxfPairsLineRead(p) - 1;
    if (p->faultCount <= kDxfPairFaultsKept) p->faults[p->faultCount - 1].resumedAt = pair->line;
}

// Invariant: the follower's steps that are not None come as a group code or
// a fault, then a value: the code's, or the name the pairs resume at.
static bool DxfAsciiNext(DxfPairs* p, DxfGroup* pair) {
    std::string_view text;
    DxfToken token{nullptr, 0, false};
    DxfFollowStep step = DxfPairsStep(p, &text, &token);
    if (step == DxfFollowNone) return false;
    bool fault = step == DxfFollowFault;
    if (fault) {
        DxfPairsFault(p, text);
    } else {
        pair->line = DxfPairsLineRead(p);
    }
    if (DxfPairsStep(p, &text, &token) == DxfFollowNone) return false;
    if (fault) DxfPairsResumed(p, pair);
    pair->code = p->follow.code;
    pair->text = DxfPairsChomp(text);
    pair->token = std::string_view(token.text, token.length);
    return true;
}

bool DxfGroupNext(DxfPairs* p, DxfGroup* pair) {
    pair->typed = false;
    pair->real = 0.0;
    pair->integer = 0;
    return p->binary ? DxfBinaryNext(p, pair) : DxfAsciiNext(p, pair);
}

double DxfGroupReal(const DxfGroup& pair) {
    if (pair.typed) {
        return DxfValueKindOf(pair.code) == DxfValueReal ? pair.real : static_cast<double>(pair.integer);
    }
    std::string_view token = DxfGroupToken(pair);
    return DxfParseDouble(token.data(), token.size());
}

int DxfGroupInt(const DxfGroup& pair) {
    if (pair.typed) {
        if (DxfValueKindOf(pair.code) == DxfValueReal) {
            // Held in range first: a cast of a double beyond int is undefined.
            if (!(pair.real > INT32_MIN)) return INT32_MIN;
            return pair.real < INT32_MAX ? static_cast<int>(pair.real) : INT32_MAX;
        }
        if (pair.integer > INT32_MAX) return INT32_MAX;
        if (pair.integer < INT32_MIN) return INT32_MIN;
        return static_cast<int>(pair.integer);
    }
    std::string_view token = DxfGroupToken(pair);
    return DxfParseInt(token.data(), token.size());
}
