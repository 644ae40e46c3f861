// The reading as a CAD program shows a drawing (--cad): held against the same
// drawing written out as plain LINE entities with their own colours, which
// the default reading converts to the console text and document a user
// expects; and against its binary twin.
#include "dxf/dxf_cad.h"
#include "dxf/dxf_pairs.h"
#include "dxf2kmx/dxf2kmx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const DxfImportOptions kCad{false, false, true};

// One group: the code right-aligned in three columns, then the value.
std::string G(int code, const std::string& value) {
    std::string c = std::to_string(code);
    return std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + "\n" + value + "\n";
}

std::string Layer(const std::string& name, int colour, int flags = 0) {
    return G(0, "LAYER") + G(2, name) + G(70, std::to_string(flags)) + G(62, std::to_string(colour)) +
           G(6, "CONTINUOUS");
}

std::string Tables(const std::string& layers) {
    return G(0, "SECTION") + G(2, "TABLES") + G(0, "TABLE") + G(2, "LAYER") + layers + G(0, "ENDTAB") +
           G(0, "ENDSEC");
}

std::string Block(const std::string& name, const std::string& base, const std::string& entities) {
    return G(0, "BLOCK") + G(8, "0") + G(2, name) + G(70, "0") + base + G(3, name) + entities + G(0, "ENDBLK");
}

std::string Blocks(const std::string& blocks) { return G(0, "SECTION") + G(2, "BLOCKS") + blocks + G(0, "ENDSEC"); }

std::string Entities(const std::string& entities) {
    return G(0, "SECTION") + G(2, "ENTITIES") + entities + G(0, "ENDSEC");
}

std::string Point(int code, double x, double y, double z = 0.0) {
    auto text = [](double v) {
        std::string s = std::to_string(v);  // six decimals are exact for the values used here
        return s;
    };
    return G(code, text(x)) + G(code + 10, text(y)) + G(code + 20, text(z));
}

// A LINE with extra groups (layer, colour, ...) before its points.
std::string LineEntity(const std::string& groups, double x0, double y0, double x1, double y1) {
    return G(0, "LINE") + groups + Point(10, x0, y0) + Point(11, x1, y1);
}

std::string Colour(int c) { return G(62, std::to_string(c)); }
std::string OnLayer(const std::string& name) { return G(8, name); }

std::string Insert(const std::string& groups, const std::string& block, double x, double y) {
    return G(0, "INSERT") + groups + G(2, block) + Point(10, x, y);
}

// The layers, blocks and model space of the core drawing: nested references
// with base points, a mirror, a quarter turn and a grid; colours by block and
// by layer through them; layer 0 inside a block; hidden lines of every kind;
// polylines of each sort, one with an arc; an extrusion from below; true
// colours.
std::string BlocksDrawing() {
    std::string layers = Layer("0", 7) + Layer("RED", 1) + Layer("OFF", -5) + Layer("FROZEN", 3, 1) +
                         Layer("BLUE", 5);
    std::string leaf = LineEntity(OnLayer("0") + Colour(0), 1, 1, 3, 1) + LineEntity(OnLayer("RED"), 1, 1, 1, 2) +
                       LineEntity(OnLayer("OFF") + Colour(1), 1, 1, 2, 2);
    std::string tree = Insert(OnLayer("0") + Colour(0), "LEAF", 10, 0) +
                       Insert(OnLayer("0") + Colour(3) + G(41, "-1.0"), "LEAF", 20, 0);
    std::string blocks = Block("LEAF", Point(10, 1, 1), leaf) + Block("TREE", Point(10, 0, 0), tree) +
                         Block("UNUSED", Point(10, 0, 0), LineEntity(Colour(1), 0, 0, 9, 9)) +
                         Block("*Paper_Space", Point(10, 0, 0), LineEntity(Colour(1), 0, 0, 8, 8));
    std::string model =
        Insert(OnLayer("BLUE"), "TREE", 100, 100) + Insert(OnLayer("0") + Colour(1) + G(50, "90.0"), "LEAF", 0, 50) +
        G(0, "INSERT") + OnLayer("0") + Colour(5) + G(2, "LEAF") + Point(10, 0, 0) + G(70, "2") + G(71, "2") +
        G(44, "10.0") + G(45, "20.0") + LineEntity(OnLayer("FROZEN") + Colour(1), 0, 0, 1, 7) +
        LineEntity(Colour(1) + G(60, "1"), 0, 0, 2, 7) + LineEntity(Colour(1) + G(67, "1"), 0, 0, 3, 7) +
        G(0, "LWPOLYLINE") + Colour(3) + G(90, "3") + G(70, "1") + G(10, "0.0") + G(20, "0.0") + G(10, "30.0") +
        G(20, "0.0") + G(42, "0.5") + G(10, "30.0") + G(20, "30.0") + G(0, "POLYLINE") + Colour(1) + G(66, "1") +
        G(70, "8") + Point(10, 0, 0) + G(0, "VERTEX") + Point(10, 0, 0, 5) + G(70, "32") + G(0, "VERTEX") +
        Point(10, 5, 5, 5) + G(70, "32") + G(0, "VERTEX") + Point(10, 10, 0, 5) + G(70, "32") + G(0, "SEQEND") +
        G(0, "LWPOLYLINE") + Colour(1) + G(90, "2") + G(10, "1.0") + G(20, "2.0") + G(10, "3.0") + G(20, "4.0") +
        G(210, "0.0") + G(220, "0.0") + G(230, "-1.0") + G(0, "LINE") + G(420, std::to_string(0xFF0000)) +
        Point(10, -5, -5) + Point(11, -6, -6) + LineEntity(Colour(7) + G(420, std::to_string(0x0000FF)), -7, -7, -8, -8) +
        G(0, "TEXT") + OnLayer("LINE") + G(1, "LINE") + Point(10, 0, 0);
    return Tables(layers) + Blocks(blocks) + Entities(model) + G(0, "EOF");
}

