#pragma once

#include "model/QFInstanceContext.h"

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
};
