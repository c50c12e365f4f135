#include "effects/QFPhaser.h"

#include "effects/QFEffectStoredForm.h"
#include "effects/QFEffectValues.h"

namespace QFEffects
{
QFPhaser::State::State()
{
    const auto& ids = QFEffectVocabulary::effectParameterIds (QFEffectType::phaser);
    addEntry (rate, ids, 0);
    addEntry (depth, ids, 1);
    addEntry (centreFrequency, ids, 2);
    addEntry (feedback, ids, 3);
    addEntry (dryWet, ids, 4);
    finishEntries();
}

void QFPhaser::State::saveToXml (juce::XmlElement& element) const
{
    QFEffectStoredForm::writeReal (element, rateKey, rate);
    QFEffectStoredForm::writeReal (element, depthKey, depth);
    QFEffectStoredForm::writeReal (element, centreFrequencyKey, centreFrequency);
    QFEffectStoredForm::writeReal (element, feedbackKey, feedback);
    QFEffectStoredForm::writeReal (element, dryWetKey, dryWet);
}

void QFPhaser::State::loadFromXml (const juce::XmlElement& element)
{
    QFEffectStoredForm::readReal (element, rateKey, rate, defaultRateHz);
    QFEffectStoredForm::readReal (element, depthKey, depth, defaultDepth);
    QFEffectStoredForm::readReal (element, centreFrequencyKey, centreFrequency, defaultCentreHz);
    QFEffectStoredForm::readReal (element, feedbackKey, feedback, defaultFeedback);
    QFEffectStoredForm::readReal (element, dryWetKey, dryWet, defaultDryWet);
}

QFPhaser::QFPhaser (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFPhaser::prepare (double sampleRate, int blockSize)
{
    phaser.prepare (blocks.prepare (sampleRate, blockSize));
    applyCurrentSettings();
}

void QFPhaser::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The all-pass stages and their feedback decay into denormals otherwise.
    const juce::ScopedNoDenormals noDenormals;
    applyCurrentSettings();
    blocks.forEach (buffer, [this] (juce::dsp::AudioBlock<float> block)
                    { phaser.process (juce::dsp::ProcessContextReplacing<float> (block)); });
}

void QFPhaser::applyCurrentSettings()
{
    auto& state = getPhaserState();
    phaser.setRate (QFEffectValues::withinRange (state.rate));
    phaser.setDepth (QFEffectValues::withinRange (state.depth));
    phaser.setCentreFrequency (QFEffectValues::withinRange (state.centreFrequency));
    phaser.setFeedback (QFEffectValues::withinRange (state.feedback));
    phaser.setMix (QFEffectValues::withinRange (state.dryWet));
}
} // namespace QFEffects
