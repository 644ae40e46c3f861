// The whole program, run as a user would: prepared standard input, a fresh
// folder, and its standard output, standard error, exit status and files
// compared byte for byte.
#include "app/file_dialog.h"
#include "tests/cross_drawing.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"
#include "export/line_to_kmx.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TempFolderNew("app");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the folder with args and stdin; null stdin means a
    // closed standard input.
    Outcome Start(const std::vector<std::string>& args, const char* input) {
        return RunProgram(dir_, Launch{args, input == nullptr ? std::nullopt : std::optional<std::string>(input)});
    }

    void Put(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir_ / name).parent_path());
        WriteFile(dir_ / name, bytes);
    }
    std::string Get(const std::string& name) { return ReadFile(dir_ / name); }
    bool Has(const std::string& name) { return fs::exists(fs::symlink_status(dir_ / name)); }
    // Names in the folder, so a test can see no temporary file was left.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(Program, WholeRunTranscriptWithOverwrite) {
    Put("part.dxf", kCrossDxf);
    Put("part.kmx", "old");
    Outcome run = Start({}, "part.dxf\ny\n");
    EXPECT_EQ(run.out, std::string("\topen file\n"
                                   "open file name? -->part.dxf<--\n"
                                   "file-->part.dxf<--\n") +
                           kCrossConsole +
                           "\tsave file\n"
                           "part.kmx\n"
                           "over write? (y/n)-->part.kmx<--\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Get("part.kmx"), CrossDocument());
    EXPECT_EQ(Names(), (std::vector<std::string>{"part.dxf", "part.kmx"}));
}

TEST_F(Program, NameOnCommandLineNeedsNoInput) {
    Put("drawing.dxf", kCrossDxf);
    Outcome run = Start({"drawing.dxf", "ignored.dxf"}, nullptr);
    EXPECT_EQ(run.out, std::string("\topen file\nfile-->drawing.dxf<--\n") + kCrossConsole +
                           "\tsave file\ndrawing.kmx\n-->drawing.kmx<--\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "dxf2kmx: warning: 1 word after the drawing's name ignored (from 'ignored.dxf'); one drawing "
                       "is converted per run, and options go before its name\n");
    EXPECT_EQ(Get("drawing.kmx"), CrossDocument());
}

TEST_F(Program, CrLfDrawingGivesTheSameDocument) {
    std::string crlf;
    for (char c : std::string(kCrossDxf)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Put("dos.dxf", crlf);
    Outcome run = Start({"dos.dxf"}, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Get("dos.kmx"), CrossDocument());
}

TEST_F(Program, QuoteRuleAtFirstPrompt) {
    struct Case {
        const char* typed;  // line typed at the first prompt
        const char* name;   // name shown by both echoes and opened
    };
    const Case kCases[] = {
        {"\"My Drawings/part.dxf\"\n", "My Drawings/part.dxf"},      // blanks kept, quotes gone
        {"\"My Drawings/part.dxf\" junk\n", "My Drawings/part.dxf"},  // text after the quote dropped
        {"\"My Drawings/part.dxf\n", "My Drawings/part.dxf"},         // no closing quote
        {"My Drawings/part.dxf\n", "My Drawings/part.dxf"},           // unquoted, blanks kept
    };
    Put("My Drawings/part.dxf", kCrossDxf);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        Outcome run = Start({}, c.typed);
        std::string name = c.name;
        EXPECT_EQ(run.out.substr(0, run.out.find("3, ")),
                  "\topen file\nopen file name? -->" + name + "<--\nfile-->" + name + "<--\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Get("My Drawings/part.kmx"), CrossDocument());
        fs::remove(dir_ / "My Drawings/part.kmx");
    }
}

TEST_F(Program, UnopenableNamesLeadToTheRetryPrompt) {
    Put("part.dxf", kCrossDxf);
    struct Case {
        const char* typed;  // answers to the first prompt and then the retry prompts
        const char* shown;  // the name both echoes show
        int retries;        // retry prompts before a name opens
    };
    const Case kCases[] = {
        {"\"\"\npart.dxf\n", "", 1},                    // two quotes: the empty name
        {"\n\n\npart.dxf\n", "", 1},                    // empty line; retry skips empty lines
        {" part.dxf\npart.dxf\n", " part.dxf", 1},      // a leading blank is part of the name
        {"nope.dxf\n\"part.dxf\"\npart.dxf\n", "nope.dxf", 2},  // retry keeps quotes
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        Outcome run = Start({}, c.typed);
        std::string shown = c.shown;
        std::string prompts;
        for (int i = 0; i < c.retries; ++i) prompts += "open file name? ";
        EXPECT_EQ(run.out.substr(0, run.out.find("3, ")),
                  "\topen file\nopen file name? -->" + shown + "<--\nfile-->" + shown + "<--\n" + prompts);
        EXPECT_EQ(run.status, 0);
        fs::remove(dir_ / "part.kmx");
    }
}

TEST_F(Program, RetryTokenLeavesRestOfLineForNextCycle) {
    Put("part.txt", "text");
    Put("part.dxf", kCrossDxf);
    // The command-line name fails to open; the retry token opens a file that
    // fails the extension test; its line's rest (an empty line) is the next
    // cycle's name, which fails, and the next token is the drawing.
    Outcome run = Start({"missing.dxf"}, "part.txt\npart.dxf\n");
    EXPECT_EQ(run.out.substr(0, run.out.find("3, ")),
              "\topen file\nfile-->missing.dxf<--\nopen file name? not supported file\n"
              "open file name? --><--\nfile--><--\nopen file name? ");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Get("part.kmx"), CrossDocument());
}

