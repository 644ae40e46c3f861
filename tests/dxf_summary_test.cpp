#include "dxf/dxf_summary.h"
#include "dxf/line_from_dxf.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Section(const std::string& entities) {
    return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

std::string Entity(const std::string& name, const std::string& groups = "  8\n0\n") {
    return "  0\n" + name + "\n" + groups;
}

const std::string kRedLine = Entity("LINE", "  8\n0\n 62\n1\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n");

struct Imported {
    std::string console;
    std::string warnings;
};

// Imports text once with a summary and once without: nothing printed may
// depend on whether anybody asked for the summary.
Imported Import(const std::string& text) {
    Imported result;
    std::string plain;
    for (bool withSummary : {true, false}) {
        CreasePattern* cp = CreasePatternNew();
        std::unique_ptr<TextSink> sink = std::make_unique<TextSink>();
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
        CreasePatternDestruct(cp);
    }
    EXPECT_EQ(plain, result.console);
    return result;
}

TEST(DxfSummary, WarningsNameWhatWasNotConverted) {
    struct Case {
        const char* what;
        std::string drawing;
        std::string warnings;
    };
    const std::string kNoLine = "dxf2kmx: warning: the drawing has no LINE entity; the document holds no crease\n";
    const Case kCases[] = {
        {"a clean drawing", Section(kRedLine + kRedLine), ""},
        {"kinds, most frequent first",
         Section(Entity("ARC") + Entity("LWPOLYLINE") + kRedLine + Entity("LWPOLYLINE")),
         "dxf2kmx: warning: 2 LWPOLYLINE, 1 ARC entities were not converted (only LINE entities are read)\n"},
        {"a polyline's vertices are part of it",
         Section(Entity("POLYLINE") + Entity("VERTEX") + Entity("VERTEX") + Entity("SEQEND") + kRedLine),
         "dxf2kmx: warning: 1 POLYLINE entity was not converted (only LINE entities are read)\n"},
        {"no LINE at all", Section(Entity("CIRCLE")),
         "dxf2kmx: warning: 1 CIRCLE entity was not converted (only LINE entities are read)\n" + kNoLine},
        {"an empty section", Section(""), kNoLine},
        {"later sections are not entities",
         Section(kRedLine) + "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  0\nENDSEC\n", ""},
        {"no ENTITIES line", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n",
         "dxf2kmx: warning: no line contains \"ENTITIES\", so no entity was read; the document holds no crease\n"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x02", 25),
         "dxf2kmx: warning: this is a binary DXF file, which is not read; save the drawing as ASCII DXF\n"},
        {"colour by layer and by block",
         Section(Entity("LINE", " 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n") + kRedLine +
                 Entity("LINE", " 62\n0\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n")),
         "dxf2kmx: warning: 2 lines have colour by layer (256) or by block (0) and became crease type 0; "
         "give lines their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.drawing).warnings, c.warnings);
    }
}

TEST(DxfSummary, HostileNamesStayBoundedAndPrintable) {
    std::string entities;
    for (int i = 0; i < 500; ++i) entities += Entity("KIND" + std::to_string(i));
    entities += Entity(std::string(300, 'Q') + "\x01");
    entities += kRedLine;
    std::string warnings = Import(Section(entities)).warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);
    EXPECT_NE(warnings.find("437 (other)"), std::string::npos) << warnings;
    EXPECT_LT(warnings.size(), 2000u);
    for (char c : warnings) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~'));
}

}  // namespace
