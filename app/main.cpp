#include "app/file_dialog.h"
#include "chop/line_chop.h"
#include "export/line_to_svg.h"
#include "graph/crease_check.h"
#include "graph/crease_graph.h"
#include "graph/graph_write.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#ifndef DXF2KMX_VERSION
#define DXF2KMX_VERSION "0.0.0"
#endif

static const char kUsage[] =
    "Usage: dxf2kmx [OPTION]... [DRAWING.dxf]\n"
    "\n"
    "Converts the LINE entities of a DXF drawing into a crease-pattern document\n"
    "(.kmx). Each line's colour gives its crease type (1 and 10-39: 3, 5 and\n"
    "140-199: 2, 3 and 60-129: 1, any other: 0); the drawing is mirrored, fitted\n"
    "onto a 400-unit square sheet and split where lines cross or meet.\n"
    "\n"
    "Without DRAWING.dxf, or with a name of 1024 characters or more, the program\n"
    "asks for the file. The document is written beside the drawing with its\n"
    "final .dxf replaced by .kmx; when anything exists at that name the program\n"
    "asks \"over write? (y/n)\" and reads a whole line: one that begins with y or\n"
    "Y (yes, too) replaces it; any other character followed by a name on the same\n"
    "line writes to that name instead (a name that is the drawing or another\n"
    "output is refused, and the question asked again).\n"
    "\n"
    "Options, all before the drawing's name:\n"
    "  -o, --output FILE    write the document to FILE instead (asked about as above)\n"
    "  -f, --force          replace an existing document without asking\n"
    "  -q, --quiet          write nothing on standard output; questions go to\n"
    "                       standard error, warnings and errors stay there\n"
    "      --svg FILE       also write a picture of the pattern to FILE (SVG), after\n"
    "                       the document, asked about and replaced like it\n"
    "      --fold FILE      also write the crease graph as a FOLD file, as --svg\n"
    "      --cp FILE        also write the crease graph as a .cp file, as --svg\n"
    "      --check          check Maekawa's and Kawasaki's rules at every interior\n"
    "                       vertex; faults on standard error, ringed in the picture\n"
    "      --check-tolerance DEGREES\n"
    "                       Kawasaki's tolerance (default 0.01; implies --check)\n"
    "      --check-limit N  at most N fault lines (default 20; implies --check)\n"
    "      --polylines      also convert LWPOLYLINE and 2D POLYLINE entities\n"
    "      --layer-colours  lines coloured by layer take their layer's colour\n"
    "      --cad            read the drawing as a CAD program shows it from above:\n"
    "                       block references, 2D and 3D polylines, binary DXF and\n"
    "                       true colours; hidden layers and paper space left out\n"
    "      --               end of the options (for a drawing named -q.dxf)\n"
    "      --help           this text\n"
    "      --version        the program's version\n"
    "Each FILE is given at most once, and no two outputs, nor an output and the\n"
    "drawing, may be one file. /dev/stdout, /dev/fd/N and the like are written\n"
    "through the open descriptor. Words after the drawing's name are ignored, with\n"
    "a warning.\n"
    "\n"
    "Exit status: 0 when every output was written; 1 when standard input ended\n"
    "before a needed answer, the same unusable answer came ten times in a row, the\n"
    "drawing could not be read, or an output could not be written (no file is then\n"
    "changed); 2 for a command line it does not understand, or outputs that would\n"
    "be one file or the drawing (nothing is written); 3 when every output was\n"
    "written but --check found a fault.\n";

// A command line the program does not understand, or outputs it names that
// would be one file or the drawing.
constexpr int kStatusUsage = 2;
// Every output written, but a vertex breaks a folding rule.
constexpr int kStatusFolding = 3;

// The crease graph of the run and its check, for the writers of the outputs
// that need them. Made once the pattern is chopped, when an option asks for
// the graph.
struct MainGraph {
    CreaseGraph graph;
    GraphTexts texts;  // the vertices' numbers, for both files; made when either is asked for
    CreaseCheck check;
    std::vector<double> marks;  // the failing vertices, x and y in turn
};

// An output's bytes from the pattern and, where it has one, the run's graph
// (null when no option asked for it).
using MainWriter = int (*)(const CreasePattern* cp, const MainGraph* graph, TextSink* out);

