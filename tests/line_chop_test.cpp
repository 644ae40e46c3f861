#include "chop/line_chop.h"

#include "chop/line_chop_fast.h"
#include "chop/line_pair_cut.h"
#include "model/list.h"
#include "tests/support/line_print.h"
#include "tests/support/list_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Exact: pieces take the split point's coordinates unchanged. A line kept
// with a not-a-number coordinate matches its own.
bool SameCoordinate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameLine(const Line& a, const Line& b) {
    return SameCoordinate(a.x0, b.x0) && SameCoordinate(a.y0, b.y0) && SameCoordinate(a.x1, b.x1) &&
           SameCoordinate(a.y1, b.y1) && a.type == b.type;
}

// A pattern holding a copy of each of lines, in this list order.
CreasePattern* PatternWith(const std::vector<Line>& lines) { return CreasePatternFromLines(lines.data(), lines.size()); }

using ChopPass = int (*)(CreasePattern*, TextSink*);

// Runs a pass and returns everything it printed.
std::string Chop(CreasePattern* cp, ChopPass pass = LineChopReference) {
    std::string text;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &text);
    EXPECT_EQ(pass(cp, sink.get()), 0);
    TextSinkFlush(sink.get());
    return text;
}

// The lines of cp's list in order, its links checked in both directions.
std::vector<Line> ListedLines(const CreasePattern* cp) { return PatternLines(cp); }

void ExpectLines(const std::vector<Line>& got, const std::vector<Line>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(SameLine(got[i], want[i])) << "line " << i << ": " << LineText(got[i])
                                               << ", want " << LineText(want[i]);
    }
}

size_t Count(const std::string& text, const std::string& marker) {
    size_t count = 0;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) ++count;
    return count;
}

