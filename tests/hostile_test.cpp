// The program under hostile conditions, run as a child process with a time
// limit: standard input that ends or is garbage, names with control
// characters, names that are no regular file, files that cannot be read or
// written, a file size limit, signals while the document is written, and
// drawings whose size or geometry is pathological. In every case the program
// must end by itself with its documented status, and no file of the user's
// may change except the chosen output.
#include "tests/cross_drawing.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/random.h"
#include "tests/support/temp_folder.h"
#include "app/file_dialog.h"
#include "export/line_to_kmx.h"
#include "model/crease_pattern.h"
#include "model/text_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A DXF drawing of the given lines, each (colour, x0, y0, x1, y1).
struct DxfLine {
    int colour;
    double x0, y0, x1, y1;
};

std::string DxfNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string DxfDrawing(const std::vector<DxfLine>& lines) {
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    for (const DxfLine& l : lines) {
        text += "  0\nLINE\n  8\n0\n 62\n" + std::to_string(l.colour) + "\n 10\n" + DxfNumber(l.x0) + "\n 20\n" +
                DxfNumber(l.y0) + "\n 11\n" + DxfNumber(l.x1) + "\n 21\n" + DxfNumber(l.y1) + "\n";
    }
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

// Two lines crossing in their middles; their document holds four pieces.
const std::vector<DxfLine> kCross = {{1, 0.0, 0.0, 10.0, 0.0}, {5, 5.0, -5.0, 5.0, 5.0}};

// Every entry below a folder with what it holds: a file's bytes, a link's
// target, or its kind. Two snapshots differ exactly where the disk changed.
using Snapshot = std::map<std::string, std::string>;

Snapshot SnapshotOf(const fs::path& dir) {
    Snapshot shot;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Lexically: fs::relative would follow a link and name its target.
        std::string name = entry.path().lexically_relative(dir).string();
        fs::file_status st = entry.symlink_status();
        if (fs::is_symlink(st)) {
            shot[name] = "link:" + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(st)) {
            shot[name] = "file:" + ReadFile(entry.path());
        } else {
            shot[name] = "kind:" + std::to_string(static_cast<int>(st.type()));
        }
    }
    return shot;
}

// Names whose entry was added, removed or changed.
std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> names;
    for (const auto& [name, what] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second != what) names.push_back(name);
    }
    for (const auto& [name, what] : after) {
        if (before.count(name) == 0) names.push_back(name);
    }
    return names;
}

// The output name the program echoed just before writing: the text between
// the last "-->" after the save banner and the final "<--".
std::optional<std::string> ChosenOutput(const std::string& out) {
    size_t save = out.find("\tsave file\n");
    if (save == std::string::npos || out.size() < 4 || out.compare(out.size() - 4, 4, "<--\n") != 0) {
        return std::nullopt;
    }
    size_t arrow = out.find("-->", save);
    if (arrow == std::string::npos) return std::nullopt;
    return out.substr(arrow + 3, out.size() - 4 - (arrow + 3));
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TempFolderNew("hostile");
        ASSERT_FALSE(root_.empty());
        dir_ = root_ / "user";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                            ignored);
        }
        fs::remove_all(root_);
    }

    Outcome Run(const Launch& launch, int seconds = kProgramSeconds) { return RunProgram(dir_, launch, seconds); }

    void Put(const std::string& name, const std::string& bytes) { WriteFile(dir_ / name, bytes); }
    std::string Get(const std::string& name) { return ReadFile(dir_ / name); }

    // The program ran and ended by itself with status, changing nothing but
    // allowed (when given).
    void ExpectOnlyChanged(const Snapshot& before, const Outcome& run, int status,
                           const std::optional<std::string>& allowed = std::nullopt) {
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.status, status) << run.err;
        std::vector<std::string> changed = Changed(before, SnapshotOf(dir_));
        if (allowed) std::erase(changed, *allowed);
        EXPECT_TRUE(changed.empty()) << "changed: " << changed.front();
    }

    // A run that must fail: status 1, one message line (holding message when
    // given), and no file of the user's changed.
    void ExpectRefused(const Launch& launch, const char* message = nullptr);

    fs::path root_;
    fs::path dir_;  // the user's folder and the program's working folder
};