static int MainWriteKmx(const CreasePattern* cp, const MainGraph*, TextSink* out) { return LineToKmx(cp, out); }
static int MainWriteFold(const CreasePattern*, const MainGraph* g, TextSink* out) {
    return GraphToFoldTexts(g->graph, g->texts, out);
}
static int MainWriteCp(const CreasePattern*, const MainGraph* g, TextSink* out) {
    return GraphToCpTexts(g->graph, g->texts, out);
}

// The picture, with the failing vertices ringed when the check ran.
static int MainWriteSvg(const CreasePattern* cp, const MainGraph* g, TextSink* out) {
    if (g == nullptr || g->marks.empty()) return LineToSvg(cp, out);
    return LineToSvgMarked(cp, out, g->marks.data(), g->marks.size() / 2);
}

// The options that give the run an output, in the order the outputs are
// written. Another output is one more row here and its writer; the dialogue,
// the checks and the safe writing take every row alike.
struct MainOutputOption {
    const char* shortName;  // null for none
    const char* longName;   // also takes its file as --name=FILE
    const char* what;       // how messages name the output
    MainWriter write;       // gives the output's bytes
    bool always;            // written beside the drawing when the option is not given
    bool needsGraph;        // written from the crease graph
};
constexpr MainOutputOption kOutputOptions[] = {
    {"-o", "--output", "the document", MainWriteKmx, true, false},
    {nullptr, "--svg", "the picture", MainWriteSvg, false, false},
    {nullptr, "--fold", "the FOLD file", MainWriteFold, false, true},
    {nullptr, "--cp", "the .cp file", MainWriteCp, false, true},
};
constexpr size_t kOutputOptionCount = std::size(kOutputOptions);
static_assert(kOutputOptionCount <= kOutputsMax, "the plan holds every output a command line may ask for");

// What the command line asks for.
struct MainCommand {
    const char* drawing;  // the drawing's name, or null to ask for it
    const char* outputs[kOutputOptionCount];  // each output option's FILE, or null when not given
    FileOptions options;  // force, quiet and the import's options
    bool check;           // the folding rules are checked
    double checkTolerance;  // Kawasaki's tolerance, degrees
    long checkLimit;        // fault lines written at most
    int ignored;          // words after the drawing's name
    const char* firstIgnored;  // the first of them, for the warning
};

enum MainAction { ActionConvert, ActionHelp, ActionVersion, ActionUsage };

// Says what was wrong with the command line, with the usual hint.
static MainAction MainUsageError(const char* what, const char* word) {
    std::fprintf(stderr, "dxf2kmx: %s '%s'\nTry 'dxf2kmx --help' for the options.\n", what, word);
    return ActionUsage;
}

// True when arg is the option's long name or its short one (null for none).
static bool MainIsOption(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, longName) == 0 || (shortName != nullptr && std::strcmp(arg, shortName) == 0);
}

