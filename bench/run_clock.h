#pragma once

// The clocks and the memory gauge the stage drivers (scale_run, graph_run)
// print their key=value lines with.

#include <sys/resource.h>

#include <chrono>
#include <ctime>

// Wall-clock time, seconds.
inline double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process, seconds: on a machine shared with other
// work it varies less than the wall clock.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Peak resident size of this process, MB.
inline double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
