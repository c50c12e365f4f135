#pragma once

#include "model/QFInstanceContext.h"

class QFGroupManager;

/** What the library needs of its instance that names library classes. The instance's owner
    provides it. */
class QFLibraryContext : public QFInstanceContext
{
public:
    virtual QFGroupManager& getGroupManager() = 0;
};
