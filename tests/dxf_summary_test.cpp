/*
 * Feeds small DXF drawings built in memory through the importer and compares the text of the
 * warnings with what is expected, character by character. The string helpers build sections and
 * entities from group code and value lines, and Import runs each drawing twice, returning the
 * console text and the warnings. The tables cover unconverted entity kinds, missing or misplaced
 * sections, colours taken from elsewhere and creases that begin outside a LINE entity. Separate
 * tests cover very many or unprintable entity names and the three kinds of line end.
 */
#include "dxf/dxf_summary.h"
#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The entities text must be empty or end in a line feed; otherwise its last value would run into
// the "  0" that introduces ENDSEC.
std::string Section(const std::string& entities) {
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// Without a second argument the entity carries just group 8 with value 0, so it has no colour and
// no coordinates. That is enough for entities that are merely counted.
std::string Entity(const std::string& name, const std::string& groups = "  8\n0\n") {
    return "  0\n" + name + "\n" + groups;
}

// Its own colour number, group 62 with value 1, keeps it out of the colour warning, so a drawing
// can include it to have a valid LINE without adding warning text. It takes 14 lines of text,
// which the line numbers expected further down depend on.
const std::string kRedLine = Entity("LINE", "  8\n0\n 62\n1\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n");

struct Imported {
    std::string console;
    std::string warnings;
};

// Imports text once with a summary and once without: nothing printed may
// depend on whether anybody asked for the summary.
Imported Import(const std::string& text) {
    // The warnings come from the pass with a summary; the other pass supplies just the console
    // text to compare.
    Imported result;
    std::string plain;
    for (bool withSummary : {true, false}) {
        CreasePattern* cp = CreasePatternNew();
        TextSinkOwner sink(TextSinkNew());
        std::string console;
        TextSinkOpenString(sink.get(), &console);
        DxfSummary summary;
        LineFromDxfBytes(cp, text.data(), text.size(), sink.get(), withSummary ? &summary : nullptr);
        if (withSummary) {
            result.console = console;
            result.warnings = DxfSummaryWarnings(summary);
        } else {
            plain = console;
        }
        // The sink is released by its owner object, but the pattern is a plain pointer and has to
        // be destroyed by hand in each pass.
        CreasePatternDestruct(cp);
    }
    // An EXPECT rather than an ASSERT, because a fatal assertion returns without a value and
    // cannot be used in a function that returns one.
    EXPECT_EQ(plain, result.console);
    return result;
}

// A drawing and the warnings its import gives.
struct WarningCase {
    const char* what;
    std::string drawing;
    // The whole expected text, in order and with line feeds; empty means that the import must give
    // no warning.
    std::string warnings;
};

TEST(DxfSummary, WarningsNameWhatWasNotConverted) {
    // Follows the warning about unconverted entities when both apply, as in the drawing that holds
    // just a CIRCLE.
    const std::string kNoLine = "dxf2kmx: warning: the drawing has no LINE entity; the document holds no crease\n";
    // Order matters in the second case: ARC comes first in the drawing, yet LWPOLYLINE leads with
    // 2 against 1. The binary case passes its length, 25, because the text contains zero bytes at
    // which a plain C string would end.
    const WarningCase kCases[] = {
        {"a clean drawing", Section(kRedLine + kRedLine), ""},
        {"kinds, most frequent first",
         Section(Entity("ARC") + Entity("LWPOLYLINE") + kRedLine + Entity("LWPOLYLINE")),
         "dxf2kmx: warning: 2 LWPOLYLINE, 1 ARC entities were not converted (only LINE entities are read); "
         "--polylines converts them\n"},
        {"a polyline's vertices are part of it",
         Section(Entity("POLYLINE") + Entity("VERTEX") + Entity("VERTEX") + Entity("SEQEND") + kRedLine),
         "dxf2kmx: warning: 1 POLYLINE entity was not converted (only LINE entities are read); --polylines converts "
         "them\n"},
        {"no LINE at all", Section(Entity("CIRCLE")),
         "dxf2kmx: warning: 1 CIRCLE entity was not converted (only LINE entities are read)\n" + kNoLine},
        {"an empty section", Section(""), kNoLine},
        {"later sections are not entities",
         Section(kRedLine) + "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  0\nENDSEC\n", ""},
        {"no ENTITIES line", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n",
         "dxf2kmx: warning: no line contains \"ENTITIES\", so no entity was read; the document holds no crease\n"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x02", 25),
         "dxf2kmx: warning: this is a binary DXF file, which is not read; --cad reads it, or save the drawing as ASCII DXF\n"},
        {"colour by layer and by block",
         Section(Entity("LINE", " 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n") + kRedLine +
                 Entity("LINE", " 62\n0\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n")),
         "dxf2kmx: warning: 2 lines have colour by layer (256) or by block (0) and became crease type 0; "
         "give lines their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1); --layer-colours takes "
         "them from the layers\n"},
    };
    for (const WarningCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.drawing).warnings, c.warnings);
    }
}

