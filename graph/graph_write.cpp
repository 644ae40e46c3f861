#include "graph/graph_write.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PutShortest(TextSink* out, double v) {
    char* at = TextSinkReserve(out, kShortestTextMax);
    TextSinkCommit(out, at + FormatShortest(v, at));
}

void PutInt(TextSink* out, long v) {
    char* at = TextSinkReserve(out, 24);
    TextSinkCommit(out, std::to_chars(at, at + 24, v).ptr);
}

// FOLD's fold angle in degrees: positive for valleys, negative for mountains.
const char* FoldAngle(int type) {
    return type == CreaseMountain ? "-180" : type == CreaseValley ? "180" : "0";
}

void FoldPutCoords(const CreaseGraph& g, TextSink* out) {
    TextSinkPuts(out, "  \"vertices_coords\": [");
    for (size_t v = 0; v < g.x.size(); ++v) {
        TextSinkPuts(out, v == 0 ? "[" : ",[");
        PutShortest(out, g.x[v]);
        TextSinkPuts(out, ",");
        PutShortest(out, g.y[v]);
        TextSinkPuts(out, "]");
    }
    TextSinkPuts(out, "],\n");
}

void FoldPutEdges(const CreaseGraph& g, TextSink* out) {
    TextSinkPuts(out, "  \"edges_vertices\": [");
    for (size_t e = 0; e < g.edges.size(); ++e) {
        TextSinkPuts(out, e == 0 ? "[" : ",[");
        PutInt(out, g.edges[e].v0);
        TextSinkPuts(out, ",");
        PutInt(out, g.edges[e].v1);
        TextSinkPuts(out, "]");
    }
    TextSinkPuts(out, "],\n  \"edges_assignment\": [");
    for (size_t e = 0; e < g.edges.size(); ++e) {
        char text[] = ",\"F\"";
        text[2] = CreaseAssignment(g.edges[e].type);
        TextSinkPuts(out, e == 0 ? text + 1 : text);
    }
    TextSinkPuts(out, "],\n  \"edges_foldAngle\": [");
    for (size_t e = 0; e < g.edges.size(); ++e) {
        if (e > 0) TextSinkPuts(out, ",");
        TextSinkPuts(out, FoldAngle(g.edges[e].type));
    }
    TextSinkPuts(out, "],\n");
}

void FoldPutFaces(const CreaseGraph& g, TextSink* out) {
    TextSinkPuts(out, "  \"faces_vertices\": [");
    for (size_t f = 0; f < CreaseGraphFaces(g); ++f) {
        TextSinkPuts(out, f == 0 ? "[" : ",[");
        for (size_t i = g.faceStart[f]; i < g.faceStart[f + 1]; ++i) {
            if (i > g.faceStart[f]) TextSinkPuts(out, ",");
            PutInt(out, g.faceVertices[i]);
        }
        TextSinkPuts(out, "]");
    }
    TextSinkPuts(out, "]\n");
}

}  // namespace

int FormatShortest(double v, char* out) {
#if defined(__cpp_lib_to_chars)
    return static_cast<int>(std::to_chars(out, out + kShortestTextMax, v).ptr - out);
#else
    return FormatShortestPortable(v, out);
#endif
}

int FormatShortestPortable(double v, char* out) {
    std::string text = std::signbit(v) ? "-" : "";
    if (v == 0) {
        text += "0";
        std::memcpy(out, text.data(), text.size());
        return static_cast<int>(text.size());
    }
    // The fewest digits d.ddd (e X) that read back to v.
    char e[40];
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(e, sizeof e, "%.*e", precision, std::fabs(v));
        if (std::strtod(e, nullptr) == std::fabs(v)) break;
    }
    std::string digits;
    const char* at = e;
    for (; *at != 'e'; ++at) {
        if (*at != '.') digits += *at;
    }
    int exponent = std::atoi(at + 1);
    int n = static_cast<int>(digits.size());
    std::string plain;
    if (exponent >= n - 1) {
        // A whole number is written with all its digits, exact, not padded
        // with zeros past the shortest ones (it is as long either way).
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
        plain = whole;
    } else if (exponent >= 0) {
        plain = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
    } else {
        plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific.append(".").append(digits, 1, std::string::npos);
    scientific.append(power);
    text += plain.size() <= scientific.size() ? plain : scientific;
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

int GraphToFold(const CreaseGraph& g, TextSink* out) {
    TextSinkPuts(out,
                 "{\n"
                 "  \"file_spec\": 1.2,\n"
                 "  \"file_creator\": \"dxf2kmx\",\n"
                 "  \"file_classes\": [\"singleModel\"],\n"
                 "  \"frame_classes\": [\"creasePattern\"],\n"
                 "  \"frame_attributes\": [\"2D\"],\n"
                 "  \"frame_unit\": \"unit\",\n");
    FoldPutCoords(g, out);
    FoldPutEdges(g, out);
    FoldPutFaces(g, out);
    TextSinkPuts(out, "}\n");
    return TextSinkFlush(out);
}

int GraphToCp(const CreaseGraph& g, TextSink* out) {
    for (const CreaseEdge& e : g.edges) {
        PutInt(out, e.type);
        for (int v : {e.v0, e.v1}) {
            TextSinkPuts(out, " ");
            PutShortest(out, g.x[static_cast<size_t>(v)]);
            TextSinkPuts(out, " ");
            PutShortest(out, g.y[static_cast<size_t>(v)]);
        }
        TextSinkPuts(out, "\n");
    }
    return TextSinkFlush(out);
}