// Failures of the dialogue end with status 1 and one message line.
void ExpectOneMessage(const Outcome& run) {
    EXPECT_EQ(run.err.rfind("dxf2kmx: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

void Hostile::ExpectRefused(const Launch& launch, const char* message) {
    Snapshot before = SnapshotOf(dir_);
    Outcome run = Run(launch);
    ExpectOnlyChanged(before, run, 1);
    ExpectOneMessage(run);
    if (message != nullptr) {
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// Standard error holds only the program's own lines: no sanitizer report,
// no stray output.
void ExpectOnlyProgramMessages(const Outcome& run) {
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("dxf2kmx: ", 0), 0u) << line;
}

TEST_F(Hostile, StandardInputThatEndsChangesNothing) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> input;
    };
    const Case kCases[] = {
        {"closed, first prompt", {}, std::nullopt},
        {"closed, retry prompt", {"missing.dxf"}, std::nullopt},
        {"closed, overwrite question", {"part.dxf"}, std::nullopt},
        {"only line ends, retry prompt", {"missing.dxf"}, std::string("\r\n\n\r\n")},
        {"a NUL and no line end, overwrite question", {"part.dxf"}, std::string("n\0", 2)},
        {"unreadable names, then nothing", {}, std::string("nope.dxf\nnope\t.dxf\n")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(Launch{c.args, c.input});
    }
}

// Whatever the bytes on standard input, the program ends by itself; a status
// of 0 means the document went to the name it echoed, and nothing else
// changed; a status of 1 means nothing changed at all.
TEST_F(Hostile, RandomBytesOnStandardInput) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    const std::string document = CrossDocument();
    DeterministicRng random{20240601};
    const std::vector<std::vector<std::string>> kArgs = {{}, {"missing.dxf"}, {"part.dxf"}};
    int written = 0;  // trials that ended with a document, the rest with status 1
    for (int trial = 0; trial < 24; ++trial) {
        std::string input(static_cast<size_t>(1 + random.Int(1 << 16)), '\0');
        bool printable = trial % 2 == 1;  // half of them names a typist could type
        for (char& c : input) {
            int v = random.Int(256);
            c = static_cast<char>(printable ? (v % 4 == 0 ? '\n' : ' ' + v % 95) : v);
            if (c == '/') c = '_';  // every name a file in the user's folder, never elsewhere
        }
        const std::vector<std::string>& args = kArgs[static_cast<size_t>(trial) % kArgs.size()];
        SCOPED_TRACE("trial " + std::to_string(trial));
        Snapshot before = SnapshotOf(dir_);
        Outcome run = Run(Launch{args, input});
        std::optional<std::string> chosen = run.status == 0 ? ChosenOutput(run.out) : std::nullopt;
        ExpectOnlyChanged(before, run, run.status == 0 ? 0 : 1, chosen);
        ExpectOnlyProgramMessages(run);
        if (run.status == 0) {
            ++written;
            ASSERT_TRUE(chosen.has_value()) << run.out;
            EXPECT_EQ(ReadFile(dir_ / *chosen), document);
            if (*chosen != "part.kmx") fs::remove(dir_ / *chosen);
            Put("part.kmx", "old");
        }
    }
    // Both ends were reached: garbage that still names a writable file, and
    // garbage that does not.
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 24);
}

TEST_F(Hostile, NamesWithControlCharacters) {
    const std::string document = CrossDocument();
    struct Case {
        std::string stem;  // the drawing is stem + ".dxf", the document stem + ".kmx"
        bool typed;        // typed at the first prompt, else given as the argument
    };
    const Case kCases[] = {
        {"tab\there", true},  {"bell\a", true},        {"escape\x1b[31mred", true},
        {"cr\rinside", true}, {"del\x7f", true},       {"high\xff\xfe bytes", true},
        {"line\nfeed", false}, {"\x01\x02\x03", false}, {"-dash", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stem);
        std::string drawing = c.stem + ".dxf", output = c.stem + ".kmx";
        Put(drawing, DxfDrawing(kCross));
        Snapshot before = SnapshotOf(dir_);
        // A name that starts with a dash is given after "--", which ends the options.
        std::vector<std::string> args = drawing[0] == '-' ? std::vector<std::string>{"--", drawing}
                                                          : std::vector<std::string>{drawing};
        Outcome run = c.typed ? Run(Launch{{}, drawing + "\n"}) : Run(Launch{args, std::nullopt});
        ExpectOnlyChanged(before, run, 0, output);
        EXPECT_NE(run.out.find("file-->" + drawing + "<--\n"), std::string::npos);  // echoed byte for byte
        EXPECT_EQ(ChosenOutput(run.out), output);
        EXPECT_EQ(Get(output), document);
        fs::remove(dir_ / drawing);
        fs::remove(dir_ / output);
    }
}

TEST_F(Hostile, NamesThatAreNoRegularFile) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    fs::create_directories(dir_ / "folder.dxf");
    fs::create_directories(dir_ / "folder.kmx");
    ASSERT_EQ(mkfifo((dir_ / "pipe.dxf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir_ / "pipe.kmx").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        const char* message;  // expected in the one line on standard error
    };
    const Case kCases[] = {
        {"directory typed at the first prompt", {}, "folder.dxf\n", "no drawing opened"},
        {"FIFO typed at the retry prompt", {"missing.dxf"}, "pipe.dxf\n", "('pipe.dxf': not a regular file)"},
        {"device on the command line", {"/dev/zero"}, "", "('/dev/zero': not a regular file)"},
        {"directory as the new output name", {"part.dxf"}, "nfolder.kmx\n", "Is a directory"},
        {"FIFO without a reader as the new output name", {"part.dxf"}, "npipe.kmx\n", "No such device"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(Launch{c.args, c.input}, c.message);
    }
}

// A drawing whose reads fail: the program's own memory at offset 0, which is
// never mapped, fails with EIO for every user, root included.
TEST_F(Hostile, DrawingThatCannotBeReadIsAnError) {
    fs::create_symlink("/proc/self/mem", dir_ / "memory.dxf");
    Snapshot before = SnapshotOf(dir_);
    Outcome run = Run(Launch{{"memory.dxf"}, std::nullopt});
    ExpectOnlyChanged(before, run, 1);
    EXPECT_NE(run.err.find("dxf2kmx: cannot read 'memory.dxf'"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("save file"), std::string::npos);
}

// Permission bits do not stop root, so for root only the cases that do not
// depend on them run; /proc takes no new file from anyone.
TEST_F(Hostile, FilesThatMayNotBeReadOrWritten) {
    bool root = geteuid() == 0;
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    Put("secret.dxf", DxfDrawing(kCross));
    fs::create_directories(dir_ / "locked");
    fs::permissions(dir_ / "secret.dxf", fs::perms::none);
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* what;
        bool needsPermissions;  // meaningless for root
        std::vector<std::string> args;
        std::string input;
        const char* message;
    };
    const Case kCases[] = {
        {"unreadable drawing", true, {"secret.dxf"}, "", "Permission denied"},
        {"output folder without write permission", true, {"part.dxf"}, "nlocked/part.kmx\n", "Permission denied"},
        {"output in /proc", false, {"part.dxf"}, "n/proc/dxf2kmx-hostile.kmx\n", "cannot write '/proc/dxf2kmx-hostile.kmx'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (root && c.needsPermissions) continue;
        ExpectRefused(Launch{c.args, c.input}, c.message);
    }
}

// A file size limit (ulimit -f) stops the temporary document part way, as a
// full disk would; whether the shell left SIGXFSZ at its default or ignored
// it, the old document stays, no temporary file remains and the status is 1.
TEST_F(Hostile, FileSizeLimitWhileReplacingLeavesTheOldDocument) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    for (bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
        Snapshot before = SnapshotOf(dir_);
        Launch launch{{"part.dxf"}, "y\n"};
        launch.fileSizeLimit = 512;
        launch.ignoreFileSizeSignal = ignored;
        Outcome run = Run(launch);
        ExpectOnlyChanged(before, run, 1);
        EXPECT_NE(run.err.find("dxf2kmx: cannot write 'part.kmx': File too large"), std::string::npos) << run.err;
    }
}

// The temporary file is created exclusively: a link planted under the name it
// will first try is neither followed nor removed, and the document still
// replaces the old one.
TEST_F(Hostile, TemporaryFileNeverFollowsAPlantedLink) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    Put("victim", "must stay");
    Child child(dir_, Launch{{"part.dxf"}, "y\n"});
    std::string decoy = ".dxf2kmx-" + std::to_string(child.pid()) + "-0.tmp";
    fs::create_symlink("victim", dir_ / decoy);
    Snapshot before = SnapshotOf(dir_);
    Outcome run = child.Finish();
    ExpectOnlyChanged(before, run, 0, "part.kmx");
    EXPECT_EQ(Get("part.kmx"), CrossDocument());
    EXPECT_EQ(Get("victim"), "must stay");
    EXPECT_EQ(fs::read_symlink(dir_ / decoy), "victim");
}

// How many files whose names end in ".tmp" have been created in the watched
// folder since the last call; never waits.
int TemporaryFilesCreated(int watch) {
    alignas(inotify_event) char buffer[4096];
    int created = 0;
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            std::string name = e->len > 0 ? e->name : "";
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++created;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return created;
}

// True when any inotify event is queued on watch; takes them all, never waits.
bool AnyEvent(int watch) {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (read(watch, buffer, sizeof buffer) > 0) any = true;
    return any;
}

enum class Held { AtTemporaryFile, TracingRefused, EndedFirst };

// Starts the child under ptrace and lets it run one system call at a time
// until seen() says a watched event has come. An inotify event is queued
// inside the call that causes it, so the child is then stopped at the end of
// exactly that call, whatever the document's size: the known point at which
// a signal is sent or a file changed. The child stays stopped and traced.
template <typename Seen>
Held HoldAt(Child& child, Seen seen) {
    const pid_t pid = child.pid();
    if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0 ||
        ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) {
        return Held::TracingRefused;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return Held::EndedFirst;
    child.Release();
    constexpr int kSyscallStop = SIGTRAP | 0x80;
    int deliver = 0;  // a signal the child was sent on the way, passed on
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver))) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
            return Held::EndedFirst;
        }
        bool eventStop = (status >> 16) != 0;
        deliver = WSTOPSIG(status) == kSyscallStop || eventStop ? 0 : WSTOPSIG(status);
        if (WSTOPSIG(status) == kSyscallStop && seen()) return Held::AtTemporaryFile;
    }
}

