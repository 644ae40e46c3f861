#include "app/file_dialog.h"

#include "app/console_input.h"
#include "app/file_io.h"
#include "dxf/line_from_dxf.h"
#include "model/out_of_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

the_struct the;

void FileNameUnquote(char* name) {
    if (name[0] != '"') return;
    char* close = std::strchr(name + 1, '"');
    size_t length = close != nullptr ? static_cast<size_t>(close - (name + 1)) : std::strlen(name + 1);
    std::memmove(name, name + 1, length);
    name[length] = '\0';
}

bool FileNameIsDxf(const char* name) {
    size_t n = std::strlen(name);
    const char* first = std::strstr(name, ".dxf");
    return n >= 4 && first == name + (n - 4);
}

void FileNameToKmx(const char* name, char* out) {
    size_t n = std::strlen(name);
    std::memcpy(out, name, n - 4);
    std::memcpy(out + n - 4, ".kmx", 5);
}

// The running dialogue's options; set when a dialogue starts.
static FileOptions gOptions;

// Texts are shown before the program waits for an answer. A quiet run shows
// none of them.
static void ConsoleShow(const char* text) {
    if (gOptions.quiet) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

static void ConsoleShowName(const char* before, const char* name) {
    if (gOptions.quiet) return;
    std::printf("%s%s<--\n", before, name);
    std::fflush(stdout);
}

// A question is shown even in a quiet run, on standard error there, so that
// standard output stays empty and the person answering still sees it.
static void ConsoleAsk(const char* text) {
    std::FILE* to = gOptions.quiet ? stderr : stdout;
    std::fputs(text, to);
    std::fflush(to);
}

static void ConsoleRefuseLongName() {
    std::fprintf(stderr, "dxf2kmx: name too long (at most %zu characters); type it again\n",
                 kNameBufferSize - 1);
}

// Answers that name nothing usable, given again and again: a script that
// answers every question with the same word (yes | dxf2kmx typo.dxf) would
// otherwise be asked for ever.
struct AnswerRepeats {
    std::string last;  // the last unusable answer
    bool lastTooLong;  // it did not fit the work buffer (last is then empty)
    int times;         // how often in a row it was given; 0 before the first
};

// A dialogue's work buffer of kNameBufferSize bytes, released on every way
// out of the dialogue, a thrown std::bad_alloc included.
struct WorkBuffer {
    char* text;
    WorkBuffer() : text(static_cast<char*>(std::malloc(kNameBufferSize))) {
        if (text == nullptr) ModelOutOfMemory();
    }
    ~WorkBuffer() { std::free(text); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
};

// The same unusable answer this many times in a row ends the dialogue: no
// person retypes one wrong name so often, a generator does.
constexpr int kSameAnswerLimit = 10;

// Notes an unusable answer (null when it was too long for the buffer) and
// says whether it has now come kSameAnswerLimit times in a row. An empty
// answer is no answer: it neither counts nor breaks the row.
static bool AnswerRepeatsEnough(AnswerRepeats* repeats, const char* answer) {
    if (answer != nullptr && answer[0] == '\0') return false;
    bool same = repeats->times > 0 &&
                (answer == nullptr ? repeats->lastTooLong : !repeats->lastTooLong && repeats->last == answer);
    repeats->times = same ? repeats->times + 1 : 1;
    repeats->lastTooLong = answer == nullptr;
    repeats->last = answer == nullptr ? std::string() : std::string(answer);
    return repeats->times >= kSameAnswerLimit;
}

static void AnswerRepeatsGiveUp(const char* answer, const char* reason) {
    std::fprintf(stderr, "dxf2kmx: the same unusable answer came %d times in a row ('%s': %s); giving up\n",
                 kSameAnswerLimit, answer, reason);
}

// The first prompt of a cycle: a whole line, through the quote rule, echoed.
// False, after a line on standard error, when the input ends first or the
// same too long answer has come too often.
static bool FileReadAskName(char* buf, AnswerRepeats* repeats) {
    for (;;) {
        ConsoleAsk("open file name? ");
        ConsoleRead r = ConsoleReadLine(stdin, buf, kNameBufferSize);
        if (r == ConsoleEnd) {
            std::fputs("dxf2kmx: no drawing chosen before standard input ended\n", stderr);
            return false;
        }
        if (r == ConsoleOk) break;
        if (AnswerRepeatsEnough(repeats, nullptr)) {
            AnswerRepeatsGiveUp("(too long)", std::strerror(ENAMETOOLONG));
            return false;
        }
        ConsoleRefuseLongName();
    }
    FileNameUnquote(buf);
    ConsoleShowName("-->", buf);
    return true;
}

// Opens buf's name, asking for another name (one token, neither unquoted nor
// echoed) until one opens. *answered says whether buf's name was typed (then
// it counts among the repeated answers), not given on the command line; it is
// true on return when the name that opened was typed. Null, after a line on
// standard error, when the input ends first or the same answer has come too
// often.
static std::FILE* FileReadOpenRetrying(char* buf, bool* answered, AnswerRepeats* repeats, InputFile* file) {
    int reason = 0;
    std::FILE* fp = InputOpen(buf, &reason, file);
    bool tooLong = false;
    while (fp == nullptr) {
        if (*answered && AnswerRepeatsEnough(repeats, tooLong ? nullptr : buf)) {
            AnswerRepeatsGiveUp(tooLong ? "(too long)" : buf, FileReasonText(reason));
            return nullptr;
        }
        ConsoleAsk("open file name? ");
        ConsoleRead r = ConsoleReadToken(stdin, buf, kNameBufferSize);
        if (r == ConsoleEnd) {
            std::fprintf(stderr, "dxf2kmx: no drawing opened before standard input ended ('%s': %s)\n",
                         tooLong ? "" : buf, FileReasonText(reason));
            return nullptr;
        }
        *answered = true;
        tooLong = r == ConsoleTooLong;
        if (tooLong) {
            ConsoleRefuseLongName();
            buf[0] = '\0';
            reason = ENAMETOOLONG;
            continue;
        }
        fp = InputOpen(buf, &reason, file);
    }
    return fp;
}

enum FileReadCycle { CycleAccepted, CycleRejected, CycleFailed };

// Imports the opened drawing into the.cp; its console text is dropped in a
// quiet run. Returns 0, or the reason the reading failed (kReasonShrank for a
// file that ended before its size).
static int FileReadLines(std::FILE* fp, const InputFile& file, DxfSummary* summary) {
    DxfImportOptions import{gOptions.polylines, gOptions.layerColours, gOptions.cad};
    int reason = 0;
    if (!gOptions.quiet) {
        reason = LineFromDxf(the.cp, fp, stdout, summary, import);
    } else {
        TextSinkOwner sink(TextSinkNew());  // drops every byte
        reason = LineFromDxf(the.cp, fp, sink.get(), summary, import);
    }
    return file.shrank ? kReasonShrank : reason;
}

// One cycle from an opened file: import it when its name ends in ".dxf".
// *reason receives the errno of a failed read.
static FileReadCycle FileReadImport(std::FILE* fp, const InputFile& file, const char* name, DxfSummary* summary,
                                    int* reason) {
    if (!FileNameIsDxf(name)) {
        ConsoleShow("not supported file\n");
        // A quiet run shows the reason where it shows the prompts.
        if (gOptions.quiet) {
            std::fprintf(stderr, "dxf2kmx: '%s': not supported file (the name must end in .dxf)\n", name);
        }
        return CycleRejected;
    }
    *reason = FileReadLines(fp, file, summary);
    if (*reason == kDxfRefused) {
        std::fprintf(stderr, "dxf2kmx: cannot read '%s': %s\n", name,
                     summary != nullptr ? summary->refusal.c_str() : "the drawing was refused");
        return CycleFailed;
    }
    if (*reason != 0) {
        std::fprintf(stderr, "dxf2kmx: cannot read '%s': %s\n", name, FileReasonText(*reason));
        return CycleFailed;
    }
    FileNameToKmx(name, the.filename);
    return CycleAccepted;
}

int FileRead(const char* initial_filename, DxfSummary* summary, const FileOptions& options, InputFile* accepted) {
    gOptions = options;
    ConsoleShow("\topen file\n");
    WorkBuffer work;
    char* buf = work.text;
    buf[0] = '\0';
    FileReadCycle outcome = CycleRejected;
    int reason = kReasonNoAnswer;  // until a read fails for a reason of its own
    AnswerRepeats repeats{std::string(), false, 0};
    while (outcome == CycleRejected) {
        if (initial_filename != nullptr && std::strlen(initial_filename) >= kNameBufferSize) {
            initial_filename = nullptr;  // too long for the buffer: ask instead
            continue;
        }
        bool answered = initial_filename == nullptr;
        if (!answered) {
            std::strcpy(buf, initial_filename);
        } else if (!FileReadAskName(buf, &repeats)) {
            outcome = CycleFailed;
            break;
        }
        ConsoleShowName("file-->", buf);
        InputFile file{};
        // Whoever opens a stream closes it, on a thrown std::bad_alloc too.
        StreamOwner fp(FileReadOpenRetrying(buf, &answered, &repeats, &file));
        if (fp == nullptr) {
            outcome = CycleFailed;
            break;
        }
        outcome = FileReadImport(fp.get(), file, buf, summary, &reason);
        initial_filename = nullptr;
        fp.reset();
        if (outcome == CycleAccepted && accepted != nullptr) *accepted = file;
        if (outcome == CycleRejected && answered && AnswerRepeatsEnough(&repeats, buf)) {
            AnswerRepeatsGiveUp(buf, "not supported file");
            outcome = CycleFailed;
        }
    }
    return outcome == CycleAccepted ? 0 : reason;
}

// Reads a new output name, a whole line, into buf, through the quote rule:
// the rest of the answer's line, or the next line when the answer was the
// line end itself (next). False, after a line on standard error, when the
// input ends first or too long a name has come too often.
static bool FileWriteReadNewName(char* buf) {
    AnswerRepeats repeats{std::string(), false, 0};
    for (;;) {
        ConsoleRead r = ConsoleReadLine(stdin, buf, kNameBufferSize);
        if (r == ConsoleOk) break;
        if (r == ConsoleEnd) {
            std::fputs("dxf2kmx: no new output name before standard input ended; nothing written\n", stderr);
            return false;
        }
        if (AnswerRepeatsEnough(&repeats, nullptr)) {
            AnswerRepeatsGiveUp("(too long)", std::strerror(ENAMETOOLONG));
            return false;
        }
        ConsoleRefuseLongName();
    }
    FileNameUnquote(buf);
    return true;
}

// The overwrite question, answered by a whole line: one that begins with y
// or Y (yes, too) keeps the name, the rest of it read and dropped. After any
// other character the rest of its line is the new name in buf; after the
// line end alone (a CR before it dropped) the next line is. *typed says a new
// name was given. False when the input ends unanswered.
static bool FileWriteAskOverwrite(char* buf, bool* typed) {
    ConsoleAsk("over write? (y/n)");
    int answer = ConsoleReadChar(stdin);
    if (answer == '\r') {
        int next = ConsoleReadChar(stdin);
        if (next == '\n') answer = '\n';
        if (next != '\n' && next != EOF) std::ungetc(next, stdin);
    }
    if (answer == EOF) {
        std::fprintf(stderr, "dxf2kmx: no answer to the overwrite question; '%s' left as it was\n", buf);
        return false;
    }
    *typed = answer != 'y' && answer != 'Y';
    if (*typed) return FileWriteReadNewName(buf);
    // The rest of the line belongs to this answer, not to the next question.
    char rest[64];
    ConsoleReadLine(stdin, rest, sizeof rest);
    return true;
}

// Settles entry index's name in buf: asks the overwrite question (when
// asked) until the name kept or typed is neither the drawing nor another
// output's file, and resolves it into *target. Returns 0 with *reason why the
// settled name cannot be written (0 when it can), or the dialogue's own
// failure after a line on standard error: kReasonNoAnswer, or EEXIST for a
// proposed name that has come to meet another file since it was checked.
static int FileWriteSettle(const OutputPlan& plan, size_t index, char* buf, bool asked, OutputTarget* target,
                           int* reason) {
    const OutputEntry& entry = plan.entries[index];
    AnswerRepeats repeats{std::string(), false, 0};
    for (;;) {
        bool typed = false;
        if (asked && !FileWriteAskOverwrite(buf, &typed)) return kReasonNoAnswer;
        *reason = OutputResolve(buf, target);
        std::string why = *reason == 0 ? OutputPlanClash(plan, index, *target) : std::string();
        if (why.empty()) return 0;
        OutputTargetClose(target);
        if (typed && AnswerRepeatsEnough(&repeats, buf)) {
            AnswerRepeatsGiveUp(buf, why.c_str());
            return kReasonNoAnswer;
        }
        OutputPlanTellClash(entry, buf, why, typed);
        if (!typed) return EEXIST;
        std::snprintf(buf, kNameBufferSize, "%s", entry.name.c_str());  // the question is about this name again
    }
}

int FileWrite(OutputPlan* plan, size_t index, const FileOptions& options) {
    gOptions = options;
    OutputEntry& entry = plan->entries[index];
    ConsoleShow("\tsave file\n");
    WorkBuffer work;
    char* buf = work.text;
    std::snprintf(buf, kNameBufferSize, "%s", entry.name.c_str());
    if (!options.quiet) std::printf("%s\n", buf);
    bool asked = !options.force && OutputExists(buf);
    OutputTarget target = OutputTargetNone();
    int reason = 0;
    int failed = FileWriteSettle(*plan, index, buf, asked, &target, &reason);
    if (failed != 0) return failed;
    ConsoleShowName("-->", buf);
    if (reason != 0) {
        OutputReportFailure(buf, target.link, reason);
        return reason;
    }
    OutputTargetClose(&entry.target);
    entry.target = target;
    entry.name = buf;
    entry.resolved = true;
    return 0;
}
