#pragma once

#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "performance/QFArpEngine.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace arptest
{
/** 1/16 at 120 beats per minute and 48 kHz. */
constexpr double sampleRate = 48000.0;
constexpr int sixteenth = 6000;

/** One event the arpeggiator let through or wrote, at its sample from the start of the run. */
struct Played
{
    int time;
    juce::MidiMessage message;

    bool isOn() const { return message.isNoteOn(); }
    bool isOff() const { return message.isNoteOff(); }
    int note() const { return message.getNoteNumber(); }
    std::string describe() const
    {
        return std::to_string (time) + (isOn() ? " on " : isOff() ? " off " : " other ") + std::to_string (note());
    }
};

struct Input
{
    int time;
    juce::MidiMessage message;
};

inline juce::MidiMessage keyDown (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

inline juce::MidiMessage keyUp (int note)
{
    return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0);
}

inline juce::MidiMessage pedal (bool down)
{
    return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0);
}

/** Note-ons grouped by the sample they start at. */
inline std::vector<std::pair<int, std::vector<int>>> triggersOf (const std::vector<Played>& played)
{
    std::vector<std::pair<int, std::vector<int>>> triggers;
    for (const auto& p : played)
    {
        if (! p.isOn())
            continue;
        if (triggers.empty() || triggers.back().first != p.time)
            triggers.push_back ({ p.time, {} });
        triggers.back().second.push_back (p.note());
    }
    return triggers;
}

inline std::vector<int> startTimesOf (const std::vector<Played>& played)
{
    std::vector<int> times;
    for (const auto& trigger : triggersOf (played))
        times.push_back (trigger.first);
    return times;
}

/** Notes still sounding at the end, counting each note-on against the next note-off. */
inline std::vector<int> hangingNotes (const std::vector<Played>& played)
{
    std::map<int, int> sounding;
    for (const auto& p : played)
    {
        if (p.isOn())
            sounding[p.note()] = 1;
        else if (p.isOff())
            sounding[p.note()] = 0;
    }
    std::vector<int> hanging;
    for (const auto& [note, on] : sounding)
        if (on != 0)
            hanging.push_back (note);
    return hanging;
}

/** An instance whose live state's four layers each have an arpeggiator. */
struct ArpFixture : ::testing::Test
{
    QFProcessor processor;
    QFManager& manager = processor.getManager();
    std::array<QFArpEngine*, QFState::numLayers> engines {};

    ArpFixture()
    {
        processor.getPlayhead().setSampleRate (sampleRate);
        engines = enginesOf (live());
    }

    QFState& live() { return manager.getModel().getLiveState(); }

    /** A fresh live state, whose layers and arpeggiators start from their defaults. */
    void renewLiveState()
    {
        manager.loadInitState();
        engines = enginesOf (live());
    }

    /** The arpeggiators of a state's layers, with repeatable random generators. */
    std::array<QFArpEngine*, QFState::numLayers> enginesOf (QFState& state)
    {
        std::array<QFArpEngine*, QFState::numLayers> found {};
        for (int index = 0; index < QFState::numLayers; ++index)
        {
            found[(size_t) index] = &state.getLayer (index).getArpEngine();
            found[(size_t) index]->seedRandomGenerators (1000 + index);
        }
        return found;
    }

    QFArpEngine& arp (int index = 0) { return *engines[(size_t) index]; }
    QFLayer& layer (int index = 0) { return dynamic_cast<QFLayer&> (arp (index).getOwner()); }

    /** Feeds the input to the engine block by block, as the layer renderer does, and gives back
        everything the block buffers hold afterwards, at their times from the start. Between
        blocks, the callback may change settings. */
    std::vector<Played> run (const std::vector<Input>& input, int numSamples, int blockSize = 512,
                             const std::function<void (int blockStart)>& beforeBlock = {})
    {
        return runEngine (arp(), input, numSamples, blockSize, beforeBlock);
    }

    static std::vector<Played> runEngine (QFArpEngine& engine, const std::vector<Input>& input, int numSamples,
                                          int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<Played> played;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int length = std::min (blockSize, numSamples - start);
            if (beforeBlock)
                beforeBlock (start);

            juce::MidiBuffer midi;
            for (const auto& in : input)
                if (in.time >= start && in.time < start + length)
                    midi.addEvent (in.message, in.time - start);

            engine.process (midi, length);
            for (const auto metadata : midi)
            {
                // The renderer plays only what lies inside the block.
                EXPECT_TRUE (metadata.samplePosition >= 0 && metadata.samplePosition < length)
                    << "event at " << metadata.samplePosition << " in a block of " << length;
                played.push_back ({ start + metadata.samplePosition, metadata.getMessage() });
            }
        }
        return played;
    }
};
} // namespace arptest
