/*
 * Filters up to two channels in place with a single filter whose settings are refreshed once per
 * block. Until prepare has run, process updates the settings but leaves the sound alone. Both
 * prepare and reset go through snapSmoothers, so no glide starts from an outdated value. Limits
 * are applied to what the filter receives, while the stored parameters keep their values.
 */
#include "effects/QFFilter.h"

#include <cmath>

namespace QFEffects
{
QFFilter::QFFilter (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFFilter::prepare (double sampleRate, int blockSize)
{
    auto& p = processing;
    p.sampleRate = sampleRate;
    const auto steps = (int) std::floor (sampleRate * rampSeconds);
    p.frequency.reset (steps);
    p.resonance.reset (steps);
    snapSmoothers();
    p.filter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 });
    p.prepared = true;
}

void QFFilter::snapSmoothers()
{
    auto& state = getFilterState();
    processing.frequency.setCurrentAndTargetValue (state.frequency.getTyped());
    processing.resonance.setCurrentAndTargetValue (state.resonance.getTyped());
}

void QFFilter::reset()
{
    snapSmoothers();
    processing.filter.reset();
}

// At 22050 Hz the ceiling is 10804.5 Hz, so a cutoff of 15001 Hz comes out as 10804.5. The inner
// jmin keeps the lower bound from passing the ceiling at very low rates, as jlimit requires.
float QFFilter::limitedCutoff (float frequency) const noexcept
{
    // Documents may hold values outside the range; the filter is only defined below half the rate.
    const auto ceiling = juce::jmin (maxFrequency, (float) (processing.sampleRate * highestCutoffFraction));
    return juce::jlimit (juce::jmin (minFrequency, ceiling), ceiling, frequency);
}

void QFFilter::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    auto& state = getFilterState();
    auto& p = processing;
    const int numSamples = buffer.getNumSamples();

    p.frequency.setTargetValue (state.frequency.getTyped());
    // Setting current and target together leaves nothing to ramp, so the skip below returns this
    // very value.
    p.resonance.setCurrentAndTargetValue (state.resonance.getTyped());

    // The whole block uses the cutoff that the glide reaches at the block's end.
    p.filter.setCutoffFrequency (limitedCutoff (p.frequency.skip (numSamples)));
    // At or below zero the filter's damping turns into gain; a document may hold such a value.
    p.filter.setResonance (juce::jlimit (minResonance, maxResonance, p.resonance.skip (numSamples)));
    p.filter.setType (state.type.getTyped());

    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    if (numSamples == 0 || numChannels == 0 || ! p.prepared)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels);
    p.filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace QFEffects
