#pragma once

#include "model/QFInstanceContext.h"

#include <mutex>

class QFLibraryManager;
class QFGroupManager;

/** What the library needs of its instance that names library classes. The instance's owner
    provides it. */
class QFLibraryContext : public QFInstanceContext
{
public:
    virtual QFLibraryManager& getLibraryManager() = 0;
    virtual QFGroupManager& getGroupManager() = 0;
    /** Records an undo step of the whole live state before the library changes it. */
    virtual void recordUndoState() = 0;
    /** Held through every load of a whole state (a host's chunk, a program change, a preset, an
        undo step, the initial state) and every reading of one, on whichever thread they come:
        loads run one after another, so the later wins as a whole. Re-entrant, as one load may
        run another (a program change loads a preset). */
    virtual std::recursive_mutex& getStateLoadLock() = 0;
};
