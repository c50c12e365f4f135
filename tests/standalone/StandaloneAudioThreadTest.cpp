// The stand-alone program's audio thread at a real-time priority: a device's own thread, an ordinary
// one, calls the holder back, as JUCE's ALSA device does, under the limits a system may set.

#include "standalone/QFAudioThreadPriority.h"
#include "standalone/QFStandaloneHolder.h"

#include "support/CapturedLog.h"
#include "support/FakeAudioDevices.h"
#include "support/MessagePump.h"
#include "support/NiceCapability.h"
#include "support/ScopedRealtimeLimit.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{
struct Case
{
    const char* name;
    /** The process's RLIMIT_RTPRIO. */
    rlim_t limit;
    /** Whether the device's thread keeps CAP_SYS_NICE (where the test has it). */
    bool keepsCapability;
    const char* deviceType;
    qfl::ThreadScheduling expected;
    bool refusalSaid;
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

const qfl::ThreadScheduling ordinary { SCHED_OTHER, 0 };

const Case cases[] = {
    { "RefusedWithoutLimitOrCapability", 0, false, "ALSA", ordinary, true },
    { "LoweredToALowerLimit", 5, false, "ALSA", { SCHED_FIFO, 5 }, false },
    { "WithinTheLimit", 20, false, "ALSA", { SCHED_FIFO, QFAudioThreadPriority::priority }, false },
    { "ByTheCapability", 0, true, "ALSA", { SCHED_FIFO, QFAudioThreadPriority::priority }, false },
    { "JackKeepsItsOwn", 0, true, QFAudioThreadPriority::jackTypeName, ordinary, false },
};

/** Gives a device's thread the case's capabilities. */
void treatAsCase (const Case& c, std::atomic<bool>& dropped)
{
    if (! c.keepsCapability)
        dropped = testsupport::dropNiceCapabilityOfCallingThread();
}

/** What the system allows a thread treated as the case's, asked of it directly on a thread of the
    test: whether the capability goes, and whether the lowest real-time priority may be taken. */
struct Allowed
{
    bool capabilityDropped = false;
    bool realtime = false;
};

Allowed askTheSystem (const Case& c)
{
    Allowed allowed;
    std::thread probe (
        [&]
        {
            std::atomic<bool> dropped { false };
            treatAsCase (c, dropped);
            allowed.capabilityDropped = dropped;
            sched_param parameters {};
            parameters.sched_priority = sched_get_priority_min (SCHED_FIFO);
            allowed.realtime = ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &parameters) == 0;
        });
    probe.join();
    return allowed;
}

class StandaloneAudioThread : public ::testing::TestWithParam<Case>
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    /** Starts a device that calls the holder back from a thread of its own, until the holder has
        taken up the outcome of the start; false when that did not come. */
    bool playOnce (QFStandaloneHolder& holder, testsupport::FakeDevice& device)
    {
        device.start (&holder);
        return testsupport::pumpMessagesUntil (
            [&] { return device.getNumCallbacks() >= 2 && ! holder.getAudioThreadPriority().isAwaitingOutcome(); });
    }

    juce::File folder = testsupport::makeUniqueTemporaryFolder ("plinkmoor-audio-thread");
};
} // namespace

// JUCE's ALSA device calls back from a thread of ordinary priority. The holder raises it to a
// real-time one with its first callback after each start, as far as the process's limit or the
// capability allow; where neither does, the thread stays as it was and the log says why, once
// however often the device starts. JACK's threads are left as JACK set them.
TEST_P (StandaloneAudioThread, TakesARealtimePriorityWhereGrantedAndSaysOnceWhenRefused)
{
    const auto& c = GetParam();
    const testsupport::ScopedRealtimeLimit limit (c.limit);
    if (! limit.isSet())
        GTEST_SKIP() << "RLIMIT_RTPRIO cannot be set to " << c.limit << " here (hard limit " << limit.getHardLimit()
                     << ")";
    if (c.keepsCapability && ! testsupport::callingThreadHasNiceCapability())
        GTEST_SKIP() << "the test runs without CAP_SYS_NICE";
    const auto allowed = askTheSystem (c);
    if (! c.keepsCapability && ! allowed.capabilityDropped)
        GTEST_SKIP() << "the system keeps CAP_SYS_NICE on a thread that drops it";
    if (allowed.realtime != (c.limit > 0 || c.keepsCapability))
        GTEST_SKIP() << (allowed.realtime ? "the system grants a real-time priority without limit or capability"
                                          : "the system refuses a real-time priority all the same (a control group "
                                            "without real-time time?)");

    const testsupport::CapturedLog log;
    QFStandaloneHolder holder (folder.getChildFile (QFStandaloneHolder::stateFileName));
    holder.getDeviceManager().closeAudioDevice(); // nothing else calls the holder meanwhile

    constexpr int starts = 3;
    for (int start = 0; start < starts; ++start)
    {
        std::atomic<bool> dropped { false };
        testsupport::FakeDevice device ("Playing", c.deviceType, { true, [&] { treatAsCase (c, dropped); } });
        ASSERT_TRUE (playOnce (holder, device)) << "start " << start;
        device.stop();
        EXPECT_EQ (dropped.load(), ! c.keepsCapability) << "start " << start;
        const auto scheduling = device.getThreadScheduling();
        EXPECT_EQ (scheduling.policy, c.expected.policy) << "start " << start;
        EXPECT_EQ (scheduling.priority, c.expected.priority) << "start " << start;
    }

    const auto said = log.linesWith (QFAudioThreadPriority::refusalMessage);
    ASSERT_EQ (said.size(), c.refusalSaid ? 1 : 0) << log.linesWith ({}).joinIntoString ("\n");
    if (c.refusalSaid)
    {
        EXPECT_TRUE (said[0].contains (std::strerror (EPERM))) << said[0];
        EXPECT_TRUE (said[0].contains ("RLIMIT_RTPRIO 0")) << said[0];
    }
}

INSTANTIATE_TEST_SUITE_P (Limits, StandaloneAudioThread, ::testing::ValuesIn (cases),
                          [] (const auto& test) { return std::string (test.param.name); });