// Holds the child just after it created its first temporary file in the
// watched folder.
Held HoldAtTemporaryFile(Child& child, int watch) {
    return HoldAt(child, [watch] { return TemporaryFilesCreated(watch) > 0; });
}

// Every signal whose default action ends the process (among them the ones a
// user or a batch system sends: quit from the keyboard, CPU time limits,
// timers, a job's own signals), sent while the temporary file exists and the
// document is not yet in place: the old document stays and no temporary file
// remains, and the signal still ends the program.
TEST_F(Hostile, SignalWhileWritingLeavesOldDocumentAndNoTemporaryFile) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                    SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(sig));
        Snapshot before = SnapshotOf(dir_);
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
        Child child(dir_, Launch{{"part.dxf"}, "y\n"});
        Held held = HoldAtTemporaryFile(child, watch);
        close(watch);
        if (held == Held::TracingRefused) GTEST_SKIP() << "this system lets no process trace its child";
        ASSERT_EQ(held, Held::AtTemporaryFile);
        ASSERT_EQ(Changed(before, SnapshotOf(dir_)).size(), 1u);  // the temporary file, and nothing else yet
        ASSERT_EQ(kill(child.pid(), sig), 0);
        ASSERT_EQ(ptrace(PTRACE_DETACH, child.pid(), nullptr, nullptr), 0);
        Outcome run = child.Finish();
        EXPECT_EQ(run.signal, sig) << "status " << run.status << "\n" << run.err;
        std::vector<std::string> changed = Changed(before, SnapshotOf(dir_));
        EXPECT_TRUE(changed.empty()) << "changed: " << changed.front();
        EXPECT_EQ(Get("part.kmx"), "old");
    }
}

// Memory follows the number of lines, not the length of a line: a drawing
// that is one 20 MB line after its ENTITIES header needs no more memory than
// a drawing of two lines (the slack covers allocator noise, not the line).
TEST_F(Hostile, OneHugeLineNeedsNoMoreMemoryThanASmallDrawing) {
    Put("small.dxf", DxfDrawing(kCross));
    Outcome small = Run(Launch{{"small.dxf"}, std::nullopt});
    ASSERT_EQ(small.status, 0) << small.err;
    {
        // Written a piece at a time: a forked child's peak counts the pages it
        // shares with this process until it starts the program, so this
        // process must not hold the line itself.
        std::ofstream huge(dir_ / "huge.dxf", std::ios::binary);
        huge << "  0\nSECTION\n  2\nENTITIES\n";
        const std::string piece(1 << 16, 'L');
        for (int i = 0; i < 320; ++i) huge << piece;
        huge << "\n  0\nENDSEC\n  0\nEOF\n";
    }
    Outcome run = Run(Launch{{"huge.dxf"}, std::nullopt});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("numedge:0\nnumlist:1\nnumlist:1\n"), std::string::npos);
    EXPECT_LT(run.maxRssKb - small.maxRssKb, 8 * 1024) << "small " << small.maxRssKb << " KB, huge "
                                                        << run.maxRssKb << " KB";
}

// Pathological geometry: the splitting ends, and the document says what the
// specified arithmetic makes of it.
struct Geometry {
    const char* name;
    std::vector<DxfLine> (*lines)();
    int finalCount;                    // the chop pass's numlist
    const char* markers;               // the split markers, or null when only the count matters
    std::vector<std::string> allowed;  // the texts the coordinates may show; empty: any
};

// The texts of the document's <double> elements, the sheet size last.
std::vector<std::string> DocumentDoubles(const std::string& document) {
    std::vector<std::string> values;
    const std::string open = "<double>", close = "</double>";
    for (size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + 1)) {
        size_t begin = at + open.size();
        values.push_back(document.substr(begin, document.find(close, begin) - begin));
    }
    return values;
}

std::vector<DxfLine> ThroughOnePoint() {
    // 1000 diameters of one circle: every pair meets at the centre.
    std::vector<DxfLine> lines;
    for (int i = 0; i < 1000; ++i) {
        double a = 3.141592653589793 * i / 1000;
        lines.push_back({1, 100 * std::cos(a), 100 * std::sin(a), -100 * std::cos(a), -100 * std::sin(a)});
    }
    return lines;
}
std::vector<DxfLine> Identical() { return std::vector<DxfLine>(2000, DxfLine{5, 0.0, 0.0, 10.0, 5.0}); }
std::vector<DxfLine> Huge() {
    // The box is wider than the largest double: the scale is 0.
    return {{1, -1e308, -1e308, 1e308, 1e308}, {1, -1e308, 1e308, 1e308, -1e308}, {1, 1e308, 0.0, 1e308, 1.0}};
}
std::vector<DxfLine> Subnormal() {
    // The box is so small that 400 / extent overflows: the scale is infinite.
    return {{1, 0.0, 0.0, 4e-323, 0.0}, {1, 2e-323, -2e-323, 2e-323, 2e-323}, {1, 5e-324, 5e-324, 1e-322, 1e-322}};
}
std::vector<DxfLine> AllEqual() { return std::vector<DxfLine>(100, DxfLine{3, 3.0, 3.0, 3.0, 3.0}); }

