#pragma once

// A chop pass run on a list of lines, and two runs compared: the fast pass
// must leave exactly what the straightforward one does.

#include "model/crease_pattern.h"
#include "model/text_sink.h"
#include "tests/support/line_print.h"
#include "tests/support/list_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// What a pass leaves: its text and the list's lines, the list's links
// checked in both directions on the way.
struct ChopOutcome {
    std::string text;
    std::vector<Line> lines;
};

using ChopPassCall = std::function<int(CreasePattern*, TextSink*)>;

inline ChopOutcome ChopOutcomeOf(const std::vector<Line>& input, const ChopPassCall& pass) {
    CreasePattern* cp = CreasePatternFromLines(input.data(), input.size());
    ChopOutcome o;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &o.text);
    pass(cp, sink.get());
    TextSinkFlush(sink.get());
    o.lines = PatternLines(cp);
    CreasePatternDestruct(cp);
    return o;
}

// Every field alike to the last bit (a not-a-number too).
inline bool LineSameBits(const Line& a, const Line& b) {
    return std::memcmp(&a.x0, &b.x0, sizeof a.x0) == 0 && std::memcmp(&a.y0, &b.y0, sizeof a.y0) == 0 &&
           std::memcmp(&a.x1, &b.x1, sizeof a.x1) == 0 && std::memcmp(&a.y1, &b.y1, sizeof a.y1) == 0 &&
           a.type == b.type;
}

// The text and every field of every line, bit for bit, in order; reports
// the first line that differs.
inline void ExpectSameOutcome(const ChopOutcome& want, const ChopOutcome& got) {
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.lines.size(), want.lines.size());
    for (size_t i = 0; i < want.lines.size() && i < got.lines.size(); ++i) {
        if (!LineSameBits(want.lines[i], got.lines[i])) {
            ADD_FAILURE() << "line " << i << ": want " << LineText(want.lines[i]) << ", got "
                          << LineText(got.lines[i]);
            break;
        }
    }
}
