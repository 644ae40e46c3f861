#include "dxf/line_from_dxf.h"

#include "dxf/dxf_summary.h"
#include "dxf/parse_number.h"
#include "model/format_number.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Bytes of a line put together across blocks, the terminating NUL included.
constexpr size_t kLineBufferBytes = 1024;
// One read takes at most this many characters, so that the line and its
// tokens always fit their kLineBufferBytes buffers.
constexpr size_t kReadMax = 999;
// Bytes asked of the stream at a time.
constexpr size_t kFileBlock = size_t{1} << 16;
// The bounding box starts inverted at this size, in drawing units.
constexpr double kBoxStart = 10000000.0;

// Hands out the input in blocks, start to end; returns false when no byte is
// left. A block stays valid until the next call.
struct DxfSource {
    bool (*next)(void* context, const char** block, size_t* size);
    void* context;
};

// Notes, for the summary, the names of the entities in the ENTITIES section
// that are not LINEs. Outside a LINE entity the import looks at each line by
// itself; this light look pairs the lines after "ENTITIES" into group codes
// and values, and an entity's name is the value of a group code 0. Beside it
// the watch follows the file's own pairs from its first line up to the
// ENTITIES section's header, to tell where that header really is, and again
// after the section's end, in case another ENTITIES section follows; inside
// the section the kinds' pairing (then in step with the file's) tells which
// creases came from a word LINE that was no entity's name there.
struct DxfWatch {
    DxfSummary* summary;
    bool active;    // counting entity kinds: from the reading's start to the section's end
    bool codeNext;  // the next line is a group code
    bool nameNext;  // the next line is the value of a group code 0
    bool nameLine;  // the line just seen was the value of a group code 0, while counting
    // The file's own pairs, up to the header.
    bool following;    // following them: outside the ENTITIES section, and the pairs held
    int nextLine;      // text line number of the next read, from 1
    int line;          // text line number of the read just seen
    bool pairCode;     // the next read is a group-code line
    int pendingCode;   // the group code whose value line comes next
    int code;          // the group code of the read just seen when it was a value line, else -1
    bool sectionNext;  // (0, SECTION) was read: a group 2 names the section
    std::string section;  // the section in effect, "" outside any
};

// Distinct names kept, and characters of each; a broken file cannot make the
// summary grow beyond this.
constexpr size_t kWatchNamesMax = 64;
constexpr size_t kWatchNameLength = 40;

static void DxfWatchName(DxfSummary* summary, std::string_view name) {
    if (name == "LINE" || name == "VERTEX" || name == "SEQEND" || name.empty()) return;
    std::string kept(name.substr(0, kWatchNameLength));
    for (char& c : kept) {
        if (c < '!' || c > '~') c = '?';  // the warning stays one line of printable text
    }
    for (size_t i = 0; i < summary->skippedNames.size(); ++i) {
        if (summary->skippedNames[i] == kept) {
            ++summary->skippedCounts[i];
            return;
        }
    }
    if (summary->skippedNames.size() < kWatchNamesMax) {
        summary->skippedNames.push_back(kept);
        summary->skippedCounts.push_back(1);
        return;
    }
    // Full: one more entry stands for every kind not kept.
    if (summary->skippedNames.size() == kWatchNamesMax) {
        summary->skippedNames.push_back("(other)");
        summary->skippedCounts.push_back(0);
    }
    ++summary->skippedCounts.back();
}

// The first token of a line and whether a second one follows it.
struct DxfToken {
    const char* text;
    size_t length;
    bool more;
};

// The pairs are lost: nothing more about the structure is judged.
static void DxfWatchLost(DxfWatch* w) {
    w->summary->structureKept = false;
    w->following = false;
}