void PrintTo(const Geometry& g, std::ostream* os) { *os << g.name << ", " << g.finalCount << " lines after splitting"; }

class PathologicalGeometry : public Hostile, public ::testing::WithParamInterface<Geometry> {};

TEST_P(PathologicalGeometry, SplittingEndsAndTheDocumentIsWhole) {
    const Geometry& g = GetParam();
    Put("g.dxf", DxfDrawing(g.lines()));
    Outcome run = Run(Launch{{"g.dxf"}, std::nullopt});
    ASSERT_EQ(run.status, 0) << run.err;
    size_t save = run.out.find("\tsave file\n");
    ASSERT_NE(save, std::string::npos);
    std::string last = run.out.substr(0, save);
    last = last.substr(last.rfind('\n', last.size() - 2) + 1);
    std::string count = "numlist:" + std::to_string(g.finalCount) + "\n";
    ASSERT_GE(last.size(), count.size());
    EXPECT_EQ(last.substr(last.size() - count.size()), count);
    if (g.markers != nullptr) {
        EXPECT_EQ(last.substr(0, last.size() - count.size()), g.markers);
    }

    std::string document = Get("g.kmx");
    EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 19 * g.finalCount + 18);
    std::vector<std::string> values = DocumentDoubles(document);
    ASSERT_EQ(values.size(), 4u * static_cast<size_t>(g.finalCount) + 1);
    EXPECT_EQ(values.back(), "400.000000");
    values.pop_back();
    if (g.allowed.empty()) return;
    for (const std::string& v : values) {
        EXPECT_NE(std::find(g.allowed.begin(), g.allowed.end(), v), g.allowed.end()) << v;
    }
}

std::string RepeatMarker(const char* marker, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += marker;
    return text;
}
const std::string kStarMarkers = RepeatMarker("X ", 500);

INSTANTIATE_TEST_SUITE_P(
    Hostile, PathologicalGeometry,
    ::testing::Values(Geometry{"ThousandLinesThroughOnePoint", ThroughOnePoint, 2000, kStarMarkers.c_str(), {}},
                      Geometry{"TwoThousandIdenticalLines", Identical, 2000, "", {}},
                      Geometry{"PlusMinus1e308", Huge, 3, "", {"0.000000"}},
                      Geometry{"SubnormalExtent", Subnormal, 3, "", {"1.#INF00", "-1.#INF00"}},
                      Geometry{"AllPointsEqual", AllEqual, 100, "", {"0.000000"}}),
    [](const ::testing::TestParamInfo<Geometry>& row) { return std::string(row.param.name); });