TEST(DxfSummary, HostileNamesStayBoundedAndPrintable) {
    std::string entities;
    for (int i = 0; i < 500; ++i) entities += Entity("KIND" + std::to_string(i));
    // A 300-character name ending in a control character tests length and printability together.
    entities += Entity(std::string(300, 'Q') + "\x01");
    // One real LINE keeps the no-LINE warning away, so exactly one line of warnings is expected.
    entities += kRedLine;
    std::string warnings = Import(Section(entities)).warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);
    // There are 501 different names, 500 numbered and one long. With 437 of them gathered under
    // (other), 64 remain to be named.
    EXPECT_NE(warnings.find("437 (other)"), std::string::npos) << warnings;
    EXPECT_LT(warnings.size(), 2000u);
    for (char c : warnings) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~'));
}

// Lines of a DXF text, each group code and value on its own line.
std::string Rows(const std::vector<std::string>& rows, const char* end = "\n") {
    // The end is added after the last row too, so the final value is also a finished line.
    std::string text;
    for (const std::string& row : rows) text += row + end;
    return text;
}

std::string Header(const std::string& groups) { return "  0\nSECTION\n  2\nHEADER\n" + groups + "  0\nENDSEC\n"; }

std::string Blocks(const std::string& entities) {
    return "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB1\n" + entities + "  0\nENDBLK\n  0\nENDSEC\n";
}

// Switches between "line has" for 1 and "lines have" for other counts, and ends in a line feed so
// that it can be joined to other warnings.
std::string ByLayer(int lines) {
    return "dxf2kmx: warning: " + std::to_string(lines) + (lines == 1 ? " line has" : " lines have") +
           " colour by layer (256) or by block (0) and became crease type 0; give lines their own colour numbers "
           "(1 gives crease type 3, 5 type 2, 3 type 1); --layer-colours takes them from the layers\n";
}

