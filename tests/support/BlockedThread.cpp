#include "support/BlockedThread.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
/** The futex word the thread waits on, or 0 when it is not in a futex call. The file holds the
    system call's number and then its arguments in hex; a futex call's first is the word's
    address. */
juce::uint64 futexWordOfThread (int kernelThreadId)
{
    const auto line = juce::File ("/proc/self/task/" + juce::String (kernelThreadId) + "/syscall").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (line.trim(), " ", {});
    if (fields.size() < 2 || fields[0].getIntValue() != SYS_futex)
        return 0;
    return (juce::uint64) fields[1].fromFirstOccurrenceOf ("0x", false, true).getHexValue64();
}

bool waitUntilFutexWord (int kernelThreadId, const std::function<bool (juce::uint64)>& matches, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    for (;;)
    {
        if (matches (futexWordOfThread (kernelThreadId)))
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

int currentKernelThreadId()
{
    return (int) ::gettid();
}

bool waitUntilBlockedInside (int kernelThreadId, const void* object, std::size_t objectSize, int timeoutMilliseconds)
{
    const auto first = (juce::uint64) reinterpret_cast<std::uintptr_t> (object);
    return waitUntilFutexWord (
        kernelThreadId, [first, objectSize] (juce::uint64 word) { return word >= first && word < first + objectSize; },
        timeoutMilliseconds);
}

bool waitUntilBlockedOnAnyLock (int kernelThreadId, int timeoutMilliseconds)
{
    return waitUntilFutexWord (
        kernelThreadId, [] (juce::uint64 word) { return word != 0; }, timeoutMilliseconds);
}
} // namespace testsupport