TEST_F(Program, ExtensionTest) {
    struct Case {
        const char* name;
        bool passes;
        const char* output;  // the proposed document name when it passes
    };
    const Case kCases[] = {
        {"part.DXF", false, ""},
        {"a.dxf.dxf", false, ""},
        {"C:\\old.dxf\\part.dxf", false, ""},  // one file name here, backslashes and all
        {"dxf", false, ""},
        {".dxf", true, ".kmx"},
        {"C:\\work\\part.dxf", true, "C:\\work\\part.kmx"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileNameIsDxf(c.name), c.passes);
        if (!c.passes) continue;
        char out[kNameBufferSize];
        FileNameToKmx(c.name, out);
        EXPECT_STREQ(out, c.output);
    }
    Put("part.DXF", kCrossDxf);
    Put(".dxf", kCrossDxf);
    Outcome run = Start({"part.DXF"}, ".dxf\n");
    EXPECT_EQ(run.out.substr(0, run.out.find("3, ")),
              "\topen file\nfile-->part.DXF<--\nnot supported file\n"
              "open file name? -->.dxf<--\nfile-->.dxf<--\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Get(".kmx"), CrossDocument());
}

TEST_F(Program, OverwriteAnswers) {
    struct Case {
        const char* answer;
        const char* written;  // the file that receives the document
    };
    const Case kCases[] = {
        {"y\n", "part.kmx"},
        {"Y\n", "part.kmx"},
        {"yes\n", "part.kmx"},          // the rest of the line stays unread
        {"nnew.kmx\n", "new.kmx"},       // any other character: the rest of its line names the file
        {"n\"new name.txt\"\n", "new name.txt"},  // quote rule, no extension required
    };
    Put("part.dxf", kCrossDxf);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.answer);
        Put("part.kmx", "old");
        Outcome run = Start({"part.dxf"}, c.answer);
        std::string written = c.written;
        EXPECT_EQ(run.out.substr(run.out.find("\tsave")),
                  "\tsave file\npart.kmx\nover write? (y/n)-->" + written + "<--\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Get(c.written), CrossDocument());
        if (written != "part.kmx") {
            EXPECT_EQ(Get("part.kmx"), "old");
            fs::remove(dir_ / written);
        }
    }
}

// Every answer to the overwrite question is a whole line, so that the next
// question gets the next line: here the document's question, then the
// picture's, with both files there.
TEST_F(Program, AnswersToTheQuestionAreWholeLines) {
    struct Case {
        const char* input;
        std::vector<std::string> written;  // the document's file, then the picture's
    };
    const Case kCases[] = {
        {"y\ny\n", {"part.kmx", "pic.svg"}},
        {"yes\nYes please\n", {"part.kmx", "pic.svg"}},
        {"y\r\nY\r\n", {"part.kmx", "pic.svg"}},               // CR LF line ends
        {"yellow\nnother.svg\r\n", {"part.kmx", "other.svg"}},  // a CR before the line end is no part of a name
        {"\nnew.kmx\ny\n", {"new.kmx", "pic.svg"}},              // the line end alone: the next line is the name
    };
    Put("part.dxf", kCrossDxf);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        Put("part.kmx", "old");
        Put("pic.svg", "old");
        Outcome run = Start({"--svg", "pic.svg", "part.dxf"}, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Get(c.written[0]), CrossDocument());
        EXPECT_EQ(Get(c.written[1]).rfind("<?xml", 0), 0u);
        std::vector<std::string> names{"part.dxf", "part.kmx", "pic.svg", c.written[0], c.written[1]};
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        EXPECT_EQ(Names(), names);
        for (const std::string& name : c.written) fs::remove(dir_ / name);
    }
}