// Any entry at the output name is an existing document: the question is
// asked even where the file cannot be read, and without an answer nothing
// changes. Where it cannot then be replaced, the reason is named.
TEST_F(Hostile, EveryEntryAtTheOutputNameIsAskedAbout) {
    Put("part.dxf", DxfDrawing(kCross));
    struct Case {
        const char* what;
        void (*plant)(const fs::path& dir);  // puts the entry at part.kmx
        const char* answer;                  // null: standard input closed
        const char* message;                 // in the one line on standard error
    };
    const Case kCases[] = {
        {"a file nobody may read",
         [](const fs::path& d) {
             WriteFile(d / "part.kmx", "old");
             fs::permissions(d / "part.kmx", fs::perms::none);
         },
         nullptr, "no answer to the overwrite question"},
        {"a link to nothing yet", [](const fs::path& d) { fs::create_symlink("later.kmx", d / "part.kmx"); }, nullptr,
         "no answer to the overwrite question"},
        {"a link into a missing folder, answered y",
         [](const fs::path& d) { fs::create_symlink("gone/real.kmx", d / "part.kmx"); }, "y\n",
         "cannot write 'part.kmx' (a link to 'gone/real.kmx'): No such file or directory"},
        {"a link to a folder, answered y", [](const fs::path& d) { fs::create_symlink(".", d / "part.kmx"); }, "y\n",
         "cannot write 'part.kmx' (a link to '.'): Is a directory"},
        {"a loop of links, answered y",
         [](const fs::path& d) {
             fs::create_symlink("part.kmx", d / "loop.kmx");
             fs::create_symlink("loop.kmx", d / "part.kmx");
         },
         "y\n", "Too many levels of symbolic links"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.plant(dir_);
        Snapshot before = SnapshotOf(dir_);
        Outcome run = Run(Launch{{"part.dxf"}, c.answer == nullptr ? std::nullopt : std::optional<std::string>(c.answer)});
        ExpectOnlyChanged(before, run, 1);
        ExpectOneMessage(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("part.kmx\nover write? (y/n)"), std::string::npos) << run.out;
        std::error_code linkHasNoMode;
        fs::permissions(dir_ / "part.kmx", fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                        linkHasNoMode);
        for (const char* name : {"part.kmx", "loop.kmx"}) fs::remove(dir_ / name);
    }
}

// A link whose target does not exist yet: answered y, the target is made
// where the link points, as a complete document, and the link stays.
TEST_F(Hostile, LinkToNothingYetGetsItsTargetMade) {
    Put("part.dxf", DxfDrawing(kCross));
    fs::create_directories(dir_ / "out");
    fs::create_symlink("out/made.kmx", dir_ / "part.kmx");
    Snapshot before = SnapshotOf(dir_);
    Outcome run = Run(Launch{{"part.dxf"}, "y\n"});
    ExpectOnlyChanged(before, run, 0, "out/made.kmx");
    EXPECT_EQ(Get("out/made.kmx"), CrossDocument());
    EXPECT_EQ(fs::read_symlink(dir_ / "part.kmx"), "out/made.kmx");
}

// A chain of folders below an open folder, deeper than the system's path
// limit, so that no path names the deepest one: every step is made and
// removed by the *at calls. The deepest folder stays open for the test.
class DeepFolder {
public:
    static constexpr int kLevels = 24;
    static constexpr size_t kNameLength = 200;  // 24 * 201 bytes: past the 4096-byte path limit

    explicit DeepFolder(const fs::path& top) {
        int at = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < kLevels && at >= 0; ++level) {
            folders_.push_back(at);
            if (mkdirat(at, kName.c_str(), 0700) != 0) return;
            at = openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (at >= 0) folders_.push_back(at);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;
    ~DeepFolder() {
        // From the deepest up: empty each folder, then remove it from its parent.
        for (size_t i = folders_.size(); i-- > 0;) {
            for (const std::string& name : Names()) unlinkat(folders_[i], name.c_str(), 0);
            close(folders_[i]);
            folders_.pop_back();
            if (i > 0) unlinkat(folders_[i - 1], kName.c_str(), AT_REMOVEDIR);
        }
    }

    bool Made() const { return folders_.size() == kLevels + 1; }
    int fd() const { return folders_.back(); }

    void Put(const std::string& name, const std::string& bytes) const {
        int out = openat(fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_EQ(write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(out);
    }
    std::string Get(const std::string& name) const {
        std::string bytes;
        int in = openat(fd(), name.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return "(missing)";
        char block[4096];
        for (ssize_t got; (got = read(in, block, sizeof block)) > 0;) bytes.append(block, static_cast<size_t>(got));
        close(in);
        return bytes;
    }
    std::string Link(const std::string& name) const {
        char target[256];
        ssize_t n = readlinkat(fd(), name.c_str(), target, sizeof target);
        return n < 0 ? "(no link)" : std::string(target, static_cast<size_t>(n));
    }
    // The entries of the deepest folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // A duplicate shares the read position, which an earlier listing left at the end.
        DIR* folder = fdopendir(dup(folders_.back()));
        if (folder == nullptr) return names;
        rewinddir(folder);
        while (const dirent* e = readdir(folder)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    const std::string kName = std::string(kNameLength, 'd');
    std::vector<int> folders_;  // the top, then each level down
};

// A link to the document in a folder deeper than the path limit: the file it
// names is replaced through a temporary file, never truncated in place, so a
// file size limit leaves the old document whole.
TEST_F(Hostile, LinkInAFolderDeeperThanThePathLimit) {
    DeepFolder deep(dir_);
    ASSERT_TRUE(deep.Made());
    deep.Put("part.dxf", DxfDrawing(kCross));
    deep.Put("real.kmx", "old");
    ASSERT_EQ(symlinkat("real.kmx", deep.fd(), "part.kmx"), 0);
    const std::vector<std::string> kNames = {"part.dxf", "part.kmx", "real.kmx"};

    Launch limited{{"part.dxf"}, "y\n"};
    limited.folder = deep.fd();
    limited.fileSizeLimit = 512;
    Outcome run = Run(limited);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write 'part.kmx' (a link to 'real.kmx'): File too large"), std::string::npos)
        << run.err;
    EXPECT_EQ(deep.Get("real.kmx"), "old");
    EXPECT_EQ(deep.Names(), kNames);

    Launch plain{{"part.dxf"}, "y\n"};
    plain.folder = deep.fd();
    run = Run(plain);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(deep.Get("real.kmx"), CrossDocument());
    EXPECT_EQ(deep.Link("part.kmx"), "real.kmx");
    EXPECT_EQ(deep.Names(), kNames);
}

// Long names: a drawing name as long as a file name may be, and a link whose
// target's full path is longer than any fixed buffer of the past. Each gets
// its document beside the file it names, and nothing else appears.
TEST_F(Hostile, LongNamesAndLongLinkTargets) {
    const std::string stem(251, 'n');  // stem.dxf and stem.kmx are 255 bytes, the most a name may have
    Put(stem + ".dxf", DxfDrawing(kCross));
    Snapshot before = SnapshotOf(dir_);
    Outcome run = Run(Launch{{stem + ".dxf"}, std::nullopt});
    ExpectOnlyChanged(before, run, 0, stem + ".kmx");
    EXPECT_EQ(Get(stem + ".kmx"), CrossDocument());

    std::string folder;
    for (int level = 0; level < 5; ++level) folder += std::string(230, 'f') + "/";  // 1155 bytes
    fs::create_directories(dir_ / folder);
    Put(folder + "real.kmx", "old");
    Put("part.dxf", DxfDrawing(kCross));
    fs::create_symlink(folder + "real.kmx", dir_ / "part.kmx");
    before = SnapshotOf(dir_);
    run = Run(Launch{{"part.dxf"}, "y\n"});
    ExpectOnlyChanged(before, run, 0, folder + "real.kmx");
    EXPECT_EQ(Get(folder + "real.kmx"), CrossDocument());
}

// The same unusable answer ten times in a row ends the dialogue with status
// 1, as a script piping yes into a mistyped name must; fewer, or answers that
// differ, are a person trying names and are asked again.
TEST_F(Hostile, TheSameUnusableAnswerTenTimesEndsTheDialogue) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("notes.txt", "text");
    Put("old.dxf", DxfDrawing(kCross));
    Put("old.kmx", "old");  // so that the overwrite question is asked
    auto repeat = [](const std::string& line, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += line;
        return text;
    };
    const std::string kLong(2000, 'a');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* message;  // in the one line on standard error when status is 1
        int prompts;          // "open file name? " shown
    };
    const Case kCases[] = {
        {"yes into a missing name", {"typo.dxf"}, repeat("y\n", 100000), 1,
         "the same unusable answer came 10 times in a row ('y': No such file or directory); giving up", 10},
        {"yes at the first prompt", {}, repeat("y\n", 100000), 1, "('y': No such file or directory); giving up", 10},
        {"a name that is no drawing", {}, repeat("notes.txt\n", 1000), 1, "('notes.txt': not supported file)", 10},
        {"a name too long", {"typo.dxf"}, repeat(kLong + "\n", 100), 1, "('(too long)': File name too long)", 10},
        {"a name too long at the first prompt", {}, repeat(kLong + "\n", 100), 1,
         "('(too long)': File name too long)", 10},
        {"new names too long at the overwrite question", {"old.dxf"}, "n" + repeat(kLong + "\n", 100), 1,
         "('(too long)': File name too long)", 0},
        {"the drawing typed at the overwrite question", {"old.dxf"}, repeat("nold.dxf\n", 1000), 1,
         "('old.dxf': it is the drawing being converted); giving up", 0},
        {"nine times, then the drawing", {"typo.dxf"}, repeat("y\n", 9) + "part.dxf\n", 0, nullptr, 10},
        // The empty rest of each answer's line comes back at the next first
        // prompt; it is no answer and does not break the row.
        {"a name that is no drawing, at the retry prompt", {"typo.dxf"}, repeat("notes.txt\n", 1000), 1,
         "('notes.txt': not supported file)", 19},
        {"two names in turn", {"typo.dxf"}, repeat("a\nb\n", 20) + "part.dxf\n", 0, nullptr, 41},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Snapshot before = SnapshotOf(dir_);
        Outcome run = Run(Launch{c.args, c.input}, 20);
        ExpectOnlyChanged(before, run, c.status, c.status == 0 ? std::optional<std::string>("part.kmx") : std::nullopt);
        size_t prompts = 0;
        for (size_t at = run.out.find("open file name? "); at != std::string::npos;
             at = run.out.find("open file name? ", at + 1)) {
            ++prompts;
        }
        EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << run.out.substr(0, 400);
        if (c.status == 1) {
            // The last line gives up; any before it refused a name too long.
            std::string last = run.err.substr(run.err.rfind("dxf2kmx: "));
            EXPECT_NE(last.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("giving up"), run.err.rfind("giving up")) << run.err;
        }
        fs::remove(dir_ / "part.kmx");
    }
}

// The outputs of one run, the drawing and each other: names that meet.

// Outputs that would overwrite each other or the drawing, whatever names
// lead there: refused before any question, with status 2, nothing written.
TEST_F(Hostile, OutputsThatMeetAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        void (*plant)(const fs::path& dir);  // null: nothing besides the drawing
        const char* why;                     // in the one line on standard error
    };
    const Case kCases[] = {
        {"the picture at the document's name", {"-f", "--svg", "part.kmx", "part.dxf"}, nullptr,
         "the document cannot go to 'part.kmx': it is where the picture goes ('part.kmx')"},
        {"one new file by two spellings", {"-f", "-o", "out.kmx", "--svg", "./out.kmx", "part.dxf"}, nullptr,
         "it is where the picture goes ('./out.kmx')"},
        {"the document a link to the picture", {"-f", "-o", "doc.kmx", "--svg", "pic.svg", "part.dxf"},
         [](const fs::path& d) {
             WriteFile(d / "pic.svg", "old");
             fs::create_symlink("pic.svg", d / "doc.kmx");
         },
         "it is where the picture goes"},
        {"the document a link to the picture not made yet", {"-f", "--svg", "pic.svg", "part.dxf"},
         [](const fs::path& d) { fs::create_symlink("pic.svg", d / "part.kmx"); }, "it is where the picture goes"},
        {"the document at the drawing, without -f", {"-o", "part.dxf", "part.dxf"}, nullptr,
         "the document cannot go to 'part.dxf': it is the drawing being converted"},
        {"the picture at the drawing", {"-f", "--svg", "part.dxf", "part.dxf"}, nullptr,
         "the picture cannot go to 'part.dxf': it is the drawing being converted"},
        {"a link to the drawing", {"-f", "-o", "link.kmx", "part.dxf"},
         [](const fs::path& d) { fs::create_symlink("part.dxf", d / "link.kmx"); }, "it is the drawing"},
        {"the document's own name a hard link of the drawing", {"-f", "part.dxf"},
         [](const fs::path& d) { fs::create_hard_link(d / "part.dxf", d / "part.kmx"); }, "it is the drawing"},
        {"the FOLD and .cp files at one name", {"-f", "--fold", "x", "--cp", "x", "part.dxf"}, nullptr,
         "the FOLD file cannot go to 'x': it is where the .cp file goes ('x')"},
        {"the FOLD file at the document's name", {"-f", "--fold", "./part.kmx", "part.dxf"}, nullptr,
         "the document cannot go to 'part.kmx': it is where the FOLD file goes ('./part.kmx')"},
        {"the .cp file at the drawing", {"-f", "--cp", "part.dxf", "part.dxf"}, nullptr,
         "the .cp file cannot go to 'part.dxf': it is the drawing being converted"},
        {"the picture at the .cp file's name", {"-f", "--svg", "p.svg", "--cp", "p.svg", "part.dxf"}, nullptr,
         "the picture cannot go to 'p.svg': it is where the .cp file goes ('p.svg')"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Put("part.dxf", DxfDrawing(kCross));
        if (c.plant != nullptr) c.plant(dir_);
        Snapshot before = SnapshotOf(dir_);
        Outcome run = Run(Launch{c.args, std::nullopt});
        ExpectOnlyChanged(before, run, 2);
        ExpectOneMessage(run);
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; nothing written\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("save file"), std::string::npos) << run.out;
    }
}

// A new name typed at the question that is the drawing or another output
// is refused with a line saying why, and the question comes again.
TEST_F(Hostile, TypedNameThatMeetsAnotherFileIsAskedAgain) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    struct Case {
        const char* input;
        int status;
        int refusals;  // lines saying why a typed name was refused
    };
    const Case kCases[] = {
        {"npart.dxf\nnpic.svg\ny\n", 0, 2},  // the drawing, the picture, then yes
        {"n./part.dxf\n", 1, 1},            // input ends at the question asked again
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        Snapshot before = SnapshotOf(dir_);
        Outcome run = Run(Launch{{"--svg", "pic.svg", "part.dxf"}, c.input});
        ExpectOnlyProgramMessages(run);
        size_t questions = 0;
        for (size_t at = run.out.find("over write? (y/n)"); at != std::string::npos;
             at = run.out.find("over write? (y/n)", at + 1)) {
            ++questions;
        }
        EXPECT_EQ(questions, static_cast<size_t>(c.refusals + 1)) << run.out;
        int lines = c.refusals + (c.status == 0 ? 0 : 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), lines) << run.err;
        EXPECT_NE(run.err.find("the document cannot go to '"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("it is the drawing being converted; give another answer\n"), std::string::npos);
        if (c.status == 0) {
            EXPECT_NE(run.err.find("it is where the picture goes ('pic.svg'); give another answer\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(Changed(before, SnapshotOf(dir_)), (std::vector<std::string>{"part.kmx", "pic.svg"}));
            EXPECT_EQ(Get("part.kmx"), CrossDocument());
            EXPECT_EQ(Get("pic.svg"), CrossPicture());
        } else {
            ExpectOnlyChanged(before, run, 1);
        }
    }
}

// An output that fails after the earlier ones are ready leaves every file as
// it was: status 1 keeps meaning that nothing was written.
TEST_F(Hostile, LaterOutputThatFailsLeavesTheEarlierAsTheyWere) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case kCases[] = {
        {{"-f", "--svg", "nodir/x.svg", "part.dxf"}, "cannot write 'nodir/x.svg': No such file or directory"},
        {{"-f", "--svg", "/dev/full", "part.dxf"}, "cannot write '/dev/full': No space left on device"},
        {{"-f", "--svg", "/dev/stdin", "part.dxf"}, "Bad file descriptor"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        if (c.args[2] == "/dev/full" && !fs::exists("/dev/full")) continue;
        ExpectRefused(Launch{c.args, ""}, c.message);
    }
}

// Holds the child when its second temporary file is made in dir: the
// document's is ready, the picture's is being written.
Held HoldAtSecondTemporaryFile(Child& child, const fs::path& dir, int watch) {
    if (inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) return Held::EndedFirst;
    int created = 0;
    return HoldAt(child, [&] { return (created += TemporaryFilesCreated(watch)) >= 2; });
}

// Holds the child when it has renamed its first file into place in dir.
Held HoldAtFirstRename(Child& child, const fs::path& dir, int watch) {
    if (inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO) < 0) return Held::EndedFirst;
    return HoldAt(child, [watch] { return AnyEvent(watch); });
}

// The document is ready, or already put in place, when the picture cannot
// be (a folder took its name while it was written) or a signal comes: the
// old document is put back, the very file it was, and no file of the
// program's own remains. A signal while the files are renamed into place
// waits for the renames and then has every one put back.
TEST_F(Hostile, OldDocumentIsPutBackWhenALaterOutputFails) {
    Put("part.dxf", DxfDrawing(kCross));
    struct Case {
        const char* what;
        Held (*hold)(Child& child, const fs::path& dir, int watch);
        bool signal;  // SIGTERM there, else a folder at the picture's name
    };
    const Case kCases[] = {
        {"a folder at the picture's name", HoldAtSecondTemporaryFile, false},
        {"SIGTERM while the picture is written", HoldAtSecondTemporaryFile, true},
        {"SIGTERM once the document is in place", HoldAtFirstRename, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Put("part.kmx", "old");
        Put("pic.svg", "old picture");
        struct stat st {};
        ASSERT_EQ(stat((dir_ / "part.kmx").c_str(), &st), 0);
        Snapshot before = SnapshotOf(dir_);
        Child child(dir_, Launch{{"-f", "--svg", "pic.svg", "part.dxf"}, std::nullopt});
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        Held held = c.hold(child, dir_, watch);
        close(watch);
        if (held == Held::TracingRefused) GTEST_SKIP() << "this system lets no process trace its child";
        ASSERT_EQ(held, Held::AtTemporaryFile);
        if (c.signal) {
            ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
        } else {
            fs::remove(dir_ / "pic.svg");
            fs::create_directories(dir_ / "pic.svg" / "inside");
        }
        ASSERT_EQ(ptrace(PTRACE_DETACH, child.pid(), nullptr, nullptr), 0);
        Outcome run = child.Finish();
        if (c.signal) {
            EXPECT_EQ(run.signal, SIGTERM) << run.err;
            std::vector<std::string> changed = Changed(before, SnapshotOf(dir_));
            EXPECT_TRUE(changed.empty()) << "changed: " << changed.front();
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "dxf2kmx: cannot write 'pic.svg': Is a directory\n");
            std::vector<std::string> changed = Changed(before, SnapshotOf(dir_));
            EXPECT_EQ(changed, (std::vector<std::string>{"pic.svg", "pic.svg/inside"}));
            fs::remove_all(dir_ / "pic.svg");
        }
        EXPECT_EQ(Get("part.kmx"), "old");
        struct stat now {};
        ASSERT_EQ(stat((dir_ / "part.kmx").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, st.st_ino);  // the old file itself, not a copy
    }
}

std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The exit status of sh -c command, as std::system gives it, run where the
// system refuses to compare open files (kcmp fails with EPERM, as in a
// container's default filter); 125 when no such filter can be set here.
int ShellWithoutKcmp(const std::string& command) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kcmp, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    pid_t pid = fork();
    if (pid == 0) {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            _exit(125);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N are the program's open
// descriptors: written through them in order, so that >> appends and >
// writes on where the shell left off, and never replaced by a new file.
TEST_F(Hostile, DescriptorsAreWrittenThroughInOrder) {
    Put("part.dxf", DxfDrawing(kCross));
    const std::string document = CrossDocument(), picture = CrossPicture();
    const std::string transcript = "\topen file\nfile-->part.dxf<--\n" + std::string(kCrossConsole) +
                                   "\tsave file\n/dev/stdout\n-->/dev/stdout<--\n";
    struct Case {
        const char* options;  // before the drawing's name
        const char* redirect;
        std::string log;  // what log.txt, which held "earlier\n", holds after
        int status;
        bool document;    // part.kmx is written too
    };
    const Case kCases[] = {
        {"-q -f -o /dev/stdout --svg /dev/stdout", ">> log.txt", "earlier\n" + document + picture, 0, false},
        {"-q -f -o /dev/fd/3", "3>> log.txt", "earlier\n" + document, 0, false},
        {"-q -f --svg /proc/self/fd/3", "3>> log.txt", "earlier\n" + picture, 0, true},
        {"-q -f -o /dev/stderr", "2>> log.txt", "earlier\n" + document, 0, false},
        {"-f -o /dev/stdout", "> log.txt", transcript + document, 0, false},
        // The descriptor leads to the drawing: refused, nothing written.
        {"-q -f -o /dev/stdout", ">> part.dxf", "earlier\n", 2, false},
        // Two descriptors on one file: one after the other when they share
        // an offset or both append; each at an offset of its own, the
        // picture would land on the document, so they are refused.
        {"-q -f -o /dev/stdout --svg /dev/stderr", "> log.txt 2>&1", document + picture, 0, false},
        {"-q -f -o /dev/fd/3 --svg /dev/fd/4", "3>> log.txt 4>> log.txt", "earlier\n" + document + picture, 0, false},
        {"-q -f -o /dev/fd/3 --svg /dev/fd/4", "3> log.txt 4> log.txt", "", 2, false},
        {"-q -f -o /dev/fd/3 --svg /proc/self/fd/4", "3>> log.txt 4<> log.txt", "earlier\n", 2, false},
    };
    // The same where the system will not say whether two descriptors are
    // one open file.
    for (bool kcmpRefused : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.options) + " " + c.redirect + (kcmpRefused ? ", kcmp refused" : ""));
            Put("log.txt", "earlier\n");
            fs::remove(dir_ / "part.kmx");
            const std::string drawing = Get("part.dxf");
            std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(DXF2KMX_BINARY) + " " +
                                  c.options + " part.dxf " + c.redirect + " < /dev/null; echo $? > ../status";
            int shell = kcmpRefused ? ShellWithoutKcmp(command) : std::system(command.c_str());
            if (kcmpRefused && WIFEXITED(shell) && WEXITSTATUS(shell) == 125) {
                GTEST_SKIP() << "no system call filter can be set here";
            }
            ASSERT_EQ(shell, 0);
            EXPECT_EQ(ReadFile(root_ / "status"), std::to_string(c.status) + "\n");
            EXPECT_EQ(Get("log.txt"), c.log);
            EXPECT_EQ(Get("part.dxf"), drawing);
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected{"log.txt", "part.dxf"};
            if (c.document) expected.push_back("part.kmx");
            EXPECT_EQ(names, expected);
        }
    }
}

// Another process's descriptor on a file since deleted: the text of its
// link in /proc ("x (deleted)") names no file, and the file itself cannot be
// replaced, so nothing is written and no file of that name is made.
TEST_F(Hostile, DescriptorOfADeletedFileIsNoOutput) {
    Put("part.dxf", DxfDrawing(kCross));
    int fd = open((dir_ / "gone.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    fs::remove(dir_ / "gone.txt");
    std::string name = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    ExpectRefused(Launch{{"-q", "-f", "-o", name, "part.dxf"}, std::nullopt},
                  "it leads to a file that has been deleted");
    close(fd);
}

// A link in a sticky folder anyone may write (as /tmp) is followed only
// where the kernel would follow it, whatever the system's setting: when the
// follower or the folder's owner owns it. Needs root, to give a link away.
TEST_F(Hostile, LinksInSharedStickyFoldersFollowTheKernelsRule) {
    constexpr uid_t kOther = 65534;  // nobody
    Put("part.dxf", DxfDrawing(kCross));
    struct Case {
        const char* what;
        uid_t linkOwner;
        uid_t folderOwner;
        fs::perms mode;
        bool followed;
    };
    const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms sticky = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec | fs::perms::sticky_bit;
    const Case kCases[] = {
        {"another user's link", kOther, 0, shared, false},
        {"the follower's own link", geteuid(), 0, shared, true},
        {"the folder owner's link", kOther, kOther, shared, true},
        {"another user's link, folder not writable by all", kOther, 0, sticky, true},
    };
    // The link is the output's own name, or a folder on its way.
    struct Way {
        const char* link;    // in shared/
        const char* target;  // the link's text
        const char* output;  // the name given with -o
        const char* victim;  // the file it leads to
    };
    const Way kWays[] = {
        {"out.kmx", "../victim.kmx", "shared/out.kmx", "victim.kmx"},
        {"sub", "../real", "shared/sub/victim.kmx", "real/victim.kmx"},
    };
    for (const Way& w : kWays) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(w.output) + ": " + c.what);
            Put("victim.kmx", "old");
            fs::create_directories(dir_ / "real");
            Put("real/victim.kmx", "old");
            fs::create_directories(dir_ / "shared");
            fs::create_symlink(w.target, dir_ / "shared" / w.link);
            if (lchown((dir_ / "shared" / w.link).c_str(), c.linkOwner, static_cast<gid_t>(-1)) != 0 ||
                chown((dir_ / "shared").c_str(), c.folderOwner, static_cast<gid_t>(-1)) != 0) {
                GTEST_SKIP() << "links cannot be given to another user here (not root)";
            }
            fs::permissions(dir_ / "shared", c.mode);
            Snapshot before = SnapshotOf(dir_);
            Outcome run = Run(Launch{{"-q", "-f", "-o", w.output, "part.dxf"}, std::nullopt});
            if (c.followed) {
                ExpectOnlyChanged(before, run, 0, w.victim);
                EXPECT_EQ(Get(w.victim), CrossDocument());
            } else {
                ExpectOnlyChanged(before, run, 1);
                EXPECT_EQ(run.err, "dxf2kmx: cannot write '" + std::string(w.output) +
                                       "': a link in a sticky folder anyone may write, owned by neither you nor the "
                                       "folder's owner, is not followed\n");
            }
            fs::remove_all(dir_ / "shared");
        }
    }
}

// Holds the child after its first read of the file at path.
Held HoldAtFirstRead(Child& child, const fs::path& path, int* watch) {
    *watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (*watch < 0 || inotify_add_watch(*watch, path.c_str(), IN_ACCESS) < 0) return Held::EndedFirst;
    return HoldAt(child, [watch] { return AnyEvent(*watch); });
}

// The drawing is read up to the size it had when it was opened: lines
// appended meanwhile are not read (a file that grows for ever would be read
// for ever), and a file cut short is an error, never a partial conversion.
TEST_F(Hostile, DrawingThatGrowsOrShrinksWhileRead) {
    std::vector<DxfLine> lines;
    for (int i = 0; i < 4000; ++i) lines.push_back({1, 0.0, i * 1.0, 1.0, i * 1.0});  // past one 64 KiB read
    const std::string drawing = DxfDrawing(lines);
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        Put("big.dxf", drawing);
        Child child(dir_, Launch{{"-f", "big.dxf"}, std::nullopt});
        int watch = -1;
        Held held = HoldAtFirstRead(child, dir_ / "big.dxf", &watch);
        close(watch);
        if (held == Held::TracingRefused) GTEST_SKIP() << "this system lets no process trace its child";
        ASSERT_EQ(held, Held::AtTemporaryFile);
        if (grow) {
            std::ofstream more(dir_ / "big.dxf", std::ios::binary | std::ios::app);
            more << DxfDrawing(lines);
        } else {
            fs::resize_file(dir_ / "big.dxf", 100);
        }
        ASSERT_EQ(ptrace(PTRACE_DETACH, child.pid(), nullptr, nullptr), 0);
        Outcome run = child.Finish();
        if (grow) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("numedge:4000\n"), std::string::npos);
            EXPECT_TRUE(fs::exists(dir_ / "big.kmx"));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "dxf2kmx: cannot read 'big.dxf': the file became shorter while it was read\n");
            EXPECT_FALSE(fs::exists(dir_ / "big.kmx"));
        }
        fs::remove(dir_ / "big.kmx");
    }
}

// When every temporary name the program tries is taken, it says so, and
// changes nothing.
TEST_F(Hostile, TemporaryNamesUsedUpAreSaidSo) {
    Put("part.dxf", DxfDrawing(kCross));
    Put("part.kmx", "old");
    Child child(dir_, Launch{{"-f", "part.dxf"}, std::nullopt});
    for (int attempt = 0; attempt < 100; ++attempt) {
        Put(".dxf2kmx-" + std::to_string(child.pid()) + "-" + std::to_string(attempt) + ".tmp", "taken");
    }
    Snapshot before = SnapshotOf(dir_);
    Outcome run = child.Finish();
    ExpectOnlyChanged(before, run, 1);
    EXPECT_EQ(run.err, "dxf2kmx: cannot write 'part.kmx': every temporary name tried in its folder is taken\n");
}

}  // namespace
