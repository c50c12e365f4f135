#include "core/qfl/RealtimeThread.h"
#include "model/QFLayer.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "support/MessagePump.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using testsupport::PlayingFixture;

namespace
{
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;
} // namespace

// Run under ThreadSanitizer: the pages poll the routing while MPE notes connect and drop their
// connections, and a learn adds links, on the audio thread.
TEST (ModulationThreads, PollingTheRoutingDuringAnMpeNoteStormIsSafe)
{
    PlayingFixture fixture;
    fixture.midiManager().setMpeEnabledSource ([] { return true; });
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.25f), { 0, 127 }, 60));
    auto& routing = fixture.state().getModulationManager();
    const auto attack = Dest::layerParameter (Dest::Kind::layerAttack, 0);
    const auto release = Dest::layerParameter (Dest::Kind::layerRelease, 0);
    routing.addModulation (Source::mpe (Source::Kind::mpePressure), attack);
    fixture.render (1);

    const int allocationsBefore = qfl::RealtimeThread::getNumAllocationsAhead();
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            const qfl::RealtimeThread::Scope realtime;
            for (int block = 0; block < 400 && ! stop.load(); ++block)
            {
                juce::MidiBuffer midi;
                for (int channel = 2; channel <= 16; ++channel)
                {
                    const int note = 40 + (block + channel) % 40;
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), channel);
                    midi.addEvent (juce::MidiMessage::channelPressureChange (channel, block % 128), 20 + channel);
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note), 100 + channel);
                }
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + block % 10, 64), 200);
                fixture.render (256, midi);
            }
        });

    int polls = 0;
    for (; polls < 20000; ++polls)
    {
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
    stop = true;
    audio.join();

    EXPECT_EQ (qfl::RealtimeThread::getNumAllocationsAhead(), allocationsBefore)
        << "a learn on the audio thread notifies without allocating";
    testsupport::pumpMessagesFor (20);
    fixture.midiManager().setMpeEnabledSource (nullptr);
}
