#pragma once

#include "library/QFGroupManager.h"

namespace soundeditortest
{
/** Removes, when it goes, every group that was saved while it lived: the groups folder is the test
    run's, shared by every test. */
class GroupCleanup
{
public:
    explicit GroupCleanup (QFGroupManager& g) : groups (g), before (g.getGroups()) {}

    ~GroupCleanup() { removeNewGroups(); }

    void removeNewGroups()
    {
        for (const auto& key : groups.getGroups())
            if (before.count (key) == 0)
                groups.removeGroup (key);
    }

private:
    QFGroupManager& groups;
    const QFKeySet before;
};
} // namespace soundeditortest
