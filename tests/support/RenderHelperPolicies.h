#pragma once

#include "core/qfl/RealtimeWorkers.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>

namespace testsupport
{
/** The scheduling policy of each of the process's render helpers, as the system reports it. */
inline std::vector<int> renderHelperPolicies()
{
    std::vector<int> policies;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        if (name == qfl::RealtimeWorkers::threadName)
            policies.push_back (::sched_getscheduler ((pid_t) std::stoi (task.path().filename().string())));
    }
    return policies;
}
} // namespace testsupport
