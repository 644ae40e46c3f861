/*
 * Checks the text form of doubles and the two graph writers built on a crease graph. The number
 * tests run each value through both FormatShortest and FormatShortestPortable and demand identical
 * text, first on chosen values, then on random bit patterns. The writer tests build one small
 * graph, send it through a sink into a string and compare the whole text, so a change in spacing,
 * order or number format fails them.
 */
#include "graph/graph_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/random.h"

namespace {

std::string Shortest(double v) {
    char text[kShortestTextMax];
    // The returned length bounds the string, so no terminating NUL is relied on.
    return std::string(text, static_cast<size_t>(FormatShortest(v, text)));
}

TEST(FormatShortest, ShortestTextThatReadsBack) {
    struct Case {
        double v;
        const char* text;
    };
    // The shorter spelling wins and a tie stays plain: 100000 takes six characters against five
    // for 1e+05, while 0.001 and 1e-03 both take five.
    const Case kCases[] = {
        {0.0, "0"},      {-0.0, "-0"},        {400.0, "400"},  {-200.0, "-200"},
        {0.1, "0.1"},    {0.30000000000000004, "0.30000000000000004"},
        {1e-05, "1e-05"}, {123.456, "123.456"},                      // plain where shorter
        {5e-324, "5e-324"},                                          // smallest subnormal
        {1.7976931348623157e308, "1.7976931348623157e+308"},         // largest double
        {0x1p-7, "0.0078125"},
        {100000.0, "1e+05"},     {1e21, "1e+21"},    {123456789012.0, "123456789012"},  // the shorter form
        {0.001, "0.001"},        {0.0001, "1e-04"},   {1.5e-7, "1.5e-07"},  {1000.0, "1000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shortest(c.v), c.text);
        char portable[kShortestTextMax];
        EXPECT_EQ(std::string(portable, static_cast<size_t>(FormatShortestPortable(c.v, portable))), c.text);
    }
}

TEST(FormatShortest, EveryTextReadsBackToTheSameBits) {
    DeterministicRng r{33};
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = r.Next();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits also give infinities and not-a-numbers, which are left out of the round
        // trip.
        if (!std::isfinite(v)) continue;
        std::string text = Shortest(v);
        double back = std::strtod(text.c_str(), nullptr);
        // Comparing bytes tells -0 from 0, which == would not.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        char portable[kShortestTextMax];
        ASSERT_EQ(std::string(portable, static_cast<size_t>(FormatShortestPortable(v, portable))), text);
    }
}

// A square sheet folded once along a diagonal, and an auxiliary line hanging
// into one half.
CreaseGraph FoldedSquare() {
    // The last line starts at corner (1,0) and ends at (0.75,0.25), off the diagonal, so its far
    // end becomes a fifth vertex with a single edge.
    std::vector<Line> lines = {{0, 0, 1, 0, 1}, {1, 0, 1, 1, 1}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1},
                               {0, 0, 1, 1, 3}, {1, 0, 0.75, 0.25, 0}};
    CreaseGraph g;
    CreaseGraphBuildLines(lines.data(), lines.size(), &g);
    return g;
}

std::string Written(int (*write)(const CreaseGraph&, TextSink*), const CreaseGraph& g) {
    std::string text;
    auto sink = std::make_unique<TextSink>();
    TextSinkOpenString(sink.get(), &text);
    // Nothing is flushed here, so the writer must have delivered all its text by the time it
    // returns.
    EXPECT_EQ(write(g, sink.get()), 0);
    return text;
}

TEST(GraphToFold, WritesTheFramesFields) {
    // The first face lists vertex 1 twice because its boundary runs out to vertex 4 and back.
    EXPECT_EQ(Written(GraphToFold, FoldedSquare()),
              "{\n"
              "  \"file_spec\": 1.2,\n"
              "  \"file_creator\": \"dxf2kmx\",\n"
              "  \"file_classes\": [\"singleModel\"],\n"
              "  \"frame_classes\": [\"creasePattern\"],\n"
              "  \"frame_attributes\": [\"2D\"],\n"
              "  \"frame_unit\": \"unit\",\n"
              "  \"vertices_coords\": [[0,0],[1,0],[1,1],[0,1],[0.75,0.25]],\n"
              "  \"edges_vertices\": [[0,1],[1,2],[2,3],[3,0],[0,2],[1,4]],\n"
              "  \"edges_assignment\": [\"B\",\"B\",\"B\",\"B\",\"V\",\"F\"],\n"
              "  \"edges_foldAngle\": [0,0,0,0,180,0],\n"
              "  \"faces_vertices\": [[0,1,4,1,2],[2,3,0]]\n"
              "}\n");
}

TEST(GraphToCp, OneLinePerEdgeNothingElse) {
    EXPECT_EQ(Written(GraphToCp, FoldedSquare()),
              "1 0 0 1 0\n"
              "1 1 0 1 1\n"
              "1 1 1 0 1\n"
              "1 0 1 0 0\n"
              "3 0 0 1 1\n"
              "0 1 0 0.75 0.25\n");
    CreaseGraph empty;
    CreaseGraphBuildLines(nullptr, 0, &empty);
    EXPECT_EQ(Written(GraphToCp, empty), "");
    EXPECT_NE(Written(GraphToFold, empty).find("\"faces_vertices\": []\n}"), std::string::npos);
}

}  // namespace
