#include "dxf/line_from_dxf.h"
#include "tests/support/files.h"
#include "tests/support/line_print.h"
#include "tests/support/list_check.h"
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Found by argument-dependent lookup for Line, so global; static keeps it
// private to this file.
static bool operator==(const Line& a, const Line& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.type == b.type;
}


namespace {

// What one import left behind: the console text and the fitted lines.
struct Imported {
    std::string text;
    std::vector<Line> lines;
    int result;
};

// The pattern's lines in list order, its links checked.
std::vector<Line> LinesOf(const CreasePattern* cp) { return PatternLines(cp); }

Imported ImportBytes(const std::string& bytes) {
    Imported im;
    CreasePattern* cp = CreasePatternNew();
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &im.text);
    im.result = LineFromDxfBytes(cp, bytes.data(), bytes.size(), sink.get());
    im.lines = LinesOf(cp);
    CreasePatternDestruct(cp);
    return im;
}

Imported ImportStream(std::FILE* fp) {
    Imported im;
    CreasePattern* cp = CreasePatternNew();
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &im.text);
    im.result = LineFromDxf(cp, fp, sink.get());
    im.lines = LinesOf(cp);
    CreasePatternDestruct(cp);
    return im;
}

// The bytes written to an unnamed temporary file, rewound for reading.
std::FILE* TempFileWith(const std::string& bytes) {
    std::FILE* fp = std::tmpfile();
    EXPECT_NE(fp, nullptr);
    if (fp == nullptr) return nullptr;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
    std::rewind(fp);
    return fp;
}

Imported ImportThroughFile(const std::string& bytes) {
    std::FILE* fp = TempFileWith(bytes);
    if (fp == nullptr) return Imported{};
    Imported im = ImportStream(fp);
    std::fclose(fp);
    return im;
}

// Text lines joined by LF, with a final LF.
std::string Dxf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) (text += line) += '\n';
    return text;
}

