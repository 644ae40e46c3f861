#include "model/text_sink.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferBytes = kTextSinkBufferBytes;

// Bytes a, b, c ... cycling, so a dropped or repeated piece shows where.
std::string Pattern(size_t count, size_t offset = 0) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + (i + offset) % 26);
    return bytes;
}

// Where the sink's bytes end up: a string, or a temporary stream read back.
enum class Destination { String, Stream };

void PrintTo(Destination d, std::ostream* os) { *os << (d == Destination::String ? "a string" : "a stream"); }

class SinkTarget {
public:
    explicit SinkTarget(Destination d) : sink_(TextSinkNew()) {
        if (d == Destination::String) {
            TextSinkOpenString(sink_.get(), &text_);
        } else {
            fp_ = std::tmpfile();
            EXPECT_NE(fp_, nullptr);
            TextSinkOpen(sink_.get(), fp_);
        }
    }
    SinkTarget(const SinkTarget&) = delete;
    SinkTarget& operator=(const SinkTarget&) = delete;
    ~SinkTarget() {
        if (fp_ != nullptr) std::fclose(fp_);
    }

    TextSink* sink() { return sink_.get(); }

    // Everything that reached the destination so far.
    std::string Received() {
        return fp_ == nullptr ? text_ : ReadStream(fp_);
    }

private:
    TextSinkOwner sink_;
    std::string text_;
    std::FILE* fp_ = nullptr;
};

class TextSinkTo : public ::testing::TestWithParam<Destination> {};

// Pieces that end exactly at the buffer's end, one byte past it, one larger
// than the whole buffer, and numbers formatted into the buffer's last room:
// every byte arrives once and in order.
TEST_P(TextSinkTo, EveryByteOnceAndInOrderAcrossTheBufferBoundary) {
    struct Case {
        const char* what;
        std::vector<size_t> pieces;  // sizes of successive puts
    };
    const Case kCases[] = {
        {"exactly one buffer", {kBufferBytes}},
        {"one buffer then one byte", {kBufferBytes, 1}},
        {"one byte short, then two", {kBufferBytes - 1, 2}},
        {"a piece larger than the buffer after a few bytes", {3, kBufferBytes + 5, 7}},
        {"many small pieces over three buffers", std::vector<size_t>(3 * kBufferBytes / 37 + 5, 37)},
        {"an empty piece between", {10, 0, kBufferBytes}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SinkTarget target(GetParam());
        std::string want;
        for (size_t size : c.pieces) {
            std::string piece = Pattern(size, want.size());
            TextSinkPut(target.sink(), piece.data(), piece.size());
            want += piece;
        }
        EXPECT_EQ(TextSinkFlush(target.sink()), 0);
        EXPECT_EQ(target.Received(), want);
    }
}

TEST_P(TextSinkTo, NumbersNearTheBufferEndAreWhole) {
    for (size_t gap : {0u, 1u, 5u, 20u}) {
        SCOPED_TRACE(gap);
        SinkTarget target(GetParam());
        std::string fill = Pattern(kBufferBytes - gap);
        TextSinkPut(target.sink(), fill.data(), fill.size());
        TextSinkPutFixed(target.sink(), -1234.5);
        TextSinkPutInt(target.sink(), -2147483647 - 1);
        TextSinkPuts(target.sink(), "\n");
        EXPECT_EQ(TextSinkFlush(target.sink()), 0);
        EXPECT_EQ(target.Received(), fill + "-1234.500000-2147483648\n");
    }
}

// Reserved room is written in place and taken by commit, also when the
// reservation first has to hand the buffered bytes on.
TEST_P(TextSinkTo, ReserveAndCommitAtTheBoundary) {
    SinkTarget target(GetParam());
    std::string fill = Pattern(kBufferBytes - 3);
    TextSinkPut(target.sink(), fill.data(), fill.size());
    char* room = TextSinkReserve(target.sink(), 8);
    std::memcpy(room, "ABCDEFGH", 8);
    TextSinkCommit(target.sink(), room + 5);
    EXPECT_EQ(TextSinkFlush(target.sink()), 0);
    EXPECT_EQ(target.Received(), fill + "ABCDE");
}

// Nothing reaches the destination before a flush while the buffer has room.
TEST_P(TextSinkTo, BuffersUntilFlushed) {
    SinkTarget target(GetParam());
    TextSinkPuts(target.sink(), "held");
    EXPECT_EQ(target.Received(), "");
    EXPECT_EQ(TextSinkFlush(target.sink()), 0);
    EXPECT_EQ(target.Received(), "held");
    EXPECT_EQ(TextSinkFlush(target.sink()), 0);
    EXPECT_EQ(target.Received(), "held");
}

INSTANTIATE_TEST_SUITE_P(Destinations, TextSinkTo, ::testing::Values(Destination::String, Destination::Stream),
                         [](const ::testing::TestParamInfo<Destination>& d) {
                             return d.param == Destination::String ? "String" : "Stream";
                         });

// /dev/full takes no byte: a flush reports the failure, whether the bytes
// went through the buffer or past it, and the sink stays usable (and failed).
TEST(TextSink, FailedStreamWriteIsReportedByFlush) {
    struct Case {
        const char* what;
        size_t size;
    };
    const Case kCases[] = {{"a few buffered bytes", 10}, {"a piece larger than the buffer", kBufferBytes + 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        std::setvbuf(full, nullptr, _IONBF, 0);  // the stream's own buffer would hide the error until fclose
        TextSinkOwner sink(TextSinkNew());
        TextSinkOpen(sink.get(), full);
        std::string piece = Pattern(c.size);
        TextSinkPut(sink.get(), piece.data(), piece.size());
        EXPECT_EQ(TextSinkFlush(sink.get()), ENOSPC);
        TextSinkPuts(sink.get(), "more");
        EXPECT_EQ(TextSinkFlush(sink.get()), ENOSPC);
        EXPECT_EQ(sink->error, ENOSPC);
        std::fclose(full);
    }
}

// The stream's own buffer holding the bytes: the failure shows at the flush
// of the stream, which TextSinkFlush makes.
TEST(TextSink, FailureInTheStreamsFlushIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpen(sink.get(), full);
    TextSinkPuts(sink.get(), "small");
    EXPECT_EQ(TextSinkFlush(sink.get()), ENOSPC);
    std::fclose(full);
}

// A new sink takes bytes and drops them, and a sink opened again starts with
// an empty buffer and no failure: a stream's first failure is not carried
// into the string it goes on to, nor are bytes left from before.
TEST(TextSink, NewDropsUntilOpenedAndEachOpenStartsAfresh) {
    TextSinkOwner sink(TextSinkNew());
    TextSinkPuts(sink.get(), "dropped");
    EXPECT_EQ(TextSinkFlush(sink.get()), 0);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    TextSinkOpen(sink.get(), full);
    TextSinkPuts(sink.get(), "lost");
    EXPECT_EQ(TextSinkFlush(sink.get()), ENOSPC);
    TextSinkPuts(sink.get(), "left in the buffer");
    std::string text;
    TextSinkOpenString(sink.get(), &text);
    TextSinkPuts(sink.get(), "kept");
    EXPECT_EQ(TextSinkFlush(sink.get()), 0);
    EXPECT_EQ(text, "kept");
    std::fclose(full);
}

}  // namespace