// What a plan view shows of BlocksDrawing, written out by hand: each segment
// with the colour it is shown in, in drawing order.
std::string BlocksExploded() {
    struct Shown {
        double x0, y0, x1, y1;
        int colour;
    };
    const Shown shown[] = {
        // TREE at (100, 100) on BLUE: its first LEAF by block (so BLUE's 5),
        // its second mirrored and coloured 3; RED's line keeps RED.
        {110, 100, 112, 100, 5}, {110, 100, 110, 101, 1}, {120, 100, 118, 100, 3}, {120, 100, 120, 101, 1},
        // LEAF turned a quarter at (0, 50), colour 1.
        {0, 50, 0, 52, 1}, {0, 50, -1, 50, 1},
        // The 2 x 2 grid, row by row, colour 5.
        {0, 0, 2, 0, 5}, {0, 0, 0, 1, 1}, {10, 0, 12, 0, 5}, {10, 0, 10, 1, 1},
        {0, 20, 2, 20, 5}, {0, 20, 0, 21, 1}, {10, 20, 12, 20, 5}, {10, 20, 10, 21, 1},
        // The closed LWPOLYLINE without its arc, the flat 3D polyline, the
        // polyline seen from below, the true colours.
        {0, 0, 30, 0, 3}, {30, 30, 0, 0, 3}, {0, 0, 5, 5, 1}, {5, 5, 10, 0, 1}, {-1, 2, -3, 4, 1},
        {-5, -5, -6, -6, 1}, {-7, -7, -8, -8, 5}};
    std::string model;
    for (const Shown& s : shown) model += LineEntity(Colour(s.colour), s.x0, s.y0, s.x1, s.y1);
    return Entities(model) + G(0, "EOF");
}

Dxf2kmxConversion Convert(const std::string& drawing, DxfImportOptions options = {}) {
    return Dxf2kmxConvert(drawing.data(), drawing.size(), options);
}

TEST(DxfCad, BlocksConvertAsTheDrawingExploded) {
    Dxf2kmxConversion cad = Convert(BlocksDrawing(), kCad);
    Dxf2kmxConversion exploded = Convert(BlocksExploded());
    EXPECT_EQ(cad.error, "");
    EXPECT_EQ(cad.console, exploded.console);
    EXPECT_EQ(cad.document, exploded.document);
    EXPECT_NE(cad.console.find("numedge:21\n"), std::string::npos);
    // One line per reason, counted in lines; the arc and the text said too.
    EXPECT_NE(cad.warnings.find("1 line invisible (group 60) was not converted"), std::string::npos);
    EXPECT_NE(cad.warnings.find("2 lines in paper space were not converted"), std::string::npos);
    EXPECT_NE(cad.warnings.find("1 line on frozen layers was not converted"), std::string::npos);
    EXPECT_NE(cad.warnings.find("7 lines on layers that are off were not converted"), std::string::npos);
    EXPECT_NE(cad.warnings.find("1 polyline segment is an arc"), std::string::npos);
    EXPECT_NE(cad.warnings.find("1 TEXT entity was not converted"), std::string::npos);
}