// Counts entity kinds, given a line's first token. A group-code line that
// does not begin like a number means the pairs are lost.
static void DxfWatchKinds(DxfWatch* w, std::string_view token) {
    w->nameLine = false;
    if (!w->active) return;
    if (w->codeNext) {
        w->nameNext = token == "0";
        bool numeric = !token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '-' || token[0] == '+');
        if (!numeric) DxfWatchLost(w);
    } else if (w->nameNext) {
        w->nameLine = true;
        if (token == "ENDSEC") {
            // The section's end: follow the file's pairs again, from the
            // group code that comes next.
            w->active = false;
            w->following = w->summary->structureKept;
            w->pairCode = false;  // this line, the value of a group 0, is followed too
            w->pendingCode = 0;
        } else {
            DxfWatchName(w->summary, token);
        }
    }
    w->codeNext = !w->codeNext;
}

// A group code as the file's structure needs it: an optional sign and
// digits, nothing else. The reading itself takes any text, as the number at
// its start.
static bool DxfStrictCode(std::string_view token, int* code) {
    constexpr size_t kCodeDigitsMax = 6;  // codes run to 1071
    size_t at = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    if (token.size() == at || token.size() - at > kCodeDigitsMax) return false;
    int value = 0;
    for (size_t i = at; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        value = value * 10 + (token[i] - '0');
    }
    *code = token[0] == '-' ? -value : value;
    return true;
}

// An ENTITIES section's header. At the first, kinds counted from an earlier
// start (a line that only contained the word) were not entities, and
// counting starts again; a later one adds its entities to the count.
static void DxfWatchHeader(DxfWatch* w) {
    bool first = w->summary->headerLine == 0;
    if (first) w->summary->headerLine = w->line;
    w->following = false;
    if (!w->summary->entitiesFound) return;  // the reading starts here: counting begins after this line
    if (first) {
        w->summary->skippedNames.clear();
        w->summary->skippedCounts.clear();
    }
    w->active = true;
    w->codeNext = true;
    w->nameNext = false;
}

// Follows the file's own pairs up to the ENTITIES section's header: which
// section a line stands in, and where the header is. A group-code line that
// is no integer means the pairs are lost, and nothing more is judged.
static void DxfWatchPairs(DxfWatch* w, const DxfToken& first) {
    std::string_view token(first.text, first.length);
    bool isCode = w->pairCode;
    w->pairCode = !w->pairCode;
    if (isCode) {
        w->code = -1;
        if (!DxfStrictCode(token, &w->pendingCode)) DxfWatchLost(w);
        return;
    }
    w->code = w->pendingCode;
    bool only = !first.more;
    if (w->code == 0) {
        w->sectionNext = token == "SECTION" && only;
        if (token == "ENDSEC" && only) w->section.clear();
    } else if (w->code == 2 && w->sectionNext) {
        w->sectionNext = false;
        w->section = std::string(token.substr(0, kWatchNameLength));
        for (char& c : w->section) {
            if (c < '!' || c > '~') c = '?';  // the warning stays one line of printable text
        }
        if (token == "ENTITIES" && only) DxfWatchHeader(w);
    }
}

// Looks at a line read, given by its first token; endsLine says whether the
// read took a line feed (a long line is read in pieces).
static void DxfWatchLine(DxfWatch* w, const DxfToken& first, bool endsLine) {
    w->line = w->nextLine;
    if (endsLine) ++w->nextLine;
    DxfWatchKinds(w, std::string_view(first.text, first.length));
    if (w->following) DxfWatchPairs(w, first);
}

// Notes a crease about to be read: one whose word LINE was not the value of
// a group 0 in the ENTITIES section came from a text, a layer name, a block
// definition or another section. Past the header the kinds' pairing says
// which lines are such values, and the counting ends with the section.
static void DxfWatchCrease(DxfWatch* w) {
    if (!w->summary->structureKept) return;
    if (w->summary->headerLine == 0) {
        ++w->summary->creasesBeforeHeader;
    } else if (!(w->active && w->nameLine)) {
        ++w->summary->creasesOutside;
    }
}

// Where the line just seen stands, for the summary: "inside the BLOCKS
// section (a group 8 value)".
static void DxfWatchNoteStart(const DxfWatch* w) {
    DxfSummary* summary = w->summary;
    summary->startLine = w->line;
    summary->startInSection = !w->section.empty();
    summary->startPlace = w->section.empty() ? "outside any section" : "inside the " + w->section + " section";
    if (w->code >= 0) summary->startPlace += " (a group " + std::to_string(w->code) + " value)";
}

