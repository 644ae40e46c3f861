#include "model/text_sink.h"

#include "model/format_number.h"

#include <cstring>

void TextSinkOpen(TextSink* sink, std::FILE* fp) {
    sink->fp = fp;
    sink->text = nullptr;
    sink->failed = false;
    sink->used = 0;
}

void TextSinkOpenString(TextSink* sink, std::string* text) {
    sink->fp = nullptr;
    sink->text = text;
    sink->failed = false;
    sink->used = 0;
}

static void TextSinkDrain(TextSink* sink) {
    if (sink->used == 0) return;
    if (sink->fp == nullptr) {
        sink->text->append(sink->buffer, sink->used);
    } else if (!sink->failed) {
        if (std::fwrite(sink->buffer, 1, sink->used, sink->fp) != sink->used) sink->failed = true;
    }
    sink->used = 0;
}

void TextSinkPut(TextSink* sink, const char* bytes, size_t count) {
    if (sink->used + count > sizeof sink->buffer) {
        TextSinkDrain(sink);
        if (count > sizeof sink->buffer) {
            if (sink->fp == nullptr) {
                sink->text->append(bytes, count);
            } else if (!sink->failed && std::fwrite(bytes, 1, count, sink->fp) != count) {
                sink->failed = true;
            }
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
    if (sink->used + kFixedTextMax > sizeof sink->buffer) TextSinkDrain(sink);
    sink->used += static_cast<size_t>(FormatFixed(v, sink->buffer + sink->used));
}

char* TextSinkReserve(TextSink* sink, size_t count) {
    if (sink->used + count > sizeof sink->buffer) TextSinkDrain(sink);
    return sink->buffer + sink->used;
}

bool TextSinkFlush(TextSink* sink) {
    TextSinkDrain(sink);
    if (sink->fp != nullptr && !sink->failed && std::fflush(sink->fp) != 0) sink->failed = true;
    return !sink->failed;
}
