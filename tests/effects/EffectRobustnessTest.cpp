/*
 * Runs five effects under awkward conditions and checks the audio that comes out: stored values
 * that are huge, negative or not numbers, buffers whose length or channel count differs from what
 * was prepared, and processing without any preparation. Two template helpers hold the checks for
 * the first two conditions, so covering another effect there takes one call in each test. Every
 * case builds its own effects, so no signal history carries over between cases.
 */
#include "effects/QFChorus.h"
#include "effects/QFCompressor.h"
#include "effects/QFLimiter.h"
#include "effects/QFLoFi.h"
#include "effects/QFPhaser.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using namespace QFEffects;
using testsupport::BoundEffect;

namespace
{
/** Every key that a new State writes, set to text, read into the common State; then half a
    second of a tone. */
template <typename Effect>
juce::AudioBuffer<float> renderAfterLoading (const char* text)
{
    juce::XmlElement element ("S");
    typename Effect::State().saveToXml (element);
    // Overwrites values under the names already saved, so the attribute count and order stay fixed
    // while the loop runs.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        element.setAttribute (element.getAttributeName (i), text);

    BoundEffect<Effect> rig;
    rig.prepare();
    rig.common.loadFromXml (element);
    // Prepared again after loading, so that whatever prepare takes from the parameters comes from
    // the loaded values and not from the defaults.
    rig.effect.prepare (BoundEffect<Effect>::sampleRate, rig.blockSize);
    auto signal = testsupport::makeSine (2, testsupport::samplesOf (0.5), 440.0, testsupport::defaultSampleRate, 0.8f);
    rig.render (signal);
    return signal;
}

template <typename Effect>
void expectHostileValuesRenderSafely (const char* name)
{
    // 1e38 still fits a float, whose limit is about 3.4e38, but four times that overflows to
    // infinity. A value used without being limited to its range is therefore likely to spoil the
    // output.
    for (const char* text : { "1e30", "-1e30", "1e38", "-1e38", "0", "junk" })
    {
        SCOPED_TRACE (testing::Message() << name << " " << text);
        const auto output = renderAfterLoading<Effect> (text);
        EXPECT_EQ (testsupport::countAbnormalSamples (output), 0);
        // A bound on runaway growth, not on loudness: the input peaks at 0.8, so a gain of up to
        // 25 passes.
        EXPECT_LT (testsupport::peak (output, 0, output.getNumSamples()), 20.0f);
    }
}

/** A buffer of any length and channel count gives what stereo blocks of the prepared length give:
    longer buffers are split, a mono buffer is the left channel, channels past the second are left
    alone. */
template <typename Effect>
void expectAnyBufferShapeMatchesPreparedBlocks (const char* name)
{
    SCOPED_TRACE (name);
    constexpr int prepared = 32;
    // 1000 is no multiple of 32: after 31 full blocks 8 samples remain, so a short last block is
    // covered too.
    const auto input = testsupport::makeSine (4, 1000, 440.0, testsupport::defaultSampleRate, 0.8f);

    BoundEffect<Effect> reference;
    reference.prepare (BoundEffect<Effect>::sampleRate, prepared);
    juce::AudioBuffer<float> expected (2, input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        expected.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    reference.render (expected);

    BoundEffect<Effect> wide;
    wide.prepare (BoundEffect<Effect>::sampleRate, prepared);
    // process works in place, so it gets a copy; the untouched input is needed to check channels 2
    // and 3.
    auto fourChannels = input;
    wide.effect.process (fourChannels, wide.midi); // one call, about thirty times the prepared length

    BoundEffect<Effect> mono;
    mono.prepare (BoundEffect<Effect>::sampleRate, prepared);
    juce::AudioBuffer<float> oneChannel (1, input.getNumSamples());
    oneChannel.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    mono.effect.process (oneChannel, mono.midi);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // Exact equality, because the same arithmetic over the same block boundaries must give the
        // same bits. A tolerance could hide effect state that advances differently in a split
        // buffer.
        ASSERT_EQ (fourChannels.getSample (0, i), expected.getSample (0, i)) << i;
        ASSERT_EQ (fourChannels.getSample (1, i), expected.getSample (1, i)) << i;
        ASSERT_EQ (fourChannels.getSample (2, i), input.getSample (2, i)) << i;
        ASSERT_EQ (fourChannels.getSample (3, i), input.getSample (3, i)) << i;
        ASSERT_EQ (oneChannel.getSample (0, i), expected.getSample (0, i)) << i;
    }
}
} // namespace

TEST (EffectRobustness, HostileStoredValuesRenderFiniteBoundedSound)
{
    expectHostileValuesRenderSafely<QFChorus> ("chorus");
    expectHostileValuesRenderSafely<QFPhaser> ("phaser");
    expectHostileValuesRenderSafely<QFLoFi> ("lo-fi");
    expectHostileValuesRenderSafely<QFCompressor> ("compressor");
    expectHostileValuesRenderSafely<QFLimiter> ("limiter");
}

TEST (EffectRobustness, AnyBufferShapeIsProcessedAsPreparedStereoBlocks)
{
    expectAnyBufferShapeMatchesPreparedBlocks<QFChorus> ("chorus");
    expectAnyBufferShapeMatchesPreparedBlocks<QFPhaser> ("phaser");
    expectAnyBufferShapeMatchesPreparedBlocks<QFLoFi> ("lo-fi");
    expectAnyBufferShapeMatchesPreparedBlocks<QFCompressor> ("compressor");
    expectAnyBufferShapeMatchesPreparedBlocks<QFLimiter> ("limiter");
}

TEST (EffectRobustness, AnEffectThatWasNeverPreparedLeavesTheBufferAlone)
{
    QFChorus chorus (nullptr);
    QFLoFi lofi (nullptr);
    juce::MidiBuffer midi;
    for (QFEffectBase* effect : std::initializer_list<QFEffectBase*> { &chorus, &lofi })
    {
        auto buffer = testsupport::makeSine (2, 256, 440.0, testsupport::defaultSampleRate, 0.8f);
        const auto input = buffer;
        // No prepare call comes before this one, and the buffer must come back bit for bit,
        // neither silenced nor partly processed.
        effect->process (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    }
}
