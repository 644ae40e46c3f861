#include "app/file_io.h"

#include "export/line_to_kmx.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* InputOpen(const char* name) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = reason;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) close(fd);
    return fp;
}

bool OutputExists(const char* name) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

static void OutputReportFailure(const char* name, int reason) {
    std::fprintf(stderr, "dxf2kmx: cannot write '%s': %s\n", name, std::strerror(reason));
}

// Writes the document to an open descriptor and closes it. Returns 0, or the
// errno of the first failure.
static int OutputWriteAndClose(const CreasePattern* cp, int fd, bool sync) {
    std::FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        int reason = errno;
        close(fd);
        return reason;
    }
    errno = 0;
    int reason = 0;
    if (LineToKmx(cp, fp) != 0) reason = errno != 0 ? errno : EIO;
    if (reason == 0 && sync && fsync(fileno(fp)) != 0) reason = errno;
    errno = 0;
    if (std::fclose(fp) != 0 && reason == 0) reason = errno != 0 ? errno : EIO;
    return reason;
}

// The temporary file in progress, removed if the run is interrupted.
static char gTemporaryName[1100];
static volatile std::sig_atomic_t gTemporaryLive = 0;

extern "C" void OutputOnSignal(int sig) {
    if (gTemporaryLive) unlink(gTemporaryName);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signals whose handler removes the temporary file.
constexpr int kOutputCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the caught signals and SIGXFSZ did before the document was begun.
static void (*gPreviousHandlers[5])(int);

// Catches the signals while a temporary file may exist (on), or gives them
// back the handling they had (off). A signal the program was started with
// ignored (nohup, a shell's trap) stays ignored.
static void OutputCatchSignals(bool on) {
    for (size_t i = 0; i < std::size(kOutputCaughtSignals); ++i) {
        int sig = kOutputCaughtSignals[i];
        if (on) {
            gPreviousHandlers[i] = std::signal(sig, OutputOnSignal);
            if (gPreviousHandlers[i] == SIG_IGN) std::signal(sig, SIG_IGN);
        } else {
            std::signal(sig, gPreviousHandlers[i]);
        }
    }
    // Past a file size limit (ulimit -f) the write then fails with EFBIG and
    // is reported like a full disk, instead of the default action killing the
    // run with the temporary file left behind.
    if (on) {
        gPreviousHandlers[4] = std::signal(SIGXFSZ, SIG_IGN);
    } else {
        std::signal(SIGXFSZ, gPreviousHandlers[4]);
    }
}

// Holds the caught signals back (hold) or lets them through again. While held,
// the temporary file and gTemporaryLive change together: a signal can never
// see a file that exists but is not yet, or no longer, marked for removal.
// Releasing restores the mask the program had, so a signal it was started
// with blocked stays blocked.
static void OutputHoldSignals(bool hold) {
    static sigset_t previous;
    if (!hold) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kOutputCaughtSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &previous);
}

// Creates a new file beside name, exclusively, and returns its descriptor;
// its path is left in gTemporaryName. -1 on failure, with errno set.
static int OutputCreateTemporary(const char* name, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(gTemporaryName, sizeof gTemporaryName, "%s.%ld-%d.tmp", name,
                      static_cast<long>(getpid()), attempt);
        int fd = open(gTemporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the document to a temporary file beside name and renames it over
// name. When a document is replaced (existing), the new one is on the disk
// before the rename, so that a crash leaves the old or the new document,
// never a part; a new name has nothing to lose, and skips that wait (about
// 0.2 s for a 500 MB document).
static bool OutputReplace(const CreasePattern* cp, const char* name, mode_t mode, bool existing) {
    OutputCatchSignals(true);
    OutputHoldSignals(true);
    int fd = OutputCreateTemporary(name, mode);
    if (fd < 0) {
        int reason = errno;
        OutputHoldSignals(false);
        OutputCatchSignals(false);
        OutputReportFailure(name, reason);
        return false;
    }
    gTemporaryLive = 1;
    OutputHoldSignals(false);
    fchmod(fd, mode);  // the umask may have taken bits an existing document had
    int reason = OutputWriteAndClose(cp, fd, existing);
    OutputHoldSignals(true);
    if (reason == 0 && std::rename(gTemporaryName, name) != 0) reason = errno;
    if (reason != 0) unlink(gTemporaryName);
    gTemporaryLive = 0;
    OutputHoldSignals(false);
    OutputCatchSignals(false);
    if (reason != 0) OutputReportFailure(name, reason);
    return reason == 0;
}

bool OutputWriteDocument(const CreasePattern* cp, const char* name) {
    if (name[0] == '\0') {
        OutputReportFailure(name, ENOENT);
        return false;
    }
    struct stat st;
    bool exists = lstat(name, &st) == 0;
    if (!exists || S_ISREG(st.st_mode)) {
        mode_t mode = exists ? (st.st_mode & 07777) : 0666;
        if (!exists) {
            mode_t mask = umask(0);
            umask(mask);
            mode &= ~mask;
        }
        return OutputReplace(cp, name, mode, exists);
    }
    if (S_ISLNK(st.st_mode)) {
        // A link to a regular file: the file it names is replaced as safely
        // as any other document, and the link keeps pointing at it.
        char* target = realpath(name, nullptr);
        struct stat targetStat;
        bool regular = target != nullptr && stat(target, &targetStat) == 0 && S_ISREG(targetStat.st_mode);
        bool ok = regular && OutputReplace(cp, target, targetStat.st_mode & 07777, true);
        std::free(target);
        if (regular) return ok;
    }
    // Not a regular file: a device such as /dev/stdout, a FIFO with a reader,
    // or a link to one, or a link to nothing yet. Never block on a FIFO.
    int fd = open(name, O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        OutputReportFailure(name, errno);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);  // a size limit is an error, not death
    int reason = OutputWriteAndClose(cp, fd, false);
    std::signal(SIGXFSZ, previous);
    if (reason != 0) OutputReportFailure(name, reason);
    return reason == 0;
}
