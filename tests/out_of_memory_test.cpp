// Running out of memory: the library reports it to its caller as
// std::bad_alloc and never ends the process; the program says so and ends
// with status 1. The heap is made to run out for real, by a limit on the
// address space of a child process.
#include "dxf2kmx/dxf2kmx.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The sanitizers reserve terabytes of address space for their shadow memory,
// so a limit on it stops them, not the code under test.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Headroom above what the process already maps when the limit is set: far
// less than the conversion below needs. Bytes.
constexpr rlim_t kHeadroom = 48u << 20;

// Short lines on a lattice, none crossing another: the import and its
// console text alone need some 200 bytes a line.
std::string LatticeDrawing(int lines) {
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < lines; ++i) {
        int x = (i % 1000) * 10;
        int y = (i / 1000) * 10;
        dxf += "0\nLINE\n8\n0\n62\n1\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
               "\n11\n" + std::to_string(x + 5) + "\n21\n" + std::to_string(y + 5) + "\n";
    }
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

// Bytes of address space the process maps now.
rlim_t MappedBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Heap bytes in use, in the arena and in blocks of their own.
size_t HeapBytesInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What a child that worked under the limit ended with.
enum ChildEnd { kThrewBadAlloc = 10, kConverted = 11, kThrewOther = 12, kKeptMemory = 13 };

// Runs work in a child under the limit, three times over. A std::bad_alloc
// counts only when the last run gave back every heap byte it took: the
// allocator keeps a few hundred bytes of its own bookkeeping the first times
// the heap meets the limit, while a leak would grow with every run.
template <typename Work>
int RunUnderLimit(Work work) {
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{MappedBytes() + kHeadroom, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        int end = kConverted;
        for (int run = 0; run < 3; ++run) {
            size_t before = HeapBytesInUse();
            end = kConverted;
            try {
                if (!work()) end = kThrewOther;
            } catch (const std::bad_alloc&) {
                end = kThrewBadAlloc;
            } catch (...) {
                end = kThrewOther;
            }
            // Measured here, the exception itself released.
            if (end == kThrewBadAlloc && run == 2 && HeapBytesInUse() != before) end = kKeptMemory;
            if (end != kThrewBadAlloc) break;
        }
        _exit(end);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ConvertUnderLimit(const std::string& dxf) {
    return RunUnderLimit([&dxf] { return Dxf2kmxConvert(dxf.data(), dxf.size()).lines != 0; });
}

TEST(OutOfMemory, LibraryThrowsBadAllocAndTheHostLivesOn) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit stops the sanitizers themselves";
    const std::string dxf = LatticeDrawing(400000);
    EXPECT_EQ(ConvertUnderLimit(dxf), kThrewBadAlloc);
    // The same drawing converts in full without the limit, so it was the
    // limit that failed it.
    const std::string small = LatticeDrawing(100);
    EXPECT_EQ(Dxf2kmxConvert(small.data(), small.size()).lines, 100);
}

// The model's own making: a copy of lines that runs out half way gives back
// the pattern, its nodes and its lines before the exception arrives.
TEST(OutOfMemory, PatternCopyReleasesEverythingItTook) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit stops the sanitizers themselves";
    const std::vector<Line> lines(1000000, Line{0.0, 0.0, 1.0, 1.0, 1});  // the copy needs some 64 MB
    EXPECT_EQ(RunUnderLimit([&lines] {
                  CreasePatternOwner cp(CreasePatternFromLines(lines.data(), lines.size()));
                  return cp != nullptr;
              }),
              kThrewBadAlloc);
}

TEST(OutOfMemory, ProgramSaysSoAndEndsWithOne) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit stops the sanitizers themselves";
    const fs::path dir = TempFolderNew("oom");
    ASSERT_FALSE(dir.empty());
    WriteFile(dir / "big.dxf", LatticeDrawing(400000));
    // 32 MiB of address space: the program and its C++ library start in a
    // few MiB; the drawing needs about 70 MiB.
    Launch launch{{"big.dxf"}, ""};
    launch.addressSpaceLimit = rlim_t{32} << 20;
    Outcome run = RunProgram(dir, launch);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dxf2kmx: out of memory\n");
    // Nothing is written beside the drawing: no document, no temporary file.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename(), "big.dxf");
    }
    fs::remove_all(dir);
}

}  // namespace
