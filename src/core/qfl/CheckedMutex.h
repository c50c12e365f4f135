#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace qfl
{

/** A non-recursive mutex that knows which thread holds it.

    Objects without a lock of their own rely on their callers holding the owner's lock; with this
    mutex they can assert that in debug builds. Usable with std::lock_guard and std::unique_lock. */
class CheckedMutex
{
public:
    CheckedMutex() = default;

    void lock()
    {
        mutex.lock();
        owner.store (std::this_thread::get_id(), std::memory_order_relaxed);
    }

    bool try_lock()
    {
        if (! mutex.try_lock())
            return false;
        owner.store (std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }

    void unlock()
    {
        owner.store (std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }

    /** Only the holder can see its own id here, so the answer is exact for the calling thread. */
    bool isHeldByCurrentThread() const noexcept
    {
        return owner.load (std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex;
    std::atomic<std::thread::id> owner {};

    CheckedMutex (const CheckedMutex&) = delete;
    CheckedMutex& operator= (const CheckedMutex&) = delete;
};

} // namespace qfl
