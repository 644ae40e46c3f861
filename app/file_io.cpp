#include "app/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

const char* FileReasonText(int reason) {
    if (reason == kReasonNotRegular) return "not a regular file";
    if (reason == kReasonNoAnswer) return "no usable answer";
    return std::strerror(reason);
}

std::FILE* InputOpen(const char* name, int* reason) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *reason = errno;
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode) ? EISDIR : kReasonNotRegular;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) {
        *reason = errno;
        close(fd);
    }
    return fp;
}

bool OutputExists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

// What goes into a file: the pattern and the writer that gives its bytes.
struct OutputJob {
    const CreasePattern* cp;
    OutputWriter write;
};

// The job's bytes to fp, through a sink of their own (64 KiB, off the stack).
static int OutputWriteStream(const OutputJob& job, std::FILE* fp) {
    std::unique_ptr<TextSink> sink = std::make_unique_for_overwrite<TextSink>();
    TextSinkOpen(sink.get(), fp);
    return job.write(job.cp, sink.get());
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
    int reason = 0;
    try {
        reason = OutputWriteStream(job, fp);
    } catch (const std::bad_alloc&) {
        std::fclose(fp);
        throw;
    }
    if (reason == 0 && sync && fsync(fileno(fp)) != 0) reason = errno;
    errno = 0;
    if (std::fclose(fp) != 0 && reason == 0) reason = errno != 0 ? errno : EIO;
    return reason;
}

// ".dxf2kmx-" and a pid and an attempt number and ".tmp": far below any
// file system's 255-byte name limit, whatever the document's own name.
constexpr size_t kTemporaryNameSize = 48;  // bytes, the terminating null included

// The temporary file in progress, removed if a signal ends the run: the
// folder that holds it and its name there, so that removing it needs no path
// (which may be longer than the system takes).
static int gTemporaryFolder = -1;
static char gTemporaryName[kTemporaryNameSize];
static volatile std::sig_atomic_t gTemporaryLive = 0;

