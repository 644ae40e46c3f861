#include "app/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

const char* FileReasonText(int reason) {
    switch (reason) {
    case kReasonNotRegular: return "not a regular file";
    case kReasonNoAnswer: return "no usable answer";
    case kReasonShrank: return "the file became shorter while it was read";
    case kReasonStickyLink:
        return "a link in a sticky folder anyone may write, owned by neither you nor the folder's owner, is not "
               "followed";
    case kReasonNoTemporaryName: return "every temporary name tried in its folder is taken";
    default: return std::strerror(reason);
    }
}

// The stream's reads: at most the bytes the file had when it was opened.
// A file that ends sooner has shrunk under the reader; the read then fails,
// so that a partial drawing is never taken for a whole one.
static ssize_t InputReadBounded(void* cookie, char* buf, size_t size) {
    InputFile* f = static_cast<InputFile*>(cookie);
    // An empty file is read once all the same, so that a file whose reads fail
    // (one of /proc's, which all show as empty) says so; what it gives is not
    // the drawing's.
    if (f->size == 0 && f->done == 0) {
        char probe;
        f->done = 1;
        ssize_t got;
        do got = read(f->fd, &probe, 1);
        while (got < 0 && errno == EINTR);
        return got < 0 ? -1 : 0;
    }
    off_t left = f->size - f->done;
    if (left <= 0) return 0;
    size_t want = static_cast<size_t>(left) < size ? static_cast<size_t>(left) : size;
    ssize_t got;
    do got = read(f->fd, buf, want);
    while (got < 0 && errno == EINTR);
    if (got == 0) {
        f->shrank = true;
        errno = EIO;
        return -1;
    }
    if (got > 0) f->done += got;
    return got;
}

static int InputCloseBounded(void* cookie) {
    InputFile* f = static_cast<InputFile*>(cookie);
    int result = close(f->fd);
    f->fd = -1;
    return result;
}

// The stream over an opened drawing; closing it closes the descriptor.
static std::FILE* InputStreamOf(InputFile* file) {
    cookie_io_functions_t io{};
    io.read = InputReadBounded;
    io.close = InputCloseBounded;
    return fopencookie(file, "rb", io);
}

