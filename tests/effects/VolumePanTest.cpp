/*
 * Checks how effect instances share parameter values and how the volume/pan stage turns those
 * values into gains. Each instance owns a state whose parameters follow a common state once bound,
 * so a test writes to the common state and observes the instance. The audio tests feed a constant
 * level of 1, which makes every output sample equal to the gain applied to it. Order matters in
 * them: values set before prepare are in force from the first sample, while values set after it
 * are approached by a ramp.
 */
#include "core/QFEffectVocabulary.h"
#include "effects/QFEmpty.h"
#include "effects/QFVolumePan.h"
#include "parameters/QFModulationSource.h"

#include <gtest/gtest.h>

#include <cmath>

using QFEffects::QFEmpty;
using QFEffects::QFVolumePan;

namespace
{
constexpr double sampleRate = 44100.0;

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float level)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, samples);
    return buffer;
}

/** A volume/pan instance bound to a common State, as a stack's stage holds it. */
struct BoundStage
{
    QFVolumePan::State common;
    QFVolumePan stage { nullptr };
    juce::MidiBuffer midi;

    // Members are destroyed in reverse order, so the stage goes before the common state it is
    // bound to; keep common declared first.
    BoundStage() { stage.bindToCommonState (common); }

    juce::AudioBuffer<float> run (juce::AudioBuffer<float> buffer)
    {
        stage.process (buffer, midi);
        return buffer;
    }
};
} // namespace

TEST (EffectState, EntriesNamesAndLookUp)
{
    QFVolumePan::State state;
    EXPECT_EQ (state.getName(), "Volume/Pan");
    EXPECT_EQ (state.getType(), QFEffectType::empty);
    ASSERT_EQ (state.getParameterCount(), 2);
    EXPECT_EQ (state.getParameterName (0), "volume");
    EXPECT_EQ (state.getParameterName (1), "pan");
    EXPECT_EQ (state.getParameterName (2), "");
    EXPECT_EQ (state.findParameter (QFEffectVocabulary::hashOfIdentifier ("volume")), &state.volume);
    // The look-up ignores case: the hash of "PAN" finds the entry named "pan".
    EXPECT_EQ (state.findParameter (QFEffectVocabulary::hashOfIdentifier ("PAN")), &state.pan);
    EXPECT_EQ (state.findParameter (QFEffectVocabulary::hashOfIdentifier ("dry_wet")), nullptr);

    QFEmpty::State empty;
    EXPECT_EQ (empty.getName(), "Empty");
    EXPECT_EQ (empty.getParameterCount(), 0);
}

TEST (EffectState, InstancesFollowTheCommonStateUntilAPerNoteConnection)
{
    QFVolumePan::State common;
    QFVolumePan instanceA (nullptr), instanceB (nullptr);
    auto& ownA = instanceA.getVolumePanState();
    auto& ownB = instanceB.getVolumePanState();
    instanceA.bindToCommonState (common);
    instanceB.bindToCommonState (common);

    common.volume.setStoredValue (0.4f);
    EXPECT_FLOAT_EQ (ownA.volume.getValue(), 0.4f);
    EXPECT_FLOAT_EQ (ownB.volume.getValue(), 0.4f);

    // A per-note source takes over instance A's volume; B keeps following the common value.
    QFModulationSource perNote;
    perNote.setValue (0.9f);
    QFModulationConnection noteConnection (perNote, ownA.volume);
    noteConnection.install();
    // The source replaces the common value instead of adding to it: 0.4 plus 0.9 would not give
    // 0.9.
    EXPECT_FLOAT_EQ (ownA.volume.getValue(), 0.9f);
    EXPECT_FLOAT_EQ (ownB.volume.getValue(), 0.4f);

    // The next note start binds again: it only re-points, the binding list stays complete.
    QFVolumePan::State unrelated;
    instanceA.bindToCommonState (unrelated);
    EXPECT_EQ (ownA.getNumBindings(), ownA.getParameterCount());
    // Binding again drops the per-note 0.9 and returns to the state bound first, where volume is
    // 0.4. The state passed the second time is not followed.
    EXPECT_FLOAT_EQ (ownA.volume.getValue(), 0.4f);
    EXPECT_FLOAT_EQ (ownA.pan.getValue(), common.pan.getStoredValue());
}

