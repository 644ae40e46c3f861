#pragma once

#include "dxf/parse_number.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

// A DXF text file as lines and tokens, read by the program's own text rules on
// every platform: a CR directly before a LF is dropped (also across blocks),
// a byte 0x1A ends the input, a lone CR is an ordinary character, and one
// read takes at most kDxfReadMax characters. What the lines mean is the
// import's business; this only reads them.

// Bytes of a line put together across blocks, the terminating NUL included.
constexpr size_t kDxfLineBufferBytes = 1024;
// One read takes at most this many characters, so that the line and its
// tokens always fit their kDxfLineBufferBytes buffers.
constexpr size_t kDxfReadMax = 999;
static_assert(kDxfReadMax < kDxfLineBufferBytes, "a read and its NUL fit the line buffer");

// Hands out the input in blocks, start to end; returns false when no byte is
// left. A block stays valid until the next call.
struct DxfSource {
    bool (*next)(void* context, const char** block, size_t* size);
    void* context;
};

// A stream handed out in blocks of kDxfFileBlock bytes.
struct DxfFileSource {
    std::FILE* fp;
    std::unique_ptr<char[]> buffer;  // kDxfFileBlock bytes
    bool done;    // the stream gave a short block: end of file or a failed read
    int error;    // errno of the read that failed, 0 while none did
};

// Bytes already in memory, handed out as one block.
struct DxfBytesSource {
    const char* bytes;
    size_t size;
    bool given;  // the one block has been handed out
};

// The source over fp; file must outlive the reading. Throws std::bad_alloc
// when its buffer cannot be had.
DxfSource DxfSourceOfFile(DxfFileSource* file, std::FILE* fp);
DxfSource DxfSourceOfBytes(DxfBytesSource* memory, const char* bytes, size_t size);

// The first token of a line and whether a second one follows it.
struct DxfToken {
    const char* text;
    size_t length;
    bool more;
};

// The input as lines; the last read's text and first token stay valid until
// the next read.
struct DxfReader {
    DxfSource source;
    const char* block;  // current block, block[at..size) not read yet
    size_t size;
    size_t at;
    bool ended;        // nothing more to fetch: end of input, 0x1A, or a failed read
    bool blockHasNul;  // only then must a line be searched for a NUL
    bool heldCr;       // a CR closed the previous block; whether a LF follows is open
    bool endMet;       // a read has run into the end of the input
    bool lineEnded;    // the last read took a line feed (a long line is read in pieces)
    char line[kDxfLineBufferBytes];  // the last read when it was put together, NUL-terminated
    const char* text;  // the last read: line, or where it lies in the block
    size_t length;     // characters of text before its first NUL
    DxfToken token;    // the first token of text
};

void DxfReaderOpen(DxfReader* r, DxfSource source);

// The UTF-8 byte-order mark some programs write before the first line; every
// reading of the file's structure passes over it.
constexpr std::string_view kDxfByteOrderMark = "\xEF\xBB\xBF";

// Space, tab, LF, VT, FF and CR separate tokens; as bits of the byte values 0..32.
constexpr uint64_t kDxfBlankBits = uint64_t{1} << ' ' | uint64_t{1} << '\t' | uint64_t{1} << '\n' |
                                   uint64_t{1} << '\v' | uint64_t{1} << '\f' | uint64_t{1} << '\r';

inline bool DxfIsBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kDxfBlankBits >> u) & 1) != 0;
}

// The index of the first LF in p[0..size), or size when there is none.
size_t DxfFindLf(const char* p, size_t size);

// The one tokenizer: splits p[0..end) at blanks as far as its first LF and
// stores the first token in *token, noting whether a second one follows;
// returns where the LF is, or end when there is none before. The LF is a
// blank itself, so the blanks that may end the line stop at it.
inline const char* DxfScanLine(const char* p, const char* end, DxfToken* token) {
    while (p < end && *p != '\n' && DxfIsBlank(*p)) ++p;
    const char* begin = p;
    while (p < end && !DxfIsBlank(*p)) ++p;
    token->text = begin;
    token->length = static_cast<size_t>(p - begin);
    while (p < end && *p != '\n' && DxfIsBlank(*p)) ++p;
    token->more = p < end && *p != '\n';
    if (token->more) p += DxfFindLf(p, static_cast<size_t>(end - p));
    return p;
}

// The common read, taken where it lies: the line and its LF are inside the
// current block, which holds no NUL, and make at most kDxfReadMax characters.
// A CR before the LF is left in place: to every reader of a line, CR and LF
// are both blanks around the tokens. The first token goes to *token as well
// as to r->token: a caller that copied it back out of r->token at once would
// wait on the stores just made, which the processor cannot hand on to a load
// of another width. Inline, as it runs once per line.
//
// byField: r->token is stored field by field, for a caller whose token stays
// in registers, where a copy of the whole record goes through the stack (a
// wide load of the narrow stores just made) and stalls every line. The
// default reading copies it whole, which costs it fewer instructions.
template <bool byField = false>
inline bool DxfReadLineInPlaceTo(DxfReader* r, DxfToken* token) {
    if (r->blockHasNul || r->at == r->size) return false;
    const char* p = r->block + r->at;
    size_t avail = r->size - r->at;
    size_t window = avail < kDxfReadMax ? avail : kDxfReadMax;
    size_t lf = static_cast<size_t>(DxfScanLine(p, p + window, token) - p);
    if (lf == window) return false;
    r->text = p;
    r->length = lf + 1;
    if constexpr (byField) {
        r->token.text = token->text;
        r->token.length = token->length;
        r->token.more = token->more;
    } else {
        r->token = *token;
    }
    r->at += lf + 1;
    r->lineEnded = true;
    return true;
}

inline bool DxfReadLineInPlace(DxfReader* r) {
    DxfToken token;
    return DxfReadLineInPlaceTo(r, &token);
}

// A read put together in r->line: across blocks, with a NUL, or long.
bool DxfReadLineAssembled(DxfReader* r);

// Reads the characters up to and including the next LF, at most kDxfReadMax.
// Returns false when no character was left. A NUL ends the line's text, but
// the characters after it still belong to this read.
inline bool DxfReadLine(DxfReader* r) { return DxfReadLineInPlace(r) || DxfReadLineAssembled(r); }

// A token that is word and the only token of its line.
inline bool DxfTokenIs(const DxfToken& t, std::string_view word) {
    return !t.more && std::string_view(t.text, t.length) == word;
}

// The last read's first token as a group code or colour number, and as a
// coordinate.
inline int DxfReaderInt(const DxfReader* r) { return DxfParseInt(r->token.text, r->token.length); }
inline double DxfReaderDouble(const DxfReader* r) { return DxfParseDouble(r->token.text, r->token.length); }