std::FILE* InputOpen(const char* name, int* reason, InputFile* file) {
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
    *file = InputFile{fd, st.st_dev, st.st_ino, st.st_size, 0, false};
    std::FILE* fp = InputStreamOf(file);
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

OutputTarget OutputTargetNone() { return OutputTarget{OutputNew, -1, std::string(), -1, 0, 0, 0, std::string()}; }

void OutputTargetClose(OutputTarget* t) {
    if (t->folder >= 0) close(t->folder);
    t->folder = -1;
}

bool OutputTargetsClash(const OutputTarget& a, const OutputTarget& b) {
    bool aInPlace = a.kind == OutputInPlace || a.kind == OutputDescriptor;
    bool bInPlace = b.kind == OutputInPlace || b.kind == OutputDescriptor;
    if (aInPlace && bInPlace) return false;
    if ((a.kind == OutputNew) != (b.kind == OutputNew)) return false;
    return a.dev == b.dev && a.ino == b.ino && (a.kind != OutputNew || a.base == b.base);
}

void OutputReportFailure(const char* name, const std::string& link, int reason) {
    if (link.empty()) {
        std::fprintf(stderr, "dxf2kmx: cannot write '%s': %s\n", name, FileReasonText(reason));
    } else {
        std::fprintf(stderr, "dxf2kmx: cannot write '%s' (a link to '%s'): %s\n", name, link.c_str(),
                     FileReasonText(reason));
    }
}

// Flags for a folder opened only to name entries in it: searching it needs
// no permission to list it.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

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

// True when folder is this process's own folder of descriptors
// (/proc/self/fd, or /proc/thread-self/fd: one thread, one table).
static bool OutputIsOwnDescriptorFolder(int folder) {
    struct stat here, own;
    if (fstat(folder, &here) != 0) return false;
    for (const char* path : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (stat(path, &own) == 0 && own.st_dev == here.st_dev && own.st_ino == here.st_ino) return true;
    }
    return false;
}

// The descriptor that base names in the own descriptor folder, or -1 when
// base is not a decimal number.
static int OutputDescriptorNumber(const std::string& base) {
    if (base.empty() || base.size() > 9) return -1;
    int n = 0;
    for (char c : base) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// When folder/base is one of the process's descriptors, fills t for writing
// through it and returns true; *reason is 0, or why the descriptor cannot
// take the output (EBADF: not open for writing).
static bool OutputTakeDescriptor(int folder, const std::string& base, OutputTarget* t, int* reason) {
    int n = OutputDescriptorNumber(base);
    if (n < 0 || !OutputIsOwnDescriptorFolder(folder)) return false;
    int flags = fcntl(n, F_GETFL);
    struct stat st;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(n, &st) != 0) {
        *reason = EBADF;
        return true;
    }
    t->kind = OutputDescriptor;
    t->descriptor = n;
    t->dev = st.st_dev;
    t->ino = st.st_ino;
    *reason = 0;
    return true;
}

// The kernel's rule for a link in a sticky folder that anyone may write (as
// /tmp): it is followed only by its owner, or when the folder's owner owns
// it, so that no user can lead another's writes through a link of his.
static bool OutputMayFollow(int folder, const struct stat& link) {
    struct stat dir;
    if (fstat(folder, &dir) != 0) return false;
    bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// True when folder lies in /proc, whose links (a descriptor of another
// process, "pipe:[123]") are no paths to follow by their text.
static bool OutputInProc(int folder) {
    constexpr long kProcMagic = 0x9fa0;  // the proc file system's f_type
    struct statfs fs;
    return fstatfs(folder, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

// Links followed from the given name before giving up, as the kernel does.
constexpr int kLinkHopsMax = 40;

static int OutputWalkFolders(int at, const std::string& path, int* hops, int* reason);

// The folder comp names in the open folder cur. A link is followed by its
// text, one component at a time, once the rule for links in shared folders
// allows it (the links of /proc, which are no paths, are the kernel's to
// follow). -1 with *reason set.
static int OutputStepFolder(int cur, const std::string& comp, int* hops, int* reason) {
    struct stat st;
    if (comp != ".." && fstatat(cur, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
        !OutputInProc(cur)) {
        std::string text;
        *reason = !OutputMayFollow(cur, st) ? kReasonStickyLink
                  : ++*hops > kLinkHopsMax  ? ELOOP
                  : !OutputReadLink(cur, comp.c_str(), &text) ? errno
                                                               : 0;
        return *reason != 0 ? -1 : OutputWalkFolders(cur, text, hops, reason);
    }
    int next = openat(cur, comp.c_str(), kFolderFlags);
    if (next < 0) *reason = errno;
    return next;
}

// Opens the folder path names (relative to the folder at, when path is
// relative), one component at a time, so that every link on the way meets
// the rule for links in shared folders and no path length matters. *hops
// counts the links followed. -1 with *reason set.
static int OutputWalkFolders(int at, const std::string& path, int* hops, int* reason) {
    bool absolute = !path.empty() && path[0] == '/';
    int cur = openat(absolute ? AT_FDCWD : at, absolute ? "/" : ".", kFolderFlags);
    if (cur < 0) {
        *reason = errno;
        return -1;
    }
    for (size_t start = 0; start < path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string comp = path.substr(start, slash - start);
        start = slash + 1;
        if (comp.empty() || comp == ".") continue;
        int next = OutputStepFolder(cur, comp, hops, reason);
        close(cur);
        if (next < 0) return -1;
        cur = next;
    }
    return cur;
}

// Opens the folder that holds path (relative to the folder at, when path is
// relative) and sets *base to the entry's name in it. -1 on failure, with
// *reason set; a path ending in '/' names a folder, never a file.
static int OutputOpenFolder(int at, const std::string& path, std::string* base, int* hops, int* reason) {
    size_t slash = path.rfind('/');
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base->empty()) {
        *reason = EISDIR;
        return -1;
    }
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return OutputWalkFolders(at, folder, hops, reason);
}

// One step of the walk at base in folder: fills t and returns true with
// *reason when the walk ends here; false when base is a link to follow.
static bool OutputWalkStep(int folder, const std::string& base, OutputTarget* t, int* reason) {
    if (OutputTakeDescriptor(folder, base, t, reason)) return true;
    struct stat st;
    if (fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Nothing there: a new file, also where a link leads nowhere.
        struct stat dir;
        *reason = errno != ENOENT ? errno : fstat(folder, &dir) != 0 ? errno : 0;
        t->kind = OutputNew;
        if (*reason == 0) {
            t->dev = dir.st_dev;
            t->ino = dir.st_ino;
        }
        return true;
    }
    t->dev = st.st_dev;
    t->ino = st.st_ino;
    *reason = 0;
    if (S_ISREG(st.st_mode)) {
        t->kind = OutputReplace;
        t->mode = st.st_mode & 07777;
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = EISDIR;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        t->kind = OutputInPlace;
        return true;
    }
    if (!OutputMayFollow(folder, st)) {
        *reason = kReasonStickyLink;
        return true;
    }
    struct stat end;
    if (OutputInProc(folder) && fstatat(folder, base.c_str(), &end, 0) == 0 && !S_ISREG(end.st_mode) &&
        !S_ISDIR(end.st_mode)) {
        t->kind = OutputInPlace;
        t->dev = end.st_dev;
        t->ino = end.st_ino;
        return true;
    }
    return false;
}

// Walks from base in folder along its links until an end: see OutputResolve.
// folder is owned; it ends in t, or is closed on failure.
static int OutputWalk(int folder, std::string base, OutputTarget* t, int* hops) {
    for (; *hops <= kLinkHopsMax; ++*hops) {
        int reason = 0;
        if (OutputWalkStep(folder, base, t, &reason)) {
            if (reason != 0 || t->kind == OutputDescriptor) {
                close(folder);
                folder = -1;
            }
            t->folder = folder;
            t->base = base;
            return reason;
        }
        std::string next;
        if (!OutputReadLink(folder, base.c_str(), &t->link)) {
            reason = errno;
        } else {
            int nextFolder = OutputOpenFolder(folder, t->link, &next, hops, &reason);
            if (nextFolder >= 0) {
                close(folder);
                folder = nextFolder;
                base = next;
                continue;
            }
        }
        close(folder);
        return reason;
    }
    close(folder);
    return ELOOP;
}

int OutputResolve(const char* name, OutputTarget* t) {
    OutputTargetClose(t);
    *t = OutputTargetNone();
    if (name[0] == '\0') return ENOENT;
    std::string base;
    int hops = 0;
    int reason = 0;
    int folder = OutputOpenFolder(AT_FDCWD, name, &base, &hops, &reason);
    if (folder < 0) return reason;
    return OutputWalk(folder, base, t, &hops);
}