// The same drawing without --cad still reads as it always did: only its LINE
// entities, block definitions included, by the line search.
TEST(DxfCad, WithoutTheOptionTheReadingIsUnchanged) {
    Dxf2kmxConversion plain = Convert(BlocksDrawing());
    EXPECT_NE(plain.console.find("numedge:"), std::string::npos);
    EXPECT_EQ(plain.console, Convert(BlocksDrawing(), DxfImportOptions{false, false, false}).console);
    EXPECT_NE(plain.console, Convert(BlocksDrawing(), kCad).console);
}

// A binary DXF writer of the tests' own, from the ASCII text's pairs: each
// value stored by its code's range, as the format lays it out.
std::string Binary(const std::string& ascii, bool twoByteCodes) {
    std::string out("AutoCAD Binary DXF\r\n\x1a\0", 22);
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    size_t at = 0;
    auto line = [&]() {
        size_t lf = ascii.find('\n', at);
        std::string l = ascii.substr(at, lf - at);
        at = lf + 1;
        return l;
    };
    while (at < ascii.size()) {
        int code = std::stoi(line());
        std::string value = line();
        if (twoByteCodes) {
            put(static_cast<uint64_t>(code), 2);
        } else if (code < 255) {
            put(static_cast<uint64_t>(code), 1);
        } else {
            put(255, 1);
            put(static_cast<uint64_t>(code), 2);
        }
        bool real = (code >= 10 && code <= 59) || (code >= 210 && code <= 239);
        bool int16 = code >= 60 && code <= 79;
        bool int32 = (code >= 90 && code <= 99) || code == 420;
        if (real) {
            double d = std::stod(value);
            uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            put(bits, 8);
        } else if (int16) {
            put(static_cast<uint64_t>(std::stoll(value)), 2);
        } else if (int32) {
            put(static_cast<uint64_t>(std::stoll(value)), 4);
        } else {
            out += value;
            out += '\0';
        }
    }
    return out;
}

// Binary files of both layouts (one-byte codes up to R12, two-byte codes
// after) read to the same result as their ASCII twin, also when a comment
// (group 999) comes before the first section.
TEST(DxfCad, BinaryReadsAsItsAsciiTwin) {
    for (const std::string& before : {std::string(), G(999, "written by hand")}) {
        SCOPED_TRACE(before);
        std::string ascii = before + BlocksDrawing();
        Dxf2kmxConversion want = Convert(ascii, kCad);
        EXPECT_NE(want.console.find("numedge:"), std::string::npos);
        for (bool twoByte : {false, true}) {
            SCOPED_TRACE(twoByte ? "two-byte codes" : "one-byte codes");
            Dxf2kmxConversion got = Convert(Binary(ascii, twoByte), kCad);
            EXPECT_EQ(got.console, want.console);
            EXPECT_EQ(got.document, want.document);
            EXPECT_EQ(got.warnings, want.warnings);
        }
    }
    std::string ascii = BlocksDrawing();
    // Cut short inside a value: what came before is still read.
    std::string binary = Binary(ascii, true);
    Dxf2kmxConversion cut = Convert(binary.substr(0, binary.size() / 2), kCad);
    EXPECT_EQ(cut.error, "");
}

// A block chain of depth levels, each inserting the one below it fanout
// times, the lowest holding one line.
std::string Fan(int levels, int fanout) {
    std::string blocks = Block("B0", Point(10, 0, 0), LineEntity(Colour(1), 0, 0, 1, 0));
    for (int i = 1; i < levels; ++i) {
        std::string refs;
        for (int k = 0; k < fanout; ++k) refs += Insert("", "B" + std::to_string(i - 1), k, i);
        blocks += Block("B" + std::to_string(i), Point(10, 0, 0), refs);
    }
    return Blocks(blocks) + Entities(Insert("", "B" + std::to_string(levels - 1), 0, 0)) + G(0, "EOF");
}

