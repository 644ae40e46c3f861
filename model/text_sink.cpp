/*
 * Gathers text in a buffer and passes it to a stream or string when the next piece would not fit,
 * or on a flush. The first stream error sticks until the sink is opened again, so callers can keep
 * writing and check once, at TextSinkFlush.
 */
#include "model/text_sink.h"

#include "model/format_number.h"
#include "model/out_of_memory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

TextSink* TextSinkNew() {
    TextSink* sink = static_cast<TextSink*>(std::malloc(sizeof(TextSink)));
    if (sink == nullptr) ModelOutOfMemory();
    TextSinkOpenNull(sink);
    return sink;
}

void TextSinkDestruct(TextSink* sink) { std::free(sink); }

void TextSinkOpen(TextSink* sink, std::FILE* fp) {
    sink->fp = fp;
    sink->text = nullptr;
    sink->error = 0;
    // Bytes still waiting for an earlier destination are dropped here.
    sink->used = 0;
}

void TextSinkOpenString(TextSink* sink, std::string* text) {
    sink->fp = nullptr;
    sink->text = text;
    sink->error = 0;
    sink->used = 0;
}

void TextSinkOpenNull(TextSink* sink) { TextSinkOpenString(sink, nullptr); }

// Writes count bytes to the sink's stream unless a write failed before, and
// keeps the reason of the first failure: the errno of that very write (EIO
// when the stream gave none).
static void TextSinkWrite(TextSink* sink, const char* bytes, size_t count) {
    if (sink->error != 0) return;
    // Cleared so that an older errno is not taken for this write's reason.
    errno = 0;
    if (std::fwrite(bytes, 1, count, sink->fp) != count) sink->error = errno != 0 ? errno : EIO;
}

// Hands count bytes to the sink's destination.
static void TextSinkHand(TextSink* sink, const char* bytes, size_t count) {
    if (sink->fp != nullptr) {
        TextSinkWrite(sink, bytes, count);
    } else if (sink->text != nullptr) {
        sink->text->append(bytes, count);
    }
}

static void TextSinkDrain(TextSink* sink) {
    if (sink->used == 0) return;
    TextSinkHand(sink, sink->buffer, sink->used);
    sink->used = 0;
}

void TextSinkPut(TextSink* sink, const char* bytes, size_t count) {
    if (sink->used + count > sizeof sink->buffer) {
        TextSinkDrain(sink);
        // A piece larger than the buffer goes straight out; the drain above has kept the order.
        if (count > sizeof sink->buffer) {
            TextSinkHand(sink, bytes, count);
            return;
        }
    }
    std::memcpy(sink->buffer + sink->used, bytes, count);
    sink->used += count;
}

void TextSinkPuts(TextSink* sink, const char* text) { TextSinkPut(sink, text, std::strlen(text)); }

void TextSinkPutInt(TextSink* sink, int v) {
    char text[kIntTextMax];
    TextSinkPut(sink, text, static_cast<size_t>(FormatInt(v, text)));
}

void TextSinkPutFixed(TextSink* sink, double v) {
    // FormatFixed may overwrite bytes past its text, so room for the longest one is needed: at
    // used 65217, 65217 + 320 = 65537 exceeds 65536 and drains first.
    if (sink->used + kFixedTextMax > sizeof sink->buffer) TextSinkDrain(sink);
    sink->used += static_cast<size_t>(FormatFixed(v, sink->buffer + sink->used));
}

char* TextSinkReserve(TextSink* sink, size_t count) {
    if (sink->used + count > sizeof sink->buffer) TextSinkDrain(sink);
    return sink->buffer + sink->used;
}

int TextSinkFlush(TextSink* sink) {
    TextSinkDrain(sink);
    // After a failed write the stream is not flushed, and the first reason stands.
    if (sink->fp == nullptr || sink->error != 0) return sink->error;
    errno = 0;
    if (std::fflush(sink->fp) != 0) sink->error = errno != 0 ? errno : EIO;
    return sink->error;
}
