/*
 * Turns a crease graph into text in a sink, in two layouts that draw on one table of coordinate
 * texts. The table is filled first and must come from the same graph, since the writers look
 * vertices up in it by index and copy its bytes without checking. Records with numbers are built
 * in place: a writer reserves room for the longest case, moves a pointer through it and commits
 * where the text really ended. Results of single sink calls are not looked at, so the closing
 * flush is what gives the caller its return value.
 */
#include "graph/graph_write.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Most bytes of an int's text, sign included.
constexpr size_t kIntTextBytes = 12;

char* PutBytes(char* at, const char* bytes, size_t count) {
    std::memcpy(at, bytes, count);
    return at + count;
}

// The longest int, "-2147483648", takes 11 bytes, so the conversion can't run out of room and its
// error code needs no look. No NUL is written.
char* PutInt(char* at, int v) { return std::to_chars(at, at + kIntTextBytes, v).ptr; }

// Vertex v's x (then, with y true, its y) as made by GraphTextsOf.
char* PutCoordinate(char* at, const GraphTexts& t, size_t v, bool y) {
    // The length of y is not stored but is what x leaves over. With start[v] = 7, xLength[v] = 3
    // and start[v + 1] = 12, x is bytes 7 to 9 and y the 12 - 7 - 3 = 2 bytes after it.
    size_t x0 = t.start[v], nx = t.xLength[v];
    return y ? PutBytes(at, t.text.get() + x0 + nx, t.start[v + 1] - x0 - nx) : PutBytes(at, t.text.get() + x0, nx);
}

// FOLD's fold angle in degrees: positive for valleys, negative for mountains.
const char* FoldAngle(int type) {
    return type == CreaseMountain ? "-180" : type == CreaseValley ? "180" : "0";
}

// Each vertex, edge or face goes into the sink's buffer as one piece of
// room, with no stream call per number.
void FoldPutCoords(const CreaseGraph& g, const GraphTexts& t, TextSink* out) {
    TextSinkPuts(out, "  \"vertices_coords\": [");
    for (size_t v = 0; v < g.x.size(); ++v) {
        // The 4 are two brackets, the comma between the numbers and the one before the record.
        char* at = TextSinkReserve(out, 2 * kShortestTextMax + 4);
        if (v > 0) *at++ = ',';
        *at++ = '[';
        at = PutCoordinate(at, t, v, false);
        *at++ = ',';
        at = PutCoordinate(at, t, v, true);
        *at++ = ']';
        TextSinkCommit(out, at);
    }
    TextSinkPuts(out, "],\n");
}

void FoldPutEdges(const CreaseGraph& g, TextSink* out) {
    TextSinkPuts(out, "  \"edges_vertices\": [");
    for (size_t e = 0; e < g.edges.size(); ++e) {
        char* at = TextSinkReserve(out, 2 * kIntTextBytes + 4);
        if (e > 0) *at++ = ',';
        *at++ = '[';
        at = PutInt(at, g.edges[e].v0);
        *at++ = ',';
        at = PutInt(at, g.edges[e].v1);
        *at++ = ']';
        TextSinkCommit(out, at);
    }
    // The three edge arrays are parallel: entry e of each is about edge e, so the loops must keep
    // the same order.
    TextSinkPuts(out, "],\n  \"edges_assignment\": [");
    for (size_t e = 0; e < g.edges.size(); ++e) {
        char* at = TextSinkReserve(out, 4);
        if (e > 0) *at++ = ',';
        *at++ = '"';
        *at++ = CreaseAssignment(g.edges[e].type);
        *at++ = '"';
        TextSinkCommit(out, at);
    }
    TextSinkPuts(out, "],\n  \"edges_foldAngle\": [");
    for (size_t e = 0; e < g.edges.size(); ++e) {
        // Room for "-180" and a comma; a longer angle text would need more.
        char* at = TextSinkReserve(out, 5);
        if (e > 0) *at++ = ',';
        const char* angle = FoldAngle(g.edges[e].type);
        TextSinkCommit(out, PutBytes(at, angle, std::strlen(angle)));
    }
    TextSinkPuts(out, "],\n");
}

void FoldPutFaces(const CreaseGraph& g, TextSink* out) {
    TextSinkPuts(out, "  \"faces_vertices\": [");
    for (size_t f = 0; f < CreaseGraphFaces(g); ++f) {
        TextSinkPuts(out, f == 0 ? "[" : ",[");
        // With faceStart {0, 4, 7}, face 1 takes entries 4 to 6, so its first vertex is told by
        // faceStart[f], not by zero.
        for (size_t i = g.faceStart[f]; i < g.faceStart[f + 1]; ++i) {
            char* at = TextSinkReserve(out, kIntTextBytes + 1);
            if (i > g.faceStart[f]) *at++ = ',';
            TextSinkCommit(out, PutInt(at, g.faceVertices[i]));
        }
        TextSinkPuts(out, "]");
    }
    // No comma here: this is the object's last member, and JSON allows none after it.
    TextSinkPuts(out, "]\n");
}

}  // namespace

