#include "export/line_to_kmx.h"

#include "model/crease_pattern.h"
#include "model/list.h"
#include "model/text_sink.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A committed document; none of them is empty.
std::string Fixture(const char* name) {
    std::string bytes = ReadFile(std::string(DXF2KMX_TEST_DATA) + "/" + name);
    EXPECT_NE(bytes, "") << name;
    return bytes;
}

// The document of cp as LineToKmx writes it into memory.
std::string KmxOf(const CreasePattern* cp) {
    std::string text;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &text);
    EXPECT_EQ(LineToKmx(cp, sink.get()), 0);
    return text;
}

// A pattern holding lines in list order.
CreasePattern* PatternOf(std::initializer_list<Line> lines) { return CreasePatternFromLines(lines.begin(), lines.size()); }

// Line i of a pattern of n: values whose texts the test can state exactly.
Line NumberedLine(int i) {
    return Line{i + 0.5, -i - 0.25, 2.0 * i, 1000.0 + i, i % 4};
}

CreasePattern* NumberedPattern(int n) {
    std::vector<Line> lines;
    for (int i = 0; i < n; ++i) lines.push_back(NumberedLine(i));
    return CreasePatternFromLines(lines.data(), lines.size());
}

// The texts between open and close, in document order.
std::vector<std::string> Between(const std::string& doc, const std::string& open, const std::string& close) {
    std::vector<std::string> found;
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at)) {
        at += open.size();
        size_t end = doc.find(close, at);
        found.push_back(doc.substr(at, end - at));
    }
    return found;
}

// The rows of doc without their CR LF; fails when a row ends otherwise.
std::vector<std::string> Rows(const std::string& doc) {
    std::vector<std::string> rows;
    size_t begin = 0;
    for (size_t end = doc.find("\r\n"); end != std::string::npos; end = doc.find("\r\n", begin)) {
        rows.push_back(doc.substr(begin, end - begin));
        begin = end + 2;
    }
    EXPECT_EQ(begin, doc.size()) << "bytes after the last CR LF";
    return rows;
}

TEST(LineToKmx, EmptyPatternAndNullListGiveTheFixedDocument) {
    const std::string expected = Fixture("export_empty.kmx");
    ASSERT_EQ(expected.size(), 455u);

    CreasePattern* cp = CreasePatternNew();
    EXPECT_EQ(KmxOf(cp), expected) << "empty head";
    List* head = cp->lines;
    cp->lines = nullptr;
    EXPECT_EQ(KmxOf(cp), expected) << "null list";
    cp->lines = head;
    CreasePatternDestruct(cp);
}

TEST(LineToKmx, OneLineGivesTheFixedDocument) {
    const std::string expected = Fixture("export_one_line.kmx");
    ASSERT_EQ(expected.size(), 946u);
    CreasePattern* cp = PatternOf({{-200.0, 0.0, 200.0, 0.0, 1}});
    EXPECT_EQ(KmxOf(cp), expected);
    CreasePatternDestruct(cp);
}

// The entry lists x0, x1, y0, y1: the end point's x before the start point's y.
TEST(LineToKmx, EntryOrderIsTypeX0X1Y0Y1ThenSheetSize) {
    CreasePattern* cp = PatternOf({{1.0, 2.0, 3.0, 4.0, 2}});
    const std::string doc = KmxOf(cp);
    EXPECT_EQ(Between(doc, "<double>", "</double>"),
              (std::vector<std::string>{"1.000000", "3.000000", "2.000000", "4.000000", "400.000000"}));
    EXPECT_EQ(Between(doc, "<int>", "</int>"), (std::vector<std::string>{"2", "1", "1"}));
    EXPECT_NE(doc.find("\r\n   <double>400.000000</double> \r\n"), std::string::npos);
    CreasePatternDestruct(cp);
}

// Each value replaces x1 = 200 of the one-line document; nothing else changes.
TEST(LineToKmx, CoordinatesUseTheFixedNotation) {
    volatile double zero = 0.0;
    volatile double infinity = std::numeric_limits<double>::infinity();
    const double invalid = zero * infinity;  // the NaN of an invalid operation
    struct Case { double x1; const char* text; };
    const Case kCases[] = {
        {-0.0,       "0.000000"},
        {invalid,    "-1.#IND00"},
        {-infinity,  "-1.#INF00"},
        {-0.0000001, "-0.000000"},  // negative but too small to show keeps its sign
        {0.0078125,  "0.007813"},   // exact half goes away from zero
        {1e20,       "100000000000000000000.000000"},
    };
    const std::string fixture = Fixture("export_one_line.kmx");
    const std::string x1Text = "<double>200.000000</double>";
    const size_t x1At = fixture.find(x1Text);
    ASSERT_NE(x1At, std::string::npos);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::string expected = fixture;
        expected.replace(x1At, x1Text.size(), std::string("<double>") + c.text + "</double>");
        CreasePattern* cp = PatternOf({{-200.0, 0.0, c.x1, 0.0, 1}});
        EXPECT_EQ(KmxOf(cp), expected);
        CreasePatternDestruct(cp);
    }
}