// An option that takes a file name: "-o FILE", "--output FILE" or
// "--output=FILE". Sets *value (null when the name is missing) and advances
// *i past what it used; false when arg is not this option.
static bool MainOptionValue(char** argv, int* i, const char* shortName, const char* longName,
                            const char** value) {
    const char* arg = argv[*i];
    size_t n = std::strlen(longName);
    if (std::strncmp(arg, longName, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    if (!MainIsOption(arg, shortName, longName)) return false;
    *value = argv[*i + 1];  // argv[argc] is null
    if (*value != nullptr) ++*i;
    return true;
}

// An option without a value; true when arg is it, setting *flag.
static bool MainOptionFlag(const char* arg, const char* shortName, const char* longName, bool* flag) {
    if (!MainIsOption(arg, shortName, longName)) return false;
    *flag = true;
    return true;
}

// When arg is one of the output options, takes its file name into c and
// sets *action (ActionUsage for a missing, empty, second or too long name);
// false when arg is none of them.
static bool MainOutputOptionValue(char** argv, int* i, MainCommand* c, MainAction* action) {
    const char* arg = argv[*i];
    for (size_t k = 0; k < kOutputOptionCount; ++k) {
        const char* value = nullptr;
        if (!MainOptionValue(argv, i, kOutputOptions[k].shortName, kOutputOptions[k].longName, &value)) continue;
        *action = ActionConvert;
        if (value == nullptr) {
            *action = MainUsageError("a file name must follow", arg);
        } else if (value[0] == '\0') {
            *action = MainUsageError("an empty file name for", arg);
        } else if (c->outputs[k] != nullptr) {
            *action = MainUsageError("a second file name for", arg);
        } else if (std::strlen(value) >= kNameBufferSize) {
            // The output dialogue holds its name in a buffer of that size.
            *action = MainUsageError("file name too long (at most 1023 characters) for", arg);
        }
        c->outputs[k] = value;
        return true;
    }
    return false;
}

// The check's options: --check, --check-tolerance DEGREES (a finite number, 0
// or more) and --check-limit N (a whole number, 0 or more); a value sets
// --check too. Sets *action (ActionUsage for a missing or bad value); false
// when arg is none of them.
static bool MainCheckOption(char** argv, int* i, MainCommand* c, MainAction* action) {
    const char* arg = argv[*i];
    const char* value = nullptr;
    *action = ActionConvert;
    if (MainOptionFlag(arg, nullptr, "--check", &c->check)) return true;
    char* end = nullptr;
    if (MainOptionValue(argv, i, nullptr, "--check-tolerance", &value)) {
        c->check = true;
        if (value != nullptr) c->checkTolerance = std::strtod(value, &end);
        if (value == nullptr || value[0] == '\0' || *end != '\0' || !std::isfinite(c->checkTolerance) ||
            c->checkTolerance < 0) {
            *action = MainUsageError("a number of degrees, 0 or more, must follow", arg);
        }
        return true;
    }
    if (MainOptionValue(argv, i, nullptr, "--check-limit", &value)) {
        c->check = true;
        if (value != nullptr) c->checkLimit = std::strtol(value, &end, 10);
        if (value == nullptr || value[0] == '\0' || *end != '\0' || c->checkLimit < 0) {
            *action = MainUsageError("a whole number, 0 or more, must follow", arg);
        }
        return true;
    }
    return false;
}

// Reads the options up to the drawing's name, which is the first word that is
// not an option ("-" alone is a name), or the word after "--".
static MainAction MainParse(int argc, char** argv, MainCommand* c) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (arg[0] != '-' || arg[1] == '\0') break;
        if (std::strcmp(arg, "--help") == 0) return ActionHelp;
        if (std::strcmp(arg, "--version") == 0) return ActionVersion;
        MainAction action = ActionConvert;
        if (MainOutputOptionValue(argv, &i, c, &action) || MainCheckOption(argv, &i, c, &action)) {
            if (action == ActionUsage) return action;
        } else if (!MainOptionFlag(arg, "-f", "--force", &c->options.force) &&
                   !MainOptionFlag(arg, "-q", "--quiet", &c->options.quiet) &&
                   !MainOptionFlag(arg, nullptr, "--polylines", &c->options.polylines) &&
                   !MainOptionFlag(arg, nullptr, "--layer-colours", &c->options.layerColours) &&
                   !MainOptionFlag(arg, nullptr, "--cad", &c->options.cad)) {
            return MainUsageError("unknown option", arg);
        }
    }
    c->drawing = i < argc ? argv[i] : nullptr;
    c->ignored = i < argc ? argc - i - 1 : 0;
    c->firstIgnored = c->ignored > 0 ? argv[i + 1] : nullptr;
    return ActionConvert;
}

