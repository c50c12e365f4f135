/*
 * Runs the framework's phaser in place over each buffer, with the State's values read afresh
 * before every one. prepare has to come first, because blocks hands nothing to the phaser until it
 * knows a block length.
 */
#include "effects/QFPhaser.h"

#include "effects/QFEffectValues.h"

namespace QFEffects
{
QFPhaser::QFPhaser (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFPhaser::prepare (double sampleRate, int blockSize)
{
    // One call records the block length and yields the matching set-up, so the pieces cut later
    // fit the phaser.
    phaser.prepare (blocks.prepare (sampleRate, blockSize));
    applyCurrentSettings();
}

void QFPhaser::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The all-pass stages and their feedback decay into denormals otherwise.
    const juce::ScopedNoDenormals noDenormals;
    // Once per buffer: all pieces of a long buffer share the same settings.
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