// Hostile block trees are refused before anything is placed: no console
// text, no document, a reason naming the fault.
TEST(DxfCad, HostileBlocksAreRefused) {
    struct Case {
        const char* what;
        std::string drawing;
        const char* reason;
    };
    const Case cases[] = {
        {"itself", Blocks(Block("A", Point(10, 0, 0), Insert("", "A", 1, 0))) + Entities(Insert("", "A", 0, 0)),
         "block \"A\" -> \"A\" refers to itself"},
        {"through others",
         Blocks(Block("A", Point(10, 0, 0), Insert("", "B", 1, 0)) + Block("B", Point(10, 0, 0), Insert("", "C", 1, 0)) +
                Block("C", Point(10, 0, 0), Insert("", "a", 1, 0))) +
             Entities(Insert("", "A", 0, 0)),
         "block \"A\" -> \"B\" -> \"C\" -> \"A\" refers to itself"},
        // 10^12 lines from a file of a few kilobytes.
        {"fan", Fan(13, 10), "would place more than 10000000 segments, entities and block copies"},
        {"grid", Blocks(Block("A", Point(10, 0, 0), LineEntity("", 0, 0, 1, 0))) +
                     Entities(G(0, "INSERT") + G(2, "A") + Point(10, 0, 0) + G(70, "30000") + G(71, "30000")),
         "would place more than"},
        // An empty block in a grid of 9 * 10^8 cells places nothing, but
        // would take as long to walk.
        {"empty grid", Blocks(Block("E", Point(10, 0, 0), "")) +
                           Entities(G(0, "INSERT") + G(2, "E") + Point(10, 0, 0) + G(70, "30000") + G(71, "30000")),
         "would place more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dxf2kmxConversion got = Convert(c.drawing, kCad);
        EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
        EXPECT_EQ(got.console, "");
        EXPECT_EQ(got.document, "");
    }
    // A fan that fits is placed whole: 10^4 lines from 10^2 references of 10^2.
    Dxf2kmxConversion within = Convert(Fan(3, 100), kCad);
    EXPECT_EQ(within.error, "");
    EXPECT_NE(within.console.find("numedge:10000\n"), std::string::npos);
}

// The first segment's diagnostic line.
std::string FirstLine(const std::string& drawing) {
    std::string console = Convert(drawing, kCad).console;
    return console.substr(0, console.find('\n'));
}

// Extrusion directions, by the arbitrary axis rule; within rounding of the z
// axis the direction is the axis itself, not "out of the plane".
TEST(DxfCad, ExtrusionDirections) {
    struct Case {
        const char* what;
        const char* x;
        const char* y;
        const char* z;
        const char* line;  // the diagnostic line of the segment (1, 2) to (3, 4) at elevation 6
    };
    const Case cases[] = {
        {"up", "0", "0", "1", "3, 1.000000,-2.000000,3.000000,-4.000000"},
        {"up within rounding", "1e-17", "0", "0.9999999999999999", "3, 1.000000,-2.000000,3.000000,-4.000000"},
        {"down: mirrored in x", "0", "0", "-1", "3, -1.000000,-2.000000,-3.000000,-4.000000"},
        {"down within rounding", "0", "-1e-17", "-0.9999999999999999", "3, -1.000000,-2.000000,-3.000000,-4.000000"},
        // Along y: the OCS x axis is -x, its y axis is z, and the elevation
        // lies along y; the segment is seen edge-on.
        {"along y", "0", "1", "0", "3, -1.000000,-6.000000,-3.000000,-6.000000"},
        // Along x: OCS x is y, OCS y is z.
        {"along x", "1", "0", "0", "3, 6.000000,-1.000000,6.000000,-3.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string polyline = G(0, "LWPOLYLINE") + Colour(1) + G(38, "6.0") + G(90, "2") + G(10, "1.0") +
                               G(20, "2.0") + G(10, "3.0") + G(20, "4.0") + G(210, c.x) + G(220, c.y) + G(230, c.z);
        EXPECT_EQ(FirstLine(Entities(polyline) + G(0, "EOF")), c.line);
    }
}

// True colours go to the nearest palette entry; a true colour wins over the
// colour number beside it.
TEST(DxfCad, TrueColoursTakeTheNearestPaletteEntry) {
    struct Case {
        int32_t rgb;
        int nearest;
    };
    const Case cases[] = {{0xFF0000, 1}, {0x0000FF, 5}, {0x00FF00, 3}, {0xFE0101, 1}, {0xFFFFFF, 7},
                          {0x000000, 250}, {0x00FF3F, 100}, {0x7F0000, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        EXPECT_EQ(DxfCadNearestColour(c.rgb), c.nearest);
    }
    std::string line = LineEntity(Colour(1) + G(420, std::to_string(0x0000FF)), 0, 0, 1, 0);
    EXPECT_EQ(FirstLine(Entities(line) + G(0, "EOF")).substr(0, 2), "2,");
    // A layer's true colour, taken by a line coloured by layer.
    std::string layer = G(0, "LAYER") + G(2, "L") + G(70, "0") + G(62, "7") + G(420, std::to_string(0xFF0000));
    std::string drawing = Tables(layer) + Entities(LineEntity(OnLayer("L"), 0, 0, 1, 0)) + G(0, "EOF");
    EXPECT_EQ(FirstLine(drawing).substr(0, 2), "3,");
}

// Where the pairs fall out of step the warning names the line, the entity
// they fell out of step in is dropped, and the reading picks up again at the
// next entity; a text or a layer named LINE is no crease.
TEST(DxfCad, PairsOutOfStepResumeAtTheNextEntity) {
    std::string drawing = Entities(LineEntity(Colour(1), 0, 0, 1, 0) + G(0, "LINE") + G(8, "0") + "oops\n" +
                                   LineEntity(Colour(5), 0, 0, 0, 1) + G(0, "TEXT") + G(1, "LINE") +
                                   LineEntity(OnLayer("LINE") + Colour(3), 0, 0, 1, 1)) +
                          G(0, "EOF");
    Dxf2kmxConversion got = Convert(drawing, kCad);
    EXPECT_NE(got.console.find("numedge:3\n"), std::string::npos) << got.console;
    EXPECT_NE(got.warnings.find("a group code was expected but not found at line 25 (found \"oops\"), resumed at "
                                "line 26"),
              std::string::npos)
        << got.warnings;
}

// A byte-order mark and a blank first line are no group codes; a value of
// more than a read's 999 characters keeps the pairs in step.
TEST(DxfCad, FileQuirksKeepThePairs) {
    std::string body = Tables(Layer("L", 1)) + Entities(G(0, "TEXT") + G(1, std::string(3000, 'x')) +
                                                        LineEntity(OnLayer("L"), 0, 0, 1, 0)) +
                       G(0, "EOF");
    for (const std::string& before : {std::string(), std::string("\xEF\xBB\xBF"), std::string("\n")}) {
        SCOPED_TRACE(before.size());
        Dxf2kmxConversion got = Convert(before + body, kCad);
        EXPECT_EQ(got.console.substr(0, 2), "3,");
        EXPECT_EQ(got.warnings.find("group code"), std::string::npos) << got.warnings;
    }
}

// A reference on a frozen layer shows nothing of its block; one on a layer
// that is only off still shows the contents on layers of their own.
TEST(DxfCad, ReferencesOnHiddenLayers) {
    std::string layers = Layer("0", 7) + Layer("OFF", -1) + Layer("ICE", 1, 1) + Layer("RED", 1);
    std::string block = Block("B", Point(10, 0, 0), LineEntity("", 0, 0, 1, 0) + LineEntity(OnLayer("RED"), 0, 0, 0, 1));
    std::string drawing = Tables(layers) + Blocks(block) +
                          Entities(Insert(OnLayer("OFF"), "B", 0, 0) + Insert(OnLayer("ICE"), "B", 5, 5)) + G(0, "EOF");
    Dxf2kmxConversion got = Convert(drawing, kCad);
    EXPECT_EQ(got.console.substr(0, got.console.find("numedge")), "3, 0.000000,0.000000,0.000000,-1.000000\n");
    EXPECT_NE(got.warnings.find("1 line on layers that are off"), std::string::npos) << got.warnings;
    EXPECT_NE(got.warnings.find("2 lines on frozen layers"), std::string::npos) << got.warnings;
}

}  // namespace
