// The older import options on drawings that used to mislead them: a layer
// table behind a byte-order mark, a blank first line or a long value; a
// table after the entities; a layer or a text named like a polyline; an
// extrusion direction a rounding away from the z axis.
#include "dxf2kmx/dxf2kmx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const DxfImportOptions kLayerColours{false, true, false};
const DxfImportOptions kPolylines{true, false, false};

const std::string kTable =
    "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nRED\n 70\n0\n 62\n1\n  0\nENDTAB\n"
    "  0\nENDSEC\n";
const std::string kEntities =
    "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nRED\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n0.0\n  0\nENDSEC\n";

Dxf2kmxConversion Convert(const std::string& drawing, DxfImportOptions options) {
    return Dxf2kmxConvert(drawing.data(), drawing.size(), options);
}

std::string FirstLine(const std::string& console) { return console.substr(0, console.find('\n')); }

TEST(DxfOptionFaults, LayerColoursFindTheTableBehindWhatStandsBeforeIt) {
    const std::string header =
        "  0\nSECTION\n  2\nHEADER\n  9\n$PROJECTNAME\n  1\n" + std::string(3000, 'x') + "\n  0\nENDSEC\n";
    struct Case {
        const char* what;
        std::string drawing;
    };
    const Case cases[] = {
        {"plain", kTable + kEntities + "  0\nEOF\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + kTable + kEntities + "  0\nEOF\n"},
        {"blank first line", "\n" + kTable + kEntities + "  0\nEOF\n"},
        {"a value of 3000 characters", header + kTable + kEntities + "  0\nEOF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dxf2kmxConversion got = Convert(c.drawing, kLayerColours);
        EXPECT_EQ(FirstLine(got.console), "3, 0.000000,0.000000,1.000000,0.000000");
        EXPECT_EQ(got.warnings, "");
    }
}

// The warnings follow the same pairs as the layers: behind a byte-order mark,
// blank first lines or a long value they still say where a crease came from.
TEST(DxfOptionFaults, WarningsFollowThePairsBehindWhatStandsBeforeThem) {
    const std::string drawing = kEntities.substr(0, kEntities.size() - std::string("  0\nENDSEC\n").size()) +
                                "  0\nTEXT\n  8\n0\n  1\nLINE\n  0\nENDSEC\n  0\nEOF\n";
    const std::string header =
        "  0\nSECTION\n  2\nHEADER\n  9\n$PROJECTNAME\n  1\n" + std::string(3000, 'x') + "\n  0\nENDSEC\n";
    const std::string want = Convert(drawing, DxfImportOptions{}).warnings;
    EXPECT_NE(want.find("1 crease came from the word LINE outside a LINE entity"), std::string::npos) << want;
    for (const std::string& before : {std::string("\xEF\xBB\xBF"), std::string("\n\n"), header}) {
        SCOPED_TRACE(before.size());
        EXPECT_EQ(Convert(before + drawing, DxfImportOptions{}).warnings, want);
    }
}

// A table after the entities comes too late for the lines already printed:
// the warning says so instead of only the generic one.
TEST(DxfOptionFaults, LayerColoursSayWhenNoTableStandsBeforeTheEntities) {
    Dxf2kmxConversion got = Convert(kEntities + kTable + "  0\nEOF\n", kLayerColours);
    EXPECT_EQ(FirstLine(got.console), "0, 0.000000,0.000000,1.000000,0.000000");
    EXPECT_NE(got.warnings.find("no LAYER table stands before the entities"), std::string::npos) << got.warnings;
    // Read as a CAD program shows it, the table counts wherever it stands.
    EXPECT_EQ(FirstLine(Convert(kEntities + kTable + "  0\nEOF\n", DxfImportOptions{false, false, true}).console),
              "3, 0.000000,0.000000,1.000000,0.000000");
}

// Only an entity's name starts a polyline: not a layer or a text of that
// name, nor a planar SPLINE's flags read as a 3D polyline's.
TEST(DxfOptionFaults, PolylinesStartOnlyAtAnEntitysName) {
    const std::string drawing =
        "  0\nSECTION\n  2\nENTITIES\n"
        "  0\nSPLINE\n  8\nLWPOLYLINE\n 70\n8\n 10\n0.0\n 20\n0.0\n 10\n5.0\n 20\n5.0\n 10\n9.0\n 20\n0.0\n"
        "  0\nSPLINE\n  8\nPOLYLINE\n 70\n8\n 10\n0.0\n 20\n0.0\n"
        "  0\nTEXT\n  1\nLWPOLYLINE\n 10\n1.0\n 20\n1.0\n"
        "  0\nLINE\n 62\n1\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n0.0\n  0\nENDSEC\n  0\nEOF\n";
    Dxf2kmxConversion got = Convert(drawing, kPolylines);
    EXPECT_NE(got.console.find("numedge:1\n"), std::string::npos) << got.console;
    EXPECT_EQ(got.warnings.find("3D polyline"), std::string::npos) << got.warnings;
    EXPECT_NE(got.warnings.find("2 SPLINE, 1 TEXT entities were not converted"), std::string::npos) << got.warnings;
}

// An extrusion direction within rounding of (0, 0, 1) or (0, 0, -1) is that
// direction, not out of the drawing's plane.
TEST(DxfOptionFaults, PolylinesNearTheAxisAreOnIt) {
    struct Case {
        const char* x;
        const char* z;
        const char* line;
    };
    const Case cases[] = {
        {"1e-17", "0.9999999999999999", "1, 1.000000,-2.000000,3.000000,-4.000000"},
        {"-1e-17", "-0.9999999999999999", "1, -1.000000,-2.000000,-3.000000,-4.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        std::string drawing = std::string("  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n 62\n3\n 90\n2\n 10\n1.0\n 20\n2.0\n") +
                              " 10\n3.0\n 20\n4.0\n210\n" + c.x + "\n220\n0.0\n230\n" + c.z +
                              "\n  0\nENDSEC\n  0\nEOF\n";
        Dxf2kmxConversion got = Convert(drawing, kPolylines);
        EXPECT_EQ(FirstLine(got.console), c.line);
        EXPECT_EQ(got.warnings.find("out of the drawing's plane"), std::string::npos) << got.warnings;
    }
}

// Without --cad, the warning counts the lines the block references hold,
// nested references and grids included, instead of the references alone.
TEST(DxfOptionFaults, BlockReferencesAreCountedInLines) {
    auto line = [](int i) { return "  0\nLINE\n 10\n" + std::to_string(i) + "\n 20\n0\n 11\n0\n 21\n1\n"; };
    auto insert = [](const char* name, const char* grid) {
        return std::string("  0\nINSERT\n  2\n") + name + "\n 10\n0\n 20\n0\n" + grid;
    };
    auto drawing = [&](const std::string& inB) {
        return "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nA\n" + line(1) + line(2) + insert("b", "") +
               "  0\nENDBLK\n  0\nBLOCK\n  2\nB\n" + line(3) + line(4) + line(5) + inB +
               "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + insert("A", " 70\n40\n 71\n10\n") +
               insert("B", "") + line(6) + "  0\nENDSEC\n  0\nEOF\n";
    };
    // A holds 2 lines and B's 3; 400 cells of A and one B: 2,003 lines.
    Dxf2kmxConversion got = Convert(drawing(""), DxfImportOptions{});
    EXPECT_NE(got.warnings.find("2,003 lines in 2 block references were not converted; --cad converts them\n"),
              std::string::npos)
        << got.warnings;
    EXPECT_EQ(got.warnings.find("INSERT entit"), std::string::npos) << got.warnings;
    EXPECT_NE(Convert(drawing(""), DxfImportOptions{false, false, true}).console.find("numedge:2004\n"),
              std::string::npos);
    // Blocks that refer to each other cannot be counted: the references are
    // named as entities, as before.
    Dxf2kmxConversion looped = Convert(drawing(insert("A", "")), DxfImportOptions{});
    EXPECT_NE(looped.warnings.find("2 INSERT entities were not converted"), std::string::npos) << looped.warnings;
}

}  // namespace
