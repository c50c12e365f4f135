/*
 * Runs audio through the JUCE chorus in place. Centre delay and feedback are set once in prepare,
 * while rate, depth and mix are read from the State again for each buffer.
 */
#include "effects/QFChorus.h"

#include "effects/QFEffectValues.h"

namespace QFEffects
{
QFChorus::QFChorus (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFChorus::prepare (double sampleRate, int blockSize)
{
    chorus.prepare (blocks.prepare (sampleRate, blockSize));
    chorus.setCentreDelay (fixedCentreDelayMs);
    chorus.setFeedback (fixedFeedback);
    applyCurrentSettings();
}

void QFChorus::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The feedback delay line decays into denormals otherwise.
    const juce::ScopedNoDenormals noDenormals;
    // Settings are read once, ahead of the blocks, so a change made during this call is heard from
    // the next one on.
    applyCurrentSettings();
    blocks.forEach (buffer, [this] (juce::dsp::AudioBlock<float> block)
                    { chorus.process (juce::dsp::ProcessContextReplacing<float> (block)); });
}

void QFChorus::applyCurrentSettings()
{
    auto& state = getChorusState();
    chorus.setRate (QFEffectValues::withinRange (state.rate));
    chorus.setDepth (QFEffectValues::withinRange (state.depth));
    chorus.setMix (QFEffectValues::withinRange (state.dryWet));
}
} // namespace QFEffects
