#pragma once

#include "core/qfl/RealtimeWorkers.h"

namespace testsupport
{
/** Sets how many render helpers' workers take tasks for the scope (at most those there are), and
    puts every one back after. */
class WorkersInUse
{
public:
    explicit WorkersInUse (int count) { qfl::RealtimeWorkers::getInstance().setWorkersInUse (count); }
    ~WorkersInUse()
    {
        auto& workers = qfl::RealtimeWorkers::getInstance();
        workers.setWorkersInUse (workers.getNumWorkers());
    }

    WorkersInUse (const WorkersInUse&) = delete;
    WorkersInUse& operator= (const WorkersInUse&) = delete;
};
} // namespace testsupport
