#include "app/output_plan.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

OutputPlan OutputPlanNew() { return OutputPlan{std::vector<OutputEntry>(), false, 0, 0}; }

bool OutputPlanAdd(OutputPlan* plan, const char* what, const char* name, OutputWriter write) {
    if (plan->entries.size() >= kOutputsMax) return false;
    plan->entries.push_back(OutputEntry{what, std::move(write), std::string(name), OutputTargetNone(), false});
    return true;
}

void OutputPlanDestruct(OutputPlan* plan) {
    for (OutputEntry& e : plan->entries) OutputTargetClose(&e.target);
    plan->entries.clear();
}

std::string OutputPlanClash(const OutputPlan& plan, size_t index, const OutputTarget& t) {
    bool file = t.kind == OutputReplace || t.kind == OutputDescriptor;
    if (plan.drawingKnown && file && t.dev == plan.drawingDev && t.ino == plan.drawingIno) {
        return "it is the drawing being converted";
    }
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const OutputEntry& other = plan.entries[i];
        if (i == index || !other.resolved || !OutputTargetsClash(t, other.target)) continue;
        return "it is where " + std::string(other.what) + " goes ('" + other.name + "')";
    }
    return std::string();
}

void OutputPlanTellClash(const OutputEntry& entry, const char* name, const std::string& why, bool again) {
    std::fprintf(stderr, "dxf2kmx: %s cannot go to '%s': %s; %s\n", entry.what, name, why.c_str(),
                 again ? "give another answer" : "nothing written");
}

bool OutputPlanCheckProposed(OutputPlan* plan) {
    for (OutputEntry& e : plan->entries) e.resolved = OutputResolve(e.name.c_str(), &e.target) == 0;
    for (size_t i = 0; i < plan->entries.size(); ++i) {
        const OutputEntry& e = plan->entries[i];
        std::string why = e.resolved ? OutputPlanClash(*plan, i, e.target) : std::string();
        if (why.empty()) continue;
        OutputPlanTellClash(e, e.name.c_str(), why, false);
        return false;
    }
    return true;
}

// What goes into a file: the pattern, the writer that gives its bytes and
// the sink they go through.
struct OutputJob {
    const CreasePattern* cp;
    const OutputWriter* write;  // the plan entry's own: never copied while files are open
    TextSink* sink;
};

// The job's bytes to fp.
static int OutputWriteStream(const OutputJob& job, std::FILE* fp) {
    TextSinkOpen(job.sink, fp);
    return (*job.write)(job.cp, job.sink);
}

// Writes the job to an open descriptor and closes it. Returns 0, or the
// errno of the first failure.
static int OutputWriteAndClose(const OutputJob& job, int fd, bool sync) {
    std::FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        int reason = errno;
        close(fd);
        return reason;
    }
    int reason = OutputWriteStream(job, fp);
    if (reason == 0 && sync && fsync(fileno(fp)) != 0) reason = errno;
    errno = 0;
    if (std::fclose(fp) != 0 && reason == 0) reason = errno != 0 ? errno : EIO;
    return reason;
}

// ".dxf2kmx-" and a pid and an attempt number and ".tmp": far below any
// file system's 255-byte name limit, whatever the output's own name.
constexpr size_t kTemporaryNameSize = 48;  // bytes, the terminating null included

// A file of the program's own beside an output: the new content while it is
// written, or the old file kept until every output is in place. The signal
// handler removes the live ones, by folder and name (no path, which may be
// longer than the system takes).
struct OutputLive {
    int folder;
    char name[kTemporaryNameSize];
    volatile std::sig_atomic_t live;
};
static OutputLive gTemporary[kOutputsMax];

