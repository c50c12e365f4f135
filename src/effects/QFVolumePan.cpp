/*
 * Applies volume and then stereo position to a buffer in place. prepare jumps straight to the
 * current values, while process picks up changes once per buffer and lets the gain and the panner
 * ramp towards them. The gain reaches every channel, the pan only a buffer of exactly two.
 */
#include "effects/QFVolumePan.h"

namespace QFEffects
{
QFVolumePan::QFVolumePan (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

float QFVolumePan::currentVolume()
{
    auto& volume = getVolumePanState().volume;
    return volume.typedValue (volume.getValue());
}

float QFVolumePan::currentPan()
{
    auto& pan = getVolumePanState().pan;
    // The framework's panner expects a position from -1 to 1.
    return juce::jlimit (-1.0f, 1.0f, pan.typedValue (pan.getValue()));
}

void QFVolumePan::prepare (double sampleRate, int blockSize)
{
    // The ramp length in whole samples: 24 at 48000 Hz, 22 at 44100 Hz.
    processing.gain.reset ((int) std::floor (sampleRate * gainRampSeconds));
    // No ramp at the start, so the first buffer already has the full volume.
    processing.gain.setCurrentAndTargetValue (currentVolume());

    processing.panner.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 });
    processing.panner.setRule (juce::dsp::PannerRule::sin3dB);
    processing.panner.setPan (currentPan());
}

void QFVolumePan::reset()
{
    processing.panner.reset();
}

void QFVolumePan::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyGain (buffer);
    // Set before the channel check, so the panner's target stays current even while buffers are
    // not stereo.
    processing.panner.setPan (currentPan());

    // From here the buffer counts as holding signal, even where the gain left it silent.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.getWritePointer (channel);

    if (buffer.getNumChannels() != 2)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer);
    processing.panner.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void QFVolumePan::applyGain (juce::AudioBuffer<float>& buffer)
{
    const auto target = currentVolume();
    // An unchanged target leaves a running ramp alone; a new one starts a full-length ramp from
    // the gain reached so far.
    if (! juce::approximatelyEqual (target, processing.gain.getTargetValue()))
        processing.gain.setTargetValue (target);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (! processing.gain.isSmoothing())
    {
        // Not AudioBuffer::applyGain: that skips a buffer flagged as cleared, whatever it holds.
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), target, numSamples);
        return;
    }

    // Samples form the outer loop because getNextValue advances the ramp: each frame takes one
    // step, shared by all its channels. If the ramp ends within the buffer, the rest gets the
    // target gain.
    for (int sample = 0; sample < numSamples; ++sample)
    {
        const auto gain = processing.gain.getNextValue();
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.getWritePointer (channel)[sample] *= gain;
    }
}
} // namespace QFEffects