std::string WithCrLf(const std::string& lf) {
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

const std::string kHead = Dxf({"0", "SECTION", "2", "ENTITIES"});
const std::string kTail = Dxf({"0", "ENDSEC", "0", "EOF"});
constexpr const char* kNoLines = "numedge:0\nnumlist:1\n";

TEST(LineTypeFromColour, TableBounds) {
    struct Case { int colour; int type; };  // DXF colour number -> crease type
    constexpr Case kCases[] = {
        {1, 3}, {9, 0},   {10, 3},  {39, 3},  {40, 0},   // type 3: 1, 10..39
        {5, 2}, {139, 0}, {140, 2}, {199, 2}, {200, 0},  // type 2: 5, 140..199
        {3, 1}, {59, 0},  {60, 1},  {129, 1}, {130, 0},  // type 1: 3, 60..129
        {256, 0}, {0, 0}, {2, 0},   {4, 0},   {255, 0},  // by layer, by block, others
        {-1, 0},  {-140, 0}, {2147483647, 0}, {-2147483647 - 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(LineTypeFromColour(c.colour), c.type);
    }
}

TEST(LineFromDxf, DiagnosticLinesShowTypeAndMirroredPointsBeforeTheFit) {
    Imported im = ImportBytes(kHead +
                              Dxf({"0", "LINE", "8", "0", "62", "1", "10", "10", "20", "20", "11", "30", "21", "40",
                                   "0", "LINE", "8", "0", "10", "0", "20", "0", "11", "5", "21", "0"}) +
                              kTail);
    EXPECT_EQ(im.result, 0);
    EXPECT_EQ(im.text,
              "3, 10.000000,-20.000000,30.000000,-40.000000\n"
              "0, 0.000000,0.000000,5.000000,0.000000\n"
              "numedge:2\nnumlist:2\n");
    // Box x 0..30, y -40..0 (mirrored): extent 40, scale 10, centre (15, -20).
    ASSERT_EQ(im.lines.size(), 2u);
    EXPECT_EQ(im.lines[0], (Line{-50.0, 0.0, 150.0, -200.0, 3}));
    EXPECT_EQ(im.lines[1], (Line{-150.0, 200.0, -100.0, 200.0, 0}));
}

TEST(LineFromDxf, FitCentresTheBoxAndScalesItsLongerSide) {
    struct Case {
        const char* name;
        std::string entities;
        std::vector<Line> fitted;
    };
    const Case kCases[] = {
        {"wide box: 100 by 50, scale 4, centre (50, -25)",
         Dxf({"0", "LINE", "10", "0", "20", "0", "11", "100", "21", "0",
              "0", "LINE", "10", "0", "20", "50", "11", "100", "21", "50"}),
         {{-200.0, 100.0, 200.0, 100.0, 0}, {-200.0, -100.0, 200.0, -100.0, 0}}},
        {"tall box: the height decides",
         Dxf({"0", "LINE", "10", "1", "20", "0", "11", "1", "21", "8",
              "0", "LINE", "10", "3", "20", "0", "11", "3", "21", "8"}),
         {{-50.0, 200.0, -50.0, -200.0, 0}, {50.0, 200.0, 50.0, -200.0, 0}}},
        {"a zero height alone is no problem",
         Dxf({"0", "LINE", "10", "0", "20", "0", "11", "10", "21", "0"}),
         {{-200.0, 0.0, 200.0, 0.0, 0}}},
        {"all end points coincide: only moved, scale 1",
         Dxf({"0", "LINE", "10", "3", "20", "4", "11", "3", "21", "4",
              "0", "LINE", "10", "3", "20", "4", "11", "3", "21", "4"}),
         {{0.0, 0.0, 0.0, 0.0, 0}, {0.0, 0.0, 0.0, 0.0, 0}}},
        // The box starts at +-10000000, so a drawing lying wholly beyond it
        // keeps that start value as one of its sides.
        {"x above 1e7: least x stays 1e7; y below -1e7 (mirrored): greatest y stays -1e7",
         Dxf({"0", "LINE", "10", "10001600", "20", "10001600", "11", "10003200", "21", "10003200"}),
         {{0.0, 0.0, 200.0, -200.0, 0}}},
        {"x below -1e7: greatest x stays -1e7",
         Dxf({"0", "LINE", "10", "-10003200", "20", "0", "11", "-10001600", "21", "0"}),
         {{-200.0, 0.0, 0.0, 0.0, 0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(kHead + c.entities + kTail).lines, c.fitted);
    }
}

// A y of 0 is negated to -0.0, not computed as 0 - y; the sign survives the
// fit when the box centre is +0.0.
TEST(LineFromDxf, NegatedZeroKeepsItsSign) {
    Imported im = ImportBytes(kHead +
                              Dxf({"0", "LINE", "10", "0", "20", "5", "11", "0", "21", "-5",
                                   "0", "LINE", "10", "1", "20", "0", "11", "2", "21", "0"}) +
                              kTail);
    ASSERT_EQ(im.lines.size(), 2u);
    EXPECT_TRUE(std::signbit(im.lines[1].y0));
    EXPECT_TRUE(std::signbit(im.lines[1].y1));
    EXPECT_EQ(im.text.substr(im.text.find('\n') + 1, 39), "0, 1.000000,0.000000,2.000000,0.000000\n");
}

TEST(LineFromDxf, NoEntitiesSectionGivesAnEmptyPattern) {
    const std::string kCases[] = {
        "",
        "\n",
        Dxf({"0", "SECTION", "2", "HEADER", "0", "ENDSEC", "0", "LINE", "10", "1", "0", "EOF"}),
        Dxf({"0", "SECTION", "2", "entities", "0", "LINE", "10", "1"}),  // the search is case-sensitive
        "ENTITIE",
    };
    for (const std::string& bytes : kCases) {
        SCOPED_TRACE(bytes);
        Imported im = ImportBytes(bytes);
        EXPECT_EQ(im.text, kNoLines);
        EXPECT_TRUE(im.lines.empty());
        EXPECT_EQ(im.result, 0);
    }
}

// Which lines start an entity, and where the search for "ENTITIES" stops.
TEST(LineFromDxf, EntityStartAndSectionSearch) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const std::string kBody = Dxf({"10", "1", "20", "2", "11", "3", "21", "4", "0", "ENDSEC"});
    const char* kOne = "0, 1.000000,-2.000000,3.000000,-4.000000\nnumedge:1\nnumlist:1\n";
    const Case kCases[] = {
        {"LINE alone", kHead + Dxf({"0", "LINE"}) + kBody, kOne},
        {"LINE with blanks around it", kHead + Dxf({"0", " \t LINE \v\f\r"}) + kBody, kOne},
        {"a second token", kHead + Dxf({"0", "LINE 2"}) + kBody, kNoLines},
        {"lower case", kHead + Dxf({"0", "line"}) + kBody, kNoLines},
        {"longer word", kHead + Dxf({"0", "LINES"}) + kBody, kNoLines},
        {"ENTITIES inside a longer word", Dxf({"xxENTITIESyy", "LINE"}) + kBody, kOne},
        {"a LINE before ENTITIES is not read",
         Dxf({"0", "BLOCK", "0", "LINE", "10", "9", "20", "9", "0", "ENDBLK"}) + kHead + kTail, kNoLines},
        {"a LINE after the section end still starts an entity",
         kHead + kTail.substr(0, 9) + Dxf({"0", "SECTION", "2", "OBJECTS", "0", "LINE"}) + kBody, kOne},
        {"the text of a TEXT entity", kHead + Dxf({"0", "TEXT", "8", "0", "1", "LINE"}) + kBody, kOne},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(c.bytes).text, c.text);
    }
}

TEST(LineFromDxf, GroupsOfAnEntity) {
    struct Case {
        const char* name;
        std::string entities;
        const char* text;
    };
    const Case kCases[] = {
        {"two entities in a row, each ended by group 0",
         Dxf({"0", "LINE", "62", "5", "10", "1", "20", "2", "11", "3", "21", "4",
              "0", "LINE", "62", "3", "10", "5", "20", "6", "11", "7", "21", "8"}),
         "2, 1.000000,-2.000000,3.000000,-4.000000\n1, 5.000000,-6.000000,7.000000,-8.000000\n"
         "numedge:2\nnumlist:2\n"},
        {"z coordinates, layer, handle, extrusion and extended data are passed over",
         Dxf({"0", "LINE", "5", "2F", "100", "AcDbEntity", "8", "Crease", "10", "1", "20", "2", "30", "3",
              "11", "4", "21", "5", "31", "6", "210", "0", "220", "0", "230", "1", "1001", "APP", "1000", "x"}),
         "0, 1.000000,-2.000000,4.000000,-5.000000\nnumedge:1\nnumlist:1\n"},
        {"inside an entity LINE is only a value",
         Dxf({"0", "LINE", "8", "LINE", "62", "1", "10", "1", "20", "2", "11", "3", "21", "4"}),
         "3, 1.000000,-2.000000,3.000000,-4.000000\nnumedge:1\nnumlist:1\n"},
        {"a group standing twice counts with its later value",
         Dxf({"0", "LINE", "62", "1", "10", "1", "10", "9", "62", "5", "20", "2", "11", "3", "21", "4"}),
         "2, 9.000000,-2.000000,3.000000,-4.000000\nnumedge:1\nnumlist:1\n"},
        {"missing groups keep the previous entity's values; none given yet is 0",
         Dxf({"0", "LINE", "10", "1", "21", "4",
              "0", "LINE", "20", "7", "11", "8"}),
         "0, 1.000000,0.000000,0.000000,-4.000000\n0, 1.000000,-7.000000,8.000000,-4.000000\n"
         "numedge:2\nnumlist:2\n"},
        {"colour resets to 256 (type 0) at each entity",
         Dxf({"0", "LINE", "62", "1", "10", "1", "0", "LINE", "10", "2"}),
         "3, 1.000000,0.000000,0.000000,0.000000\n0, 2.000000,0.000000,0.000000,0.000000\n"
         "numedge:2\nnumlist:2\n"},
        {"blanks around codes, exponents and other number forms",
         Dxf({"  0", "LINE", " 62", "    10", " 10", "1.5E+02", " 20", "-2.5d1", " 11", " .5 ", " 21", "+7."}),
         "3, 150.000000,25.000000,0.500000,-7.000000\nnumedge:1\nnumlist:1\n"},
        {"text where a number stands reads as its start or as 0",
         Dxf({"0", "LINE", "62", "abc", "10", "12abc", "20", "0x10", "11", "inf", "21", "nan"}),
         "0, 12.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"an empty value line is 0, and an empty code line ends the entity",
         Dxf({"0", "LINE", "62", "1", "62", "", "10", "4", "20", "  ", "11", "6", "", "21", "9"}),
         "0, 4.000000,0.000000,6.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"a coordinate beyond the double range is an infinity",
         Dxf({"0", "LINE", "10", "1e999", "20", "0", "11", "1", "21", "0"}),
         "0, 1.#INF00,0.000000,1.000000,0.000000\nnumedge:1\nnumlist:1\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(kHead + c.entities + kTail).text, c.text);
    }
}

TEST(LineFromDxf, EntityCutOffByTheEndOfTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case kCases[] = {
        {"no group 0 after the last entity", kHead + Dxf({"0", "LINE", "62", "1", "10", "1", "20", "2"}),
         "3, 1.000000,-2.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"last value without a line feed is taken", kHead + "0\nLINE\n10\n1\n20\n2",
         "0, 1.000000,-2.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"a code without its value line: the value is not taken", kHead + "0\nLINE\n10\n1\n20\n",
         "0, 1.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"a code as the last line without a line feed", kHead + "0\nLINE\n10\n1\n20",
         "0, 1.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"LINE as the very last line", kHead + "0\nLINE",
         "0, 0.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"LINE as the very last line, with its line feed", kHead + "0\nLINE\n",
         "0, 0.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"ENTITIES as the last line", "ENTITIES", kNoLines},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(c.bytes).text, c.text);
    }
}

const std::string kSampleEntities =
    Dxf({"0", "LINE", "8", "MountainLine", "62", "1", "10", "0.0", "20", "0.0", "30", "0.0", "11", "100.0",
         "21", "0.0", "31", "0.0", "0", "CIRCLE", "8", "0", "10", "50", "20", "25", "40", "10", "0", "LINE",
         "62", "5", "10", "100", "20", "0", "11", "100", "21", "50"});

TEST(LineFromDxf, CrLfAndLfEndsReadAlike) {
    Imported lf = ImportBytes(kHead + kSampleEntities + kTail);
    Imported crlf = ImportBytes(WithCrLf(kHead + kSampleEntities + kTail));
    EXPECT_EQ(lf.text,
              "3, 0.000000,0.000000,100.000000,0.000000\n"
              "2, 100.000000,0.000000,100.000000,-50.000000\n"
              "numedge:2\nnumlist:2\n");
    EXPECT_EQ(crlf.text, lf.text);
    EXPECT_EQ(crlf.lines, lf.lines);
}

// A CR that is not directly before a LF is an ordinary character: it ends no
// line, and as a blank it ends a token.
TEST(LineFromDxf, LoneCarriageReturn) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case kCases[] = {
        {"CR splits a value into two tokens", kHead + "0\nLINE\n10\n1\r5\n",
         "0, 1.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"CR does not end a line", kHead + "0\rLINE\n10\n1\n", kNoLines},
        {"CR CR LF: the first CR stays, a blank", kHead + "0\nLINE\r\r\n10\r\r\n7\r\n",
         "0, 7.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"old Mac line ends are one long line", "0\rSECTION\r2\rENTITIES\r0\rLINE\r10\r1\r", kNoLines},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(c.bytes).text, c.text);
    }
}

TEST(LineFromDxf, ByteOneAEndsTheInput) {
    const std::string kSecond = Dxf({"0", "LINE", "10", "5", "20", "6", "11", "7", "21", "8"});
    const std::string kFirst = Dxf({"0", "LINE", "10", "1", "20", "2", "11", "3", "21", "4"});
    const char* kOnlyFirst = "0, 1.000000,-2.000000,3.000000,-4.000000\nnumedge:1\nnumlist:1\n";
    EXPECT_EQ(ImportBytes(kHead + kFirst + "\x1A" + kSecond).text, kOnlyFirst);
    // Mid-line, it ends the line too: "2" is the last line, without a line feed.
    EXPECT_EQ(ImportBytes(kHead + "0\nLINE\n10\n1\n20\n2\x1A" + "5\n11\n3\n").text,
              "0, 1.000000,-2.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n");
    EXPECT_EQ(ImportBytes("\x1A" + kHead + kFirst).text, kNoLines);
    // After CR it is still the end; the CR is then an ordinary character.
    EXPECT_EQ(ImportBytes(WithCrLf(kHead + kFirst) + "\r\x1A\r\n" + kSecond).text, kOnlyFirst);
}

// A NUL ends a line's text; the rest of the line up to its LF still belongs
// to the same read.
TEST(LineFromDxf, NulEndsTheLineText) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case kCases[] = {
        {"LINE then NUL and text", kHead + "0\nLINE\0 2\n10\n3\n"s,
         "0, 3.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"ENTITIES cut by a NUL is not found", "0\nENTI\0TIES\n0\nLINE\n10\n3\n"s, kNoLines},
        {"the bytes after the NUL are no line of their own", kHead + "0\nLINE\n10\n5\0" "0\n20\n9\n"s,
         "0, 5.000000,-9.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"an empty text: code 0 ends the entity", kHead + "0\nLINE\n\0" "10\n3\n"s,
         "0, 0.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"the bytes after the NUL count toward the 999 of a read",
         kHead + "0\nLINE\n10\n5\0"s + std::string(997, 'x') + "\n20\n9\n",
         "0, 5.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(c.bytes).text, c.text);
    }
}

// One read takes at most 999 characters: a longer line is read in pieces,
// which shifts the pairing of codes and values inside an entity.
TEST(LineFromDxf, ReadsTakeAtMost999Characters) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    auto entity = [](const std::string& value) {
        return kHead + "0\nLINE\n10\n" + value + "\n20\n2\n11\n3\n21\n4\n" + kTail;
    };
    const std::string k998 = "7" + std::string(997, ' ');  // 998 characters
    const Case kCases[] = {
        {"998 characters before the LF are one line", entity(k998),
         "0, 7.000000,-2.000000,3.000000,-4.000000\nnumedge:1\nnumlist:1\n"},
        {"998 characters before CR LF are one line", WithCrLf(entity(k998)),
         "0, 7.000000,-2.000000,3.000000,-4.000000\nnumedge:1\nnumlist:1\n"},
        // The empty second piece is read as group code 0 and ends the entity;
        // the scan then passes over 20, 2, 11, ... as lines of their own.
        {"999 characters are those and then an empty line", entity(k998 + " "),
         "0, 7.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"999 characters before CR LF, likewise", WithCrLf(entity(k998 + " ")),
         "0, 7.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        // The second piece "20" is a group code, its value the line "20".
        {"1001 characters: the rest is the next read", entity("7" + std::string(998, ' ') + "20"),
         "0, 7.000000,-20.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"a piece of its own can start an entity",
         kHead + std::string(999, 'x') + "LINE\n10\n1\n" + kTail,
         "0, 1.000000,0.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n"},
        {"ENTITIES split between two pieces is not found",
         std::string(995, 'x') + "ENTITIES\n0\nLINE\n10\n1\n", kNoLines},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportBytes(c.bytes).text, c.text);
    }
}

// The stream is read in blocks of 64 KiB; a line may end in any of them.
constexpr size_t kBlock = size_t{1} << 16;

// Appends a filler line to text (which the scan passes over) so that it ends
// just before offset.
void FillTo(std::string* text, size_t offset) {
    ASSERT_GE(offset, text->size() + 2);
    *text += std::string(offset - text->size() - 1, 'x') + "\n";
}

// Value lines of 998 characters whose CR LF falls across the first and the
// second block boundary. A CR kept by mistake would make each a 999-character
// read followed by an empty line, which ends the entity early.
TEST(LineFromDxf, CrLfSplitAcrossBlocksIsOneLineEnd) {
    const std::string kValue = "7" + std::string(997, ' ');
    std::string bytes = kHead;
    const std::string kStart = "0\r\nLINE\r\n62\r\n1\r\n10\r\n";
    for (size_t boundary : {kBlock, 2 * kBlock}) {
        FillTo(&bytes, boundary - 1 - kValue.size() - kStart.size());
        bytes += kStart + kValue;
        ASSERT_EQ(bytes.size(), boundary - 1);
        bytes += "\r\n20\r\n8\r\n11\r\n9\r\n21\r\n10\r\n";
    }
    bytes += WithCrLf(kTail);
    Imported im = ImportThroughFile(bytes);
    EXPECT_EQ(im.text,
              "3, 7.000000,-8.000000,9.000000,-10.000000\n"
              "3, 7.000000,-8.000000,9.000000,-10.000000\n"
              "numedge:2\nnumlist:2\n");
    EXPECT_EQ(im.text, ImportBytes(bytes).text);
}

// A CR as the last byte of a block, followed by another character, stays.
TEST(LineFromDxf, LoneCrAtTheEndOfABlockStays) {
    std::string bytes = kHead;
    FillTo(&bytes, kBlock - 12);
    bytes += "0\nLINE\n10\n1\r";
    ASSERT_EQ(bytes.size(), kBlock);
    bytes += "5\n20\n2\r";  // and one as the very last byte of the file
    Imported im = ImportThroughFile(bytes);
    EXPECT_EQ(im.text, "0, 1.000000,-2.000000,0.000000,0.000000\nnumedge:1\nnumlist:1\n");
    EXPECT_EQ(im.text, ImportBytes(bytes).text);
}

// A 10 MB line made of 999-character pieces "LINE" + blanks: each odd piece
// starts an entity, each even one is read as its group code, 0, which ends
// it. The import keeps no more than one piece of it at a time.
TEST(LineFromDxf, TenMegabyteLineIsReadInPieces) {
    constexpr size_t kPieces = 10010;
    std::string piece = "LINE" + std::string(995, ' ');
    std::string bytes = kHead;
    bytes.reserve(kHead.size() + kPieces * piece.size() + 1);
    for (size_t i = 0; i < kPieces; ++i) bytes += piece;
    bytes += "\n";
    Imported im = ImportThroughFile(bytes);
    EXPECT_EQ(im.result, 0);
    ASSERT_EQ(im.lines.size(), kPieces / 2);
    const std::string kEntity = "0, 0.000000,0.000000,0.000000,0.000000\n";
    EXPECT_EQ(im.text.substr(0, kEntity.size()), kEntity);
    EXPECT_EQ(im.text.size(), kPieces / 2 * kEntity.size() + 26);
    EXPECT_EQ(im.text.substr(im.text.size() - 26), "numedge:5005\nnumlist:5005\n");
}

// Bad input never crashes or hangs: the import reads on to the end and keeps
// its counts consistent with what it stored.
TEST(LineFromDxf, GarbageInputEndsCleanly) {
    DeterministicRng random{20240229};
    const char* kWords[] = {"LINE\n", "0\n", "10\n", "62\n", "1e308\n", "-1e999\n", "\r\n", "\r", "\0", "\n"};
    std::string mixed = "ENTITIES\n";
    while (mixed.size() < (size_t{1} << 20)) {
        if (random.Next() % 3 == 0) {
            mixed += static_cast<char>(random.Next() % 256);
        } else {
            const char* word = kWords[random.Next() % std::size(kWords)];
            mixed.append(word, *word == '\0' ? 1 : std::strlen(word));
        }
    }
    std::string binary(size_t{1} << 20, '\0');
    for (char& c : binary) c = static_cast<char>(random.Next() % 256);
    const std::string kOneLine = std::string(10 << 20, 'x');  // 10 MB, no LF at all
    for (const std::string* bytes : {&std::as_const(mixed), &std::as_const(binary), &kOneLine}) {
        Imported im = ImportThroughFile(*bytes);
        EXPECT_EQ(im.result, 0);
        int stored = static_cast<int>(im.lines.size());
        std::string counts = "numedge:" + std::to_string(stored) + "\nnumlist:" +
                             std::to_string(stored > 0 ? stored : 1) + "\n";
        ASSERT_GE(im.text.size(), counts.size());
        EXPECT_EQ(im.text.substr(im.text.size() - counts.size()), counts);
        EXPECT_EQ(std::count(im.text.begin(), im.text.end(), '\n'), stored + 2);
        EXPECT_EQ(ImportBytes(*bytes).text, im.text);
    }
}

// fread on a stream opened on a directory fails (EISDIR): that is a failed
// read, not an empty file, and the import says so with the read's own errno.
TEST(LineFromDxf, ReadErrorReturnsItsErrno) {
    std::FILE* fp = std::fopen(DXF2KMX_TEST_DATA, "r");
    ASSERT_NE(fp, nullptr);
    Imported im = ImportStream(fp);
    std::fclose(fp);
    EXPECT_EQ(im.result, EISDIR);
    EXPECT_EQ(im.text, kNoLines);
    EXPECT_TRUE(im.lines.empty());
}

Imported ImportDataFile(const char* name) {
    std::string path = std::string(DXF2KMX_TEST_DATA) + "/" + name;
    std::FILE* fp = std::fopen(path.c_str(), "r");
    EXPECT_NE(fp, nullptr) << path;
    if (fp == nullptr) return Imported{};
    Imported im = ImportStream(fp);
    std::fclose(fp);
    return im;
}

// A small R12 drawing as a drawing program writes it: a frame LINE in a block
// (not read), a circle between the lines, layers and z values.
TEST(LineFromDxf, SheetFileWithCrLfAndLfEnds) {
    const char* kText =
        "3, 0.000000,0.000000,100.000000,0.000000\n"
        "2, 100.000000,0.000000,100.000000,-50.000000\n"
        "1, 100.000000,-50.000000,0.000000,-50.000000\n"
        "0, 0.000000,-50.000000,0.000000,0.000000\n"
        "numedge:4\nnumlist:4\n";
    // Box 100 by 50: scale 4, centre (50, -25).
    const std::vector<Line> kFitted = {
        {-200.0, 100.0, 200.0, 100.0, 3},
        {200.0, 100.0, 200.0, -100.0, 2},
        {200.0, -100.0, -200.0, -100.0, 1},
        {-200.0, -100.0, -200.0, 100.0, 0},
    };
    for (const char* name : {"import_sheet_lf.dxf", "import_sheet_crlf.dxf"}) {
        SCOPED_TRACE(name);
        Imported im = ImportDataFile(name);
        EXPECT_EQ(im.result, 0);
        EXPECT_EQ(im.text, kText);
        EXPECT_EQ(im.lines, kFitted);
    }
}

// The overload for a plain output stream writes the same bytes to it.
TEST(LineFromDxf, WritesToAnOutputStream) {
    std::string path = std::string(DXF2KMX_TEST_DATA) + "/import_sheet_lf.dxf";
    std::FILE* fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CreasePattern* cp = CreasePatternNew();
    EXPECT_EQ(LineFromDxf(cp, fp, out), 0);
    std::fclose(fp);
    std::string written = ReadStream(out);
    std::fclose(out);
    EXPECT_EQ(written, ImportDataFile("import_sheet_lf.dxf").text);
    EXPECT_EQ(LinesOf(cp), ImportDataFile("import_sheet_lf.dxf").lines);
    CreasePatternDestruct(cp);
}

}  // namespace