// Volume defaults to 0.75 and the centre position has a gain of 1 per channel, so both sides give
// 0.75. Sample 0 is checked because prepare must not leave a fade-in.
TEST (VolumePanStage, DefaultsAttenuateAndKeepTheCentre)
{
    BoundStage s;
    s.stage.prepare (sampleRate, 256);
    const auto out = s.run (constantBuffer (2, 256, 1.0f));
    for (int i : { 0, 100, 255 })
    {
        EXPECT_NEAR (out.getSample (0, i), 0.75f, 1.0e-5f);
        EXPECT_NEAR (out.getSample (1, i), 0.75f, 1.0e-5f);
    }
}

TEST (VolumePanStage, VolumeChangeIsAStraightRampOfHalfAMillisecond)
{
    BoundStage s;
    s.stage.prepare (sampleRate, 64);
    s.common.volume.setStoredValue (0.0f);
    const auto out = s.run (constantBuffer (2, 64, 1.0f));

    // 44100 * 0.0005 is 22.05, cut to 22 whole samples. The first sample already takes a step,
    // 0.75 * 21/22 or about 0.716, and sample 21 reaches zero.
    const int rampLength = (int) std::floor (sampleRate * QFVolumePan::gainRampSeconds);
    ASSERT_EQ (rampLength, 22);
    for (int i = 0; i < rampLength; ++i)
        EXPECT_NEAR (out.getSample (0, i), 0.75f * (1.0f - (float) (i + 1) / (float) rampLength), 1.0e-5f) << i;
    for (int i = rampLength; i < 64; ++i)
        EXPECT_EQ (out.getSample (1, i), 0.0f) << i;
}

TEST (VolumePanStage, HardLeftUsesTheSineLawOverFiftyMilliseconds)
{
    BoundStage s;
    // Set before prepare, so the volume stands at 1 throughout and only the pan moves.
    s.common.volume.setStoredValue (1.0f);
    s.stage.prepare (sampleRate, 4096);
    s.common.pan.setStoredTyped (-1.0f);
    const auto out = s.run (constantBuffer (2, 4096, 1.0f));

    const int panRamp = (int) std::floor (sampleRate * 0.05);
    EXPECT_GT (out.getSample (1, panRamp / 2), 0.1f); // still on its way
    // Hard left raises the left gain from 1 to the square root of 2, about 1.414, as the right
    // falls to 0. The ramp takes 2205 samples.
    EXPECT_NEAR (out.getSample (0, panRamp), std::sqrt (2.0f), 1.0e-4f);
    EXPECT_NEAR (out.getSample (1, panRamp), 0.0f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (0, 4095), std::sqrt (2.0f), 1.0e-4f);

    // A mono buffer gets the volume but no panning.
    BoundStage mono;
    mono.common.volume.setStoredValue (0.5f);
    mono.common.pan.setStoredTyped (-1.0f);
    mono.stage.prepare (sampleRate, 128);
    const auto monoOut = mono.run (constantBuffer (1, 128, 1.0f));
    EXPECT_NEAR (monoOut.getSample (0, 127), 0.5f, 1.0e-6f);
}

TEST (VolumePanStage, ProcessesABufferFlaggedAsCleared)
{
    BoundStage s;
    s.stage.prepare (sampleRate, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    s.stage.process (buffer, s.midi);
    // The flag must be gone first: JUCE reports a magnitude of 0 for a flagged buffer without
    // looking at its samples.
    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, 32), 0.0f);
}

TEST (EmptyEffect, LeavesEverySampleUntouched)
{
    QFEmpty effect (nullptr);
    QFEmpty::State common;
    effect.bindToCommonState (common);
    effect.prepare (sampleRate, 64);

    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    // A deep copy taken before processing; the exact comparison below then catches even a rounding
    // difference.
    juce::AudioBuffer<float> original (buffer);

    juce::MidiBuffer midi;
    effect.process (buffer, midi);
    effect.reset();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}
