// The SVG picture of a converted pattern: the lines the document holds, each
// in its crease type's colour, on the sheet.
#include "chop/line_chop.h"
#include "dxf/line_from_dxf.h"
#include "export/line_to_kmx.h"
#include "export/line_to_svg.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The search resumes one character past each match, so overlapping matches would count separately.
// The tags searched for here open with a "<" or ">" that does not recur in them, so each
// occurrence counts once.
int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Write is a template parameter so that the SVG and the KMX writer go through the same in-memory
// sink. A non-zero result fails the test without ending it, and the text gathered so far is still
// returned.
template <class Write>
std::string WrittenBy(const CreasePattern* cp, Write write) {
    std::string text;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &text);
    EXPECT_EQ(write(cp, sink.get()), 0);
    return text;
}

std::string SvgOf(const CreasePattern* cp) { return WrittenBy(cp, LineToSvg); }

// The part of svg from the group of the given stroke colour to its end.
std::string GroupOf(const std::string& svg, const std::string& colour) {
    // The closing quote is part of the match, so a colour that merely begins with the given one is
    // not taken. A missing group yields an empty string, which then shows up as a count of 0.
    size_t begin = svg.find("<g stroke=\"" + colour + "\"");
    if (begin == std::string::npos) return "";
    return svg.substr(begin, svg.find("</g>", begin) - begin);
}

// The input deliberately starts with a type 3 line, so its place at the end of the picture must
// come from its type and not from list order.
TEST(LineToSvg, EachLineInItsTypesColourTypeThreeOnTop) {
    std::vector<Line> lines = {
        {-100.0, 0.0, 100.0, 0.0, 3},   {0.0, -100.0, 0.0, 100.0, 2}, {-50.5, 25.25, 50.0, -25.0, 1},
        {-200.0, -200.0, 200.0, 200.0, 0}, {1.0, 2.0, 3.0, 4.0, 3},
    };
    CreasePattern* cp = CreasePatternFromLines(lines.data(), lines.size());
    std::string svg = SvgOf(cp);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix check.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // The sheet, from the pattern's side, in the document's number format.
    EXPECT_NE(svg.find("<rect x=\"-200.000000\" y=\"-200.000000\" width=\"400.000000\" height=\"400.000000\""),
              std::string::npos);
    struct Case {
        const char* colour;
        int lines;
        const char* oneOfThem;
    };
    // The rows stand for types 3, 2, 1 and 0. Coordinates appear as stored, with y not negated:
    // the type 1 line from (-50.5, 25.25) keeps y1 at 25.250000.
    for (const Case& c : std::vector<Case>{
             {"#d62728", 2, "<line x1=\"1.000000\" y1=\"2.000000\" x2=\"3.000000\" y2=\"4.000000\"/>"},
             {"#1f5bd6", 1, "<line x1=\"0.000000\" y1=\"-100.000000\" x2=\"0.000000\" y2=\"100.000000\"/>"},
             {"#22963a", 1, "<line x1=\"-50.500000\" y1=\"25.250000\" x2=\"50.000000\" y2=\"-25.000000\"/>"},
             {"#8a8a8a", 1, "<line x1=\"-200.000000\" y1=\"-200.000000\" x2=\"200.000000\" y2=\"200.000000\"/>"},
         }) {
        std::string group = GroupOf(svg, c.colour);
        EXPECT_EQ(CountOf(group, "<line "), c.lines) << c.colour;
        EXPECT_NE(group.find(c.oneOfThem), std::string::npos) << c.colour;
    }
    // Later elements paint over earlier ones: type 3's group comes last.
    EXPECT_GT(svg.find("<g stroke=\"#d62728\""), svg.find("<g stroke=\"#8a8a8a\""));
    EXPECT_GT(svg.find("<g stroke=\"#d62728\""), svg.find("<g stroke=\"#1f5bd6\""));
    // The groups hold 2 + 1 + 1 + 1 lines, so a total of 5 means none is drawn outside them.
    EXPECT_EQ(CountOf(svg, "<line "), 5);
    EXPECT_EQ(LineToSvgDrawnCount(cp), 5);
    EXPECT_EQ(CountOf(svg, ">type "), 4);
    CreasePatternDestruct(cp);
}

// One bad coordinate drops the whole line: NaN in the second and infinity in the third leave 1 of
// 3 drawn, and the picture's own comment reports the other 2.
TEST(LineToSvg, LinesThatCannotBeDrawnAreCountedNotDrawn) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<Line> lines = {{0.0, 0.0, 1.0, 1.0, 1}, {kNan, 0.0, 1.0, 1.0, 1}, {0.0, kInf, 1.0, 1.0, 2}};
    CreasePattern* cp = CreasePatternFromLines(lines.data(), lines.size());
    std::string svg = SvgOf(cp);
    EXPECT_EQ(CountOf(svg, "<line "), 1);
    EXPECT_EQ(LineToSvgDrawnCount(cp), 1);
    EXPECT_NE(svg.find("<!-- 2 lines with a coordinate that is not a finite number are not drawn -->"),
              std::string::npos);
    // The match is case-sensitive, so "finite" in that comment does not trigger it.
    EXPECT_EQ(svg.find("INF"), std::string::npos);
    EXPECT_EQ(svg.find("QNAN"), std::string::npos);
    CreasePatternDestruct(cp);
}

TEST(LineToSvg, EmptyPatternIsTheSheetAlone) {
    CreasePattern* cp = CreasePatternNew();
    std::string svg = SvgOf(cp);
    EXPECT_EQ(CountOf(svg, "<line "), 0);
    EXPECT_EQ(CountOf(svg, "<rect "), 1);
    // Compares opening with closing tags, so the test does not depend on how many groups an empty
    // picture has.
    EXPECT_EQ(CountOf(svg, "<g "), CountOf(svg, "</g>"));
    CreasePatternDestruct(cp);
}

// On every example drawing, converted as the program converts it, the picture
// draws exactly the lines the document holds.
TEST(LineToSvg, DrawsAsManyLinesAsTheDocumentHolds) {
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DXF2KMX_EXAMPLES)) {
        if (entry.path().extension() != ".dxf") continue;
        // Binary mode hands the importer the file's bytes unchanged, line endings included.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string dxf = bytes.str();
        CreasePattern* cp = CreasePatternNew();
        TextSinkOwner console(TextSinkNew());
        std::string ignored;
        TextSinkOpenString(console.get(), &ignored);
        LineFromDxfBytes(cp, dxf.data(), dxf.size(), console.get(), nullptr);
        // Chopping changes the pattern's lines, so it has to come before both writers; they then
        // describe the same list.
        LineChop(cp, console.get());
        // LineToKmx also has an overload for a FILE stream, and template deduction cannot choose
        // between the two, so the cast names the sink version.
        std::string kmx = WrittenBy(cp, static_cast<int (*)(const CreasePattern*, TextSink*)>(LineToKmx));
        std::string svg = SvgOf(cp);
        int documentLines = CountOf(kmx, "<object class=\"plima.PliLineProxy\">");
        // Without this, a drawing that imported nothing would pass the next check as 0 equal to 0.
        EXPECT_GT(documentLines, 0) << entry.path();
        EXPECT_EQ(CountOf(svg, "<line "), documentLines) << entry.path();
        CreasePatternDestruct(cp);
        ++drawings;
    }
    // Guards against a pass in which the loop found hardly any drawings to compare.
    EXPECT_GE(drawings, 4);
}

}  // namespace
