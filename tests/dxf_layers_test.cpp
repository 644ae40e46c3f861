#include "dxf/dxf_layers.h"
#include "dxf2kmx/dxf2kmx.h"
#include "tests/cross_drawing.h"
#include "tests/support/dxf_rewrite.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const DxfImportOptions kLayerColours{false, true, false};

// A TABLES section whose LAYER table holds these (name, colour) records.
std::string Tables(const std::vector<std::pair<std::string, int>>& layers) {
    std::string text =
        "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n" + std::to_string(layers.size()) + "\n";
    for (const auto& [name, colour] : layers) {
        text += "  0\nLAYER\n  2\n" + name + "\n 70\n0\n 62\n" + std::to_string(colour) + "\n  6\nCONTINUOUS\n";
    }
    return text + "  0\nENDTAB\n  0\nENDSEC\n";
}

std::string Section(const std::string& entities) {
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// A LINE entity with these groups before its points; each gets its own points.
std::string Line(const std::string& groups) {
    static int n = 0;
    ++n;
    std::string at = std::to_string(n);
    return "  0\nLINE\n" + groups + " 10\n" + at + ".0\n 20\n0.0\n 11\n" + at + ".5\n 21\n" + at + ".0\n";
}

// The crease types of the diagnostic lines, in order: "3 2 0".
std::string Types(const std::string& console) {
    std::string types;
    std::stringstream in(console);
    for (std::string line; std::getline(in, line);) {
        if (line.find(", ") == std::string::npos) continue;
        types += (types.empty() ? "" : " ") + line.substr(0, line.find(','));
    }
    return types;
}

const std::string kTable = Tables({{"Mountain", 1}, {"valley", 5}, {"Off", -3}, {"0", 150}, {"Spaced name", 10}});

struct Case {
    const char* what;
    std::string drawing;
    const char* types;  // of the import with the option
};

// With the option a line of colour by layer converts exactly as the same line
// with its layer's colour written on it converts without the option.
TEST(DxfLayerColours, ConvertAsTheColoursWrittenOnTheLines) {
    const Case kCases[] = {
        {"no group 62, and 256", kTable + Section(Line("  8\nMountain\n") + Line("  8\nvalley\n 62\n256\n")), "3 2"},
        {"names match without regard to case", kTable + Section(Line("  8\nMOUNTAIN\n") + Line("  8\nVaLLey\n")),
         "3 2"},
        {"a layer that is off counts by its absolute value", kTable + Section(Line("  8\nOff\n")), "1"},
        {"a line without group 8 is on layer 0", kTable + Section(Line("") + Line("  8\n0\n")), "2 2"},
        {"a name with a blank in it", kTable + Section(Line("  8\nSpaced name\n")), "3"},
        {"own colours and by block stay",
         kTable + Section(Line("  8\nMountain\n 62\n5\n") + Line("  8\nvalley\n 62\n0\n")), "2 0"},
        {"a layer missing from the table leaves 256", kTable + Section(Line("  8\nElsewhere\n")), "0"},
        {"no table at all", Section(Line("  8\nMountain\n")), "0"},
        // A table record without its own colour names none.
        {"a layer without group 62", "  0\nSECTION\n  2\nTABLES\n  0\nLAYER\n  2\nBare\n  0\nENDSEC\n" +
                                         Section(Line("  8\nBare\n")),
         "0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Dxf2kmxConversion with = ExpectConvertsAs(c.drawing, kLayerColours, DxfWriteLayerColours(c.drawing));
        EXPECT_EQ(Types(with.console), c.types);
    }
}

// Polylines of colour by layer take their layer's colour too.
TEST(DxfLayerColours, WithPolylines) {
    const std::string kValleyTriangle =
        "  0\nLWPOLYLINE\n  8\nvalley\n 70\n1\n 10\n0\n 20\n0\n 10\n4\n 20\n0\n 10\n4\n 20\n3\n";
    std::string drawing = kTable + Section(kValleyTriangle + Line("  8\nMountain\n"));
    Dxf2kmxConversion with =
        ExpectConvertsAs(drawing, DxfImportOptions{true, true, false}, DxfExplodePolylines(DxfWriteLayerColours(drawing)));
    EXPECT_EQ(Types(with.console), "2 2 2 3");
}

// Without the option the layers are not consulted, and the warning says how
// to have them; with it, only lines whose layer gave no colour are counted.
TEST(DxfLayerColours, WarningsCountWhatStayedByLayer) {
    const std::string kByLayer =
        "dxf2kmx: warning: 2 lines have colour by layer (256) or by block (0) and became crease type 0; give lines "
        "their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1)";
    std::string drawing = kTable + Section(Line("  8\nMountain\n") + Line("  8\nElsewhere\n") + Line(" 62\n0\n"));
    Dxf2kmxConversion off = Dxf2kmxConvert(drawing.data(), drawing.size());
    EXPECT_EQ(Types(off.console), "0 0 0");
    EXPECT_EQ(off.warnings, "dxf2kmx: warning: 3 lines have colour by layer (256) or by block (0) and became crease "
                            "type 0; give lines their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1); "
                            "--layer-colours takes them from the layers\n");
    Dxf2kmxConversion on = Dxf2kmxConvert(drawing.data(), drawing.size(), kLayerColours);
    EXPECT_EQ(Types(on.console), "3 0 0");
    EXPECT_EQ(on.warnings, kByLayer + "\n");
}

TEST(DxfLayerColour, TableLookUp) {
    DxfLayers layers;
    DxfLayersOpen(&layers);
    layers.colours = {{"RED", 1}, {"OFF", -5}, {"LEAST", INT_MIN}};
    struct LookUp { const char* text; int colour; };
    const LookUp kCases[] = {
        {"red", 1},   {"  Red \r\n", 1},   {"OFF", 5},   {"least", INT_MAX},  // -INT_MIN has no int
        {"blue", 256}, {"", 256},
    };
    for (const LookUp& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DxfLayerColour(layers, DxfLayerName(c.text)), c.colour);
    }
}

// The table is followed in the file's pairs: a LAYER word elsewhere (a
// layer's name, another table's record) makes no record, and once the pairs
// are lost nothing more is gathered.
TEST(DxfLayerColour, GatheredFromTheLayerTableOnly) {
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$CLAYER\n  8\nLAYER\n  0\nENDSEC\n" +
                       Tables({{"A", 1}, {"LAYER", 3}}) +
                       "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n  0\nLTYPE\n  2\nB\n 62\n5\n"
                       "  0\nLAYER\n  2\nC\n 62\n7\nnot a code\n  0\nLAYER\n  2\nD\n 62\n2\n";
    DxfLayers layers;
    DxfLayersOpen(&layers);
    DxfPairFollow follow;
    DxfPairFollowOpen(&follow);
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        DxfToken token{};
        DxfScanLine(line.data(), line.data() + line.size(), &token);
        DxfLayersPair(&layers, DxfPairFollowSee(&follow, token, line, true));
    }
    DxfLayersClose(&layers);
    using Colours = std::map<std::string, int>;
    const Colours kExpected{{"A", 1}, {"LAYER", 3}, {"C", 7}};
    EXPECT_EQ(Colours(layers.colours.begin(), layers.colours.end()), kExpected);
}

// Real drawings (tests/data/SOURCES.md) whose lines are by layer on
// coloured layers.
TEST(DxfLayerColours, SampleDrawings) {
    struct Sample { const char* file; const char* creases; };  // lines of crease types 1 to 3 with the option
    const Sample kFiles[] = {
        {"layers_ezdxf_leica_disto_s910.dxf", "10"},
        {"layers_dxf_layers.dxf", "4"},
        {"polyline_dxf_lwpolylines.dxf", "0"},
    };
    for (const Sample& s : kFiles) {
        SCOPED_TRACE(s.file);
        std::string drawing = ReadFile(std::filesystem::path(DXF2KMX_TEST_DATA) / s.file);
        ASSERT_FALSE(drawing.empty());
        Dxf2kmxConversion with = ExpectConvertsAs(drawing, DxfImportOptions{true, true, false},
                                                  DxfExplodePolylines(DxfWriteLayerColours(drawing)));
        std::string types = Types(with.console);
        size_t creases = 0;
        for (char t : types) creases += t == '1' || t == '2' || t == '3' ? 1 : 0;
        EXPECT_EQ(std::to_string(creases), s.creases);
    }
}

}  // namespace