TEST_F(Program, NewNameAtQuestionReplacesWithoutAsking) {
    Put("part.dxf", kCrossDxf);
    Put("part.kmx", "old");
    Put("other.txt", "precious?");
    Outcome run = Start({"part.dxf"}, "nother.txt\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Get("other.txt"), CrossDocument());
    EXPECT_EQ(Get("part.kmx"), "old");
}

TEST_F(Program, InputEndingWithoutAnswerFailsAndChangesNothing) {
    Put("part.dxf", kCrossDxf);
    Put("part.kmx", "old");
    struct Case {
        std::vector<std::string> args;
        const char* input;  // null: standard input closed
    };
    const Case kCases[] = {
        {{}, ""},                     // nothing typed at the first prompt
        {{}, nullptr},                // no standard input at all
        {{"missing.dxf"}, "\n  \n"},  // only blanks at the retry prompt
        {{"part.dxf"}, ""},           // the overwrite question unanswered
        {{"part.dxf"}, "n"},          // an answer but no new name
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input == nullptr ? "closed" : c.input);
        Outcome run = Start(c.args, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("dxf2kmx: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(Get("part.kmx"), "old");
        EXPECT_EQ(Names(), (std::vector<std::string>{"part.dxf", "part.kmx"}));
    }
}

TEST_F(Program, OverlongTypedNamesAreRefusedAndAskedAgain) {
    Put("part.dxf", kCrossDxf);
    std::string longName(1024, 'a');
    Outcome run = Start({}, (longName + "\n" + "part.dxf\n").c_str());
    EXPECT_EQ(run.out.substr(0, run.out.find("3, ")),
              "\topen file\nopen file name? open file name? -->part.dxf<--\nfile-->part.dxf<--\n");
    EXPECT_NE(run.err.find("too long"), std::string::npos);
    EXPECT_EQ(run.status, 0);
    fs::remove(dir_ / "part.kmx");

    run = Start({"missing.dxf"}, (longName + " part.dxf\n").c_str());
    EXPECT_EQ(run.out.substr(0, run.out.find("3, ")),
              "\topen file\nfile-->missing.dxf<--\nopen file name? open file name? ");
    EXPECT_EQ(run.status, 0);
}

TEST_F(Program, CommandLineNameLengthLimit) {
    // A name of exactly 1023 characters is used; one more and it is dropped.
    std::string folder;
    while (folder.size() + 251 < 1023 - 8) folder += std::string(250, 'd') + "/";
    std::string name = folder + std::string(1023 - 4 - folder.size(), 'p') + ".dxf";
    ASSERT_EQ(name.size(), 1023u);
    fs::create_directories(dir_ / folder);
    Put(name, kCrossDxf);
    Outcome run = Start({name}, nullptr);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Get(name.substr(0, 1019) + ".kmx"), CrossDocument());

    run = Start({"x" + name}, "");
    EXPECT_EQ(run.out, "\topen file\nopen file name? ");
    EXPECT_EQ(run.status, 1);
}

TEST_F(Program, UnwritableOutputIsAnErrorAndLeavesNothing) {
    Put("part.dxf", kCrossDxf);
    Put("part.kmx", "old");
    struct Case {
        const char* answer;
        const char* reason;  // part of the system's reason on standard error
    };
    const Case kCases[] = {
        {"nno/such/folder/x.kmx\n", "No such file or directory"},
        {"n\n", "No such file or directory"},  // the empty name
        {"n/dev/full\n", "No space left on device"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.answer);
        if (std::string(c.answer) == "n/dev/full\n" && !fs::exists("/dev/full")) continue;
        Outcome run = Start({"part.dxf"}, c.answer);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(Get("part.kmx"), "old");
        EXPECT_EQ(Names(), (std::vector<std::string>{"part.dxf", "part.kmx"}));
    }
}

TEST_F(Program, DirectoryOrFifoIsNoDrawing) {
    fs::create_directories(dir_ / "folder.dxf");
    ASSERT_EQ(mkfifo((dir_ / "pipe.dxf").c_str(), 0600), 0);
    for (const char* name : {"folder.dxf", "pipe.dxf"}) {
        SCOPED_TRACE(name);
        Outcome run = Start({name}, "");
        EXPECT_EQ(run.out, std::string("\topen file\nfile-->") + name + "<--\nopen file name? ");
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(Has(std::string(name).replace(std::string(name).size() - 4, 4, ".kmx")));
    }
}

// A read error is told with the read's own reason, even when every write to
// standard output has failed since (here standard output is closed, so those
// writes fail with EBADF). Reading /proc/self/mem at offset 0 fails with EIO.
TEST_F(Program, ReadErrorGivesTheReadsOwnReason) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc here";
    ASSERT_EQ(symlink("/proc/self/mem", (dir_ / "part.dxf").c_str()), 0);
    std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(DXF2KMX_BINARY) +
                          " part.dxf < /dev/null >&- 2> err; echo $? > status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Get("status"), "1\n");
    EXPECT_EQ(Get("err"), "dxf2kmx: cannot read 'part.dxf': Input/output error\n");
    EXPECT_FALSE(Has("part.kmx"));
}

TEST_F(Program, HelpAndVersion) {
    Outcome help = Start({"--help"}, nullptr);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: dxf2kmx"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    Outcome version = Start({"--version"}, nullptr);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("dxf2kmx ", 0), 0u);
}

}  // namespace