// Each "Ta"/"Tb" adds one node, each "X " two, so the printed count must
// follow from the markers; it must also be the list's real length.
void ExpectCountMatchesMarkers(const std::string& text, size_t linesBefore, const CreasePattern* cp) {
    int nodes = listCount(cp->lines, listEnd(cp->lines));
    EXPECT_EQ(static_cast<size_t>(nodes),
              linesBefore + Count(text, "Ta") + Count(text, "Tb") + 2 * Count(text, "X "));
    std::string tail = "numlist:" + std::to_string(nodes) + "\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

constexpr Line kA{0, 0, 10, 0, 1};       // horizontal, type 1
constexpr Line kCross{5, -5, 5, 5, 2};   // crosses kA in both middles
constexpr Line kOnA{5, 0, 5, 5, 2};      // starts on kA's middle

struct ChopCase {
    const char* why;
    std::vector<Line> lines;  // in list order
    const char* text;         // everything the pass prints
    std::vector<Line> after;  // the list afterwards, in order
};

const ChopCase kChopCases[] = {
    {"empty pattern", {}, "numlist:1\n", {}},
    {"one line", {kA}, "numlist:1\n", {kA}},
    {"crossing pair", {kA, kCross}, "X numlist:4\n",
     {{0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}, {5, -5, 5, 0, 2}, {5, 0, 5, 5, 2}}},
    // The first line is split; the second line's node becomes the head.
    {"T-junction, stem second", {kA, kOnA}, "Tanumlist:3\n",
     {kOnA, {0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}}},
    {"T-junction, stem first", {kOnA, kA}, "Tbnumlist:3\n",
     {kOnA, {0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}}},
    // The third line meets the first two's pieces at their shared end.
    {"three lines through one point",
     {{0, 0, 10, 10, 1}, {0, 10, 10, 0, 2}, {0, 5, 10, 5, 3}},
     "X Tanumlist:6\n",
     {{0, 0, 5, 5, 1}, {5, 5, 10, 10, 1}, {0, 10, 5, 5, 2}, {5, 5, 10, 0, 2}, {0, 5, 5, 5, 3},
      {5, 5, 10, 5, 3}}},
    {"shared end point", {kA, {10, 0, 10, 5, 2}}, "numlist:2\n", {kA, {10, 0, 10, 5, 2}}},
    {"collinear overlap", {kA, {5, 0, 15, 0, 2}}, "numlist:2\n", {kA, {5, 0, 15, 0, 2}}},
    // After splitting the second line the first goes on with its inner walk,
    // so the same first line splits the third too.
    {"stem ending on two lines", {{5, 0, 5, 10, 1}, kA, {0, 10, 10, 10, 3}}, "TbTbnumlist:5\n",
     {{5, 0, 5, 10, 1}, {0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}, {0, 10, 5, 10, 3}, {5, 10, 10, 10, 3}}},
    // After splitting the first line the walk starts afresh from the head
    // with its successor, whose crossing lies before the stem.
    {"fresh walk after a cut", {kA, {20, 0, 30, 10, 3}, {20, 10, 30, 0, 0}, kOnA}, "TaX numlist:7\n",
     {kOnA, {0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}, {20, 0, 25, 5, 3}, {25, 5, 30, 10, 3}, {20, 10, 25, 5, 0},
      {25, 5, 30, 0, 0}}},
    // A line between the crossing pair: the walk goes on with it after the cut.
    {"crossing pair apart", {kA, {20, 20, 30, 20, 3}, kCross}, "X numlist:5\n",
     {{20, 20, 30, 20, 3}, {0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}, {5, -5, 5, 0, 2}, {5, 0, 5, 5, 2}}},
    // A line with a not-a-number stays in place and cuts nothing.
    {"not-a-number across a line", {kA, {5, -5, kNan, 5, 2}}, "numlist:2\n", {kA, {5, -5, kNan, 5, 2}}},
};

// The same table holds for both passes: the fast one must print and leave
// exactly what the straightforward one does.
struct NamedPass {
    const char* name;
    ChopPass run;
};

void PrintTo(const NamedPass& pass, std::ostream* os) { *os << pass.name; }

class LineChopExamples : public testing::TestWithParam<NamedPass> {};

TEST_P(LineChopExamples, PrintAndLeaveTheStatedList) {
    for (const ChopCase& c : kChopCases) {
        SCOPED_TRACE(c.why);
        CreasePattern* cp = PatternWith(c.lines);
        EXPECT_EQ(Chop(cp, GetParam().run), c.text);
        ExpectLines(ListedLines(cp), c.after);
        CreasePatternDestruct(cp);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPasses, LineChopExamples,
                         testing::Values(NamedPass{"Reference", LineChopReference}, NamedPass{"Fast", LineChopFast}),
                         [](const testing::TestParamInfo<NamedPass>& pass) { return std::string(pass.param.name); });

// Replaced lines are unlinked, the others keep their own records: after the
// head is split the stem's record, not a copy, heads the list.
TEST(LineChopReference, KeepsRecordsOfLinesNotCut) {
    CreasePattern* cp = PatternWith({kA, kOnA});
    const void* stem = cp->lines->next->data;
    Chop(cp);
    EXPECT_EQ(cp->lines->data, stem);
    EXPECT_EQ(cp->lines->prev, nullptr);
    CreasePatternDestruct(cp);
}

TEST(LineChop, PrintsToStreamAndSinkLikeTheReference) {
    const std::vector<Line> lines = {{0, 0, 10, 10, 1}, {0, 10, 10, 0, 2}, {0, 5, 10, 5, 3}};

    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    CreasePattern* cp = PatternWith(lines);
    EXPECT_EQ(LineChop(cp, fp), 0);
    std::rewind(fp);
    char text[64] = {};
    size_t size = std::fread(text, 1, sizeof text - 1, fp);
    EXPECT_EQ(std::string(text, size), "X Tanumlist:6\n");
    std::fclose(fp);
    CreasePatternDestruct(cp);

    std::string sinkText;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &sinkText);
    cp = PatternWith(lines);
    EXPECT_EQ(LineChop(cp, sink.get()), 0);
    TextSinkFlush(sink.get());
    EXPECT_EQ(sinkText, "X Tanumlist:6\n");
    CreasePatternDestruct(cp);
}

// Coordinates of 1e20 beside lines of 1e-9, crossing each other. Near 1e20
// doubles are 16384 apart, so split points round onto their neighbours: the
// second pair below has a split point one step beyond its second line's end,
// and a pass that took every cut would re-split that piece for ever.
TEST(LineChopReference, HugeCoordinatesBesideTinyLinesEnd) {
    constexpr double X = 1e20;
    const std::vector<Line> lines = {
        {-X, -X, X, X, 1},                       // long diagonals through the origin
        {-X, X, X, -X, 2},
        {-1e-9, 3e-10, 1e-9, 3e-10, 3},          // details of 1e-9 at the origin
        {-3e-10, -1e-9, -3e-10, 1e-9, 3},
        {-1e-9, -1e-9, 1e-9, 7e-10, 1},
        {X - 1638400, 1e6, X + 16384, -1000, 1},  // ends just past the next line
        {X, 0, X + 16384, 0, 2},                  // one step of doubles long
        {-X, 0.5, X, 0.5, 3},                     // long horizontal through both
    };
    CreasePattern* cp = PatternWith(lines);
    std::string text = Chop(cp);
    ExpectCountMatchesMarkers(text, lines.size(), cp);

    // Every two lines left were tested in at least one order and not cut.
    std::vector<Line> after = ListedLines(cp);
    for (size_t i = 0; i < after.size(); ++i) {
        for (size_t j = i + 1; j < after.size(); ++j) {
            bool cutEitherWay = LinePairCutShrinking(after[i], after[j]).cut != NoCut &&
                                LinePairCutShrinking(after[j], after[i]).cut != NoCut;
            EXPECT_FALSE(cutEitherWay) << LineText(after[i]) << " and " << LineText(after[j]);
        }
    }
    CreasePatternDestruct(cp);
}

// 100 horizontal lines y = 1..100 and 100 vertical lines x = 1..100, each
// from 0 to 101, cut into 101 pieces each: every side of every grid cell once.
TEST(LineChopReference, GridOfFullLengthLines) {
    constexpr int kLines = 100;          // per direction
    constexpr double kEnd = kLines + 1;  // line length, in cell sides
    constexpr int kHorizontal = 1;       // types
    constexpr int kVertical = 2;
    std::vector<Line> lines;
    for (int i = 1; i <= kLines; ++i) lines.push_back({0, double(i), kEnd, double(i), kHorizontal});
    for (int i = 1; i <= kLines; ++i) lines.push_back({double(i), 0, double(i), kEnd, kVertical});
    CreasePattern* cp = PatternWith(lines);
    std::string text = Chop(cp);
    ExpectCountMatchesMarkers(text, lines.size(), cp);

    // Split points carry rounding (fractions of 101), so a piece is one side
    // to within 1e-9; it must also run the way its line ran.
    std::vector<Line> pieces = ListedLines(cp);
    EXPECT_EQ(pieces.size(), 2u * kLines * (kLines + 1));
    std::vector<int> seen(2 * (kLines + 1) * kLines, 0);  // per cell side
    for (const Line& p : pieces) {
        SCOPED_TRACE(LineText(p));
        bool horizontal = p.type == kHorizontal;
        ASSERT_TRUE(horizontal || p.type == kVertical);
        double along = horizontal ? p.x1 - p.x0 : p.y1 - p.y0;
        double across = horizontal ? p.y1 - p.y0 : p.x1 - p.x0;
        EXPECT_NEAR(along, 1.0, 1e-9);
        EXPECT_NEAR(across, 0.0, 1e-9);
        int from = int(std::lround(horizontal ? p.x0 : p.y0));  // 0..100
        int at = int(std::lround(horizontal ? p.y0 : p.x0));    // 1..100
        ASSERT_TRUE(from >= 0 && from <= kLines && at >= 1 && at <= kLines);
        ++seen[static_cast<size_t>(((horizontal ? 0 : kLines) + at - 1) * (kLines + 1) + from)];
    }
    for (size_t side = 0; side < seen.size(); ++side) EXPECT_EQ(seen[side], 1) << "cell side " << side;
    CreasePatternDestruct(cp);
}

}  // namespace
