/*
 * Runs the three console reads over temporary files with known bytes and compares what comes back,
 * status and text alike. The table tests go through ReadAll, which repeats one kind of read until
 * the input ends, so a case pins down both the answers and where each read leaves the stream. The
 * last two tests mix the kinds on one stream and feed an answer of a megabyte.
 */
#include "app/console_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A stream holding exactly bytes, read from the start; closed on scope exit.
class Input {
public:
    // tmpfile opens in binary update mode, so CR and LF bytes reach the reads exactly as the case
    // spells them.
    explicit Input(const std::string& bytes) : fp_(std::tmpfile()) {
        EXPECT_NE(fp_, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), fp_), bytes.size());
        // A stream just written to must be repositioned before it is read; this also puts the
        // first read at byte 0.
        std::rewind(fp_);
    }
    // The destructor closes the stream, so a copy would close it a second time.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { std::fclose(fp_); }
    std::FILE* fp() const { return fp_; }

private:
    std::FILE* fp_;
};

// One read's result: its status and, when Ok, the answer.
struct Answer {
    ConsoleRead status;
    std::string text;
    bool operator==(const Answer&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Answer's namespace. The
// status indexes the names, which therefore follow the enum's values.
void PrintTo(const Answer& a, std::ostream* os) {
    const char* kNames[] = {"Ok", "TooLong", "End"};
    *os << kNames[a.status] << " \"" << a.text << "\"";
}

constexpr char kUntouched[] = "untouched";

// Every read of one kind until the input ends, End included, into a buffer of
// size bytes.
std::vector<Answer> ReadAll(const std::string& bytes, size_t size,
                            ConsoleRead (*read)(std::FILE*, char*, size_t)) {
    Input in(bytes);
    std::vector<Answer> answers;
    // Never smaller than the marker: with size 4 the buffer still has the 10 bytes that the copy
    // below writes, while the read is told only 4.
    std::vector<char> buf(std::max(size, sizeof kUntouched));
    for (;;) {
        // Renewed before each read, so an End that leaves the buffer alone shows up as "untouched"
        // and an earlier answer cannot pass for a new one.
        std::memcpy(buf.data(), kUntouched, sizeof kUntouched);
        ConsoleRead r = read(in.fp(), buf.data(), size);
        // The buffer's content after TooLong is not compared; an empty text stands in for it.
        answers.push_back({r, r == ConsoleTooLong ? "" : std::string(buf.data())});
        // A read that never reports End stops after 11 answers, and the comparison then fails
        // instead of the test hanging.
        if (r == ConsoleEnd || answers.size() > 10) return answers;
    }
}

constexpr size_t kRoomy = 64;

struct ReadCase {
    const char* what;
    std::string input;
    size_t size;
    std::vector<Answer> want;
};

TEST(ConsoleReadLine, LinesAsTyped) {
    // Size counts the terminating null but not the line's end: with size 4, "abc" fits and "abcd"
    // is TooLong, after which "xy" is read from its own line.
    const ReadCase kCases[] = {
        {"nothing at all", "", kRoomy, {{ConsoleEnd, kUntouched}}},
        {"one line", "part.dxf\n", kRoomy, {{ConsoleOk, "part.dxf"}, {ConsoleEnd, kUntouched}}},
        {"CR LF ends like LF", "a b\r\n\r\n", kRoomy, {{ConsoleOk, "a b"}, {ConsoleOk, ""}, {ConsoleEnd, kUntouched}}},
        {"a CR inside stays", "a\rb\n", kRoomy, {{ConsoleOk, "a\rb"}, {ConsoleEnd, kUntouched}}},
        {"a last line without LF counts, its CR kept", "x\nlast\r", kRoomy,
         {{ConsoleOk, "x"}, {ConsoleOk, "last\r"}, {ConsoleEnd, kUntouched}}},
        {"blanks are kept", "  pad \t\n", kRoomy, {{ConsoleOk, "  pad \t"}, {ConsoleEnd, kUntouched}}},
        {"exactly fills the buffer", "abc\n", 4, {{ConsoleOk, "abc"}, {ConsoleEnd, kUntouched}}},
        {"one byte too many is consumed whole", "abcd\nxy\n", 4,
         {{ConsoleTooLong, ""}, {ConsoleOk, "xy"}, {ConsoleEnd, kUntouched}}},
        {"too long at the end of input", "abcdefgh", 4, {{ConsoleTooLong, ""}, {ConsoleEnd, kUntouched}}},
    };
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAll(c.input, c.size, ConsoleReadLine), c.want);
    }
}