namespace {

// Drawings the reading takes differently from their structure: a text whose
// string is LINE starts a crease, a file whose lines end in CR alone holds
// none. The console text is the reading's, as always; standard error says
// what happened.
TEST_F(Program, WarningsSayWhereTheReadingWentWrong) {
    std::string textLine = kCrossEntities + std::string("  0\nTEXT\n  8\n0\n  1\nLINE\n") + kCrossEnd;
    std::string mac = kCrossDxf;
    std::replace(mac.begin(), mac.end(), '\n', '\r');
    struct Case {
        const char* what;
        std::string drawing;
        const char* console;  // the import's part of standard output
        const char* warnings;
    };
    const Case kCases[] = {
        {"a text whose string is LINE", textLine,
         "3, 0.000000,0.000000,10.000000,0.000000\n"
         "2, 5.000000,5.000000,5.000000,-5.000000\n"
         "0, 5.000000,5.000000,5.000000,-5.000000\n"  // the text's crease, from the last line's points
         "numedge:3\nnumlist:3\n",
         "dxf2kmx: warning: 1 crease came from the word LINE outside a LINE entity: a text, a layer name or a later "
         "section\n"
         "dxf2kmx: warning: 1 TEXT entity was not converted (only LINE entities are read)\n"
         "dxf2kmx: warning: 1 line has colour by layer (256) or by block (0) and became crease type 0; give lines "
         "their own colour numbers (1 gives crease type 3, 5 type 2, 3 type 1); --layer-colours takes them from "
         "the layers\n"},
        {"lines that end in CR only", mac, "numedge:0\nnumlist:1\n",
         "dxf2kmx: warning: lines end in CR only (an old Macintosh file), which do not end a line here, so no LINE "
         "entity was read and the document holds no crease; convert the line ends to LF or CR LF\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Put("part.dxf", c.drawing);
        Outcome run = Start({"part.dxf"}, nullptr);
        std::string head = std::string("\topen file\nfile-->part.dxf<--\n") + c.console;
        EXPECT_EQ(run.out.substr(0, head.size()), head);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.warnings);
        fs::remove(dir_ / "part.kmx");
    }
}

TEST_F(Program, WarningsGoToStandardErrorOnly) {
    // The cross drawing plus an arc and a polyline: the same console text and
    // document, a status of 0, and one warning line.
    std::string drawing = kCrossDxf;
    drawing.insert(drawing.find("  0\nENDSEC"), "  0\nARC\n  8\n0\n  0\nLWPOLYLINE\n  8\n0\n");
    Put("part.dxf", drawing);
    Outcome run = Start({"part.dxf"}, nullptr);
    EXPECT_EQ(run.out, std::string("\topen file\nfile-->part.dxf<--\n") + kCrossConsole +
                           "\tsave file\npart.kmx\n-->part.kmx<--\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Get("part.kmx"), CrossDocument());
    EXPECT_EQ(run.err, "dxf2kmx: warning: 1 ARC, 1 LWPOLYLINE entities were not converted (only LINE entities are "
                       "read); --polylines converts them\n");
}

// The warnings follow the conversion whatever becomes of its outputs: after
// the reason an output was refused or could not be written, too.
TEST_F(Program, WarningsFollowTheConversionWhateverBecomesOfTheOutputs) {
    std::string drawing = kCrossDxf;
    drawing.insert(drawing.find("  0\nENDSEC"), "  0\nARC\n  8\n0\n");
    const std::string warning =
        "dxf2kmx: warning: 1 ARC entity was not converted (only LINE entities are read)\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* reason;  // the line before the warning
    };
    const Case kCases[] = {
        {{"-q", "-f", "--svg", "nodir/x.svg", "part.dxf"}, 1, "cannot write 'nodir/x.svg'"},
        {{"-q", "-f", "--svg", "part.dxf", "part.dxf"}, 2, "it is the drawing being converted"},
        {{"-q", "part.dxf"}, 1, "no answer to the overwrite question"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reason);
        Put("part.dxf", drawing);
        Put("part.kmx", "old");
        Outcome run = Start(c.args, nullptr);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        ASSERT_GE(run.err.size(), warning.size());
        EXPECT_EQ(run.err.substr(run.err.size() - warning.size()), warning);
        EXPECT_EQ(Get("part.kmx"), "old");
    }
}

}  // namespace

namespace {

TEST_F(Program, LinkedDocumentIsReplacedThroughItsLink) {
    Put("part.dxf", kCrossDxf);
    Put("real.kmx", "old");
    ASSERT_EQ(symlink("real.kmx", (dir_ / "part.kmx").c_str()), 0);
    Outcome run = Start({"part.dxf"}, "y\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "part.kmx"));
    EXPECT_EQ(Get("real.kmx"), CrossDocument());
    EXPECT_EQ(Names(), (std::vector<std::string>{"part.dxf", "part.kmx", "real.kmx"}));
}

TEST_F(Program, ReaderOfStandardOutputGoingAwayLosesNoDocument) {
    // Far more console text than a pipe holds, so the program writes on after
    // the reader has gone.
    std::string drawing = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 3000; ++i) {
        std::string y = std::to_string(i) + ".0";
        drawing += "  0\nLINE\n 62\n1\n 10\n0.0\n 20\n" + y + "\n 11\n1.0\n 21\n" + y + "\n";
    }
    Put("many.dxf", drawing + "  0\nENDSEC\n");
    std::string command = "cd " + ShellQuote(dir_.string()) + " && (" + ShellQuote(DXF2KMX_BINARY) +
                          " many.dxf 2>/dev/null; echo $? > status) | head -c 1 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Get("status"), "0\n");
    std::string document = Get("many.kmx");
    EXPECT_NE(document.find("length=\"3000\""), std::string::npos);
    EXPECT_EQ(document.substr(document.size() - 9), "</java>\r\n");
}

}  // namespace

