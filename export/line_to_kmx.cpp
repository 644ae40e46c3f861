#include "export/line_to_kmx.h"

#include "model/format_number.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

// What fills the placeholder of a document row.
enum class KmxField {
    kNone,       // the row is fixed text
    kCount,      // number of lines written
    kIndex,      // position of the entry, from 0
    kType,       // crease type of the entry's Line
    kX0,         // coordinates of the entry's Line, sheet units
    kX1,
    kY0,
    kY1,
    kPaperSize,  // side of the sheet, sheet units
};

// One row of the document: head, the placeholder's value, tail. The blanks at
// both ends belong to the format (the editor's files carry them; a row either
// has one blank before its line end or none) and must stay byte for byte.
// Every row ends in CR LF, which the writer adds.
struct KmxRow {
    std::string_view head;
    KmxField field;
    std::string_view tail;
};

// The whole document. Rows kKmxEntryBegin to kKmxEntryEnd - 1 are the entry
// block, written once per Line; every other row is written once.
constexpr KmxRow kKmxRows[] = {
    /*  1 */ {R"(<?xml version="1.0" encoding="UTF-8"?>)", KmxField::kNone, ""},
    /*  2 */ {R"(<java version="1.5.0_05" class="java.beans.XMLDecoder">)", KmxField::kNone, ""},
    /*  3 */ {R"( <object class="plima.DataSet">)", KmxField::kNone, ""},
    /*  4 */ {R"(  <void property="lines">)", KmxField::kNone, ""},
    /*  5 */ {R"(   <array class="plima.PliLineProxy" length=")", KmxField::kCount, R"(">)"},
    /*  6 */ {R"(    <void index=")", KmxField::kIndex, R"("> )"},
    /*  7 */ {R"(     <object class="plima.PliLineProxy"> )", KmxField::kNone, ""},
    /*  8 */ {R"(      <void property="type"> )", KmxField::kNone, ""},
    /*  9 */ {R"(       <int>)", KmxField::kType, R"(</int> )"},
    /* 10 */ {R"(      </void> )", KmxField::kNone, ""},
    /* 11 */ {R"(      <void property="x0"> )", KmxField::kNone, ""},
    /* 12 */ {R"(       <double>)", KmxField::kX0, R"(</double> )"},
    /* 13 */ {R"(      </void> )", KmxField::kNone, ""},
    /* 14 */ {R"(      <void property="x1"> )", KmxField::kNone, ""},
    /* 15 */ {R"(       <double>)", KmxField::kX1, R"(</double> )"},
    /* 16 */ {R"(      </void> )", KmxField::kNone, ""},
    /* 17 */ {R"(      <void property="y0"> )", KmxField::kNone, ""},
    /* 18 */ {R"(       <double>)", KmxField::kY0, R"(</double> )"},
    /* 19 */ {R"(      </void> )", KmxField::kNone, ""},
    /* 20 */ {R"(      <void property="y1"> )", KmxField::kNone, ""},
    /* 21 */ {R"(       <double>)", KmxField::kY1, R"(</double> )"},
    /* 22 */ {R"(      </void> )", KmxField::kNone, ""},
    /* 23 */ {R"(     </object> )", KmxField::kNone, ""},
    /* 24 */ {R"(    </void> )", KmxField::kNone, ""},
    /* 25 */ {R"(   </array>)", KmxField::kNone, ""},
    /* 26 */ {R"(  </void>)", KmxField::kNone, ""},
    /* 27 */ {R"(  <void property="mainVersion">)", KmxField::kNone, ""},
    /* 28 */ {R"(   <int>1</int> )", KmxField::kNone, ""},
    /* 29 */ {R"(  </void> )", KmxField::kNone, ""},
    /* 30 */ {R"(  <void property="paperSize"> )", KmxField::kNone, ""},
    /* 31 */ {R"(   <double>)", KmxField::kPaperSize, R"(</double> )"},
    /* 32 */ {R"(  </void> )", KmxField::kNone, ""},
    /* 33 */ {R"(  <void property="subVersion"> )", KmxField::kNone, ""},
    /* 34 */ {R"(   <int>1</int> )", KmxField::kNone, ""},
    /* 35 */ {R"(  </void> )", KmxField::kNone, ""},
    /* 36 */ {R"( </object>)", KmxField::kNone, ""},
    /* 37 */ {R"(</java>)", KmxField::kNone, ""},
};
constexpr int kKmxRowCount = static_cast<int>(std::size(kKmxRows));
constexpr int kKmxEntryBegin = 5;  // zero-based: row 6
constexpr int kKmxEntryEnd = 24;   // one past row 24

static_assert(kKmxRowCount == 37);

// The values the placeholders of the rows being written stand for.
struct KmxValues {
    int count;         // lines in the document
    int index;         // position of the current entry
    const Line* line;  // Line of the current entry; null outside the entry block
    double paperSize;  // sheet side, sheet units
};

// Number of lines the document holds: the nodes from top up to the end of the
// list or up to, not including, the first node without a Line.
static int KmxLineCount(const List* top) {
    int count = 0;
    for (const List* n = top; n != nullptr && n->data != nullptr; n = n->next) ++count;
    return count;
}