// The input as lines, read by the text rules: a CR directly before a LF is
// dropped (also across blocks), a byte 0x1A ends the input, a lone CR is an
// ordinary character, and one read takes at most kReadMax characters.
struct DxfReader {
    DxfSource source;
    const char* block;  // current block, block[at..size) not read yet
    size_t size;
    size_t at;
    bool ended;        // nothing more to fetch: end of input, 0x1A, or a failed read
    bool blockHasNul;  // only then must a line be searched for a NUL
    bool heldCr;       // a CR closed the previous block; whether a LF follows is open
    bool endMet;       // a read has run into the end of the input
    char line[kLineBufferBytes];  // the last read when it was put together, NUL-terminated
    const char* text;  // the last read: line, or where it lies in the block
    size_t length;     // characters of text before its first NUL
    DxfToken token;    // the first token of text
    struct DxfWatch* watch;  // sees every line read once it is set, or null
};

static void DxfReaderOpen(DxfReader* r, DxfSource source) {
    r->source = source;
    r->block = nullptr;
    r->size = 0;
    r->at = 0;
    r->ended = false;
    r->blockHasNul = false;
    r->heldCr = false;
    r->endMet = false;
    r->line[0] = '\0';
    r->text = r->line;
    r->length = 0;
    r->token = DxfToken{r->line, 0, false};
    r->watch = nullptr;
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
// Returns true when the read is complete (LF taken or kReadMax reached).
static bool DxfReaderTakeSpan(DxfReader* r, size_t* n) {
    const char* p = r->block + r->at;
    size_t avail = r->size - r->at;
    size_t room = kReadMax - *n;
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

// The index of the first LF in p[0..size), or size when there is none. Most
// lines are a few characters: a plain loop finds their end before a library
// call would have started.
static size_t DxfFindLf(const char* p, size_t size) {
    constexpr size_t kShortLine = 16;
    size_t shortEnd = size < kShortLine ? size : kShortLine;
    for (size_t i = 0; i < shortEnd; ++i) {
        if (p[i] == '\n') return i;
    }
    if (size <= kShortLine) return size;
    const void* lf = std::memchr(p + kShortLine, '\n', size - kShortLine);
    return lf == nullptr ? size : static_cast<size_t>(static_cast<const char*>(lf) - p);
}

// Space, tab, LF, VT, FF and CR separate tokens; as bits of the byte values 0..32.
constexpr uint64_t kBlankBits = uint64_t{1} << ' ' | uint64_t{1} << '\t' | uint64_t{1} << '\n' |
                                uint64_t{1} << '\v' | uint64_t{1} << '\f' | uint64_t{1} << '\r';

static bool DxfIsBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kBlankBits >> u) & 1) != 0;
}

// Splits text[0..length) at blanks, as far as its first two tokens.
static DxfToken DxfTokenOfText(const char* text, size_t length) {
    const char* p = text;
    const char* end = p + length;
    while (p < end && DxfIsBlank(*p)) ++p;
    const char* begin = p;
    while (p < end && !DxfIsBlank(*p)) ++p;
    const char* tokenEnd = p;
    while (p < end && DxfIsBlank(*p)) ++p;
    return DxfToken{begin, static_cast<size_t>(tokenEnd - begin), p < end};
}

