/*
 * Compresses audio in place and blends it with the untouched signal. Settings come from the State,
 * once in prepare and again for each buffer, and the compressor and mixer work from the same
 * processing spec.
 */
#include "effects/QFCompressor.h"

#include "effects/QFEffectValues.h"

namespace QFEffects
{
QFCompressor::QFCompressor (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFCompressor::prepare (double sampleRate, int blockSize)
{
    const auto processSpec = blocks.prepare (sampleRate, blockSize);
    processing.compressor.prepare (processSpec);
    processing.compressor.reset();
    applyCurrentSettings();
    processing.mixer.prepare (processSpec);
    processing.mixer.setWetMixProportion (currentDryWet());
}

void QFCompressor::reset()
{
    processing.compressor.reset();
    processing.mixer.reset();
}

void QFCompressor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The envelope followers decay into denormals otherwise.
    const juce::ScopedNoDenormals noDenormals;
    applyCurrentSettings();
    processing.mixer.setWetMixProportion (currentDryWet());

    blocks.forEach (buffer,
                    [this] (juce::dsp::AudioBlock<float> block)
                    {
                        // The compressor overwrites the block, so the mixer has to take its dry
                        // copy first. Swapping these two steps would blend the compressed signal
                        // with itself.
                        processing.mixer.pushDrySamples (block);
                        processing.compressor.process (juce::dsp::ProcessContextReplacing<float> (block));
                        processing.mixer.mixWetSamples (block);
                    });
}

void QFCompressor::applyCurrentSettings()
{
    auto& state = getCompressorState();
    // The State stores a linear amplitude but the compressor expects decibels: 0.1 becomes -20 dB
    // and 0.5 about -6 dB.
    processing.compressor.setThreshold (juce::Decibels::gainToDecibels (state.threshold.getTyped(), thresholdFloorDb));
    processing.compressor.setRatio (QFEffectValues::withinRange (state.ratio));
    processing.compressor.setAttack (QFEffectValues::withinRange (state.attack));
    processing.compressor.setRelease (QFEffectValues::withinRange (state.release));
}

float QFCompressor::currentDryWet()
{
    // The limit keeps the wet share between 0 (dry only) and 1 (compressed only), whatever the
    // State holds.
    return juce::jlimit (0.0f, 1.0f, getCompressorState().dryWet.getTyped());
}
} // namespace QFEffects