namespace {

// Stand-ins for the bytes a case expects in a file.
constexpr char kDocument[] = "<the cross drawing's document>";
constexpr char kPicture[] = "<a picture of the cross drawing's document>";
constexpr char kOld[] = "old";

// What the program prints for the cross drawing in part.dxf, saved under each
// of names in turn, and its hint after a command line it does not understand.
std::string CrossTranscript(const std::vector<std::string>& names) {
    std::string out = std::string("\topen file\nfile-->part.dxf<--\n") + kCrossConsole;
    for (const std::string& name : names) out += "\tsave file\n" + name + "\n-->" + name + "<--\n";
    return out;
}
std::string UsageError(const std::string& what) {
    return "dxf2kmx: " + what + "\nTry 'dxf2kmx --help' for the options.\n";
}
// Rows of text that hold part: one per drawn line in the picture, one per
// line in the document.
int RowsHolding(const std::string& text, const std::string& part) {
    std::istringstream rows(text);
    int count = 0;
    for (std::string row; std::getline(rows, row);) count += row.find(part) != std::string::npos ? 1 : 0;
    return count;
}
constexpr char kDocumentLine[] = "<object class=\"plima.PliLineProxy\">";

const std::string kIgnoredTwo =
    "dxf2kmx: warning: 2 words after the drawing's name ignored (from 'b.dxf'); one drawing is converted per run, "
    "and options go before its name\n";

// The script options, alone and together, in a folder that holds the cross
// drawing as part.dxf (and as -q.dxf), and old files where a case puts them.
TEST_F(Program, ScriptOptions) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::vector<std::string> args;
        const char* input;  // standard input; null: closed
        Files before;       // besides the drawings
        int status;
        std::string out;
        std::string err;
        Files after;  // besides the drawings: the folder holds exactly these
    };
    const std::string tooLong(1024, 'n');
    const std::string help = Start({"--help"}, nullptr).out;
    const Case kCases[] = {
        // Command lines it does not understand: status 2, nothing read or written.
        {{"-x", "part.dxf"}, nullptr, {}, 2, "", UsageError("unknown option '-x'"), {}},
        {{"-q", "--bogus", "part.dxf"}, nullptr, {}, 2, "", UsageError("unknown option '--bogus'"), {}},
        {{"-q.dxf"}, nullptr, {}, 2, "", UsageError("unknown option '-q.dxf'"), {}},
        {{"-fq", "part.dxf"}, nullptr, {}, 2, "", UsageError("unknown option '-fq'"), {}},  // no bundling
        {{"-o"}, nullptr, {}, 2, "", UsageError("a file name must follow '-o'"), {}},
        {{"part.dxf", "-x"}, nullptr, {}, 0, CrossTranscript({"part.kmx"}),  // after the name: ignored
         "dxf2kmx: warning: 1 word after the drawing's name ignored (from '-x'); one drawing is converted per run, "
         "and options go before its name\n",
         {{"part.kmx", kDocument}}},
        {{"--svg"}, nullptr, {}, 2, "", UsageError("a file name must follow '--svg'"), {}},
        {{"-o", tooLong, "part.dxf"}, nullptr, {}, 2, "",
         UsageError("file name too long (at most 1023 characters) for '-o'"), {}},
        {{"-o", "a.kmx", "--output=b.kmx", "part.dxf"}, nullptr, {}, 2, "",
         UsageError("a second file name for '--output=b.kmx'"), {}},
        {{"--svg", "a.svg", "--svg", "b.svg", "part.dxf"}, nullptr, {}, 2, "",
         UsageError("a second file name for '--svg'"), {}},
        {{"-o", "", "part.dxf"}, nullptr, {}, 2, "", UsageError("an empty file name for '-o'"), {}},
        {{"--svg=", "part.dxf"}, nullptr, {}, 2, "", UsageError("an empty file name for '--svg='"), {}},

        // -o and --output: the document goes there, asked about as ever.
        {{"-o", "out.kmx", "part.dxf"}, nullptr, {}, 0, CrossTranscript({"out.kmx"}), "", {{"out.kmx", kDocument}}},
        {{"--output=out.kmx", "part.dxf"}, nullptr, {}, 0, CrossTranscript({"out.kmx"}), "", {{"out.kmx", kDocument}}},
        {{"--output", "out.kmx", "part.dxf"}, "y\n", {{"out.kmx", kOld}}, 0,
         "\topen file\nfile-->part.dxf<--\n" + std::string(kCrossConsole) +
             "\tsave file\nout.kmx\nover write? (y/n)-->out.kmx<--\n",
         "", {{"out.kmx", kDocument}}},
        {{"-o", "out.kmx", "part.dxf"}, nullptr, {{"out.kmx", kOld}}, 1,
         "\topen file\nfile-->part.dxf<--\n" + std::string(kCrossConsole) + "\tsave file\nout.kmx\nover write? (y/n)",
         "dxf2kmx: no answer to the overwrite question; 'out.kmx' left as it was\n", {{"out.kmx", kOld}}},

        // -f replaces without asking, so needs no standard input.
        {{"-f", "part.dxf"}, nullptr, {{"part.kmx", kOld}}, 0, CrossTranscript({"part.kmx"}), "",
         {{"part.kmx", kDocument}}},
        {{"--force", "-o", "out.kmx", "part.dxf"}, nullptr, {{"out.kmx", kOld}}, 0, CrossTranscript({"out.kmx"}), "",
         {{"out.kmx", kDocument}}},

        // -q: nothing on standard output; a question goes to standard error.
        {{"-q", "part.dxf"}, nullptr, {}, 0, "", "", {{"part.kmx", kDocument}}},
        {{"--quiet", "part.dxf"}, "y\n", {{"part.kmx", kOld}}, 0, "", "over write? (y/n)", {{"part.kmx", kDocument}}},
        {{"-q"}, "part.dxf\n", {}, 0, "", "open file name? ", {{"part.kmx", kDocument}}},
        {{"-q", "part.dxf", "b.dxf", "c"}, nullptr, {}, 0, "", kIgnoredTwo, {{"part.kmx", kDocument}}},
        // ... but why a name was refused still shows, where the prompts do.
        {{"-q", "-f", "part.DXF"}, nullptr, {{"part.DXF", kCrossDxf}}, 1, "",
         "dxf2kmx: 'part.DXF': not supported file (the name must end in .dxf)\nopen file name? "
         "dxf2kmx: no drawing chosen before standard input ended\n",
         {{"part.DXF", kCrossDxf}}},

        // -- ends the options: a drawing whose name starts with a dash.
        {{"--", "-q.dxf"}, nullptr, {}, 0,
         "\topen file\nfile-->-q.dxf<--\n" + std::string(kCrossConsole) + "\tsave file\n-q.kmx\n-->-q.kmx<--\n", "",
         {{"-q.kmx", kDocument}}},
        {{"-q", "--", "-q.dxf"}, nullptr, {}, 0, "", "", {{"-q.kmx", kDocument}}},
        // "-" alone is a name: here one that does not open, so the retry prompt follows.
        {{"-"}, nullptr, {}, 1, "\topen file\nfile-->-<--\nopen file name? ",
         "dxf2kmx: no drawing opened before standard input ended ('-': No such file or directory)\n", {}},

        // --svg: the picture too, after the document, asked about like it.
        {{"--svg", "part.svg", "part.dxf"}, nullptr, {}, 0, CrossTranscript({"part.kmx", "part.svg"}), "",
         {{"part.kmx", kDocument}, {"part.svg", kPicture}}},
        {{"--svg=pic.svg", "part.dxf"}, "y\n", {{"pic.svg", kOld}}, 0,
         CrossTranscript({"part.kmx"}) + "\tsave file\npic.svg\nover write? (y/n)-->pic.svg<--\n", "",
         {{"part.kmx", kDocument}, {"pic.svg", kPicture}}},
        // The picture's question unanswered: status 1, and so no document either.
        {{"--svg", "pic.svg", "part.dxf"}, nullptr, {{"pic.svg", kOld}}, 1,
         CrossTranscript({"part.kmx"}) + "\tsave file\npic.svg\nover write? (y/n)",
         "dxf2kmx: no answer to the overwrite question; 'pic.svg' left as it was\n", {{"pic.svg", kOld}}},

        // Together, in any order before the name.
        {{"-q", "-f", "--svg", "pic.svg", "-o", "out.kmx", "part.dxf"}, nullptr,
         {{"out.kmx", kOld}, {"pic.svg", kOld}}, 0, "", "", {{"out.kmx", kDocument}, {"pic.svg", kPicture}}},
        {{"--svg", "pic.svg", "-f", "-o", "out.kmx", "-q", "part.dxf", "b.dxf", "-x"}, nullptr, {{"out.kmx", kOld}}, 0,
         "", kIgnoredTwo, {{"out.kmx", kDocument}, {"pic.svg", kPicture}}},
        // The import's options change nothing for lines that carry their own colours.
        {{"--polylines", "--layer-colours", "part.dxf"}, nullptr, {}, 0, CrossTranscript({"part.kmx"}), "",
         {{"part.kmx", kDocument}}},
        {{"-q", "--help"}, nullptr, {}, 0, help, "", {}},
    };
    const std::string document = CrossDocument();
    for (const Case& c : kCases) {
        std::string line;
        for (const std::string& arg : c.args) line += (arg.size() > 40 ? arg.substr(0, 40) + "..." : arg) + " ";
        SCOPED_TRACE(line);
        Put("part.dxf", kCrossDxf);
        Put("-q.dxf", kCrossDxf);
        for (const auto& [name, bytes] : c.before) Put(name, bytes);
        Outcome run = Start(c.args, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        std::vector<std::string> names{"-q.dxf", "part.dxf"};
        for (const auto& [name, bytes] : c.after) {
            names.push_back(name);
            std::string got = Get(name);
            if (bytes == kDocument) {
                EXPECT_EQ(got, document) << name;
            } else if (bytes == kPicture) {
                EXPECT_EQ(got.rfind("<?xml", 0), 0u) << name;
                EXPECT_EQ(RowsHolding(got, "<line "), 4) << name;  // the document's four pieces
            } else {
                EXPECT_EQ(got, bytes) << name;
            }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(), names);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// The import's options reach the import: a closed polyline on a red layer and
// a line coloured by that layer (its name in other case). Without them the line alone is read, as
// crease type 0, and the warnings name the options; with them the triangle's
// three sides and the line are read as type 3, and the line crosses a side.
TEST_F(Program, ImportOptionsTakeEffect) {
    const std::string drawing =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nRed\n62\n1\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLWPOLYLINE\n8\nred\n90\n3\n70\n1\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n"
        "0\nLINE\n8\nRED\n10\n0\n20\n10\n11\n10\n21\n0\n0\nENDSEC\n0\nEOF\n";
    Put("p.dxf", drawing);
    Outcome plain = Start({"-q", "p.dxf"}, nullptr);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_NE(plain.err.find("1 LWPOLYLINE entity was not converted (only LINE entities are read); "
                             "--polylines converts them\n"),
              std::string::npos);
    EXPECT_NE(plain.err.find("; --layer-colours takes them from the layers\n"), std::string::npos);
    EXPECT_EQ(RowsHolding(Get("p.kmx"), "<object class=\"plima.PliLineProxy\">"), 1);

    Outcome both = Start({"-f", "--polylines", "--layer-colours", "p.dxf"}, nullptr);
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.err, "");
    EXPECT_NE(both.out.find("3, 0.000000,0.000000,10.000000,0.000000\n"
                            "3, 10.000000,0.000000,10.000000,-10.000000\n"
                            "3, 10.000000,-10.000000,0.000000,0.000000\n"
                            "3, 0.000000,-10.000000,10.000000,0.000000\nnumedge:4\n"),
              std::string::npos);
    EXPECT_EQ(RowsHolding(Get("p.kmx"), "<object class=\"plima.PliLineProxy\">"), 6);
}

// --cad places a block reference's lines; blocks that refer to themselves are
// refused with the reason and status 1, and nothing is written.
TEST_F(Program, CadReadingPlacesBlocksAndRefusesEndlessOnes) {
    auto drawing = [](const std::string& inBlock) {
        return "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n" + inBlock +
               "0\nLINE\n62\n1\n10\n0\n20\n0\n11\n10\n21\n0\n0\nENDBLK\n0\nENDSEC\n"
               "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n10\n5\n20\n5\n0\nENDSEC\n0\nEOF\n";
    };
    Put("b.dxf", drawing(""));
    Outcome placed = Start({"--cad", "b.dxf"}, nullptr);
    EXPECT_EQ(placed.status, 0);
    EXPECT_EQ(placed.err, "");
    EXPECT_NE(placed.out.find("3, 5.000000,-5.000000,15.000000,-5.000000\nnumedge:1\n"), std::string::npos);
    Put("loop.dxf", drawing("0\nINSERT\n2\nB\n"));
    Outcome refused = Start({"--cad", "loop.dxf"}, nullptr);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "dxf2kmx: cannot read 'loop.dxf': block \"B\" -> \"B\" refers to itself, so its "
                           "references have no end; nothing was converted\n");
    EXPECT_EQ(refused.out.find("numedge"), std::string::npos);
    EXPECT_FALSE(Has("loop.kmx"));
}

