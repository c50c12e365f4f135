#pragma once

#include "core/QFLargePageArena.h"

/** A base for the classes whose objects live in the large-page arena (see QFLargePageArena):
    new and delete of the class and of its subclasses go there. */
class QFLargePageObject
{
public:
    static void* operator new (size_t bytes) { return QFLargePageArena::allocate (bytes); }
    static void operator delete (void* memory, size_t bytes) noexcept { QFLargePageArena::deallocate (memory, bytes); }
};