extern "C" void OutputOnSignal(int sig) {
    if (gTemporaryLive) unlinkat(gTemporaryFolder, gTemporaryName, 0);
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
// What SIGXFSZ did before the document was begun.
static struct sigaction gPreviousFileSize;

// Catches the ending signals while a temporary file may exist (on), or gives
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
// held, the temporary file and gTemporaryLive change together: a signal can
// never see a file that exists but is not yet, or no longer, marked for
// removal. Releasing restores the mask the program had, so a signal it was
// started with blocked stays blocked.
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

// Creates a new file of the program's own in folder, exclusively, and returns
// its descriptor; its name is left in gTemporaryName. -1 on failure, with
// errno set. An entry already standing under the name (a planted link among
// them) is never followed: the next attempt takes another name.
static int OutputCreateTemporary(int folder, mode_t mode) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::snprintf(gTemporaryName, sizeof gTemporaryName, ".dxf2kmx-%ld-%d.tmp", static_cast<long>(getpid()),
                      attempt);
        int fd = openat(folder, gTemporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Ends the temporary file once its writing is over: renamed over base when
// reason is 0, removed otherwise. Returns reason, or the errno of a failed
// rename. The ending signals then go back to their defaults.
static int OutputEndTemporary(int folder, const char* base, int reason) {
    OutputHoldSignals(true);
    if (reason == 0 && renameat(folder, gTemporaryName, folder, base) != 0) reason = errno;
    if (reason != 0) unlinkat(folder, gTemporaryName, 0);
    gTemporaryLive = 0;
    OutputHoldSignals(false);
    OutputCatchSignals(false);
    return reason;
}

// Mode bits asked for a new document; the umask takes its share.
constexpr mode_t kNewDocumentMode = 0666;

// Writes the document to a temporary file in folder and renames it over base
// there. An existing document (existing) keeps its mode bits, and the new one
// is on the disk before the rename, so that a crash leaves the old or the new
// document, never a part; a new name has nothing to lose, and skips that wait
// (about 0.2 s for a 500 MB document). Returns 0 or the errno of the failure.
static int OutputReplace(const OutputJob& job, int folder, const char* base, mode_t mode, bool existing) {
    OutputCatchSignals(true);
    OutputHoldSignals(true);
    gTemporaryFolder = folder;
    int fd = OutputCreateTemporary(folder, existing ? mode : kNewDocumentMode);
    if (fd < 0) {
        int reason = errno;
        OutputHoldSignals(false);
        OutputCatchSignals(false);
        return reason;
    }
    gTemporaryLive = 1;
    OutputHoldSignals(false);
    if (existing) fchmod(fd, mode);  // the umask may have taken bits the old document had
    int reason = 0;
    try {
        reason = OutputWriteAndClose(job, fd, existing);
    } catch (const std::bad_alloc&) {
        OutputEndTemporary(folder, base, ENOMEM);
        throw;
    }
    return OutputEndTemporary(folder, base, reason);
}

// A device or a FIFO (or a link to one) takes the document as it is written.
// It is opened without truncation, and refused if a regular file has taken
// its place since it was looked at: a regular file is never written in place.
// Returns 0 or the errno of the failure.
static int OutputWriteInPlace(const OutputJob& job, int folder, const char* base) {
    int fd = openat(folder, base, O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // never block on a FIFO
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
    struct sigaction ignore {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);  // a size limit is an error, not death
    int reason = 0;
    try {
        reason = OutputWriteAndClose(job, fd, false);
    } catch (const std::bad_alloc&) {
        sigaction(SIGXFSZ, &previous, nullptr);
        throw;
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    return reason;
}

// Flags for a folder opened only to name entries in it: searching it needs
// no permission to list it.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opens the folder that holds path (relative to the folder at, when path is
// relative) and sets *base to the entry's name in it. -1 on failure, with
// errno set; a path ending in '/' names a folder, never a document.
static int OutputOpenFolder(int at, const std::string& path, std::string* base) {
    size_t slash = path.rfind('/');
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base->empty()) {
        errno = EISDIR;
        return -1;
    }
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return openat(at, folder.c_str(), kFolderFlags);
}

// The target of the link base in folder, however long. False with errno set.
static bool OutputReadLink(int folder, const char* base, std::string* target) {
    constexpr size_t kFirstGuess = 256;  // bytes; most targets are shorter
    std::string text(kFirstGuess, '\0');
    for (;;) {
        ssize_t n = readlinkat(folder, base, text.data(), text.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            *target = text;
            return true;
        }
        text.resize(text.size() * 2);
    }
}

// Links followed from the given name before giving up, as the kernel does.
constexpr int kLinkHopsMax = 40;

// Writes the document to base in folder, following links one hop at a time
// from the folder that holds each: no path is ever put together, so neither
// the length of a folder's path nor of a link's target matters. link receives
// the target of the last link followed. Returns 0 or the reason of the
// failure; folder is closed.
static int OutputWriteAt(const OutputJob& job, int folder, std::string base, std::string* link) {
    int reason = ELOOP;
    for (int hop = 0; hop <= kLinkHopsMax; ++hop) {
        struct stat st;
        if (fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Nothing there: a new document, also where a link leads nowhere.
            reason = errno == ENOENT ? OutputReplace(job, folder, base.c_str(), 0, false) : errno;
            break;
        }
        if (S_ISREG(st.st_mode)) {
            reason = OutputReplace(job, folder, base.c_str(), st.st_mode & 07777, true);
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            reason = EISDIR;
            break;
        }
        struct stat end;
        bool device = !S_ISLNK(st.st_mode) ||
                      (fstatat(folder, base.c_str(), &end, 0) == 0 && !S_ISREG(end.st_mode) && !S_ISDIR(end.st_mode));
        if (device) {
            reason = OutputWriteInPlace(job, folder, base.c_str());
            break;
        }
        std::string next;
        if (!OutputReadLink(folder, base.c_str(), link)) {
            reason = errno;
            break;
        }
        int nextFolder = OutputOpenFolder(folder, *link, &next);
        if (nextFolder < 0) {
            reason = errno;
            break;
        }
        close(folder);
        folder = nextFolder;
        base = next;
    }
    close(folder);
    return reason;
}

int OutputWriteDocument(const CreasePattern* cp, const char* name, OutputWriter write) {
    std::string base;
    std::string link;
    int folder = name[0] == '\0' ? -1 : OutputOpenFolder(AT_FDCWD, name, &base);
    int reason = name[0] == '\0' ? ENOENT : folder < 0 ? errno : OutputWriteAt(OutputJob{cp, write}, folder, base, &link);
    if (reason == 0) return 0;
    if (link.empty()) {
        std::fprintf(stderr, "dxf2kmx: cannot write '%s': %s\n", name, FileReasonText(reason));
    } else {
        std::fprintf(stderr, "dxf2kmx: cannot write '%s' (a link to '%s'): %s\n", name, link.c_str(),
                     FileReasonText(reason));
    }
    return reason;
}
