#pragma once

// The built program as a child process: given arguments, standard input bytes
// (or a closed standard input), a working folder and limits; back come its
// standard output, standard error, exit status or ending signal, and its peak
// memory. A hang ends at a time limit instead of stalling the tests.

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Long enough for the slowest run under the sanitizers; only a hang
// reaches it.
constexpr int kProgramSeconds = 120;

// How the program is started.
struct Launch {
    std::vector<std::string> args;
    std::optional<std::string> input;  // standard input; none: closed
    rlim_t fileSizeLimit = RLIM_INFINITY;     // bytes a file may grow to (ulimit -f)
    rlim_t addressSpaceLimit = RLIM_INFINITY;  // bytes of memory the program may map (ulimit -v)
    bool ignoreFileSizeSignal = false;  // as a shell's trap '' XFSZ leaves it
    int folder = -1;  // when set, the working folder (one too deep to name by its path)
};

struct Outcome {
    bool exited = false;    // ended by itself, not by a signal or the time limit
    int status = -1;        // exit status when exited, else -1
    int signal = 0;         // the signal that ended it, or 0
    bool timedOut = false;  // killed at the time limit
    std::string out;
    std::string err;
    long maxRssKb = 0;  // peak resident memory of this child alone
};

// The program as a child process working in dir, its standard streams in
// files of a folder of its own. It waits at a gate until Release (or Finish),
// so a test can prepare for its pid.
class Child {
public:
    Child(const std::filesystem::path& dir, const Launch& launch) : io_(TempFolderNew("io")) {
        EXPECT_FALSE(io_.empty());
        std::vector<std::string> words = {DXF2KMX_BINARY};
        words.insert(words.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (launch.input) WriteFile(io_ / "stdin", *launch.input);
        std::string in = (io_ / "stdin").string(), out = (io_ / "stdout").string(), err = (io_ / "stderr").string();
        int gate[2];
        if (pipe(gate) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here to execv: the test
            // process may hold locks in other threads.
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 1) _exit(126);
            close(gate[0]);
            Redirect(launch.input ? in.c_str() : nullptr, out.c_str(), err.c_str());
            struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
            if (launch.fileSizeLimit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
            struct rlimit memory = {launch.addressSpaceLimit, launch.addressSpaceLimit};
            if (launch.addressSpaceLimit != RLIM_INFINITY) setrlimit(RLIMIT_AS, &memory);
            std::signal(SIGXFSZ, launch.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
            std::signal(SIGPIPE, SIG_DFL);
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (launch.folder >= 0 && fchdir(launch.folder) != 0) _exit(126);
            // Signals that dump core must not leave a core file in the user's folder.
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(gate[0]);
        gate_ = gate[1];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (gate_ >= 0) close(gate_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!io_.empty()) std::filesystem::remove_all(io_, ignored);
    }

    pid_t pid() const { return pid_; }

    // Lets the child past the gate to start the program.
    void Release() {
        char go = 1;
        EXPECT_EQ(write(gate_, &go, 1), 1);
        close(gate_);
        gate_ = -1;
    }

    // Waits for the end, killing the child at the time limit (seconds).
    Outcome Finish(int seconds = kProgramSeconds) {
        if (gate_ >= 0) Release();
        Outcome o;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int raw = 0;
        struct rusage usage {};
        while (wait4(pid_, &raw, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                wait4(pid_, &raw, 0, &usage);
                o.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        o.exited = !o.timedOut && WIFEXITED(raw);
        o.status = o.exited ? WEXITSTATUS(raw) : -1;
        o.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        o.out = ReadFile(io_ / "stdout");
        o.err = ReadFile(io_ / "stderr");
        o.maxRssKb = usage.ru_maxrss;
        return o;
    }

private:
    static void Redirect(const char* in, const char* out, const char* err) {
        if (in == nullptr) {
            close(0);
        } else {
            int fd = open(in, O_RDONLY);
            dup2(fd, 0);
            close(fd);
        }
        int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
        fd = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }

    std::filesystem::path io_;  // the child's standard streams, outside its working folder
    pid_t pid_ = -1;
    int gate_ = -1;
    bool reaped_ = false;
};

// Runs the program in dir to its end (or the time limit, in seconds).
inline Outcome RunProgram(const std::filesystem::path& dir, const Launch& launch, int seconds = kProgramSeconds) {
    Child child(dir, launch);
    return child.Finish(seconds);
}
