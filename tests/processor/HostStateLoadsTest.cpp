// A host restores states on threads of its own, as every VST3 host on Linux without an open
// editor and every CLAP host does, while the plug-in's message thread (this one) deletes the
// states they replace and loads its initial state on program changes, and an audio thread renders
// chords. Run it under ThreadSanitizer and AddressSanitizer with PLINKMOOR_HOST_LOADS raised.

#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFilePool.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFProcessor.h"
#include "support/BinaryXml.h"
#include "support/LivenessWatchdog.h"
#include "support/MessagePump.h"
#include "support/StatesInTurn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using testsupport::StatesInTurn;

/** At least this many blocks after the loads, as a host goes on playing. */
constexpr int blocksAfterTheLoads = 16;

StatesInTurn::Plugin pluginOf (QFProcessor& processor)
{
    StatesInTurn::Plugin plugin;
    plugin.load = [&processor] (const juce::XmlElement& state)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    };
    plugin.save = [&processor]
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return std::move (testsupport::BinaryXml (chunk).xml);
    };
    plugin.render = [&processor, buffer = juce::AudioBuffer<float> (processor.getTotalNumOutputChannels(),
                                                                    StatesInTurn::blockSize)] (
                        const juce::MidiBuffer& events) mutable
    {
        auto midi = events;
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, StatesInTurn::blockSize);
    };
    return plugin;
}

int countEntriesOf (const QFState& state)
{
    int entries = 0;
    for (int layer = 0; layer < QFState::numLayers; ++layer)
        for (const auto& sound : state.getLayer (layer).sounds)
            entries += (int) sound->entries.size();
    return entries;
}
} // namespace

TEST (HostStateLoads, StatesRestoredInTurnOnHostThreadsMeetTheMessageThreadAndTheAudioThread)
{
    struct Case
    {
        const char* name;
        bool programChanges;
        int hostThreads;
    };
    const Case cases[] = {
        { "host loads", false, 1 },
        { "host loads beside program changes", true, 1 },
        // Outside the interfaces' threading rules, but the loads still happen one after another.
        { "two host threads at once", false, 2 },
    };

    for (const auto& c : cases)
    {
        const testsupport::LivenessWatchdog watchdog (c.name, testsupport::LivenessWatchdog::defaultBoundSeconds
                                                                  * StatesInTurn::runLengthMultiple());
        QFProcessor processor;
        processor.prepareToPlay (StatesInTurn::sampleRate, StatesInTurn::blockSize);
        juce::MemoryBlock initial;
        processor.getStateInformation (initial);
        StatesInTurn host (pluginOf (processor), *testsupport::BinaryXml (initial).xml);

        host.startRendering (c.programChanges);
        std::atomic<int> loading { c.hostThreads };
        std::vector<std::thread> hostThreads;
        for (int i = 0; i < c.hostThreads; ++i)
            hostThreads.emplace_back (
                [&]
                {
                    host.loadInTurn (StatesInTurn::rounds());
                    --loading;
                });
        while (loading > 0)
            testsupport::pumpMessagesUntil ([&] { return loading == 0; });
        for (auto& thread : hostThreads)
            thread.join();
        host.stopRendering();

        host.expectWholeSaves (c.programChanges, c.hostThreads, c.name);

        // Every replaced state is deleted (here, on the message thread), and the pool holds the
        // handles of the live state only. A program change the audio thread saw last loads its
        // state here only now, and the fade away from the state it replaces needs blocks to end.
        const auto render = pluginOf (processor).render;
        if (c.programChanges)
        {
            juce::MidiBuffer programChange;
            programChange.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
            programChange.addEvent (juce::MidiMessage::programChange (1, 0), 1);
            render (programChange);
        }
        testsupport::deliverPendingMessages();
        auto& model = processor.getManager().getModel();
        int blocks = 0;
        EXPECT_TRUE (testsupport::pumpMessagesUntil (
            [&]
            {
                render ({});
                return ++blocks >= blocksAfterTheLoads && model.getNumFadingStates() == 0
                       && model.getNumRetiredStates() == 0;
            }))
            << c.name;
        EXPECT_EQ (processor.getManager().getSoundFilePool().getNumHandles(), countEntriesOf (model.getLiveState()))
            << c.name;
    }
}