// The reading takes the first line containing "ENTITIES" as the section's
// start and any line holding only LINE as an entity's start; the summary
// follows the file's pairs and says where creases came from elsewhere.
TEST(DxfSummary, CreasesFromOutsideTheSectionAreNamed) {
    const std::string kOutside = " from the word LINE outside a LINE entity: a text, a layer name or a later section\n";
    const std::string kTextLine = Entity("TEXT", "  8\n0\n  1\nLINE\n 10\n5.0\n");
    // Each copy gives two counts: one unconverted ARC, and one false crease started by its layer
    // name.
    const std::string kArcOnLayerLine = Entity("ARC", "  8\nLINE\n 10\n5.0\n 20\n5.0\n 40\n1.0\n");
    const WarningCase kCases[] = {
        // The false creases have no colour group, so they are counted as
        // colour by layer too.
        {"a text whose string is LINE", Section(kRedLine + kTextLine + kRedLine),
         "dxf2kmx: warning: 1 crease came" + kOutside +
             "dxf2kmx: warning: 1 TEXT entity was not converted (only LINE entities are read)\n" + ByLayer(1)},
        {"an arc on a layer named LINE, twice", Section(kArcOnLayerLine + kRedLine + kArcOnLayerLine),
         "dxf2kmx: warning: 2 creases came" + kOutside +
             "dxf2kmx: warning: 2 ARC entities were not converted (only LINE entities are read)\n" + ByLayer(2)},
        {"a text LINE in a later section",
         Section(kRedLine) + "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  1\nLINE\n  0\nENDSEC\n",
         "dxf2kmx: warning: 1 crease came" + kOutside + ByLayer(1)},
        {"a header text holding ENTITIES, lines in a block",
         Header("  9\n$PROJECTNAME\n  1\nOLD ENTITIES\n") + Blocks(kRedLine + kRedLine) + Section(kRedLine),
         "dxf2kmx: warning: the ENTITIES section was taken to start at line 8, inside the HEADER section (a group 1 "
         "value), not at its header on line 54; 2 creases came from the lines between\n"},
        {"a layer named ENTITIES_OLD",
         "  0\nSECTION\n  2\nTABLES\n  0\nLAYER\n  2\nENTITIES_OLD\n  0\nENDSEC\n" + Blocks(kRedLine) +
             Section(Entity("CIRCLE") + kRedLine),
         "dxf2kmx: warning: the ENTITIES section was taken to start at line 8, inside the TABLES section (a group 2 "
         "value), not at its header on line 40; 1 crease came from the lines between\n"
         "dxf2kmx: warning: 1 CIRCLE entity was not converted (only LINE entities are read)\n"},
        {"no ENTITIES section at all", Header("  1\nENTITIES\n") + Blocks(kRedLine),
         "dxf2kmx: warning: the ENTITIES section was taken to start at line 6, inside the HEADER section (a group 1 "
         "value); the drawing has no ENTITIES section, so none of its 1 creases came from one\n"},
        {"a second ENTITIES section's lines are entities too", Section(kRedLine) + Section(kRedLine + kRedLine), ""},
        {"after the section, a header section with a text LINE",
         Section(kRedLine) + Header("  1\nLINE\n") + Section(kRedLine),
         "dxf2kmx: warning: 1 crease came" + kOutside + ByLayer(1)},
        // Without sections or with pairs out of step nothing is judged: the
        // reading's own rules are all there is.
        {"a bare ENTITIES line", "ENTITIES\n" + kRedLine + kTextLine,
         "dxf2kmx: warning: 1 TEXT entity was not converted (only LINE entities are read)\n" + ByLayer(1)},
        {"a group code that is no number", Section(kRedLine + "  x\nvalue\n" + kTextLine),
         "dxf2kmx: warning: 1 TEXT entity was not converted (only LINE entities are read)\n" + ByLayer(1)},
    };
    for (const WarningCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.drawing).warnings, c.warnings);
    }
}

// Lines that end in CR alone read as a few long lines: no LINE entity is
// found, and the warning says why.
TEST(DxfSummary, LinesEndingInCrOnlyAreNamed) {
    // A complete drawing with one coloured LINE, so any warning must come from the line ends
    // alone.
    const std::vector<std::string> rows = {"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", " 62", "1",
                                           " 10", "0.0",     " 20", "0.0",      " 11", "1.0",  " 21", "1.0",
                                           "  0", "ENDSEC",  "  0", "EOF"};
    Imported mac = Import(Rows(rows, "\r"));
    EXPECT_EQ(mac.warnings,
              "dxf2kmx: warning: lines end in CR only (an old Macintosh file), which do not end a line here, so no "
              "LINE entity was read and the document holds no crease; convert the line ends to LF or CR LF\n");
    EXPECT_NE(mac.console.find("numedge:0\n"), std::string::npos);
    EXPECT_EQ(Import(Rows(rows, "\r\n")).warnings, "");  // CR LF is a line end
    EXPECT_EQ(Import(Rows(rows, "\n")).warnings, "");
}

}  // namespace