// Writes the value of field at p and returns its end, at most kFixedTextMax
// characters; "%4f" of the sheet side is plain "%f" because six decimals
// already make it wider than four characters.
static char* KmxValueAt(char* p, KmxField field, const KmxValues& v) {
    switch (field) {
        case KmxField::kNone: return p;
        case KmxField::kCount: return p + FormatInt(v.count, p);
        case KmxField::kIndex: return p + FormatInt(v.index, p);
        case KmxField::kType: return p + FormatInt(v.line->type, p);
        case KmxField::kX0: return p + FormatFixed(v.line->x0, p);
        case KmxField::kX1: return p + FormatFixed(v.line->x1, p);
        case KmxField::kY0: return p + FormatFixed(v.line->y0, p);
        case KmxField::kY1: return p + FormatFixed(v.line->y1, p);
        case KmxField::kPaperSize: return p + FormatFixed(v.paperSize, p);
    }
    return p;
}

static_assert(kIntTextMax <= kFixedTextMax);

static void KmxWriteField(TextSink* out, KmxField field, const KmxValues& v) {
    TextSinkCommit(out, KmxValueAt(TextSinkReserve(out, kFixedTextMax), field, v));
}

// Writes rows [begin, end) of the table, each with its CR LF.
static void KmxWriteRows(TextSink* out, int begin, int end, const KmxValues& v) {
    for (int r = begin; r < end; ++r) {
        const KmxRow& row = kKmxRows[r];
        TextSinkPut(out, row.head.data(), row.head.size());
        KmxWriteField(out, row.field, v);
        TextSinkPut(out, row.tail.data(), row.tail.size());
        TextSinkPut(out, "\r\n", 2);
    }
}

// Rows [begin, end) of the table put together at compile time: their fixed
// text with the CR LFs, and where each placeholder's value goes into it.
// Bytes for a block's fixed text; the largest block, the rows after the
// entries, takes about 300.
constexpr size_t kKmxBlockTextBytes = 1024;

struct KmxBlock {
    char text[kKmxBlockTextBytes];  // the rows without their values
    int length;         // characters of text
    int fieldCount;     // placeholders, in row order
    int fieldAt[kKmxRowCount];       // offset in text where each value goes
    KmxField fields[kKmxRowCount];  // what fills each placeholder
};

static constexpr KmxBlock KmxBlockOf(int begin, int end) {
    KmxBlock block{};
    auto append = [&block](std::string_view text) {
        for (char c : text) block.text[block.length++] = c;
    };
    for (int r = begin; r < end; ++r) {
        const KmxRow& row = kKmxRows[r];
        append(row.head);
        if (row.field != KmxField::kNone) {
            block.fieldAt[block.fieldCount] = block.length;
            block.fields[block.fieldCount++] = row.field;
        }
        append(row.tail);
        append("\r\n");
    }
    return block;
}

constexpr KmxBlock kKmxEntry = KmxBlockOf(kKmxEntryBegin, kKmxEntryEnd);
// Most bytes one entry takes: every value may be as long as a FormatFixed text.
constexpr size_t kKmxEntryMax = static_cast<size_t>(kKmxEntry.length + kKmxEntry.fieldCount * kFixedTextMax);

// Copies the entry's fixed text that comes before placeholder i, or after the
// last one when i is fieldCount; the size is known when this is compiled.
template <int i>
static char* KmxEntryText(char* p) {
    constexpr int begin = i == 0 ? 0 : kKmxEntry.fieldAt[i > 0 ? i - 1 : 0];
    constexpr int end = i < kKmxEntry.fieldCount ? kKmxEntry.fieldAt[i] : kKmxEntry.length;
    std::memcpy(p, kKmxEntry.text + begin, end - begin);
    return p + (end - begin);
}

// The entry block of v.line at p, placeholder by placeholder; returns its end.
template <int... i>
static char* KmxWriteEntryAt(char* p, const KmxValues& v, std::integer_sequence<int, i...>) {
    ((p = KmxEntryText<i>(p), p = KmxValueAt(p, kKmxEntry.fields[i], v)), ...);
    return KmxEntryText<kKmxEntry.fieldCount>(p);
}

// Writes the entry block of v.line straight into the sink's buffer.
static void KmxWriteEntry(TextSink* out, const KmxValues& v) {
    char* p = TextSinkReserve(out, kKmxEntryMax);
    p = KmxWriteEntryAt(p, v, std::make_integer_sequence<int, kKmxEntry.fieldCount>());
    TextSinkCommit(out, p);
}

int LineToKmx(const CreasePattern* cp, TextSink* out) {
    KmxValues v{KmxLineCount(cp->lines), 0, nullptr, cp->paperSize};
    KmxWriteRows(out, 0, kKmxEntryBegin, v);
    // The count already stopped at the first node without a Line, so these
    // n nodes all hold one.
    const List* n = cp->lines;
    for (v.index = 0; v.index < v.count; ++v.index, n = n->next) {
        v.line = static_cast<const Line*>(n->data);
        KmxWriteEntry(out, v);
    }
    v.line = nullptr;
    KmxWriteRows(out, kKmxEntryEnd, kKmxRowCount, v);
    return TextSinkFlush(out);
}

int LineToKmx(const CreasePattern* cp, std::FILE* fp) {
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpen(sink.get(), fp);
    return LineToKmx(cp, sink.get());
}