extern "C" void OutputOnSignal(int sig) {
    for (OutputLive& t : gTemporary) {
        if (t.live) unlinkat(t.folder, t.name, 0);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signals whose default action ends the process, besides the real-time
// ones and SIGXFSZ (which is ignored while writing, so that a size limit is
// an error like a full disk). SIGKILL and SIGSTOP cannot be caught.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Calls visit for every signal whose default action ends the process.
template <typename Visit>
static void OutputForEachEndingSignal(Visit visit) {
    for (int sig : kEndingSignals) visit(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) visit(sig);
}

// Which signals carry the removing handler, by number.
static bool gCaught[NSIG];
// What SIGXFSZ did before the writing began.
static struct sigaction gPreviousFileSize;

// Catches the ending signals while the outputs are written (on), or gives
// them back their default (off). Only a signal left at its default is taken:
// one the program was started with ignored (nohup, a shell's trap) stays
// ignored, and one another handler owns (a sanitizer's runtime) stays with it.
static void OutputCatchSignals(bool on) {
    OutputForEachEndingSignal([on](int sig) {
        if (on) {
            struct sigaction previous;
            gCaught[sig] = sigaction(sig, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
                           previous.sa_handler == SIG_DFL;
            if (gCaught[sig]) std::signal(sig, OutputOnSignal);
        } else if (gCaught[sig]) {
            std::signal(sig, SIG_DFL);
            gCaught[sig] = false;
        }
    });
    // Past a file size limit (ulimit -f) the write then fails with EFBIG and
    // is reported like a full disk, instead of the default action killing the
    // run with the temporary file left behind.
    if (on) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &gPreviousFileSize);
    } else {
        sigaction(SIGXFSZ, &gPreviousFileSize, nullptr);
    }
}

// Holds the ending signals back (hold) or lets them through again. While
// held, a file of the program's own and its mark in gTemporary change
// together, and the outputs are put in place or back. Releasing restores the
// mask the program had, so a signal it was started with blocked stays blocked.
static void OutputHoldSignals(bool hold) {
    static sigset_t previous;
    if (!hold) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    OutputForEachEndingSignal([&set](int sig) { sigaddset(&set, sig); });
    sigprocmask(SIG_BLOCK, &set, &previous);
}

// True when a caught ending signal waits behind the hold.
static bool OutputSignalWaiting() {
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return false;
    bool any = false;
    OutputForEachEndingSignal([&](int sig) { any = any || (gCaught[sig] && sigismember(&waiting, sig) == 1); });
    return any;
}

// Sets slot's name to the attempt's temporary name.
static void OutputTemporaryName(OutputLive* slot, int attempt) {
    std::snprintf(slot->name, sizeof slot->name, ".dxf2kmx-%ld-%d.tmp", static_cast<long>(getpid()), attempt);
}

// Temporary names tried in a folder before giving up.
constexpr int kTemporaryAttempts = 100;

// Creates a new file of the program's own in folder, exclusively, and returns
// its descriptor, marked live in slot. -1 on failure, with *reason set. An
// entry already standing under the name (a planted link among them) is never
// followed: the next attempt takes another name. Signals are held.
static int OutputCreateTemporary(OutputLive* slot, int folder, mode_t mode, int* reason) {
    slot->folder = folder;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        OutputTemporaryName(slot, attempt);
        int fd = openat(folder, slot->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            slot->live = 1;
            return fd;
        }
        if (errno != EEXIST) {
            *reason = errno;
            return -1;
        }
    }
    *reason = kReasonNoTemporaryName;
    return -1;
}

// Removes the slot's file, if live. Signals are held.
static void OutputDropTemporary(OutputLive* slot) {
    if (slot->live) unlinkat(slot->folder, slot->name, 0);
    slot->live = 0;
}

// Mode bits asked for a new file; the umask takes its share.
constexpr mode_t kNewFileMode = 0666;

