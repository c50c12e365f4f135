#pragma once

#include "core/qfl/LiveInstances.h"

#include <memory>

namespace qfl
{

/** Holds a process-wide object that renders use (worker threads, the shifters' reserves), made on
    first use and kept as a function-local static.

    The holder goes with the process's exit handlers, or when a plug-in module is unloaded. A
    module is unloaded once the host has destroyed its instances, and the object goes with the
    holder then. But a process may exit while an audio thread still renders through a live
    instance (exit() from another thread, as the framework's display error handler calls it): the
    object is then left to the system, so that the render never meets it destroyed, and the
    process ends with its own status. */
template <typename T>
class RenderSingleton
{
public:
    /** makeObject returns a new T (std::unique_ptr<T>). */
    template <typename MakeObject>
    explicit RenderSingleton (MakeObject&& makeObject) : object (makeObject().release())
    {
    }

    ~RenderSingleton()
    {
        if (LiveInstances::count() == 0)
            delete object;
    }

    T& get() const noexcept { return *object; }

    RenderSingleton (const RenderSingleton&) = delete;
    RenderSingleton& operator= (const RenderSingleton&) = delete;

private:
    T* const object;
};

} // namespace qfl