TEST(ConsoleReadToken, TokensBetweenBlanks) {
    // A token may end at the input's end without a blank, as "def" does, but blanks alone give End
    // rather than an empty token.
    const ReadCase kCases[] = {
        {"nothing at all", "", kRoomy, {{ConsoleEnd, kUntouched}}},
        {"only blanks and empty lines", " \n\n\t\r\n\v\f", kRoomy, {{ConsoleEnd, kUntouched}}},
        {"two on one line", "  one two\n", kRoomy, {{ConsoleOk, "one"}, {ConsoleOk, "two"}, {ConsoleEnd, kUntouched}}},
        {"across empty lines", "\n\none\r\n\r\ntwo", kRoomy,
         {{ConsoleOk, "one"}, {ConsoleOk, "two"}, {ConsoleEnd, kUntouched}}},
        {"quotes are no blanks", "\"a b\"\n", kRoomy, {{ConsoleOk, "\"a"}, {ConsoleOk, "b\""}, {ConsoleEnd, kUntouched}}},
        {"exactly fills the buffer", "abc def", 4, {{ConsoleOk, "abc"}, {ConsoleOk, "def"}, {ConsoleEnd, kUntouched}}},
        {"too long, then the next token", "abcdef gh\n", 4,
         {{ConsoleTooLong, ""}, {ConsoleOk, "gh"}, {ConsoleEnd, kUntouched}}},
    };
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAll(c.input, c.size, ConsoleReadToken), c.want);
    }
}

// The three reads share the stream: a token leaves its blank and the rest of
// its line for the next read, whichever kind it is.
TEST(ConsoleInput, ReadsContinueWhereTheLastStopped) {
    Input in("  first rest of line\nnext\r\ny");
    char buf[kRoomy];
    ASSERT_EQ(ConsoleReadToken(in.fp(), buf, sizeof buf), ConsoleOk);
    EXPECT_STREQ(buf, "first");
    // Takes the blank left after "first"; otherwise the line read below would return it in front
    // of "rest".
    EXPECT_EQ(ConsoleReadChar(in.fp()), ' ');
    ASSERT_EQ(ConsoleReadLine(in.fp(), buf, sizeof buf), ConsoleOk);
    EXPECT_STREQ(buf, "rest of line");
    ASSERT_EQ(ConsoleReadToken(in.fp(), buf, sizeof buf), ConsoleOk);
    EXPECT_STREQ(buf, "next");
    // Character reads hand over CR and LF separately, unlike the line read, which drops the pair.
    EXPECT_EQ(ConsoleReadChar(in.fp()), '\r');
    EXPECT_EQ(ConsoleReadChar(in.fp()), '\n');
    EXPECT_EQ(ConsoleReadChar(in.fp()), 'y');
    EXPECT_EQ(ConsoleReadChar(in.fp()), EOF);
    // Once the end is reached, further reads of either kind keep reporting it.
    EXPECT_EQ(ConsoleReadLine(in.fp(), buf, sizeof buf), ConsoleEnd);
    EXPECT_EQ(ConsoleReadToken(in.fp(), buf, sizeof buf), ConsoleEnd);
}

// An answer far longer than any buffer (and than stdio's own) is consumed to
// its end, so the answer after it is read whole.
TEST(ConsoleInput, LongInputIsConsumedWhole) {
    // 1,048,576 bytes against a buffer of 1024.
    constexpr size_t kLongBytes = 1 << 20;
    const std::string longAnswer(kLongBytes, 'n');
    EXPECT_EQ(ReadAll(longAnswer + "\nok\n", 1024, ConsoleReadLine),
              (std::vector<Answer>{{ConsoleTooLong, ""}, {ConsoleOk, "ok"}, {ConsoleEnd, kUntouched}}));
    EXPECT_EQ(ReadAll(longAnswer + " ok", 1024, ConsoleReadToken),
              (std::vector<Answer>{{ConsoleTooLong, ""}, {ConsoleOk, "ok"}, {ConsoleEnd, kUntouched}}));
}

}  // namespace