// Nodes after the first one without a Line are neither counted nor written.
TEST(LineToKmx, CountStopsAtFirstNodeWithoutLine) {
    CreasePattern* cp = PatternOf({{1.0, 1.0, 1.0, 1.0, 1}, {2.0, 2.0, 2.0, 2.0, 2}});
    Line* beyond = LineNew(cp);
    *beyond = Line{777.0, 777.0, 777.0, 777.0, 3};
    List* gap = listAdd(cp->lines, listEnd(cp->lines), nullptr);
    listAdd(cp->lines, gap, beyond);

    const std::string doc = KmxOf(cp);
    EXPECT_NE(doc.find(R"(length="2")"), std::string::npos);
    EXPECT_EQ(Rows(doc).size(), 19u * 2 + 18);
    EXPECT_EQ(Between(doc, R"(index=")", R"(")"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(doc.find("777"), std::string::npos);
    CreasePatternDestruct(cp);
}

// 150 lines make more than one buffer of output.
TEST(LineToKmx, EveryLineInListOrderAsPrintableRows) {
    for (int n : {0, 1, 2, 7, 150}) {
        SCOPED_TRACE(n);
        CreasePattern* cp = NumberedPattern(n);
        const std::string doc = KmxOf(cp);
        CreasePatternDestruct(cp);

        const std::vector<std::string> rows = Rows(doc);
        EXPECT_EQ(rows.size(), static_cast<size_t>(19 * n + 18));
        for (const std::string& row : rows) {
            for (char c : row) ASSERT_TRUE(c >= 32 && c <= 126) << "byte " << int(c) << " in " << row;
        }
        EXPECT_EQ(rows.front(), R"(<?xml version="1.0" encoding="UTF-8"?>)");
        EXPECT_EQ(rows.back(), "</java>");
        EXPECT_NE(doc.find(R"(length=")" + std::to_string(n) + R"(")"), std::string::npos);

        std::vector<std::string> indices, ints, doubles;
        for (int i = 0; i < n; ++i) {
            const Line l = NumberedLine(i);
            indices.push_back(std::to_string(i));
            ints.push_back(std::to_string(l.type));
            doubles.push_back(std::to_string(i) + ".500000");        // x0
            doubles.push_back(std::to_string(2 * i) + ".000000");    // x1
            doubles.push_back("-" + std::to_string(i) + ".250000");  // y0
            doubles.push_back(std::to_string(1000 + i) + ".000000"); // y1
        }
        ints.insert(ints.end(), {"1", "1"});
        doubles.push_back("400.000000");
        EXPECT_EQ(Between(doc, R"(index=")", R"(")"), indices);
        EXPECT_EQ(Between(doc, "<int>", "</int>"), ints);
        EXPECT_EQ(Between(doc, "<double>", "</double>"), doubles);
    }
}

// Entries are put together in the sink's buffer with room for the longest
// values: 400 lines of 309-digit coordinates and the widest integers fill
// the buffer many times over, and no entry may be cut or overlap the next.
TEST(LineToKmx, LongestValuesAcrossBuffers) {
    const double kMax = std::numeric_limits<double>::max();
    const std::string maxText = "17976931348623157" + std::string(292, '0') + ".000000";
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) lines.push_back(Line{-kMax, kMax, i % 2 == 0 ? kMax : 0.5, -kMax, INT_MIN});
    CreasePattern* cp = CreasePatternFromLines(lines.data(), lines.size());
    const std::string doc = KmxOf(cp);
    CreasePatternDestruct(cp);

    EXPECT_EQ(Rows(doc).size(), 19u * 400 + 18);
    std::vector<std::string> doubles;
    for (int i = 0; i < 400; ++i) {
        doubles.insert(doubles.end(), {"-" + maxText, i % 2 == 0 ? maxText : "0.500000", maxText, "-" + maxText});
    }
    doubles.push_back("400.000000");
    EXPECT_EQ(Between(doc, "<double>", "</double>"), doubles);
    const std::vector<std::string> ints = Between(doc, "<int>", "</int>");
    ASSERT_EQ(ints.size(), 402u);
    EXPECT_EQ(ints[0], "-2147483648");
    EXPECT_EQ(ints[399], "-2147483648");
    EXPECT_EQ(Between(doc, R"(index=")", R"(")").back(), "399");
}

// The stream gets the bytes themselves: CR LF is written, not left to a text-mode stream.
TEST(LineToKmx, FileStreamGetsTheSameBytesAsMemory) {
    CreasePattern* cp = NumberedPattern(150);
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(LineToKmx(cp, fp), 0);
    std::string written = ReadStream(fp);
    std::fclose(fp);
    EXPECT_EQ(written, KmxOf(cp));
    CreasePatternDestruct(cp);
}

// A short document fails only when the stream is flushed; a long one while
// the buffer is handed over.
TEST(LineToKmx, FailedWriteReturnsItsErrno) {
    for (int n : {0, 150}) {
        SCOPED_TRACE(n);
        std::FILE* full = std::fopen("/dev/full", "wb");
        if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
        CreasePattern* cp = NumberedPattern(n);
        EXPECT_EQ(LineToKmx(cp, full), ENOSPC);
        std::fclose(full);
        CreasePatternDestruct(cp);
    }
}

}  // namespace
