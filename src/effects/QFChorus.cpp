#include "effects/QFChorus.h"

#include "effects/QFEffectStoredForm.h"
#include "effects/QFEffectValues.h"

namespace QFEffects
{
QFChorus::State::State()
{
    const auto& ids = QFEffectVocabulary::effectParameterIds (QFEffectType::chorus);
    addEntry (rate, ids, 0);
    addEntry (depth, ids, 1);
    addEntry (dryWet, ids, 2);
    finishEntries();
}

void QFChorus::State::saveToXml (juce::XmlElement& element) const
{
    QFEffectStoredForm::writeReal (element, rateKey, rate);
    QFEffectStoredForm::writeReal (element, depthKey, depth);
    QFEffectStoredForm::writeReal (element, dryWetKey, dryWet);
}

void QFChorus::State::loadFromXml (const juce::XmlElement& element)
{
    QFEffectStoredForm::readReal (element, rateKey, rate, defaultRateHz);
    QFEffectStoredForm::readReal (element, depthKey, depth, defaultDepth);
    QFEffectStoredForm::readReal (element, dryWetKey, dryWet, defaultDryWet);
}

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
