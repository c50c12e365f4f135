/*
 * Limits the sound and, unless gain compensation is on, scales it back down by the threshold.
 * Settings are read through applyCurrentSettings in prepare and at the start of each process call,
 * so all pieces of one buffer share the same values.
 */
#include "effects/QFLimiter.h"

#include "effects/QFEffectValues.h"

#include <cmath>

namespace QFEffects
{
QFLimiter::QFLimiter (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

// Converts a linear threshold: 1 gives 0 dB, 0.5 about -6.02 dB, and zero or less gives
// thresholdFloorDb.
float QFLimiter::thresholdDecibels (float threshold)
{
    return juce::Decibels::gainToDecibels (threshold, thresholdFloorDb);
}

void QFLimiter::prepare (double sampleRate, int blockSize)
{
    const auto processSpec = blocks.prepare (sampleRate, blockSize);
    processing.limiter.prepare (processSpec);
    processing.gain.prepare (processSpec);
    // With no ramp, a changed scale applies in full from the next sample processed.
    processing.gain.setRampDurationSeconds (0.0);
    applyCurrentSettings();
}

void QFLimiter::reset()
{
    processing.limiter.reset();
    processing.gain.reset();
}

void QFLimiter::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The envelope followers decay into denormals otherwise.
    const juce::ScopedNoDenormals noDenormals;
    applyCurrentSettings();
    const auto scaleDown = ! getLimiterState().compensateGain.getTyped();

    blocks.forEach (buffer,
                    [this, scaleDown] (juce::dsp::AudioBlock<float> block)
                    {
                        const auto context = juce::dsp::ProcessContextReplacing<float> (block);
                        processing.limiter.process (context);
                        // The JUCE limiter raises its output by the inverse of the threshold. This
                        // stage undoes that, so with a threshold of 0.5 a peak lifted to 1 returns
                        // to 0.5; placed before the limiter, it would change how much is limited.
                        if (scaleDown)
                            processing.gain.process (context);
                    });
}

void QFLimiter::applyCurrentSettings()
{
    auto& state = getLimiterState();
    const auto thresholdDb = thresholdDecibels (state.threshold.getTyped());
    processing.limiter.setThreshold (thresholdDb);
    processing.limiter.setRelease (QFEffectValues::withinRange (state.release));
    // Not setGainDecibels: that treats -100 dB as silence, where the scale is meant to be 10^-5.
    processing.gain.setGainLinear (std::pow (10.0f, thresholdDb / 20.0f));
}
} // namespace QFEffects
