#pragma once

#include <fstream>
#include <string>

/** The process's memory as Linux reports it, for the benchmarks. */
namespace ProcessMemory
{
/** A size line of /proc/self/status ("VmHWM:" the peak resident size, "VmRSS:" the present one),
    in MB; 0 when the line is missing. */
inline double statusMegabytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (field.size())) / 1024.0;
    return 0.0;
}
} // namespace ProcessMemory
