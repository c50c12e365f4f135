#include "effects/QFLimiter.h"

#include "effects/QFEffectStoredForm.h"
#include "effects/QFEffectValues.h"

#include <cmath>

namespace QFEffects
{
QFLimiter::State::State()
{
    const auto& ids = QFEffectVocabulary::effectParameterIds (QFEffectType::limiter);
    addEntry (threshold, ids, 0);
    addEntry (release, ids, 1);
    addEntry (compensateGain, ids, 2);
    addEntry (dryWet, ids, 3);
    finishEntries();
}

void QFLimiter::State::saveToXml (juce::XmlElement& element) const
{
    QFEffectStoredForm::writeReal (element, thresholdKey, threshold);
    QFEffectStoredForm::writeReal (element, releaseKey, release);
    QFEffectStoredForm::writeSwitch (element, compensateGainKey, compensateGain);
    QFEffectStoredForm::writeReal (element, dryWetKey, dryWet);
}

void QFLimiter::State::loadFromXml (const juce::XmlElement& element)
{
    QFEffectStoredForm::readReal (element, thresholdKey, threshold, defaultThreshold);
    QFEffectStoredForm::readReal (element, releaseKey, release, defaultReleaseMs);
    QFEffectStoredForm::readSwitch (element, compensateGainKey, compensateGain, defaultCompensateGain);
    QFEffectStoredForm::readReal (element, dryWetKey, dryWet, defaultDryWet);
}

QFLimiter::QFLimiter (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

float QFLimiter::thresholdDecibels (float threshold)
{
    return juce::Decibels::gainToDecibels (threshold, thresholdFloorDb);
}

void QFLimiter::prepare (double sampleRate, int blockSize)
{
    const auto processSpec = blocks.prepare (sampleRate, blockSize);
    processing.limiter.prepare (processSpec);
    processing.gain.prepare (processSpec);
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
