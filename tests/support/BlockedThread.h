#pragma once

#include <cstddef>

namespace testsupport
{
/** The calling thread's kernel id, to hand to waitUntilBlockedInside from another thread. */
int currentKernelThreadId();

/** Waits until the thread (a kernel id) sleeps in a futex wait on a word inside the object, as a
    thread does that blocks on a mutex or condition the object holds; false when that has not
    happened by the timeout. It shows a thread has reached the lock, so a test can check what the
    lock keeps from happening without guessing how long the thread needs to get there. Linux only:
    it reads the thread's current system call from /proc. */
bool waitUntilBlockedInside (int kernelThreadId, const void* object, std::size_t objectSize,
                             int timeoutMilliseconds = 5000);

/** Waits until the thread sleeps in a futex wait on any word, for a lock the test cannot reach
    (one held on the heap by the object under test); false when that has not happened by the
    timeout. The test must know the thread has nothing else to wait for at that point. */
bool waitUntilBlockedOnAnyLock (int kernelThreadId, int timeoutMilliseconds = 5000);

template <typename Object>
bool waitUntilBlockedOn (int kernelThreadId, const Object& object, int timeoutMilliseconds = 5000)
{
    return waitUntilBlockedInside (kernelThreadId, &object, sizeof (Object), timeoutMilliseconds);
}
} // namespace testsupport
