#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// Bytes a sink gathers before handing them on in one stream write: large
// enough that writing a million lines costs a few thousand writes.
constexpr size_t kTextSinkBufferBytes = size_t{1} << 16;

// A buffered destination for the program's texts (console diagnostics and the
// document): an open stream, or a string in memory for callers that want the
// bytes. Everything goes out through one buffer, so writing a million lines
// costs a few thousand stream writes.
struct TextSink {
    std::FILE* fp;      // destination stream, or null when text is used
    std::string* text;  // destination string when fp is null; both null: bytes are dropped
    int error;          // errno of the first short write to fp, 0 while none; later bytes are dropped
    size_t used;        // bytes waiting in buffer
    char buffer[kTextSinkBufferBytes];
};

// A new sink on the heap, the buffer's 64 KiB being too much for a stack; it
// drops every byte until it is opened. Throws std::bad_alloc.
TextSink* TextSinkNew();

// Releases the sink. Bytes still in its buffer are dropped, not handed on:
// TextSinkFlush first, which reports whether they arrived.
void TextSinkDestruct(TextSink* sink);

// The deleter of TextSinkOwner.
struct TextSinkRelease {
    void operator()(TextSink* sink) const { TextSinkDestruct(sink); }
};

// A sink held for a scope: released with TextSinkDestruct on every way out.
//   TextSinkOwner sink(TextSinkNew());
//   TextSinkOpen(sink.get(), fp);
using TextSinkOwner = std::unique_ptr<TextSink, TextSinkRelease>;

// The sink, new or used before, now writing to the open stream fp.
void TextSinkOpen(TextSink* sink, std::FILE* fp);
// A sink appending to *text.
void TextSinkOpenString(TextSink* sink, std::string* text);
// A sink that drops every byte (the console of a quiet run).
void TextSinkOpenNull(TextSink* sink);

void TextSinkPut(TextSink* sink, const char* bytes, size_t count);
void TextSinkPuts(TextSink* sink, const char* text);
// "%d" of the printed conventions.
void TextSinkPutInt(TextSink* sink, int v);
// "%f" of the printed conventions (see FormatFixed).
void TextSinkPutFixed(TextSink* sink, double v);

// Room for count bytes at the end of the buffer, count <= sizeof buffer: the
// buffered bytes are handed on first when there is less. Returns where the
// room starts; the caller writes there directly and then calls
// TextSinkCommit, with no other call on the sink in between.
char* TextSinkReserve(TextSink* sink, size_t count);

// Takes the bytes written from TextSinkReserve's pointer up to end.
inline void TextSinkCommit(TextSink* sink, const char* end) {
    sink->used = static_cast<size_t>(end - sink->buffer);
}

// Hands the buffered bytes to the stream (and flushes the stream) or to the
// string. Returns 0, or the errno value of the first write to the stream that
// failed so far.
int TextSinkFlush(TextSink* sink);