// Splits p[0..end) at blanks as far as its first LF and stores the first
// token in *token; returns where the LF is, or end when there is none before.
// The LF is a blank itself, so the blanks that may end the line stop at it.
static const char* DxfScanLine(const char* p, const char* end, DxfToken* token) {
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
// current block, which holds no NUL, and make at most kReadMax characters. A
// CR before the LF is left in place: to every reader of a line, CR and LF are
// both blanks around the tokens.
static bool DxfReadLineInPlace(DxfReader* r) {
    if (r->blockHasNul || r->at == r->size) return false;
    const char* p = r->block + r->at;
    size_t avail = r->size - r->at;
    size_t window = avail < kReadMax ? avail : kReadMax;
    DxfToken token;
    size_t lf = static_cast<size_t>(DxfScanLine(p, p + window, &token) - p);
    if (lf == window) return false;
    r->text = p;
    r->length = lf + 1;
    r->token = token;
    r->at += lf + 1;
    if (r->watch != nullptr) DxfWatchLine(r->watch, r->token, true);
    return true;
}

// A read put together in line: across blocks, with a NUL, or long. Kept
// apart so that the common read stays small.
[[gnu::noinline]] static bool DxfReadLineAssembled(DxfReader* r) {
    size_t n = 0;
    bool nulPossible = false;
    for (;;) {
        if (r->at == r->size) {
            bool more = DxfReaderFetch(r);
            if (r->heldCr) {
                r->heldCr = false;
                if (!more || r->block[0] != '\n') r->line[n++] = '\r';
                if (n == kReadMax) break;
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
    r->token = DxfTokenOfText(r->text, r->length);
    if (n > 0 && r->watch != nullptr) DxfWatchLine(r->watch, r->token, r->line[n - 1] == '\n');
    return n > 0;
}

// Reads the characters up to and including the next LF, at most kReadMax.
// Returns false when no character was left. A NUL ends the line's text, but
// the characters after it still belong to this read.
static bool DxfReadLine(DxfReader* r) { return DxfReadLineInPlace(r) || DxfReadLineAssembled(r); }

struct DxfFileSource {
    std::FILE* fp;
    std::unique_ptr<char[]> buffer;  // kFileBlock bytes
    bool done;    // the stream gave a short block: end of file or a failed read
    int error;    // errno of the read that failed, 0 while none did
};

// Hands out the stream in blocks of kFileBlock bytes. A short block means the
// end of the file or a failed read; the stream is not asked again after it.
static bool DxfFileNext(void* context, const char** block, size_t* size) {
    DxfFileSource* s = static_cast<DxfFileSource*>(context);
    if (s->done) return false;
    errno = 0;
    size_t got = std::fread(s->buffer.get(), 1, kFileBlock, s->fp);
    if (got < kFileBlock) {
        s->done = true;
        if (std::ferror(s->fp) != 0) s->error = errno != 0 ? errno : EIO;
    }
    *block = s->buffer.get();
    *size = got;
    return got > 0;
}

struct DxfBytesSource {
    const char* bytes;
    size_t size;
    bool given;  // the one block has been handed out
};

// Hands out the whole memory as one block.
static bool DxfBytesNext(void* context, const char** block, size_t* size) {
    DxfBytesSource* s = static_cast<DxfBytesSource*>(context);
    if (s->given) return false;
    s->given = true;
    *block = s->bytes;
    *size = s->size;
    return s->size > 0;
}

// A line whose only token is LINE starts an entity.
static bool DxfIsLineStart(const DxfToken& t) {
    return !t.more && std::string_view(t.text, t.length) == "LINE";
}

static int DxfTokenInt(const DxfReader* r) { return DxfParseInt(r->token.text, r->token.length); }

static double DxfTokenDouble(const DxfReader* r) { return DxfParseDouble(r->token.text, r->token.length); }

int LineTypeFromColour(int colour) {
    if (colour == 1 || (colour >= 10 && colour <= 39)) return 3;
    if (colour == 5 || (colour >= 140 && colour <= 199)) return 2;
    if (colour == 3 || (colour >= 60 && colour <= 129)) return 1;
    return 0;
}

// Working state of one import.
struct DxfImport {
    CreasePattern* cp;
    TextSink* out;
    int colour;  // of the entity being read; 256 when it has no group 62
    // Last values of groups 10, 20, 11, 21, in drawing units. They carry over
    // from one entity to the next; 0.0 until a group first gives them.
    double startX, startY, endX, endY;
    int count;   // LINE entities stored
    List* last;  // node holding the line stored last, null before the first
    double leastX, leastY, greatestX, greatestY;  // box of the stored lines
    DxfSummary* summary;  // what was not converted, or null when nobody asked
};

static double DxfLarger(double a, double b) { return a > b ? a : b; }
static double DxfSmaller(double a, double b) { return a < b ? a : b; }

// Most characters of one diagnostic line.
constexpr size_t kPrintLineMax = kIntTextMax + 2 + 4 * (kFixedTextMax + 1);

// Writes text, then v as FormatFixed does; returns the end.
static char* DxfPutFixedAfter(char* p, std::string_view text, double v) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    return p + FormatFixed(v, p);
}

// "%d, %f,%f,%f,%f\n" of a stored line, straight into the sink's buffer.
static void DxfPrintLine(TextSink* out, const Line* line) {
    char* p = TextSinkReserve(out, kPrintLineMax);
    p += FormatInt(line->type, p);
    p = DxfPutFixedAfter(p, ", ", line->x0);
    p = DxfPutFixedAfter(p, ",", line->y0);
    p = DxfPutFixedAfter(p, ",", line->x1);
    p = DxfPutFixedAfter(p, ",", line->y1);
    *p++ = '\n';
    TextSinkCommit(out, p);
}

// Makes the entity just read a Line, y mirrored, and appends it in file order.
static void DxfStore(DxfImport* im) {
    Line* line = LineNew(im->cp);
    line->x0 = im->startX;
    line->y0 = -im->startY;  // a change of sign: a y of 0 becomes -0.0
    line->x1 = im->endX;
    line->y1 = -im->endY;
    im->greatestX = DxfLarger(im->greatestX, DxfLarger(line->x0, line->x1));
    im->leastX = DxfSmaller(im->leastX, DxfSmaller(line->x0, line->x1));
    im->greatestY = DxfLarger(im->greatestY, DxfLarger(line->y0, line->y1));
    im->leastY = DxfSmaller(im->leastY, DxfSmaller(line->y0, line->y1));
    line->type = LineTypeFromColour(im->colour);
    if (im->summary != nullptr) {
        im->summary->linesRead += 1;
        im->summary->colourByLayer += im->colour == 256 ? 1 : 0;
        im->summary->colourByBlock += im->colour == 0 ? 1 : 0;
    }
    DxfPrintLine(im->out, line);
    ++im->count;
    im->last = listAdd(im->cp->lines, im->last, line);
}

// Takes the value line of group code into the entity being read.
static void DxfTakeValue(DxfImport* im, const DxfReader* r, int code) {
    switch (code) {
        case 62: im->colour = DxfTokenInt(r); break;
        case 10: im->startX = DxfTokenDouble(r); break;
        case 20: im->startY = DxfTokenDouble(r); break;
        case 11: im->endX = DxfTokenDouble(r); break;
        case 21: im->endY = DxfTokenDouble(r); break;
        default: break;  // z, layer, handle and the rest play no part
    }
}

// Reads the groups of one LINE entity up to the group code 0 that ends it,
// whose value line is left for the scan, and stores it.
static void DxfReadEntity(DxfImport* im, DxfReader* r) {
    im->colour = 256;
    while (!r->endMet) {
        if (!DxfReadLine(r)) break;
        int code = DxfTokenInt(r);
        if (code == 0) break;
        if (!DxfReadLine(r)) break;
        DxfTakeValue(im, r, code);
    }
    DxfStore(im);
}

// A binary DXF file starts with this text, then CR LF, 0x1A and a NUL.
constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";

// True when text holds a CR followed by more text than a LF: in a file's
// first line, the mark of lines that end in CR alone.
static bool DxfHasLoneCr(std::string_view text) {
    for (size_t at = text.find('\r'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('\r', at + 1)) {
        if (text[at + 1] != '\n') return true;
    }
    return false;
}

// Reads lines up to and including the first one containing "ENTITIES".
static bool DxfSearch(DxfReader* r, DxfSummary* summary) {
    bool first = true;
    while (DxfReadLine(r)) {
        if (first && summary != nullptr) {
            summary->binary = std::string_view(r->text, r->length).substr(0, kBinarySentinel.size()) == kBinarySentinel;
            summary->crOnly = DxfHasLoneCr(std::string_view(r->text, r->length));
        }
        first = false;
        if (std::string_view(r->text, r->length).find("ENTITIES") != std::string_view::npos) return true;
    }
    return false;
}

// Looks at each line by itself; a line whose only token is LINE starts an entity.
static void DxfScan(DxfImport* im, DxfReader* r) {
    while (DxfReadLine(r)) {
        if (DxfIsLineStart(r->token)) {
            if (r->watch != nullptr) DxfWatchCrease(r->watch);
            DxfReadEntity(im, r);
        }
        if (r->endMet) return;
    }
}

// Nodes in the pattern's list. From the first line stored on the list is
// exactly the stored lines, one node each, so only a drawing without lines
// needs the walk.
static int DxfListNodes(const DxfImport* im) {
    if (im->count > 0) return im->count;
    return listCount(im->cp->lines, listEnd(im->cp->lines));
}

static void DxfPrintCounts(const DxfImport* im) {
    TextSinkPuts(im->out, "numedge:");
    TextSinkPutInt(im->out, im->count);
    TextSinkPuts(im->out, "\nnumlist:");
    TextSinkPutInt(im->out, DxfListNodes(im));
    TextSinkPuts(im->out, "\n");
}

// Centres the box of the stored lines on the origin and scales its longer
// side to the sheet side. A drawing that is a single point is only moved.
static void DxfFit(const DxfImport* im) {
    double width = im->greatestX - im->leastX;
    double height = im->greatestY - im->leastY;
    double extent = width > height ? width : height;
    double scale = extent == 0.0 ? 1.0 : im->cp->paperSize / extent;
    double centreX = (im->leastX + im->greatestX) * 0.5;
    double centreY = (im->leastY + im->greatestY) * 0.5;
    for (List* n = im->cp->lines; n != nullptr; n = n->next) {
        Line* line = static_cast<Line*>(n->data);
        if (line == nullptr) continue;  // the head of an empty pattern
        line->x0 = (line->x0 - centreX) * scale;
        line->y0 = (line->y0 - centreY) * scale;
        line->x1 = (line->x1 - centreX) * scale;
        line->y1 = (line->y1 - centreY) * scale;
    }
}

// The whole import over one source.
static void DxfImportRun(CreasePattern* cp, DxfSource source, TextSink* out, DxfSummary* summary) {
    DxfImport im{cp,        out,       256,        0.0,        0.0,    0.0, 0.0, 0, nullptr,
                 kBoxStart, kBoxStart, -kBoxStart, -kBoxStart, summary};
    if (summary != nullptr) DxfSummaryClear(summary);
    DxfReader r;
    DxfReaderOpen(&r, source);
    DxfWatch watch{summary, false, true, false, false, true, 1, 0, true, 0, -1, false, std::string()};
    if (summary != nullptr) r.watch = &watch;
    if (DxfSearch(&r, summary)) {
        if (summary != nullptr) {
            summary->entitiesFound = true;
            DxfWatchNoteStart(&watch);
            watch.active = true;
            watch.codeNext = true;
            watch.nameNext = false;
        }
        DxfScan(&im, &r);
    }
    DxfPrintCounts(&im);
    DxfFit(&im);
    TextSinkFlush(out);
}

int LineFromDxf(CreasePattern* cp, std::FILE* fp, TextSink* out, DxfSummary* summary) {
    DxfFileSource file{fp, std::make_unique<char[]>(kFileBlock), false, 0};
    DxfImportRun(cp, DxfSource{DxfFileNext, &file}, out, summary);
    return file.error;
}

int LineFromDxf(CreasePattern* cp, std::FILE* fp, std::FILE* out, DxfSummary* summary) {
    std::unique_ptr<TextSink> sink = std::make_unique<TextSink>();
    TextSinkOpen(sink.get(), out);
    return LineFromDxf(cp, fp, sink.get(), summary);
}

int LineFromDxfBytes(CreasePattern* cp, const char* bytes, size_t size, TextSink* out, DxfSummary* summary) {
    DxfBytesSource memory{bytes, size, false};
    DxfImportRun(cp, DxfSource{DxfBytesNext, &memory}, out, summary);
    return 0;
}
