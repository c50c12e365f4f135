/*
 * Races two threads over one modulation routing: a spawned thread renders note blocks inside a
 * real-time scope, while the test thread polls the routing and keeps requesting a learn. The
 * allocation counts are compared only after the join.
 */
#include "core/qfl/RealtimeThread.h"
#include "support/MessagePump.h"
#include "support/MpeNoteStorm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Run under ThreadSanitizer: the pages poll the routing while MPE notes connect and drop their
// connections, and a learn adds links, on the audio thread.
TEST (ModulationThreads, PollingTheRoutingDuringAnMpeNoteStormIsSafe)
{
    testsupport::MpeNoteStorm fixture;
    auto& routing = fixture.routing();
    const auto attack = fixture.attack;
    const auto release = fixture.release;

    const int allocationsBefore = qfl::RealtimeThread::getNumAllocationsAhead();
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            const qfl::RealtimeThread::Scope realtime;
            for (int block = 0; block < 400 && ! stop.load(); ++block)
                fixture.render (256, testsupport::MpeNoteStorm::block (block));
        });

    int polls = 0;
    for (; polls < 20000; ++polls)
    {
        // Polls 0, 50, 100 and so on to 19950 request a learn, 400 in all.
        if (polls % 50 == 0)
            routing.learnCCModulation (release);
        if (const auto values = routing.getModulationValues (attack))
        {
            for (const auto value : *values)
            {
                EXPECT_TRUE (std::isfinite (value));
            }
        }
        routing.getSourceForDestination (release);
    }
    // Cuts the render loop short if its 400 blocks are not done. The thread holds the fixture by
    // reference, so it must be joined before the fixture goes.
    stop = true;
    audio.join();

    EXPECT_EQ (qfl::RealtimeThread::getNumAllocationsAhead(), allocationsBefore)
        << "a learn on the audio thread notifies without allocating";
    testsupport::pumpMessagesFor (20);
}