// --help and --version; the status says whether the text reached its reader.
static int MainShow(MainAction action) {
    if (action == ActionHelp) {
        std::fputs(kUsage, stdout);
    } else {
        std::puts("dxf2kmx " DXF2KMX_VERSION);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A script that passes a glob (dxf2kmx *.dxf) converts only the first name;
// it is told once, before anything else.
static void MainWarnIgnored(const MainCommand& c) {
    if (c.ignored == 0) return;
    std::fprintf(stderr,
                 "dxf2kmx: warning: %d word%s after the drawing's name ignored (from '%s'); one drawing is "
                 "converted per run, and options go before its name\n",
                 c.ignored, c.ignored == 1 ? "" : "s", c.firstIgnored);
}

// The chop pass; its markers are console text, dropped in a quiet run.
static void MainChop(CreasePattern* cp, bool quiet) {
    if (!quiet) {
        LineChop(cp);
        return;
    }
    TextSinkOwner sink(TextSinkNew());
    LineChop(cp, sink.get());
}

// The run's plan of outputs, released on every way out.
struct MainPlan {
    OutputPlan plan = OutputPlanNew();
    MainPlan() = default;
    ~MainPlan() { OutputPlanDestruct(&plan); }
    MainPlan(const MainPlan&) = delete;
    MainPlan& operator=(const MainPlan&) = delete;
};

// Settles every output of the run, then writes them all, or none. Returns
// the exit status: 0 when all are written, kStatusUsage when the outputs
// proposed clash with each other or with the drawing, 1 when a question went
// unanswered or an output could not be written; the reason is on standard
// error, and no file has changed.
static int MainWriteOutputs(const MainCommand& c, const InputFile& drawing, const MainGraph* graph) {
    MainPlan p;
    p.plan.drawingKnown = true;
    p.plan.drawingDev = drawing.dev;
    p.plan.drawingIno = drawing.ino;
    for (size_t k = 0; k < kOutputOptionCount; ++k) {
        const char* name = c.outputs[k] != nullptr ? c.outputs[k] : kOutputOptions[k].always ? the.filename : nullptr;
        if (name == nullptr) continue;
        MainWriter write = kOutputOptions[k].write;
        OutputPlanAdd(&p.plan, kOutputOptions[k].what, name,
                      [write, graph](const CreasePattern* cp, TextSink* out) { return write(cp, graph, out); });
    }
    if (!OutputPlanCheckProposed(&p.plan)) return kStatusUsage;
    for (size_t i = 0; i < p.plan.entries.size(); ++i) {
        if (FileWrite(&p.plan, i, c.options) != 0) return 1;
    }
    return OutputPlanWrite(p.plan, the.cp) == 0 ? 0 : 1;
}

// The crease graph and its check, when an option asks for them (null
// otherwise). The graph's warnings and the check's report join warnings.
static std::unique_ptr<MainGraph> MainGraphOf(const MainCommand& c, const DxfSummary& summary,
                                              std::string* warnings) {
    bool files = false;
    for (size_t k = 0; k < kOutputOptionCount; ++k) files = files || (c.outputs[k] != nullptr && kOutputOptions[k].needsGraph);
    if (!files && !c.check) return nullptr;
    auto g = std::make_unique<MainGraph>();
    CreaseGraphBuild(the.cp, &g->graph);
    if (files) GraphTextsOf(g->graph, &g->texts);
    CreaseFit fit{summary.fitScale, summary.fitCentreX, summary.fitCentreY};
    *warnings += CreaseGraphWarnings(g->graph, fit);
    if (!c.check) return g;
    CreaseCheckRun(g->graph, c.checkTolerance, &g->check);
    g->marks = CreaseCheckFaultPoints(g->graph, g->check);
    *warnings += CreaseCheckReport(g->graph, g->check, fit, c.checkTolerance, c.checkLimit);
    return g;
}

// The conversion as the program runs it; throws std::bad_alloc when the heap
// is exhausted.
static int MainConvert(const MainCommand& c) {
    // The console texts are a report, the document is the work: when the
    // reader of standard output goes away (dxf2kmx part.dxf | head), writes
    // to it fail quietly and the document is still written.
    std::signal(SIGPIPE, SIG_IGN);
    CreasePatternOwner pattern(CreasePatternNew());  // released on every way out
    the.cp = pattern.get();
    DxfSummary summary;
    InputFile drawing{};
    int status = FileRead(c.drawing, &summary, c.options, &drawing) == 0 ? 0 : 1;
    if (status == 0) {
        MainChop(the.cp, c.options.quiet);
        // Warnings say what the drawing held that the document lacks; they
        // never change the exit status, and follow the conversion whatever
        // becomes of its outputs. Made before the writing, so that once the
        // outputs are in place nothing can run out of memory.
        std::string warnings = DxfSummaryWarnings(summary);
        std::unique_ptr<MainGraph> graph = MainGraphOf(c, summary, &warnings);
        status = MainWriteOutputs(c, drawing, graph.get());
        std::fputs(warnings.c_str(), stderr);
        if (status == 0 && graph != nullptr && !graph->check.faults.empty()) status = kStatusFolding;
    }
    the.cp = nullptr;
    // Every failure has been told on standard error with its reason; the exit
    // status only says what kind of one happened.
    return status;
}

int main(int argc, char** argv) {
    MainCommand command{nullptr, {}, FileOptions{}, false, kCheckToleranceDegrees, kCheckLinesDefault, 0, nullptr};
    MainAction action = MainParse(argc, argv, &command);
    if (action == ActionUsage) return kStatusUsage;
    if (action != ActionConvert) return MainShow(action);
    MainWarnIgnored(command);
    try {
        return MainConvert(command);
    } catch (const std::bad_alloc&) {
        // The library reports an exhausted heap; ending the run is the
        // program's choice. The pattern was released on the way out.
        std::fputs("dxf2kmx: out of memory\n", stderr);
        the.cp = nullptr;
        return 1;
    }
}
