#pragma once

#include "support/SanitizerSlowdown.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport
{
/** A hang check, not a timing assertion: while it exists, a thread waits for it to go; when that
    does not happen within the bound (generous, far beyond any normal run, and scaled by the
    sanitizer's slowdown), it names what hung on the error output and aborts the test process, so a
    load that never returns fails its test instead of stalling the run until ctest's own time-out. */
class LivenessWatchdog
{
public:
    static constexpr int plainBuildBoundSeconds = 120;
    static constexpr int defaultBoundSeconds = plainBuildBoundSeconds * sanitizerSlowdown;

    explicit LivenessWatchdog (juce::String whatRuns, int boundSeconds = defaultBoundSeconds)
        : what (std::move (whatRuns)), bound (boundSeconds), watcher ([this] { watch(); })
    {
    }

    ~LivenessWatchdog()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            returned = true;
        }
        wake.notify_all();
        watcher.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! wake.wait_for (lock, std::chrono::seconds (bound), [this] { return returned; }))
        {
            std::fprintf (stderr, "\nLivenessWatchdog: %s did not return within %d s\n", what.toRawUTF8(), bound);
            std::fflush (stderr);
            std::abort();
        }
    }

    const juce::String what;
    const int bound;
    std::mutex mutex;
    std::condition_variable wake;
    bool returned = false;
    std::thread watcher; // last: it starts once the rest is built

    JUCE_DECLARE_NON_COPYABLE (LivenessWatchdog)
};
} // namespace testsupport
