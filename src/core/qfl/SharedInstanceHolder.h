#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qfl
{

/** Keeps one object of type T per process for as long as someone uses it; every process-wide
    shared object is kept this way.

    Each such object's getSharedInstance holds one of these as a function-local static. The holder
    keeps only a weak pointer, guarded by a spin lock (20 quick tries, then a yield between tries):
    the object dies with its last user (on that user's thread, outside the holder's lock) and the
    next get() makes a new one.
*/
template <typename T>
class SharedInstanceHolder
{
public:
    SharedInstanceHolder() = default;

    /** The live object, or a default-constructed one when none is alive. */
    std::shared_ptr<T> get()
    {
        return get ([] { return std::make_unique<T>(); });
    }

    /** The live object, or one made by makeInstance (returning std::unique_ptr<T>) when none is
        alive. makeInstance runs under the holder's spin lock, so it must not reach this holder. */
    template <typename MakeInstance>
    std::shared_ptr<T> get (MakeInstance&& makeInstance)
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (auto existing = instance.lock())
            return existing;

        std::shared_ptr<T> made (makeInstance());
        instance = made;
        return made;
    }

    /** The live object; empty when none is alive. Never makes one. */
    std::shared_ptr<T> getExisting()
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return instance.lock();
    }

private:
    juce::SpinLock lock;
    std::weak_ptr<T> instance;

    JUCE_DECLARE_NON_COPYABLE (SharedInstanceHolder)
};

} // namespace qfl
