#include "app/file_dialog.h"
#include "chop/line_chop.h"
#include "export/line_to_svg.h"

#include <csignal>
#include <cstdio>
#include <cstring>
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
    "asks \"over write? (y/n)\": y or Y replaces it, any other character followed\n"
    "by a name on the same line writes to that name instead.\n"
    "\n"
    "Options, all before the drawing's name:\n"
    "  -o, --output FILE    write the document to FILE instead (asked about as above)\n"
    "  -f, --force          replace an existing document without asking\n"
    "  -q, --quiet          write nothing on standard output; questions go to\n"
    "                       standard error, warnings and errors stay there\n"
    "      --svg FILE       also write a picture of the pattern to FILE (SVG), after\n"
    "                       the document, asked about and replaced like it\n"
    "      --polylines      also convert LWPOLYLINE and 2D POLYLINE entities\n"
    "      --layer-colours  lines coloured by layer take their layer's colour\n"
    "      --cad            read the drawing as a CAD program shows it from above:\n"
    "                       block references, 2D and 3D polylines, binary DXF and\n"
    "                       true colours; hidden layers and paper space left out\n"
    "      --               end of the options (for a drawing named -q.dxf)\n"
    "      --help           this text\n"
    "      --version        the program's version\n"
    "Words after the drawing's name are ignored, with a warning.\n"
    "\n"
    "Exit status: 0 when the document was written; 1 when standard input ended\n"
    "before a needed answer, the same unusable answer came ten times in a row, the\n"
    "drawing could not be read, or the document could not be written (nothing is\n"
    "then changed); 2 for a command line it does not understand (nothing is read\n"
    "or written).\n";

// A command line the program does not understand.
constexpr int kStatusUsage = 2;

// What the command line asks for.
struct MainCommand {
    const char* drawing;  // the drawing's name, or null to ask for it
    const char* output;   // where the document goes, or null for beside the drawing
    const char* svg;      // where the picture goes, or null for no picture
    FileOptions options;  // force, quiet and the import's options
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
        const char** value = nullptr;
        if (MainOptionValue(argv, &i, "-o", "--output", &c->output)) {
            value = &c->output;
        } else if (MainOptionValue(argv, &i, nullptr, "--svg", &c->svg)) {
            value = &c->svg;
        } else if (!MainOptionFlag(arg, "-f", "--force", &c->options.force) &&
                   !MainOptionFlag(arg, "-q", "--quiet", &c->options.quiet) &&
                   !MainOptionFlag(arg, nullptr, "--polylines", &c->options.polylines) &&
                   !MainOptionFlag(arg, nullptr, "--layer-colours", &c->options.layerColours) &&
                   !MainOptionFlag(arg, nullptr, "--cad", &c->options.cad)) {
            return MainUsageError("unknown option", arg);
        }
        if (value == nullptr) continue;
        if (*value == nullptr) return MainUsageError("a file name must follow", arg);
        // The output dialogue holds its name in a buffer of that size.
        if (std::strlen(*value) >= kNameBufferSize) {
            return MainUsageError("file name too long (at most 1023 characters) for", arg);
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
    std::unique_ptr<TextSink> sink = std::make_unique_for_overwrite<TextSink>();  // 64 KiB: off the stack
    TextSinkOpenNull(sink.get());
    LineChop(cp, sink.get());
}

// The conversion as the program runs it; throws std::bad_alloc when the heap
// is exhausted.
static int MainConvert(const MainCommand& c) {
    // The console texts are a report, the document is the work: when the
    // reader of standard output goes away (dxf2kmx part.dxf | head), writes
    // to it fail quietly and the document is still written.
    std::signal(SIGPIPE, SIG_IGN);
    the.cp = CreasePatternNew();
    DxfSummary summary;
    int status = FileRead(c.drawing, &summary, c.options);
    if (status == 0) {
        MainChop(the.cp, c.options.quiet);
        // Warnings say what the drawing held that the document lacks; they
        // never change the exit status, and follow only a written document.
        // Made before the write, so that once the document is in place
        // nothing can run out of memory.
        std::string warnings = DxfSummaryWarnings(summary);
        status = FileWrite(c.output != nullptr ? c.output : the.filename, c.options);
        if (status == 0 && c.svg != nullptr) status = FileWrite(c.svg, c.options, LineToSvg);
        if (status == 0) std::fputs(warnings.c_str(), stderr);
    }
    CreasePatternDestruct(the.cp);
    the.cp = nullptr;
    // Every failure has been told on standard error with its reason; the exit
    // status only says that one happened.
    return status == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    MainCommand command{nullptr, nullptr, nullptr, FileOptions{}, 0, nullptr};
    MainAction action = MainParse(argc, argv, &command);
    if (action == ActionUsage) return kStatusUsage;
    if (action != ActionConvert) return MainShow(action);
    MainWarnIgnored(command);
    try {
        return MainConvert(command);
    } catch (const std::bad_alloc&) {
        // The library reports an exhausted heap; ending the run is the
        // program's choice. The pattern is still consistent, so it is released.
        std::fputs("dxf2kmx: out of memory\n", stderr);
        if (the.cp != nullptr) CreasePatternDestruct(the.cp);
        the.cp = nullptr;
        return 1;
    }
}
