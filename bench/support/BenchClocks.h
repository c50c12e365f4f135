#pragma once

#include <ctime>

/** CPU-time clocks for the benchmarks, in seconds. */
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
} // namespace BenchClocks
