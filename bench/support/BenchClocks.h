#pragma once

#include <sys/resource.h>

#include <ctime>

/** CPU-time clocks (in seconds) and fault counts for the benchmarks. */
namespace BenchClocks
{
/** The time a CPU-time clock (of a thread, or of the process) has counted so far. */
inline double cpuSeconds (clockid_t clock)
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** CPU time of the calling thread: its own work, whatever else the machine runs. */
inline double threadSeconds()
{
    return cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
}

/** Page faults the calling thread has taken so far (memory it touched first, among others). */
inline long threadPageFaults()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
} // namespace BenchClocks