// Writes an output's new content to a temporary file beside it (in slot). An
// existing file's mode bits are kept, and the new content is on the disk
// before it is put in place, so that a crash leaves the old or the new file,
// never a part; a new name has nothing to lose, and skips that wait (about
// 0.2 s for a 500 MB document). Returns 0 or the reason of the failure, with
// the temporary file then removed.
static int OutputWriteTemporary(const OutputJob& job, const OutputTarget& t, OutputLive* slot) {
    bool existing = t.kind == OutputReplace;
    OutputHoldSignals(true);
    int reason = 0;
    int fd = OutputCreateTemporary(slot, t.folder, existing ? t.mode : kNewFileMode, &reason);
    OutputHoldSignals(false);
    if (fd < 0) return reason;
    if (existing) fchmod(fd, t.mode);  // the umask may have taken bits the old file had
    reason = OutputWriteAndClose(job, fd, existing);
    if (reason != 0) {
        OutputHoldSignals(true);
        OutputDropTemporary(slot);
        OutputHoldSignals(false);
    }
    return reason;
}

// A device or a FIFO takes the output as it is written. It is opened without
// truncation or following a link, and refused if a regular file has taken its
// place since it was looked at: a regular file is never written in place.
// Returns 0 or the errno of the failure.
static int OutputWriteInPlace(const OutputJob& job, const OutputTarget& t) {
    int fd = openat(t.folder, t.base.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // never block on a FIFO
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int reason = errno;
        close(fd);
        return reason;
    }
    if (S_ISREG(st.st_mode)) {
        close(fd);
        return EAGAIN;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OutputWriteAndClose(job, fd, false);
}

// One of the program's own descriptors takes the output through a duplicate,
// which shares its offset and its flags: a file behind standard output is
// appended to after >>, and written on from where the shell left it after >.
// Whatever the console texts wrote to it comes first.
static int OutputWriteDescriptor(const OutputJob& job, const OutputTarget& t) {
    std::fflush(stdout);
    int fd = fcntl(t.descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
    return OutputWriteAndClose(job, fd, false);
}

static bool OutputIsFile(const OutputTarget& t) { return t.kind == OutputNew || t.kind == OutputReplace; }

// Writes a plan entry's bytes: a file's to its temporary file (slot), an
// in-place output's where it stands.
static int OutputWriteEntry(const OutputEntry& e, const CreasePattern* cp, TextSink* sink, OutputLive* slot) {
    OutputJob job{cp, &e.write, sink};
    if (OutputIsFile(e.target)) return OutputWriteTemporary(job, e.target, slot);
    if (e.target.kind == OutputDescriptor) return OutputWriteDescriptor(job, e.target);
    return OutputWriteInPlace(job, e.target);
}

// What putting a file in place did, so that it can be undone.
struct OutputPut {
    bool done;        // the new file stands at the output's name
    OutputLive kept;  // the old file, under a name of the program's own, when kept
};

// Keeps the old file at base under a name of the program's own beside it: a
// second hard link where the file system takes one, else the file itself
// renamed aside (*aside), never over an existing entry. Signals are held.
static int OutputKeepOld(int folder, const char* base, OutputLive* kept, bool* aside) {
    kept->folder = folder;
    for (bool move : {false, true}) {
        *aside = move;
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            OutputTemporaryName(kept, kTemporaryAttempts + attempt);  // apart from the new files' names
            int r = move ? renameat2(folder, base, folder, kept->name, RENAME_NOREPLACE)
                         : linkat(folder, base, folder, kept->name, 0);
            if (r == 0) {
                kept->live = 1;
                return 0;
            }
            if (errno != EEXIST) break;
        }
        if (errno == EEXIST) return kReasonNoTemporaryName;
        // No second link here (EPERM, EXDEV, EMLINK, ...): the file is moved aside instead.
    }
    return errno;
}

// Puts every put file back as it was, the last first: an old file over its
// name, a new one removed. Signals are held.
static void OutputPutBack(const OutputPlan& plan, OutputPut* put) {
    for (size_t i = plan.entries.size(); i-- > 0;) {
        const OutputTarget& t = plan.entries[i].target;
        if (put[i].done && put[i].kept.live) {
            renameat(t.folder, put[i].kept.name, t.folder, t.base.c_str());
            put[i].kept.live = 0;
        } else if (put[i].done) {
            unlinkat(t.folder, t.base.c_str(), 0);
        }
        put[i].done = false;
    }
}

// Renames entry index's temporary file over its name, keeping the old file
// (whatever entry stands there) until every output is in place. Signals are
// held.
static int OutputPutInPlace(const OutputEntry& e, OutputLive* temporary, OutputPut* put) {
    const OutputTarget& t = e.target;
    bool aside = false;
    // Whatever stands at the name now is what is kept and put back; a folder
    // that has taken the name is left where it is.
    struct stat st;
    if (fstatat(t.folder, t.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        int reason = OutputKeepOld(t.folder, t.base.c_str(), &put->kept, &aside);
        if (reason != 0) return reason;
    } else if (errno != ENOENT) {
        return errno;
    }
    if (renameat(t.folder, temporary->name, t.folder, t.base.c_str()) != 0) {
        int reason = errno;
        if (aside) renameat(t.folder, put->kept.name, t.folder, t.base.c_str());
        put->kept.live = aside ? 0 : put->kept.live;
        OutputDropTemporary(&put->kept);
        return reason;
    }
    temporary->live = 0;
    put->done = true;
    return 0;
}

// Puts every file of the plan in place, in order, signals held throughout:
// all of them, or (after a failure, or when a signal is waiting to end the
// run) none, every old file back as the very file it was. Returns 0 or the
// reason, with *failed the entry that failed.
static int OutputPutAll(const OutputPlan& plan, size_t* failed) {
    OutputPut put[kOutputsMax] = {};
    int reason = 0;
    for (size_t i = 0; i < plan.entries.size() && reason == 0; ++i) {
        if (!OutputIsFile(plan.entries[i].target)) continue;
        reason = OutputPutInPlace(plan.entries[i], &gTemporary[i], &put[i]);
        *failed = i;
    }
    // A signal that came meanwhile ends the run with every file as it was.
    if (reason == 0 && OutputSignalWaiting()) reason = EINTR;
    if (reason != 0) OutputPutBack(plan, put);
    for (OutputPut& p : put) OutputDropTemporary(&p.kept);
    return reason;
}

// Removes every temporary file still live. Signals are held.
static void OutputDropAll() {
    for (OutputLive& t : gTemporary) OutputDropTemporary(&t);
}

// Writes every entry's bytes, files to their temporary files first, then
// devices and descriptors, in plan order. Returns 0 or the reason, with
// *failed the entry that failed.
static int OutputWriteAll(const OutputPlan& plan, const CreasePattern* cp, TextSink* sink, size_t* failed) {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < plan.entries.size(); ++i) {
            if (OutputIsFile(plan.entries[i].target) != (pass == 0)) continue;
            int reason = OutputWriteEntry(plan.entries[i], cp, sink, &gTemporary[i]);
            if (reason != 0) {
                *failed = i;
                return reason;
            }
        }
    }
    return 0;
}

int OutputPlanWrite(const OutputPlan& plan, const CreasePattern* cp) {
    // The writing's one allocation, made before any file: the writers take
    // no memory of their own, so nothing after this can throw and leave a
    // temporary file behind.
    TextSinkOwner sink(TextSinkNew());
    size_t failed = 0;
    OutputCatchSignals(true);
    int reason = OutputWriteAll(plan, cp, sink.get(), &failed);
    OutputHoldSignals(true);
    if (reason == 0) reason = OutputPutAll(plan, &failed);
    OutputDropAll();
    OutputHoldSignals(false);  // a waiting signal ends the run here, every file as it was
    OutputCatchSignals(false);
    if (reason != 0) {
        const OutputEntry& e = plan.entries[failed];
        OutputReportFailure(e.name.c_str(), e.target.link, reason);
    }
    return reason;
}