// The picture the program writes draws as many lines as its document holds,
// for every example drawing.
TEST_F(Program, PictureDrawsTheDocumentsLines) {
    int drawings = 0;
    for (const auto& entry : fs::directory_iterator(DXF2KMX_EXAMPLES)) {
        if (entry.path().extension() != ".dxf") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Put("part.dxf", ReadFile(entry.path()));
        Outcome run = Start({"-q", "--svg", "part.svg", "part.dxf"}, nullptr);
        ASSERT_EQ(run.status, 0) << run.err;
        int lines = RowsHolding(Get("part.kmx"), kDocumentLine);
        EXPECT_GT(lines, 0);
        EXPECT_EQ(RowsHolding(Get("part.svg"), "<line "), lines);
        fs::remove(dir_ / "part.kmx");
        fs::remove(dir_ / "part.svg");
        ++drawings;
    }
    EXPECT_GE(drawings, 4);
}

}  // namespace

namespace {

// A DXF drawing of lines (x0, y0, x1, y1, colour).
std::string DrawingOf(const std::vector<std::array<double, 5>>& lines) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (const auto& l : lines) {
        text += "0\nLINE\n8\n0\n62\n" + std::to_string(static_cast<int>(l[4]));
        const char* codes[] = {"10", "20", "11", "21"};
        for (int i = 0; i < 4; ++i) text += std::string("\n") + codes[i] + "\n" + std::to_string(l[static_cast<size_t>(i)]);
        text += "\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// A bordered square (colour 3) with creases through its centre: colour 5
// mountains, colour 1 valleys.
std::string SquareWith(const std::vector<std::array<double, 5>>& creases) {
    std::vector<std::array<double, 5>> lines = {{0, 0, 10, 0, 3}, {10, 0, 10, 10, 3}, {10, 10, 0, 10, 3}, {0, 10, 0, 0, 3}};
    lines.insert(lines.end(), creases.begin(), creases.end());
    return DrawingOf(lines);
}

size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// --fold, --cp and --check: the crease graph's files beside the document,
// the faults on standard error, status 3 when a rule fails.
TEST_F(Program, CreaseGraphFilesAndCheck) {
    // A valley from the left edge that stops at the centre: both rules fail there.
    Put("part.dxf", SquareWith({{0, 5, 5, 5, 1}}));
    Outcome run = Start({"-q", "--fold", "p.fold", "--cp", "p.cp", "--svg", "p.svg", "--check", "part.dxf"}, nullptr);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "dxf2kmx: check: Maekawa fails at (0.000000, 0.000000) on the sheet, (5.000000, 5.000000) in the drawing: "
              "0 mountain and 1 valley creases, which must differ by 2\n"
              "dxf2kmx: check: Kawasaki fails at (0.000000, 0.000000) on the sheet, (5.000000, 5.000000) in the "
              "drawing: 1 creases, an odd number, cannot alternate\n"
              "dxf2kmx: check: 1 of 1 interior vertices break a rule (1 Maekawa, 1 Kawasaki; tolerance 0.010000 "
              "degrees); 2 of 2 faults shown\n");
    EXPECT_EQ(Get("p.fold").rfind("{\n  \"file_spec\": 1.2,\n", 0), 0u);
    EXPECT_NE(Get("p.fold").find("\"edges_assignment\": [\"B\",\"B\",\"B\",\"V\",\"B\",\"B\"]"), std::string::npos);
    // In the document's order: the left side, cut where the valley ends on it, comes last.
    EXPECT_EQ(Get("p.cp"), "1 -200 200 200 200\n1 200 200 200 -200\n1 200 -200 -200 -200\n3 -200 0 0 0\n"
                           "1 -200 -200 -200 0\n1 -200 0 -200 200\n");
    EXPECT_EQ(CountIn(Get("p.svg"), "<circle"), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"p.cp", "p.fold", "p.svg", "part.dxf", "part.kmx"}));

    // The graph's files are asked about like the document, and all or none are written.
    Put("p.fold", "old");
    Outcome asked = Start({"-q", "--fold", "p.fold", "--check-limit", "0", "part.dxf"}, nullptr);
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(Get("p.fold"), "old");
    Outcome yes = Start({"-q", "--fold", "p.fold", "--check-limit=0", "part.dxf"}, "y\ny\n");
    EXPECT_EQ(yes.status, 3);
    EXPECT_EQ(yes.err, "over write? (y/n)over write? (y/n)dxf2kmx: check: 1 of 1 interior vertices break a rule "
                       "(1 Maekawa, 1 Kawasaki; tolerance 0.010000 degrees); 0 of 2 faults shown\n");
    EXPECT_NE(Get("p.fold"), "old");

    // Three mountains and a valley at right angles fold flat: status 0.
    Put("flat.dxf", SquareWith({{0, 5, 10, 5, 5}, {5, 5, 5, 10, 5}, {5, 0, 5, 5, 1}}));
    Outcome flat = Start({"-q", "--check", "flat.dxf"}, nullptr);
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.err, "dxf2kmx: check: 0 of 1 interior vertices break a rule (0 Maekawa, 0 Kawasaki; tolerance "
                        "0.010000 degrees); 0 of 0 faults shown\n");
    // A coarser tolerance lets a crease off by 0.06 degrees pass.
    Put("off.dxf", SquareWith({{0, 5, 5, 5, 5}, {5, 5, 10, 5.005, 5}, {5, 5, 5, 10, 5}, {5, 0, 5, 5, 1}}));
    EXPECT_EQ(Start({"-q", "--check", "off.dxf"}, nullptr).status, 3);
    EXPECT_EQ(Start({"-q", "-f", "--check-tolerance", "0.1", "off.dxf"}, nullptr).status, 0);
}

TEST_F(Program, CheckOptionsTakeOnlyTheirNumbers) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case kCases[] = {
        {{"--check-tolerance", "abc", "part.dxf"}, UsageError("a number of degrees, 0 or more, must follow '--check-tolerance'")},
        {{"--check-tolerance=-1", "part.dxf"}, UsageError("a number of degrees, 0 or more, must follow '--check-tolerance=-1'")},
        {{"--check-tolerance=inf", "part.dxf"}, UsageError("a number of degrees, 0 or more, must follow '--check-tolerance=inf'")},
        {{"--check-tolerance"}, UsageError("a number of degrees, 0 or more, must follow '--check-tolerance'")},
        {{"--check-limit", "2x", "part.dxf"}, UsageError("a whole number, 0 or more, must follow '--check-limit'")},
        {{"--check-limit=-3", "part.dxf"}, UsageError("a whole number, 0 or more, must follow '--check-limit=-3'")},
        {{"--fold"}, UsageError("a file name must follow '--fold'")},
        {{"--cp="}, UsageError("an empty file name for '--cp='")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args[0]);
        Outcome run = Start(c.args, nullptr);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
}

}  // namespace
