/*
 * Checks controller modulation by ear, so to speak: a sine is played through the whole render and
 * its peak or frequency is measured for different controller values. A test adds a sound, links a
 * controller to a destination, then sends the controller before the note so that the voice starts
 * with the value in place. Measuring begins after a settling time.
 */
#include "effects/QFEffectDestinations.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

namespace
{
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;

struct ModulationRenderFixture : testsupport::PlayingFixture, ::testing::Test
{
    static constexpr int note = 69;
    static constexpr int settle = 4096;
    static constexpr int measured = 4096;

    QFModulationManager& routing() { return state().getModulationManager(); }

    void playSine (double frequency) { addSound (describe (sine (frequency), { note, note + 1 }, note)); }

    /** Plays the note after a controller message, and returns the peak and the frequency of what
        follows the settling time on layer 0's bus. */
    std::pair<float, double> playAfterController (int number, int value)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        // One sample after the controller, so the value is already there when the voice starts.
        // The note-off falls at 8192, just where the measured stretch ends, which keeps the
        // release out of it; the two extra blocks let the note-off be processed.
        events.addEvent (noteOn (note), 1);
        events.addEvent (noteOff (note), settle + measured);
        render (settle + measured + 2 * blockSize, events);
        const auto* samples = layerBuses[0].getReadPointer (0, settle);
        return { peakOf (layerBuses[0], 0, settle, measured), frequencyOf (samples, measured) };
    }
};
} // namespace

TEST_F (ModulationRenderFixture, ControllerOnLayerTransposeShiftsThePitch)
{
    playSine (440.0);
    routing().addModulation (Source::cc (20, 1), Dest::layerParameter (Dest::Kind::layerTranspose, 0));
    routing().getLinks()[0]->getState().setRange (0.5f, 1.0f); // no shift .. one octave up

    const auto unshifted = playAfterController (20, 0);
    const auto octaveUp = playAfterController (20, 127);
    EXPECT_NEAR (unshifted.second, 440.0, 2.0);
    EXPECT_NEAR (octaveUp.second, 880.0, 4.0);
    // A frequency read from near silence would mean little, so the shifted note must also be loud.
    EXPECT_GT (octaveUp.first, 0.3f);
}

TEST_F (ModulationRenderFixture, ControllerOnLayerFilterFrequencyDarkensTheSound)
{
    playSine (4000.0);
    {
        // The inner scope releases the state's lock before the modulation is added.
        const std::lock_guard<qfl::CheckedMutex> guard (state().getLock());
        layer().getEffects().setEffectType (0, QFEffectType::filter);
    }
    routing().addModulation (Source::cc (21, 1), makeEffectDestDescriptor (0, 0, QFEffectType::filter, "frequency"));

    const auto open = playAfterController (21, 127);
    const auto closed = playAfterController (21, 0);
    EXPECT_GT (open.first, 0.3f);
    EXPECT_LT (closed.first, open.first * 0.05f) << "open " << open.first << ", closed " << closed.first;
    EXPECT_TRUE (allFinite (layerBuses[0]));
}

TEST_F (ModulationRenderFixture, ControllerOnMasterVolumeScalesTheMix)
{
    playSine (440.0);
    routing().addModulation (Source::cc (7, 1), Dest::masterVolume());

    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    events.addEvent (noteOn (note), 1);
    // No note-off is sent, so the note is still sounding when the volume is turned down below.
    render (settle + measured, events);
    const float loud = peakOf (main, 0, settle, measured);

    play (juce::MidiMessage::controllerEvent (1, 7, 0), settle);
    // The first 2048 samples are skipped to give the volume time to fall.
    const float silent = peakOf (main, 0, settle / 2, settle / 2);
    EXPECT_GT (loud, 0.3f);
    EXPECT_LT (silent, loud * 0.01f);
}