void GraphTextsOf(const CreaseGraph& g, GraphTexts* t) {
    size_t n = g.x.size();
    // Room for the longest texts: the pages that stay unused are never
    // touched, so only the texts' own bytes take memory.
    t->text.reset(new char[n * 2 * kShortestTextMax]);
    // The extra entry ends the last vertex's y; with no vertices it is the only one, 0.
    t->start.resize(n + 1);
    t->xLength.resize(n);
    char* base = t->text.get();
    char* at = base;
    for (size_t v = 0; v < n; ++v) {
        t->start[v] = static_cast<size_t>(at - base);
        int nx = FormatShortest(g.x[v], at);
        t->xLength[v] = static_cast<unsigned char>(nx);
        at += nx;
        at += FormatShortest(g.y[v], at);
    }
    t->start[n] = static_cast<size_t>(at - base);
}

int FormatShortest(double v, char* out) {
#if defined(__cpp_lib_to_chars)
    return static_cast<int>(std::to_chars(out, out + kShortestTextMax, v).ptr - out);
#else
    return FormatShortestPortable(v, out);
#endif
}

int FormatShortestPortable(double v, char* out) {
    // The sign bit, unlike v < 0, also catches negative zero.
    std::string text = std::signbit(v) ? "-" : "";
    if (v == 0) {
        text += "0";
        std::memcpy(out, text.data(), text.size());
        return static_cast<int>(text.size());
    }
    // The fewest digits d.ddd (e X) that read back to v.
    char e[40];
    // The last round gives 17 significant digits, enough for any double to read back, so e is
    // right even if no earlier round broke off.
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
    // The decimal point falls at or after the last digit: 1500 has digits "15" and exponent 3, and
    // 3 >= 1.
    if (exponent >= n - 1) {
        // A whole number is written with all its digits, exact, not padded
        // with zeros past the shortest ones (it is as long either way).
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
        plain = whole;
    } else if (exponent >= 0) {
        // 12.5 has digits "125" and exponent 1, giving "12", the point and "5".
        plain = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
    } else {
        // 0.05 has exponent -2, so one zero stands between the point and the "5".
        plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific.append(".").append(digits, 1, std::string::npos);
    scientific.append(power);
    // A tie goes to plain: "0.001" and "1e-03" both take 5. The choice also bounds the copy into
    // out, as the exponent form has at most 24 characters with its sign, however long plain is.
    text += plain.size() <= scientific.size() ? plain : scientific;
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

int GraphToFold(const CreaseGraph& g, TextSink* out) {
    GraphTexts t;
    GraphTextsOf(g, &t);
    return GraphToFoldTexts(g, t, out);
}

int GraphToFoldTexts(const CreaseGraph& g, const GraphTexts& t, TextSink* out) {
    TextSinkPuts(out,
                 "{\n"
                 "  \"file_spec\": 1.2,\n"
                 "  \"file_creator\": \"dxf2kmx\",\n"
                 "  \"file_classes\": [\"singleModel\"],\n"
                 "  \"frame_classes\": [\"creasePattern\"],\n"
                 "  \"frame_attributes\": [\"2D\"],\n"
                 "  \"frame_unit\": \"unit\",\n");
    FoldPutCoords(g, t, out);
    FoldPutEdges(g, out);
    FoldPutFaces(g, out);
    TextSinkPuts(out, "}\n");
    return TextSinkFlush(out);
}

int GraphToCp(const CreaseGraph& g, TextSink* out) {
    GraphTexts t;
    GraphTextsOf(g, &t);
    return GraphToCpTexts(g, t, out);
}

int GraphToCpTexts(const CreaseGraph& g, const GraphTexts& t, TextSink* out) {
    for (const CreaseEdge& e : g.edges) {
        char* at = TextSinkReserve(out, kIntTextBytes + 4 * (kShortestTextMax + 1) + 1);
        // The type goes out as its stored number, so changing the values of the types changes the
        // file.
        at = PutInt(at, e.type);
        for (int v : {e.v0, e.v1}) {
            *at++ = ' ';
            at = PutCoordinate(at, t, static_cast<size_t>(v), false);
            *at++ = ' ';
            at = PutCoordinate(at, t, static_cast<size_t>(v), true);
        }
        *at++ = '\n';
        TextSinkCommit(out, at);
    }
    return TextSinkFlush(out);
}
