// The one-call conversion: the same console text and document as the
// program, from bytes in memory.
#include "dxf2kmx/dxf2kmx.h"
#include "tests/cross_drawing.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

Dxf2kmxConversion Convert(const std::string& bytes) { return Dxf2kmxConvert(bytes.data(), bytes.size()); }

TEST(Dxf2kmxConvert, CrossingLinesGiveImportAndChopTextAndTheirPieces) {
    Dxf2kmxConversion c = Convert(kCrossDxf);
    EXPECT_EQ(c.console, kCrossConsole);
    EXPECT_EQ(c.document, CrossDocument());
    EXPECT_EQ(c.lines, 4);
    EXPECT_EQ(c.warnings, "");
}

// The kept pattern is the one the document was written from: written again,
// it gives the same bytes; and the fit is the drawing's.
TEST(Dxf2kmxConvertKeeping, KeepsThePatternTheDocumentCameFrom) {
    Dxf2kmxPattern kept;
    Dxf2kmxConversion c = Dxf2kmxConvertKeeping(kCrossDxf.data(), kCrossDxf.size(), DxfImportOptions{}, &kept);
    Dxf2kmxConversion plain = Convert(kCrossDxf);
    EXPECT_EQ(c.console, plain.console);
    EXPECT_EQ(c.document, plain.document);
    EXPECT_EQ(c.warnings, plain.warnings);
    EXPECT_EQ(c.lines, plain.lines);
    ASSERT_NE(kept.pattern, nullptr);
    EXPECT_EQ(listCount(kept.pattern->lines, nullptr), 4);
    std::string again;
    TextSinkOwner sink(TextSinkNew());
    TextSinkOpenString(sink.get(), &again);
    LineToKmx(kept.pattern.get(), sink.get());
    TextSinkFlush(sink.get());
    EXPECT_EQ(again, c.document);
    EXPECT_GT(kept.summary.fitScale, 0.0);
}

// The bytes need no terminating NUL, and nothing after size is read: here
// a third LINE follows in the same buffer, and the drawing ends without EOF.
TEST(Dxf2kmxConvert, ReadsExactlySizeBytes) {
    std::string buffer = std::string(kCrossEntities) +
                         "  0\nLINE\n 62\n3\n 10\n0.0\n 20\n-5.0\n 11\n10.0\n 21\n5.0\n" + kCrossEnd;
    Dxf2kmxConversion c = Dxf2kmxConvert(buffer.data(), sizeof kCrossEntities - 1);
    EXPECT_EQ(c.console, kCrossConsole);
    EXPECT_EQ(c.document, CrossDocument());
    EXPECT_EQ(c.lines, 4);
}

// Whatever holds no line gives the document of an empty pattern.
TEST(Dxf2kmxConvert, NoLinesGiveTheEmptyDocument) {
    const std::string empty = ReadFile(fs::path(DXF2KMX_TEST_DATA) / "export_empty.kmx");
    ASSERT_NE(empty, "");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case kCases[] = {
        {"no bytes", ""},
        {"no ENTITIES line", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n"},
        {"an empty ENTITIES section", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n"},
        {"only other entities", "  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 10\n1.0\n 40\n2.0\n  0\nENDSEC\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Dxf2kmxConversion result = Convert(c.bytes);
        EXPECT_EQ(result.document, empty);
        EXPECT_EQ(result.lines, 0);
        EXPECT_NE(result.console.find("numedge:0\n"), std::string::npos);
    }
    Dxf2kmxConversion none = Dxf2kmxConvert(nullptr, 0);
    EXPECT_EQ(none.document, empty);
    EXPECT_EQ(none.lines, 0);
}

// The program, run in a fresh folder.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TempFolderNew("library");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Standard output of `dxf2kmx arg` with a closed standard input; the exit
    // status goes to *status and standard error to *err.
    std::string Run(const std::string& arg, int* status, std::string* err) {
        Outcome run = RunProgram(dir_, Launch{{arg}, std::nullopt});
        *status = run.status;
        *err = run.err;
        return run.out;
    }

    fs::path dir_;
};

class ProgramAgreement : public ProgramRun, public ::testing::WithParamInterface<const char*> {};

// Every byte of both texts, on drawings large enough to pass through the
// 64 KiB sink buffer many times over.
TEST_P(ProgramAgreement, SameConsoleTextAndDocument) {
    const fs::path drawing = GetParam();
    const std::string bytes = ReadFile(drawing);
    ASSERT_NE(bytes, "") << drawing;
    fs::copy_file(drawing, dir_ / "drawing.dxf");
    int status = -1;
    std::string err;
    std::string out = Run("drawing.dxf", &status, &err);
    EXPECT_EQ(status, 0);

    Dxf2kmxConversion c = Convert(bytes);
    EXPECT_EQ(out, "\topen file\nfile-->drawing.dxf<--\n" + c.console +
                       "\tsave file\ndrawing.kmx\n-->drawing.kmx<--\n");
    EXPECT_EQ(c.document, ReadFile(dir_ / "drawing.kmx"));
    EXPECT_EQ(c.warnings, err);
    EXPECT_EQ(c.lines, CountOf(c.document, "<object class=\"plima.PliLineProxy\">"));
    EXPECT_GT(c.lines, 0);
}

INSTANTIATE_TEST_SUITE_P(Drawings, ProgramAgreement,
                         ::testing::Values(DXF2KMX_TEST_DATA "/import_sheet_lf.dxf",
                                           DXF2KMX_TEST_DATA "/import_sheet_crlf.dxf",
                                           DXF2KMX_EXAMPLES "/square_base.dxf",
                                           DXF2KMX_EXAMPLES "/bird_base.dxf",
                                           DXF2KMX_EXAMPLES "/box_pleat.dxf",
                                           DXF2KMX_EXAMPLES "/waterbomb.dxf"),
                         [](const ::testing::TestParamInfo<const char*>& drawing) {
                             return fs::path(drawing.param).stem().string();
                         });

TEST_F(ProgramRun, VersionIsTheProgramsVersion) {
    int status = -1;
    std::string err;
    EXPECT_EQ(Run("--version", &status, &err), std::string("dxf2kmx ") + Dxf2kmxVersion() + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    EXPECT_STRNE(Dxf2kmxVersion(), "0.0.0");
}

}  // namespace
