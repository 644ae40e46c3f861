#include "dxf/dxf_reader.h"

#include <cerrno>
#include <cstring>

// Bytes asked of the stream at a time.
constexpr size_t kDxfFileBlock = size_t{1} << 16;

// Hands out the stream in blocks of kDxfFileBlock bytes. A short block means
// the end of the file or a failed read; the stream is not asked again after it.
static bool DxfFileNext(void* context, const char** block, size_t* size) {
    DxfFileSource* s = static_cast<DxfFileSource*>(context);
    if (s->done) return false;
    errno = 0;
    size_t got = std::fread(s->buffer.get(), 1, kDxfFileBlock, s->fp);
    if (got < kDxfFileBlock) {
        s->done = true;
        // The reason is kept at once: whatever runs next may set errno again.
        if (std::ferror(s->fp) != 0) s->error = errno != 0 ? errno : EIO;
    }
    *block = s->buffer.get();
    *size = got;
    return got > 0;
}

DxfSource DxfSourceOfFile(DxfFileSource* file, std::FILE* fp) {
    file->fp = fp;
    file->buffer = std::make_unique<char[]>(kDxfFileBlock);
    file->done = false;
    file->error = 0;
    return DxfSource{DxfFileNext, file};
}

// Hands out the whole memory as one block.
static bool DxfBytesNext(void* context, const char** block, size_t* size) {
    DxfBytesSource* s = static_cast<DxfBytesSource*>(context);
    if (s->given) return false;
    s->given = true;
    *block = s->bytes;
    *size = s->size;
    return s->size > 0;
}

DxfSource DxfSourceOfBytes(DxfBytesSource* memory, const char* bytes, size_t size) {
    *memory = DxfBytesSource{bytes, size, false};
    return DxfSource{DxfBytesNext, memory};
}

void DxfReaderOpen(DxfReader* r, DxfSource source) {
    r->source = source;
    r->block = nullptr;
    r->size = 0;
    r->at = 0;
    r->ended = false;
    r->blockHasNul = false;
    r->heldCr = false;
    r->endMet = false;
    r->lineEnded = false;
    r->line[0] = '\0';
    r->text = r->line;
    r->length = 0;
    r->token = DxfToken{r->line, 0, false};
}

// Moves to the next non-empty block; false when the input has no byte left.
static bool DxfReaderFetch(DxfReader* r) {
    if (r->ended) return false;
    const char* block = nullptr;
    size_t size = 0;
    if (!r->source.next(r->source.context, &block, &size)) size = 0;
    // The text end-of-file mark: nothing after it is input.
    const void* mark = size == 0 ? nullptr : std::memchr(block, 0x1A, size);
    if (mark != nullptr) {
        size = static_cast<size_t>(static_cast<const char*>(mark) - block);
        r->ended = true;
    }
    if (size == 0) {
        r->ended = true;
        return false;
    }
    r->block = block;
    r->size = size;
    r->at = 0;
    r->blockHasNul = std::memchr(block, '\0', size) != nullptr;
    return true;
}

// Appends count bytes of the current block to the line and steps past skip.
static void DxfReaderTake(DxfReader* r, size_t* n, size_t count, size_t skip) {
    std::memcpy(r->line + *n, r->block + r->at, count);
    *n += count;
    r->at += skip;
}

// Takes what the current block offers to the read holding n characters.
// Returns true when the read is complete (LF taken or kDxfReadMax reached).
static bool DxfReaderTakeSpan(DxfReader* r, size_t* n) {
    const char* p = r->block + r->at;
    size_t avail = r->size - r->at;
    size_t room = kDxfReadMax - *n;
    // One byte more than room: a CR LF is one character once the CR is dropped.
    size_t window = avail < room + 1 ? avail : room + 1;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));
    if (lf != nullptr) {
        size_t i = static_cast<size_t>(lf - p);
        if (i > 0 && p[i - 1] == '\r') {
            DxfReaderTake(r, n, i - 1, i + 1);
            r->line[(*n)++] = '\n';
        } else if (i < room) {
            DxfReaderTake(r, n, i + 1, i + 1);
        } else {
            DxfReaderTake(r, n, room, room);  // the LF starts the next read
        }
        return true;
    }
    if (avail > room) {
        DxfReaderTake(r, n, room, room);
        return true;
    }
    // The block ends inside the line. A CR at its end is held back until the
    // next block tells whether a LF follows it.
    bool cr = p[avail - 1] == '\r';
    DxfReaderTake(r, n, cr ? avail - 1 : avail, avail);
    r->heldCr = cr;
    return false;
}

// Most lines are a few characters: a plain loop finds their end before a
// library call would have started.
size_t DxfFindLf(const char* p, size_t size) {
    constexpr size_t kShortLine = 16;  // characters looked at one by one
    size_t shortEnd = size < kShortLine ? size : kShortLine;
    for (size_t i = 0; i < shortEnd; ++i) {
        if (p[i] == '\n') return i;
    }
    if (size <= kShortLine) return size;
    const void* lf = std::memchr(p + kShortLine, '\n', size - kShortLine);
    return lf == nullptr ? size : static_cast<size_t>(static_cast<const char*>(lf) - p);
}

// Kept out of line so that the common read stays small. The line holds a LF
// only as its last character, so the tokenizer's stop at the LF is its end.
bool DxfReadLineAssembled(DxfReader* r) {
    size_t n = 0;
    bool nulPossible = false;
    for (;;) {
        if (r->at == r->size) {
            bool more = DxfReaderFetch(r);
            if (r->heldCr) {
                r->heldCr = false;
                if (!more || r->block[0] != '\n') r->line[n++] = '\r';
                if (n == kDxfReadMax) break;
            }
            if (!more) {
                r->endMet = true;
                break;
            }
        }
        nulPossible = nulPossible || r->blockHasNul;
        if (DxfReaderTakeSpan(r, &n)) break;
    }
    r->line[n] = '\0';
    const void* nul = nulPossible ? std::memchr(r->line, '\0', n) : nullptr;
    r->text = r->line;
    r->length = nul == nullptr ? n : static_cast<size_t>(static_cast<const char*>(nul) - r->line);
    DxfScanLine(r->text, r->text + r->length, &r->token);
    r->lineEnded = n > 0 && r->line[n - 1] == '\n';
    return n > 0;
}
