#include "dxf/dxf_polyline.h"
#include "dxf2kmx/dxf2kmx.h"
#include "tests/cross_drawing.h"
#include "tests/support/dxf_rewrite.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const DxfImportOptions kPolylines{true, false, false};

std::string Section(const std::string& entities) {
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// An LWPOLYLINE: flags, then groups (colour, extrusion), then "x,y[,bulge]" corners.
std::string Light(int flags, const std::string& groups, const std::vector<std::string>& corners) {
    std::string text = "  0\nLWPOLYLINE\n  8\n0\n" + groups + " 90\n" + std::to_string(corners.size()) +
                       "\n 70\n" + std::to_string(flags) + "\n";
    for (const std::string& c : corners) {
        size_t comma = c.find(',');
        size_t second = c.find(',', comma + 1);
        text += " 10\n" + c.substr(0, comma) + "\n 20\n" + c.substr(comma + 1, second - comma - 1) + "\n";
        if (second != std::string::npos) text += " 42\n" + c.substr(second + 1) + "\n";
    }
    return text;
}

// A POLYLINE with its VERTEX entities and SEQEND; a corner "x,y,bulge,flags".
std::string Heavy(int flags, const std::string& groups, const std::vector<std::string>& corners,
                  const std::string& end = "  0\nSEQEND\n  8\n0\n") {
    std::string text = "  0\nPOLYLINE\n  8\n0\n" + groups + " 66\n1\n 10\n0.0\n 20\n0.0\n 70\n" +
                       std::to_string(flags) + "\n";
    for (const std::string& c : corners) {
        std::vector<std::string> parts;
        std::stringstream in(c);
        for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
        text += "  0\nVERTEX\n  8\n0\n 10\n" + parts[0] + "\n 20\n" + parts[1] + "\n";
        if (parts.size() > 2) text += " 42\n" + parts[2] + "\n";
        if (parts.size() > 3) text += " 70\n" + parts[3] + "\n";
    }
    return text + end;
}

std::string Line(const std::string& groups) { return "  0\nLINE\n  8\n0\n" + groups; }

const std::string kRedLine = Line(" 62\n1\n 10\n-3.0\n 20\n-3.0\n 11\n13.0\n 21\n9.0\n");

std::string NumEdge(const std::string& console) {
    size_t at = console.find("numedge:");
    return at == std::string::npos ? "" : console.substr(at, console.find('\n', at) - at);
}

struct Case {
    const char* what;
    std::string drawing;
    const char* numedge;  // of the import with the option: the segments converted
};

// With the option a polyline converts exactly as its straight segments
// written as LINE entities at its place convert without it: the same console
// text (diagnostic lines, counts, the chop's markers) and the same document.
TEST(DxfPolylines, ConvertAsTheirSegmentsWrittenAsLines) {
    const Case kCases[] = {
        {"an open LWPOLYLINE", Section(Light(0, " 62\n1\n", {"0,0", "10,0", "10,10", "0,10"})), "numedge:3"},
        {"a closed one: the closing segment last",
         Section(Light(1, " 62\n5\n", {"0,0", "10,0", "10,10"}) + kRedLine), "numedge:4"},
        {"by layer, between LINE entities",
         Section(kRedLine + Light(129, "", {"1,1", "4,1", "4,5"}) + kRedLine), "numedge:5"},
        {"arcs (a bulge) are left out",
         Section(Light(1, " 62\n3\n", {"0,0,0.5", "10,0", "10,10,-1", "0,10,0.0"})), "numedge:2"},
        {"seen from below: x mirrored",
         Section(Light(1, " 62\n1\n210\n0.0\n220\n0.0\n230\n-1.0\n", {"2,0", "-10,0", "-10,7.5"}) + kRedLine),
         "numedge:4"},
        {"tilted: skipped", Section(Light(0, "210\n0.0\n220\n1.0\n230\n0.0\n", {"0,0", "10,0"}) + kRedLine),
         "numedge:1"},
        {"a single corner has no segment", Section(Light(1, "", {"5,5"}) + kRedLine), "numedge:1"},
        {"a 2D POLYLINE, closed", Section(Heavy(1, " 62\n5\n", {"0,0", "8,0", "8,6"}) + kRedLine), "numedge:4"},
        {"its vertices' arcs, and a spline frame vertex, left out",
         Section(Heavy(0, " 62\n1\n", {"0,0,0,0", "8,0,0.25,0", "8,6,0,16", "0,6,0,0", "0,9"})), "numedge:2"},
        {"3D polylines and meshes skipped",
         Section(Heavy(8, "", {"0,0", "1,1"}) + Heavy(16, "", {"0,0", "1,1"}) + Heavy(64, "", {"0,0", "1,1"}) +
                 kRedLine),
         "numedge:1"},
        {"a POLYLINE ended by a LINE without SEQEND",
         Section(Heavy(0, " 62\n1\n", {"0,0", "8,0", "8,6"}, "") + kRedLine), "numedge:3"},
        // After a polyline the last segment's points carry over, as a LINE's do.
        {"a LINE without points after a polyline",
         Section(Light(0, " 62\n1\n", {"0,0", "3,4"}) + Line(" 62\n5\n 11\n9.0\n")), "numedge:2"},
        // A layer named LINE inside a polyline is a value, not a crease.
        {"a layer named LINE", Section("  0\nLWPOLYLINE\n  8\nLINE\n 70\n0\n 10\n0\n 20\n0\n 10\n5\n 20\n5\n"),
         "numedge:1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Dxf2kmxConversion with = ExpectConvertsAs(c.drawing, kPolylines, DxfExplodePolylines(c.drawing));
        EXPECT_EQ(NumEdge(with.console), c.numedge);
    }
}

// The mirrored corner (2, 0) to (-10, 0) is the line from -2 to 10 before the
// fit, and the arc's segments are missing: the diagnostic lines show both.
TEST(DxfPolylines, DiagnosticLinesOfMirroredAndBulgedPolylines) {
    std::string drawing =
        Section(Light(0, " 62\n1\n210\n0\n220\n0\n230\n-1\n", {"2,0", "-10,0,1", "-10,7.5", "0,1"}));
    Dxf2kmxConversion c = Dxf2kmxConvert(drawing.data(), drawing.size(), kPolylines);
    EXPECT_EQ(c.console.substr(0, c.console.find("numlist")),
              "3, -2.000000,0.000000,10.000000,0.000000\n"
              "3, 10.000000,-7.500000,0.000000,-1.000000\n"
              "numedge:2\n");
}

// Without the option nothing changes: polylines are passed over and named
// in the warning, which says how to convert them.
TEST(DxfPolylines, OffByDefault) {
    std::string drawing = Section(Light(1, " 62\n1\n", {"0,0", "10,0", "10,10"}) + kRedLine);
    Dxf2kmxConversion off = Dxf2kmxConvert(drawing.data(), drawing.size());
    std::string plain = Section(kRedLine);
    Dxf2kmxConversion lineOnly = Dxf2kmxConvert(plain.data(), plain.size());
    EXPECT_EQ(off.console, lineOnly.console);
    EXPECT_EQ(off.document, lineOnly.document);
    EXPECT_EQ(off.warnings,
              "dxf2kmx: warning: 1 LWPOLYLINE entity was not converted (only LINE entities are read); --polylines "
              "converts them\n");
}

TEST(DxfPolylines, WarningsNameWhatWasSkipped) {
    struct WarningCase {
        const char* what;
        std::string drawing;
        std::string warnings;
    };
    const std::string kW = "dxf2kmx: warning: ";
    const WarningCase kCases[] = {
        {"all converted", Section(Light(1, " 62\n1\n", {"0,0", "1,0", "1,1"}) + Heavy(0, " 62\n1\n", {"0,0", "2,2"})),
         ""},
        {"other kinds", Section(Light(0, " 62\n1\n", {"0,0", "1,0"}) + "  0\nARC\n  8\n0\n"),
         kW + "1 ARC entity was not converted (only LINE, LWPOLYLINE and POLYLINE entities are read)\n"},
        {"arcs", Section(Light(1, " 62\n1\n", {"0,0,1", "1,0,1", "1,1"})),
         kW + "2 polyline segments are arcs (a bulge), which were not converted\n"},
        {"one arc", Section(Light(0, " 62\n1\n", {"0,0,1", "1,0", "1,1"})),
         kW + "1 polyline segment is an arc (a bulge), which was not converted\n"},
        {"whole polylines",
         Section(Heavy(8, "", {"0,0", "1,1"}) + Heavy(64, "", {"0,0", "1,1"}) + Heavy(16, "", {"0,0", "1,1"}) +
                 Light(0, "230\n0.5\n", {"0,0", "1,1"}) + kRedLine),
         kW + "1 3D polyline, 2 meshes, 1 polyline out of the drawing's plane were not converted, 2 lines in plan "
              "view (--polylines reads 2D polylines seen from above or below; --cad converts 3D and tilted "
              "polylines too)\n"},
        {"nothing left", Section(Heavy(8, "", {"0,0", "1,1"})),
         kW + "1 3D polyline was not converted, 1 line in plan view (--polylines reads 2D polylines seen from "
                  "above or below; --cad converts 3D and tilted polylines too)\n" +
             kW +
             "the drawing has no LINE entity and no straight polyline segment; the document holds no crease\n"},
    };
    for (const WarningCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Dxf2kmxConvert(c.drawing.data(), c.drawing.size(), kPolylines).warnings, c.warnings);
    }
}

// Real drawings with polylines, against the same drawings with their
// polylines rewritten as LINE entities.
void ExpectSameAsExploded(const std::filesystem::path& path, const char* numedge) {
    SCOPED_TRACE(path.string());
    std::string drawing = ReadFile(path);
    ASSERT_FALSE(drawing.empty());
    Dxf2kmxConversion with = ExpectConvertsAs(drawing, kPolylines, DxfExplodePolylines(drawing));
    if (numedge != nullptr) {
        EXPECT_EQ(NumEdge(with.console), numedge);
    }
}

// A laser-cut part: one closed POLYLINE of 27 corners, the last on the first.
TEST(DxfPolylines, RealDrawing) {
    ExpectSameAsExploded(std::filesystem::path(DXF2KMX_TEST_DATA) / "polyline_atles_tank_baffle.dxf", "numedge:27");
}

// More real drawings with polylines (tests/data/SOURCES.md), from other
// programs.
TEST(DxfPolylines, SampleDrawings) {
    const char* kFiles[] = {
        "polyline_atles_tank_lid_for_shock.dxf",
        "polyline_atles_tank_baffle_for_shock.dxf",
        "polyline_dxf_lwpolylines.dxf",
        "polyline_dxf_closedlwpolylinebug.dxf",
        "polyline_dxf_issue29.dxf",
        "polyline_dxfparser_polylines.dxf",
        "polyline_ezdxf_small_r13.dxf",
    };
    for (const char* file : kFiles) ExpectSameAsExploded(std::filesystem::path(DXF2KMX_TEST_DATA) / file, nullptr);
}

}  // namespace
